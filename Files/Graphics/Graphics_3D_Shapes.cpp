// 3D primitives and the six ready-made shapes.
#include <algorithm>
#include <cmath>

#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_3D_Model.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"

namespace {

// The ready-made shapes stay well below this: the longest strip, at 128 steps, has 258 vertices.
// Only primitives built vertex by vertex can reach it.
constexpr int32_t kMaxVertices = 1001;

// The single primitive under construction, shared by the vertex functions and the shapes. Begin
// resets it, so primitives cannot be nested: a shape drawn between a Begin and its End replaces
// the vertices gathered so far.
struct Primitive {
    int32_t kind = 0;
    PrimitiveTexture tex;
    int32_t count = 0;
    NormalTexturedVertex v[kMaxVertices];
} g_prim;

// Bit 0 is cleared here and set on the colour in OwnColour, to keep the two kinds apart when a
// recorder looks for draw-colour vertices to recolour. The recorder's colourKey is masked the same
// way and must stay so.
uint32_t DrawColour() { return GR_Draw_Get_Color_Word() & ~1u; }
uint32_t OwnColour(uint32_t colour, float alpha) { return GR_Color_Alpha_To_Word(colour | 1u, GR_Alpha_To_Byte(alpha)); }

void Put(float x, float y, float z, float nx, float ny, float nz, uint32_t c, float u, float v) {
    // Vertices past the limit are dropped silently, and the count stays at 1001.
    if (g_prim.count >= kMaxVertices) return;
    g_prim.v[g_prim.count++] = {x, y, z, nx, ny, nz, c, u, v};
}
// The coordinates pass through the mapping of the texture chosen at Begin, so Begin has to come
// first. Functions without texture coordinates call Put directly and store 0, 0.
void PutMapped(float x, float y, float z, float nx, float ny, float nz, uint32_t c, float u, float v) {
    g_prim.tex.Map(&u, &v);
    Put(x, y, z, nx, ny, nz, c, u, v);
}

// Every shape draws with texture repeat on and restores the game's setting on every path.
class ShapeFrame {
public:
    ShapeFrame() : repeat_(GR_Texture_Get_Repeat()) {
        // What is already batched must be drawn under the game's own repeat setting before it
        // changes.
        Graphics::Flush();
        GR_Texture_Set_Repeat(true);
    }
    ~ShapeFrame() {
        // The shape itself must be out before the setting is restored, or it would be drawn
        // without repeat.
        Graphics::Flush();
        GR_Texture_Set_Repeat(repeat_);
    }
    ShapeFrame(const ShapeFrame&) = delete;
    ShapeFrame& operator=(const ShapeFrame&) = delete;

private:
    bool repeat_;
};

// The unit circle in `steps` parts (3..128), closing on itself at index steps.
struct Circle {
    int32_t steps;
    // One more entry than the 128 steps allowed, because index steps is stored as well.
    float c[129], s[129];
    // A step count of 0 or below becomes 3 and 500 becomes 128, which also keeps the arrays in
    // bounds.
    explicit Circle(int32_t n) : steps(std::clamp(n, 3, 128)) {
        for (int32_t i = 0; i <= steps; ++i) {
            // With 4 steps, index 1 is a quarter turn, about (0, 1), and index 4 is back at about
            // (1, 0).
            const double a = 2.0 * double(3.1415927f) * i / steps;
            c[i] = float(std::cos(a));
            s[i] = float(std::sin(a));
        }
    }
};

// Centre and half sizes of the box between two corners: x from 0 to 10 gives cx 5 and rx 5.
// Swapped corners give a negative half size, which mirrors the shape.
struct Ellipse {
    float cx, cy, cz, rx, ry, rz;
    Ellipse(float x1, float y1, float z1, float x2, float y2, float z2)
        : cx((x1 + x2) / 2), cy((y1 + y2) / 2), cz((z1 + z2) / 2), rx((x2 - x1) / 2), ry((y2 - y1) / 2), rz((z2 - z1) / 2) {}
};

// Closes the bottom of cylinders and cones with a fan of the centre and steps + 1 rim points; 8
// steps give 10 vertices and 8 triangles.
void BaseFan(const Ellipse& e, const Circle& k, float z, int32_t texture) {
    const uint32_t col = DrawColour();
    GR_3D_Primitive_Begin(6, texture);
    PutMapped(e.cx, e.cy, z, 0, 0, -1, col, 0, 0);
    // The rim runs backwards, opposite to the cylinder's top fan, so that the winding faces down.
    for (int32_t i = k.steps; i >= 0; --i) PutMapped(e.cx + k.c[i] * e.rx, e.cy + k.s[i] * e.ry, z, 0, 0, -1, col, 0, 0);
    GR_3D_Primitive_End();
}

}  // namespace

