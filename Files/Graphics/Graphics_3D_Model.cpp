/*
 * Keeps a table of models, each a list of drawing commands that can be read from and written to a
 * text file. The first draw with a given texture runs the commands through the GR_3D functions
 * while s_compiling points at a new recorder, so finished primitives land in its vertex lists
 * instead of the normal batch. Later draws with that texture find the recorder and replay it,
 * after swapping the colour if the draw colour has changed. Device buffers are built from the
 * lists on demand and can be released at any time, because the vertices stay in memory.
 */
#include "Files/Graphics/Graphics_3D_Model.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/FileReplace.h"
#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/Maths.h"

GraphicsRecorder* GraphicsRecorder::s_compiling = nullptr;

namespace {

// Game code makes models without bound: the table and the models are held to the memory
// ceiling. Every slot below g_freeFrom is taken, so a run of creations does not walk the table.
MemoryManager::Vector<CModel3D*> g_models;
size_t g_freeFrom = 0;

// Describes the layout of NormalTexturedVertex to the device, so it has to change together with
// that struct, whose size is used as the stride.
constexpr uint32_t kModelFVF = 0x152;
constexpr uint32_t kUsageWriteOnly = 8;

}  // namespace

GraphicsRecorder::~GraphicsRecorder() { ReleaseBuffers(); }

GraphicsRecorder* GraphicsRecorder::Compiling() { return s_compiling; }

void GraphicsRecorder::Add(int32_t type, int32_t n, const NormalTexturedVertex* v) {
    // Past the memory ceiling (reported) the primitive is left out.
    MemoryManager::Guarded([&] { AddLists(type, n, v); });
}

// Reduces the kinds to three plain lists, so a whole model draws with at most three device calls
// however many primitives it has. A fan of 5 vertices becomes 3 triangles, which is 9 list
// vertices.
void GraphicsRecorder::AddLists(int32_t type, int32_t n, const NormalTexturedVertex* v) {
    switch (type) {
        // An odd vertex at the end would shift the pairing of every line appended later, so it is
        // cut off: 5 vertices add 4.
        case 2: lines.v.insert(lines.v.end(), v, v + (n - n % 2)); break;
        case 4: triangles.v.insert(triangles.v.end(), v, v + (n - n % 3)); break;
        case 3:
            for (int32_t i = 0; i + 1 < n; ++i) {
                lines.v.push_back(v[i]);
                lines.v.push_back(v[i + 1]);
            }
            break;
        case 5:
            // Every other triangle of a strip is turned back to keep one winding.
            for (int32_t i = 0; i + 2 < n; ++i) {
                // For 4 strip vertices the triangles are 0,1,2 and then 3,2,1.
                const bool odd = i & 1;
                triangles.v.push_back(v[odd ? i + 2 : i]);
                triangles.v.push_back(v[i + 1]);
                triangles.v.push_back(v[odd ? i : i + 2]);
            }
            break;
        case 6:
            for (int32_t k = 1; k + 1 < n; ++k) {
                triangles.v.push_back(v[0]);
                triangles.v.push_back(v[k]);
                triangles.v.push_back(v[k + 1]);
            }
            break;
        default: points.v.insert(points.v.end(), v, v + n); break;
    }
}

void GraphicsRecorder::ReleaseBuffers() {
    for (List* l : {&triangles, &lines, &points}) {
        if (l->buffer) l->buffer->Release();
        l->buffer = nullptr;
    }
}

// Only vertices that still carry the old draw colour change; those given their own colour keep it.
// With key 0xFF0000FE and colour 0xFF00FF01, each vertex holding 0xFF0000FE becomes 0xFF00FF00,
// and that value is the new key.
void GraphicsRecorder::Recolour(uint32_t colour) {
    if (colourKey & 1u) return;
    const uint32_t c = colour & ~1u;
    for (List* l : {&triangles, &lines, &points})
        for (NormalTexturedVertex& vx : l->v)
            if (vx.color == colourKey) vx.color = c;
    // The buffers still hold the old colours, so they are dropped and the next Draw uploads the
    // vertices again.
    ReleaseBuffers();
    colourKey = c;
}

