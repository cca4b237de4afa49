// The one pending vertex batch that all drawing writes into.
#include <cstring>

#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Platform/MemoryManager.h"

namespace Graphics {

namespace {
// A full batch at the 36-byte stride takes 32768 * 36 = 1179648 bytes, so smaller strides fit as
// well.
constexpr int32_t kBatchVertices = 32768;
constexpr int64_t kBatchBytes = int64_t(kBatchVertices) * 36;

struct Batch {
    // -1 means that no batch is pending; Flush then returns at once.
    int32_t type = -1;
    Texture* texture = nullptr;
    int32_t stride = 0;
    int32_t count = 0;
    uint8_t* buffer = nullptr;  // kBatchBytes, or larger while one big reservation needs it
    int64_t capacity = 0;
} g_batch;

// The vertex format last given to the device, used again for strides DrawPrimitives does not know.
uint32_t g_fvf = 0;
int64_t g_triangles = 0;
int32_t g_largest = 0;
uint64_t g_drawCalls = 0;

// Old contents are not copied. A joining reservation of stride 36 or less fits the buffer already
// there, so growth comes only when the batch is empty.
bool EnsureBuffer(int64_t bytes) {
    if (bytes <= g_batch.capacity && g_batch.buffer) return true;
    int64_t cap = bytes < kBatchBytes ? kBatchBytes : bytes;
    void* p = MEM_ALLOC(cap, false);
    if (!p) return false;
    MEM_FREE(g_batch.buffer);
    g_batch.buffer = static_cast<uint8_t*>(p);
    g_batch.capacity = cap;
    return true;
}
}  // namespace


// Returns room for n vertices, to be filled before the next reservation or Flush, either of which
// may draw or free the buffer.
void* AllocVertices(int32_t type, Texture* texture, int32_t stride, int32_t n) {
    if (n < 0) n = 0;
    // Types 3, 5 and 6 link each vertex to the ones before, so joining two would draw stray
    // primitives between them. With 32766 vertices pending, 3 more make 32769 and start a new
    // batch.
    bool joins = type == g_batch.type && texture == g_batch.texture && stride == g_batch.stride && type != 3 &&
                 type != 5 && type != 6 && int64_t(g_batch.count) + n <= kBatchVertices;
    if (!joins) {
        Flush();
        g_batch.type = type;
        g_batch.texture = texture;
        g_batch.stride = stride;
        g_batch.count = 0;
    }
    // A reservation larger than the batch (a very long text line) gets room of its own size.
    if (!EnsureBuffer(int64_t(stride) * (int64_t(g_batch.count) + n))) {
        g_batch.type = -1;
        g_batch.count = 0;
        return nullptr;
    }
    uint8_t* p = g_batch.buffer + int64_t(stride) * g_batch.count;
    g_batch.count += n;
    return p;
}

// Hands back the last n vertices of the latest reservation, for a caller that reserved more than
// it filled.
void FreeVertices(int32_t n) {
    g_batch.count -= n;
    if (g_batch.count < 0) g_batch.count = 0;
}

void Flush() {
    if (g_batch.type < 0) return;
    if (g_batch.count > g_largest) g_largest = g_batch.count;
    if (g_batch.texture) {
        // Read when the batch is drawn, so one setting holds for all its vertices.
        bool repeat = GR_Texture_Get_Repeat();
        SetSamplerState(0, D3D::SAMP_ADDRESSU, repeat ? D3D::TADDRESS_WRAP : D3D::TADDRESS_CLAMP);
        SetSamplerState(0, D3D::SAMP_ADDRESSV, repeat ? D3D::TADDRESS_WRAP : D3D::TADDRESS_CLAMP);
    }
    SetTexture(0, g_batch.texture);
    DrawPrimitives(g_batch.type, g_batch.count, g_batch.buffer, g_batch.stride);
    g_batch.type = -1;
    g_batch.count = 0;
    // Give back the room a giant reservation took.
    if (g_batch.capacity > kBatchBytes) {
        MEM_FREE(g_batch.buffer);
        g_batch.buffer = nullptr;
        g_batch.capacity = 0;
    }
}

void DrawPrimitives(int32_t type, int32_t n, const void* data, int32_t stride) {
    uint32_t fvf = stride == 16 ? 0x42u : stride == 24 ? 0x142u : stride == 36 ? 0x152u : g_fvf;
    if (fvf != g_fvf && g_Graphics.device) {
        g_Graphics.device->SetFVF(fvf);
        g_fvf = fvf;
    }
    int32_t count;
    // Turns vertices into primitives: 7 vertices make 2 separate triangles (type 4), with one left
    // over, or 5 linked ones (types 5 and 6).
    switch (type) {
        case 1: count = n; break;
        case 2: count = n / 2; break;
        case 3: count = n - 1; break;
        case 4: count = n / 3; break;
        case 5:
        case 6: count = n - 2; break;
        default: type = 1; count = n; break;
    }
    if (type >= 4) g_triangles += count;
    if (count >= 1 && g_Graphics.device) {
        g_Graphics.device->DrawPrimitiveUP(uint32_t(type), uint32_t(count), data, uint32_t(stride));
        ++g_drawCalls;
    }
}

// Drops a pending batch undrawn, so Flush has to come first if it should be seen.
void EndFrameVertices() {
    g_triangles = 0;
    g_batch.count = 0;
    g_batch.type = -1;
}

// FreeTexture calls this so that a pending batch does not keep a dangling pointer; its vertices
// are then drawn with no texture.
void ForgetBatchTexture(Texture* t) {
    if (t && g_batch.texture == t) g_batch.texture = nullptr;
}
// Only records the format and sends nothing, so it has to match what the device already has.
void SetCurrentVertexFormat(uint32_t fvf) { g_fvf = fvf; }
int32_t BatchCount() { return g_batch.count; }
int32_t BatchType() { return g_batch.type; }
uint64_t DrawCallCount() { return g_drawCalls; }

// Pending vertices are lost; the next AllocVertices makes a new buffer.
void FreeVertexBuffers() {
    if (g_Graphics.device) g_Graphics.device->SetStreamSource(0, nullptr, 0, 0);
    MEM_FREE(g_batch.buffer);
    g_batch = Batch{};
}

}  // namespace Graphics