// Any kind is accepted here and checked only at the end; vertices left from a primitive that was
// never ended are discarded.
void GR_3D_Primitive_Begin(int32_t kind, int32_t texture) {
    g_prim.count = 0;
    g_prim.kind = kind;
    g_prim.tex = GR_Primitive_Texture(texture);
}

void GR_3D_Vertex(float x, float y, float z) { Put(x, y, z, 0, 0, 0, DrawColour(), 0, 0); }
void GR_3D_Vertex_Color(float x, float y, float z, uint32_t colour, float alpha) {
    Put(x, y, z, 0, 0, 0, OwnColour(colour, alpha), 0, 0);
}
void GR_3D_Vertex_Texture(float x, float y, float z, float u, float v) { PutMapped(x, y, z, 0, 0, 0, DrawColour(), u, v); }
void GR_3D_Vertex_Texture_Color(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
    PutMapped(x, y, z, 0, 0, 0, OwnColour(colour, alpha), u, v);
}
void GR_3D_Vertex_Normal(float x, float y, float z, float nx, float ny, float nz) {
    Put(x, y, z, nx, ny, nz, DrawColour(), 0, 0);
}
void GR_3D_Vertex_Normal_Color(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha) {
    Put(x, y, z, nx, ny, nz, OwnColour(colour, alpha), 0, 0);
}
void GR_3D_Vertex_Normal_Texture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    PutMapped(x, y, z, nx, ny, nz, DrawColour(), u, v);
}
void GR_3D_Vertex_Normal_Texture_Color(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                       uint32_t colour, float alpha) {
    PutMapped(x, y, z, nx, ny, nz, OwnColour(colour, alpha), u, v);
}

// The count is not reset, so GR_3D_Primitive_Count still reports the finished primitive until the
// next Begin.
void GR_3D_Primitive_End() {
    const int32_t kind = g_prim.kind;
    if (kind < 1 || kind > 6) return;
    // Only whole lines and triangles are drawn or recorded.
    const int32_t n = GR_Whole_Primitive_Vertices(kind, g_prim.count);
    if (n <= 0) return;
    // While a model compiles, the vertices go to its recorder and nothing reaches the batch.
    if (GraphicsRecorder* r = GraphicsRecorder::Compiling()) {
        r->Add(kind, n, g_prim.v);
        return;
    }
    auto* out = static_cast<NormalTexturedVertex*>(Graphics::AllocVertices(kind, GR_Texture_Get_D3D(g_prim.tex.texture), 36, n));
    // Without room from the batch the primitive is skipped.
    if (out) std::copy(g_prim.v, g_prim.v + n, out);
}

int32_t GR_3D_Primitive_Count() { return g_prim.count; }