void GraphicsRecorder::Draw(float x, float y, float z) {
    // Vertices already batched must go out before the transform, repeat setting and texture change
    // under them.
    Graphics::Flush();
    D3D::Device* dev = g_Graphics.device;
    Matrix saved, world, move;
    Graphics::GetTransform(2, &saved);
    Matrix_SetIdentity(&move);
    move.m[3][0] = x;
    move.m[3][1] = y;
    move.m[3][2] = z;
    // The offset is the left operand, with its translation in row 3, so the model is moved first
    // and the caller's transform then applies to the result.
    Matrix_Multiply(&world, &move, &saved);
    Graphics::SetTransform(2, world);
    const bool repeat = GR_Texture_Get_Repeat();
    GR_Texture_Set_Repeat(true);
    Graphics::SetTexture(0, GR_Texture_Get_D3D(GR_Primitive_Texture(textureValue).texture));
    struct Pass {
        List* list;
        uint32_t type;
        uint32_t perPrimitive;
    } passes[3] = {{&triangles, D3D::PT_TRIANGLELIST, 3}, {&lines, D3D::PT_LINELIST, 2}, {&points, D3D::PT_POINTLIST, 1}};
    for (const Pass& p : passes) {
        List& l = *p.list;
        // An empty list or a missing device skips the pass but not the function, so the state
        // changed above is still restored below.
        if (l.v.empty() || !dev) continue;
        if (!l.buffer) {
            // Compiling has finished by the time a buffer is needed, so the spare capacity left
            // from growing the list can go.
            l.v.shrink_to_fit();
            const uint64_t bytes = uint64_t(l.v.size()) * sizeof(NormalTexturedVertex);
            // The device call takes a 32-bit size; a larger list would be cut short by the cast,
            // so it is not drawn.
            if (bytes > UINT32_MAX) continue;
            if (dev->CreateVertexBuffer(uint32_t(bytes), kUsageWriteOnly, kModelFVF, D3D::POOL_DEFAULT, &l.buffer) < 0 || !l.buffer) {
                // A null buffer means "not built", so after a failure the next draw tries again.
                l.buffer = nullptr;
                continue;
            }
            void* out = nullptr;
            if (l.buffer->Lock(0, 0, &out, 0) < 0 || !out) {
                // A buffer that was never filled must not be kept, or later draws would take it
                // for a finished one.
                l.buffer->Release();
                l.buffer = nullptr;
                continue;
            }
            std::memcpy(out, l.v.data(), size_t(bytes));
            l.buffer->Unlock();
        }
        dev->SetStreamSource(0, l.buffer, 0, sizeof(NormalTexturedVertex));
        dev->SetFVF(kModelFVF);
        // The device counts primitives, not vertices: 36 triangle vertices are 12 triangles.
        dev->DrawPrimitive(p.type, 0, uint32_t(l.v.size() / p.perPrimitive));
    }
    // The batch sets its vertex format again at its next draw.
    Graphics::SetCurrentVertexFormat(0);
    GR_Texture_Set_Repeat(repeat);
    Graphics::SetTransform(2, saved);
}

// The recorders are owned here and were compiled from the commands, so both go together.
void CModel3D::Clear() {
    commands.clear();
    for (GraphicsRecorder* r : recorders) delete r;
    recorders.clear();
}

void CModel3D::AddCommand(int32_t type, const float* p, int32_t n) {
    ModelCommand c;
    c.type = type;
    // Parameters beyond the tenth are ignored, and those not given stay 0 from the default member
    // values.
    for (int32_t i = 0; i < n && i < 10; ++i) c.p[i] = p[i];
    MemoryManager::Guarded([&] { commands.push_back(c); });  // past the ceiling: refused, reported
}

namespace {

// The next line of the data: runs of NUL, line feed and carriage return separate lines.
bool ReadLine(const uint8_t* data, int64_t size, int64_t* pos, std::string* line) {
    auto isBreak = [](uint8_t b) { return b == 0 || b == '\n' || b == '\r'; };
    int64_t p = *pos;
    while (p < size && isBreak(data[p])) ++p;
    const int64_t start = p;
    while (p < size && !isBreak(data[p])) ++p;
    *pos = p;
    // Reaching the end of the data without a character is the only failure; blank lines are
    // skipped, so "100\r\n\r\n2" yields "100" and then "2".
    if (p == start) return false;
    line->assign(reinterpret_cast<const char*>(data + start), size_t(p - start));
    return true;
}

const char* SkipBlanks(const char* s, const char* end) {
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\v' || *s == '\f')) ++s;
    return s;
}

// Reads one number as scanf would, whatever the process locale; false when none starts here.
template <typename T>
bool ReadNumber(const char** s, const char* end, T* out) {
    const char* p = SkipBlanks(*s, end);
    // from_chars does not accept a leading plus sign, which scanf does.
    if (p < end && *p == '+') ++p;
    T v{};
    auto [next, ec] = std::from_chars(p, end, v);
    // On failure neither the output nor the position is touched, which is what lets ParseCommand
    // keep the earlier value.
    if (ec != std::errc() || next == p) return false;
    *out = v;
    *s = next;
    return true;
}

// A command line "type p0 .. p9": a field not found keeps the previous line's value, and a
// type not found is 0.
ModelCommand ParseCommand(const std::string& line, const ModelCommand& previous) {
    // Starting from a copy carries the old fields over: after parameters 1 2 3, the line "2 7 8"
    // gives type 2 with parameters 7 8 3.
    ModelCommand c = previous;
    const char* s = line.data();
    const char* end = s + line.size();
    if (!ReadNumber(&s, end, &c.type)) {
        c.type = 0;
        return c;
    }
    for (float& f : c.p)
        if (!ReadNumber(&s, end, &f)) break;
    return c;
}

}  // namespace