void GR_3D_Draw_Block(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr, float vr) {
    ShapeFrame frame;
    const uint32_t col = DrawColour();
    struct Corner {
        float x, y, z, u, v;
    };
    struct Face {
        float nx, ny, nz;
        Corner a, b, c, d;
    };
    // Corners are ordered so that, with x1 < x2, y1 < y2 and z1 < z2, the cross product of b - a
    // and c - a points along the face normal. Reordering one face would turn its winding against
    // the others.
    const Face faces[6] = {
        {0, 0, -1, {x1, y1, z1, 0, 0}, {x1, y2, z1, 0, vr}, {x2, y2, z1, hr, vr}, {x2, y1, z1, hr, 0}},
        {0, 0, 1, {x1, y1, z2, 0, 0}, {x2, y1, z2, hr, 0}, {x2, y2, z2, hr, vr}, {x1, y2, z2, 0, vr}},
        {0, 1, 0, {x1, y2, z1, 0, 0}, {x1, y2, z2, 0, vr}, {x2, y2, z2, hr, vr}, {x2, y2, z1, hr, 0}},
        {1, 0, 0, {x2, y2, z1, 0, 0}, {x2, y2, z2, 0, vr}, {x2, y1, z2, hr, vr}, {x2, y1, z1, hr, 0}},
        {0, -1, 0, {x2, y1, z1, 0, 0}, {x2, y1, z2, 0, vr}, {x1, y1, z2, hr, vr}, {x1, y1, z1, hr, 0}},
        {-1, 0, 0, {x1, y1, z1, 0, 0}, {x1, y1, z2, 0, vr}, {x1, y2, z2, hr, vr}, {x1, y2, z1, hr, 0}},
    };
    GR_3D_Primitive_Begin(4, texture);
    for (const Face& f : faces)
        for (const Corner* p : {&f.a, &f.b, &f.c, &f.c, &f.d, &f.a}) PutMapped(p->x, p->y, p->z, f.nx, f.ny, f.nz, col, p->u, p->v);
    GR_3D_Primitive_End();
}

void GR_3D_Draw_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr, float vr,
                         bool closed, int32_t steps) {
    ShapeFrame frame;
    const uint32_t col = DrawColour();
    const Ellipse e(x1, y1, z1, x2, y2, z2);
    const Circle k(steps);
    // The top fan, the side strip and the base are separate primitives, since a rim point needs a
    // vertical normal on a cap and a horizontal one on the side.
    if (closed) {
        GR_3D_Primitive_Begin(6, texture);
        PutMapped(e.cx, e.cy, z2, 0, 0, 1, col, 0, vr);
        for (int32_t i = 0; i <= k.steps; ++i) PutMapped(e.cx + k.c[i] * e.rx, e.cy + k.s[i] * e.ry, z2, 0, 0, 1, col, 0, vr);
        GR_3D_Primitive_End();
    }
    GR_3D_Primitive_Begin(5, texture);
    for (int32_t j = 0; j <= k.steps; ++j) {
        // The texture runs hr times around: with hr 2 and 8 steps, column 4 gets 1. The last
        // column repeats the first position but has u equal to hr, so the texture does not run
        // backwards over the final side.
        const float u = j * hr / k.steps, px = e.cx + k.c[j] * e.rx, py = e.cy + k.s[j] * e.ry;
        PutMapped(px, py, z2, k.c[j], k.s[j], 0, col, u, vr);
        PutMapped(px, py, z1, k.c[j], k.s[j], 0, col, u, 0);
    }
    GR_3D_Primitive_End();
    if (closed) BaseFan(e, k, z1, texture);
}

void GR_3D_Draw_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr, float vr,
                     bool closed, int32_t steps) {
    ShapeFrame frame;
    const uint32_t col = DrawColour();
    const Ellipse e(x1, y1, z1, x2, y2, z2);
    const Circle k(steps);
    GR_3D_Primitive_Begin(5, texture);
    for (int32_t j = 0; j <= k.steps; ++j) {
        const float u = j * hr / k.steps;
        // The tip is repeated for every column so that each has its own u. Every other triangle of
        // the strip therefore has two corners at the tip and no area: 8 steps make 16 triangles,
        // of which 8 show.
        PutMapped(e.cx, e.cy, z2, 0, 0, 1, col, u, vr);
        PutMapped(e.cx + k.c[j] * e.rx, e.cy + k.s[j] * e.ry, z1, k.c[j], k.s[j], 0, col, u, 0);
    }
    GR_3D_Primitive_End();
    if (closed) BaseFan(e, k, z1, texture);
}