// The old content is dropped before the file is opened, so a load that fails early leaves the
// model empty. Running out of memory midway leaves the commands read so far.
bool CModel3D::Load(const char* path) {
    Clear();
    CStream stream;
    if (!path || !stream.LoadFromFile(path) || stream.GetSize() <= 0) return false;
    const uint8_t* data = stream.GetBuffer();
    const int64_t size = stream.GetSize();
    int64_t pos = 0;
    std::string line;
    // The first line has to be exactly the text "100", the same header Save writes.
    if (!ReadLine(data, size, &pos, &line) || line != "100") return false;
    int64_t count = 0;
    if (ReadLine(data, size, &pos, &line)) {
        const char* s = line.data();
        if (!ReadNumber(&s, s + line.size(), &count)) count = 0;
    }
    // The count sizes nothing: commands are appended as lines are read, up to the data's end.
    ModelCommand previous;
    // Whichever ends first stops the loop: a count of 5 with 3 lines left gives 3 commands, and a
    // zero or negative count gives none.
    for (int64_t i = 0; i < count && ReadLine(data, size, &pos, &line); ++i) {
        previous = ParseCommand(line, previous);
        if (!MemoryManager::Guarded([&] { commands.push_back(previous); })) return false;
    }
    return true;
}

// All ten parameters are written for each command, used or not, so reading the file back never
// falls on the carry-over between lines. Values keep four decimals, so 0.00001 is stored as
// 0.0000.
bool CModel3D::Save(const char* path) const {
    if (!path) return false;
    FileReplace r;
    FILE* f = FileReplace_Begin(&r, path);
    if (!f) return false;
    bool ok = std::fprintf(f, "%d\n%d\n", 100, int(commands.size())) > 0;
    for (const ModelCommand& c : commands) {
        if (!ok) break;
        ok = std::fprintf(f, "%d", c.type) > 0;
        for (float v : c.p) ok = ok && std::fprintf(f, " %10.4f", double(v)) > 0;
        ok = ok && std::fputc('\n', f) != EOF;
    }
    // Reached on a write error too, since the replacement has to be finished either way and is
    // told whether the writing succeeded.
    return FileReplace_Finish(&r, ok);
}

void CModel3D::Draw(float x, float y, float z, int32_t texture) {
    const uint32_t drawColour = GR_Draw_Get_Color_Word() & ~1u;
    for (GraphicsRecorder* r : recorders) {
        if (r->textureValue != texture) continue;
        // A key of 0 marks a recorder without draw-colour vertices, so a colour change costs it
        // nothing.
        if (!(r->colourKey & 1u) && r->colourKey != drawColour && r->colourKey != 0) r->Recolour(drawColour);
        r->Draw(x, y, z);
        return;
    }
    auto* r = new GraphicsRecorder;
    r->colourKey = drawColour;
    r->textureValue = texture;
    recorders.push_back(r);
    // From here GR_3D_Primitive_End hands its vertices to this recorder. It must be cleared again
    // before normal drawing resumes, or later primitives would be swallowed by the model.
    GraphicsRecorder::s_compiling = r;
    bool usesDrawColour = false;
    for (const ModelCommand& c : commands) {
        const float* p = c.p;
        switch (c.type) {
            case 0: GR_3D_Primitive_Begin(Real_ToInt(p[0]), texture); break;
            case 1: GR_3D_Primitive_End(); break;
            case 2: GR_3D_Vertex(p[0], p[1], p[2]); break;
            // Colours travel as floats, which hold whole numbers exactly up to 16777216, enough
            // for a 24-bit colour.
            case 3: GR_3D_Vertex_Color(p[0], p[1], p[2], uint32_t(Real_ToInt(p[3])), p[4]); break;
            case 4: GR_3D_Vertex_Texture(p[0], p[1], p[2], p[3], p[4]); break;
            case 5: GR_3D_Vertex_Texture_Color(p[0], p[1], p[2], p[3], p[4], uint32_t(Real_ToInt(p[5])), p[6]); break;
            case 6: GR_3D_Vertex_Normal(p[0], p[1], p[2], p[3], p[4], p[5]); break;
            case 7: GR_3D_Vertex_Normal_Color(p[0], p[1], p[2], p[3], p[4], p[5], uint32_t(Real_ToInt(p[6])), p[7]); break;
            case 8: GR_3D_Vertex_Normal_Texture(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]); break;
            case 9:
                GR_3D_Vertex_Normal_Texture_Color(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], uint32_t(Real_ToInt(p[8])), p[9]);
                break;
            case 10: GR_3D_Draw_Block(p[0], p[1], p[2], p[3], p[4], p[5], texture, p[6], p[7]); break;
            case 11: GR_3D_Draw_Cylinder(p[0], p[1], p[2], p[3], p[4], p[5], texture, p[6], p[7], p[8] >= 0.5f, Real_ToInt(p[9])); break;
            case 12: GR_3D_Draw_Cone(p[0], p[1], p[2], p[3], p[4], p[5], texture, p[6], p[7], p[8] >= 0.5f, Real_ToInt(p[9])); break;
            case 13: GR_3D_Draw_Ellipsoid(p[0], p[1], p[2], p[3], p[4], p[5], texture, p[6], p[7], Real_ToInt(p[8])); break;
            case 14: GR_3D_Draw_Wall(p[0], p[1], p[2], p[3], p[4], p[5], texture, p[6], p[7]); break;
            case 15: GR_3D_Draw_Floor(p[0], p[1], p[2], p[3], p[4], p[5], texture, p[6], p[7]); break;
            default: break;
        }
        const int32_t t = c.type;
        // These are the vertex types without a colour of their own and the shapes, which all take
        // the current draw colour. A new command type that does so must be added here, or it will
        // not follow colour changes.
        if (t == 2 || t == 4 || t == 6 || t == 8 || (t >= 10 && t <= 15)) usesDrawColour = true;
    }
    if (!usesDrawColour) r->colourKey = 0;
    GraphicsRecorder::s_compiling = nullptr;
    r->Draw(x, y, z);
}

int32_t Model_Create() {
    // Reuses the lowest empty slot. With 0 to 2 taken and 1 destroyed, the search starts at 1 and
    // returns 1; the next call starts at 2, finds it taken and appends 3.
    size_t i = g_freeFrom;
    while (i < g_models.size() && g_models[i]) ++i;
    if (i == g_models.size() && !MemoryManager::Guarded([] { g_models.push_back(nullptr); })) return -1;
    g_models[i] = new CModel3D;
    // The slot stays null and g_freeFrom has not moved, so a later call can use it.
    if (!g_models[i]) return -1;  // past the memory ceiling (reported)
    g_freeFrom = i + 1;
    return int32_t(i);
}

CModel3D* Model_Get(int32_t index) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= g_models.size()) return nullptr;
    return g_models[size_t(index)];
}

void Model_Destroy(int32_t index) {
    CModel3D* m = Model_Get(index);
    if (!m) return;
    delete m;
    // The slot is emptied rather than erased, so the indices of other models stay valid.
    g_models[size_t(index)] = nullptr;
    // Keeps the rule that every slot below g_freeFrom is taken.
    if (size_t(index) < g_freeFrom) g_freeFrom = size_t(index);
}

void Model_Command(int32_t index, int32_t type, const float* p, int32_t n) {
    if (CModel3D* m = Model_Get(index)) m->AddCommand(type, p, n);
}

// Indices handed out earlier become invalid, and the next model created gets index 0 again.
void Model_Destroy_All() {
    for (CModel3D* m : g_models) delete m;
    g_models.clear();
    g_models.shrink_to_fit();
    g_freeFrom = 0;
}

void Model_Release_All_Buffers() {
    for (CModel3D* m : g_models)
        if (m)
            for (GraphicsRecorder* r : m->recorders) r->ReleaseBuffers();
}