void GR_3D_Draw_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr, float vr,
                          int32_t steps) {
    ShapeFrame frame;
    const uint32_t col = DrawColour();
    const Ellipse e(x1, y1, z1, x2, y2, z2);
    const Circle k(steps);
    // Half as many bands as steps, rounded up, because pole to pole is half a turn: 24 steps give
    // 12 bands and the minimum of 3 gives 2.
    const int32_t rings = (k.steps + 1) / 2;
    const float pi = 3.1415927f;
    for (int32_t i = 0; i < rings; ++i) {
        // Angles are measured from the z2 pole, so 2 bands span 0 to a quarter turn and then on to
        // a half turn at z1. A band's lower edge uses the same formula as the next one's upper
        // edge, so they meet.
        const float a[2] = {i * pi / rings, (i + 1) * pi / rings};
        const float t[2] = {i * vr / rings, (i + 1) * vr / rings};
        const float sa[2] = {std::sin(a[0]), std::sin(a[1])}, ca[2] = {std::cos(a[0]), std::cos(a[1])};
        // Each band is its own strip, which keeps the vertex count at two per column and avoids
        // joining triangles between bands.
        GR_3D_Primitive_Begin(5, texture);
        for (int32_t j = 0; j <= k.steps; ++j) {
            const float u = j * hr / k.steps;
            // Puts the upper and then the lower edge of the band. The normal is that of a unit
            // sphere and ignores the radii.
            for (int r = 0; r < 2; ++r)
                PutMapped(e.cx + sa[r] * e.rx * k.c[j], e.cy + sa[r] * e.ry * k.s[j], e.cz + ca[r] * e.rz, k.c[j] * sa[r],
                          k.s[j] * sa[r], ca[r], col, u, t[r]);
        }
        GR_3D_Primitive_End();
    }
}

void GR_3D_Draw_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr, float vr) {
    ShapeFrame frame;
    const float len = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
    // A wall with no length in x and y has no direction, and dividing by it would spoil the
    // normal. The frame still restores the repeat setting on this return.
    if (len == 0.0f) return;
    // The wall's direction turned a quarter in the plane: from (0, 0) to (10, 0) the normal is (0,
    // -1).
    const float nx = (y2 - y1) / len, ny = -(x2 - x1) / len;
    const uint32_t col = DrawColour();
    GR_3D_Primitive_Begin(6, texture);
    PutMapped(x1, y1, z1, nx, ny, 0, col, 0, 0);
    PutMapped(x2, y2, z1, nx, ny, 0, col, hr, 0);
    PutMapped(x2, y2, z2, nx, ny, 0, col, hr, vr);
    PutMapped(x1, y1, z2, nx, ny, 0, col, 0, vr);
    GR_3D_Primitive_End();
}

// The x1 edge lies at z1 and the x2 edge at z2, so different heights make a slope. The normal
// points straight up even then, so lighting treats a sloped floor as level.
void GR_3D_Draw_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hr, float vr) {
    ShapeFrame frame;
    const uint32_t col = DrawColour();
    GR_3D_Primitive_Begin(6, texture);
    PutMapped(x1, y1, z1, 0, 0, 1, col, 0, 0);
    PutMapped(x1, y2, z1, 0, 0, 1, col, 0, vr);
    PutMapped(x2, y2, z2, 0, 0, 1, col, hr, vr);
    PutMapped(x2, y1, z2, 0, 0, 1, col, hr, 0);
    GR_3D_Primitive_End();
}
