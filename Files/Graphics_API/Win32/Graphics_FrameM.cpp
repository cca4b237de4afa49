// The frame cycle: every frame renders into the screen texture, which the frame end stretches
// (or letterboxes) onto the back buffer. Also the render-target stack, the remembered
// transforms, clearing, read-back and copies.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Profiler.h"
#include "Platform/MemoryManager.h"
#include "Port/Window/Window.h"

// Runs the frame from BeginFrame to EndFrame and puts the finished picture on the back buffer.
// BeginFrame saves the back buffer on the render-target stack and selects the screen texture;
// EndFrame unwinds the stack, which brings the back buffer back, and ComposeScreen draws the
// texture onto it. Showing the result is left to Present. Drawing is batched, so code that changes
// a matrix or reads pixels calls Flush first. The device, sizes and screen texture come from
// g_Graphics, while the stack, matrices and timer are private here.
bool GR_D3D_Reset();

namespace Graphics {

namespace {

// 0 outside a frame and 1 inside; BeginFrame and EndFrame do nothing when it has the wrong value,
// so frames cannot nest.
int32_t g_frameDepth = 0;
// Slots below g_rtCount hold the targets to go back to, each with a reference that must be
// released. The slot at g_rtCount may still hold the target restored by the last pop.
D3D::Surface* g_rtColour[8] = {};
D3D::Surface* g_rtDepth[8] = {};
int32_t g_rtCount = 0;
// Index 0 is the view, 1 the projection and 2 the world matrix, as last set through SetTransform
// or SetTransformExact.
Matrix g_transforms[3] = {};
D3D::Texture* g_debugGlyphs = nullptr;

// Times are in microseconds, so a frequency of 1000000 is one second. Init resets everything by
// assigning a fresh record.
struct FrameTimer {
    int64_t last = 0, frequency = 1000000, accumulated = 0;
    int32_t frames = 0, framesLastSecond = 0;
    float seconds = 0;
} g_timer;

int64_t Ticks() {
    // The steady clock does not jump when the system time is changed, so elapsed times cannot turn
    // negative.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Matrix Identity() {
    Matrix m;
    Matrix_SetIdentity(&m);
    return m;
}

// The device keeps its own matrix record of the same layout.
void SendTransform(uint32_t state, const Matrix& m) {
    static_assert(sizeof(D3D::Matrix4) == sizeof(Matrix), "one 4 x 4 float layout");
    D3D::Matrix4 d;
    std::memcpy(&d, &m, sizeof d);
    g_Graphics.device->SetTransform(state, &d);
}

void Release(D3D::Surface*& s) {
    if (s) s->Release();
    s = nullptr;
}

}  // namespace

void ReleaseDebugGlyphs() {
    if (g_debugGlyphs) g_debugGlyphs->Release();
    g_debugGlyphs = nullptr;
}

void Init() {
    g_frameDepth = 0;
    Profiler_Init();
    g_timer = FrameTimer{};
    g_timer.last = Ticks();
    for (auto& m : g_transforms) m = Identity();
    // The caches are marked unknown rather than zeroed: a zeroed entry would swallow the next
    // setting of 0 (alpha blending off for the first composition, for one) while the device
    // still holds the value applied before.
    InvalidateRenderStateCache();
    SetCurrentVertexFormat(0);
    ReleaseDebugGlyphs();
    if (g_Graphics.device) D3D::CreateTextureFromFile(g_Graphics.device, "font.png", &g_debugGlyphs);
}

bool FrameOpen() { return g_frameDepth == 1; }

// The device is checked before the scene begins, because a lost device has to be reset outside a
// scene. The push comes before the screen texture is selected, so slot 0 holds the back buffer for
// the last pop of EndFrame. The frame counts as open only at the end, so a reset run from here
// finds no open frame.
void BeginFrame() {
    if (!g_Graphics.device || g_frameDepth != 0) return;
    D3D::HRESULT hr = g_Graphics.device->TestCooperativeLevel();
    if (hr == D3D::D3DERR_DEVICELOST || hr == D3D::D3DERR_DEVICENOTRESET) GR_D3D_Reset();
    g_Graphics.device->BeginScene();
    ResetRenderTargets();
    PushRenderTarget();
    if (g_Graphics.screenTexture) SetRenderTarget(g_Graphics.screenTexture);
    Port::ClientSizeOf(g_Graphics.window, &g_Graphics.clientWidth, &g_Graphics.clientHeight);
    Profiler_BeginFrame();
    g_frameDepth = 1;
}

void EndFrame() {
    if (!g_Graphics.device || g_frameDepth != 1) return;
    Profiler_EndFrame();
    UpdateFrameTimer();
    g_frameDepth = 0;
    // Waiting vertices were meant for the current target, so they are drawn before the stack is
    // unwound.
    Flush();
    EndFrameVertices();
    // Whatever a frame left pushed (a surface target never reset) is popped back to the
    // screen, so the composition always lands on the back buffer.
    while (g_rtCount > 1) PopRenderTarget();
    PopRenderTarget();
    GR_Surface_Frame_Ended();
    ComposeScreen();
    g_Graphics.device->EndScene();
}

// Needs a device and the back buffer as current target, which EndFrame ensures. For the time of
// the composition the game size is replaced by the back buffer size, and the true size is put back
// at the end.
void ComposeScreen() {
    Flush();
    bool savedInterp = g_Graphics.textureInterpolation;
    int32_t gw = g_Graphics.gameWidth, gh = g_Graphics.gameHeight;
    int32_t bw = g_Graphics.backBufferWidth, bh = g_Graphics.backBufferHeight;
    g_Graphics.gameWidth = bw;
    g_Graphics.gameHeight = bh;
    Overlay_Begin();
    SetRenderState(12, 0);
    g_Graphics.textureInterpolation = g_Graphics.interpolateScreen;
    SetSamplerFlag(0, 0, !g_Graphics.interpolateScreen);
    SetSamplerFlag(0, 1, !g_Graphics.interpolateScreen);

    // Moves the origin to the top left corner: x from 0 to bw lands on -bw/2 to bw/2. The depth of
    // 16000 puts the quad midway between the planes at 1 and 32000.
    Matrix view = Identity();
    view.m[3][0] = float(-(bw / 2));
    view.m[3][1] = float(-(bh / 2));
    view.m[3][2] = 16000.0f;
    SetTransform(0, view);
    Matrix proj;
    // The negative height makes y grow downwards. Clip space is 2 wide, so one pixel of gw is 2/gw
    // and the shift by 1/gw is half a pixel, which lines texels up with pixels in Direct3D 9.
    Matrix_SetOrtho(&proj, float(bw), float(-bh), 1.0f, 32000.0f);
    if (gw > 0) proj.m[3][0] -= 1.0f / float(gw);
    if (gh > 0) proj.m[3][1] += 1.0f / float(gh);
    // Sent straight to the device so that g_transforms[1] keeps the game's projection, which is
    // sent again at the end.
    SendTransform(D3D::TS_PROJECTION, proj);
    // Clears the whole back buffer to the window colour, which is what the bars beside a
    // letterboxed picture show.
    Clear(0xFF000000u | GR_Window_Get_Color(), 1.0f, 0, 7);

    float x1 = 0, y1 = 0, x2 = float(bw), y2 = float(bh);
    if (g_Graphics.keepAspect && gw > 0 && gh > 0) {
        // r is the height the picture would have at full back buffer width. For 640 x 480 on 1920
        // x 1080 it is 1440, too tall, so the width becomes 1440 and the quad runs from x 240 to
        // 1680. On 1200 x 1600 it is 900, and the quad runs from y 350 to 1250.
        float aspect = float(gw) / float(gh);
        float r = float(bw) / aspect;
        if (float(bh) > r) {
            float sh = (float(gh) / float(gw)) * float(bw);
            y1 = (float(bh) - sh) * 0.5f;
            y2 = y1 + sh;
        } else if (float(bh) < r) {
            float sw = float(bh) * aspect;
            x1 = (float(bw) - sw) * 0.5f;
            x2 = x1 + sw;
        }
    }
    if (g_Graphics.screenTexture) DrawScreenQuad(g_Graphics.screenTexture, x1, y1, x2, y2, 0, 0, 1, 1, 0xFFFFFFFFu);
    Flush();
    g_Graphics.textureInterpolation = savedInterp;
    SetSamplerFlag(0, 0, !savedInterp);
    SetSamplerFlag(0, 1, !savedInterp);
    Overlay_End();
    SetRenderState(12, 1);
    g_Graphics.gameWidth = gw;
    g_Graphics.gameHeight = gh;
    // The composition's view must not stay behind for the next frame's drawing.
    SendTransform(D3D::TS_VIEW, g_transforms[0]);
    SendTransform(D3D::TS_PROJECTION, g_transforms[1]);
}

// Repeats the letterbox arithmetic of ComposeScreen, so the two must change together. Offsets are
// cut to whole pixels, and both are 0 when the aspect is not kept. Both pointers must be valid.
void GetLetterboxOffsets(int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (!g_Graphics.keepAspect) return;
    int32_t gw = g_Graphics.gameWidth, gh = g_Graphics.gameHeight;
    int32_t bw = g_Graphics.backBufferWidth, bh = g_Graphics.backBufferHeight;
    if (gw <= 0 || gh <= 0) return;
    float aspect = float(gw) / float(gh);
    float r = float(bw) / aspect;
    if (float(bh) > r) {
        float sh = (float(gh) / float(gw)) * float(bw);
        *y = int32_t((float(bh) - sh) * 0.5f);
    } else if (float(bh) < r) {
        float sw = float(bh) * aspect;
        *x = int32_t((float(bw) - sw) * 0.5f);
    }
}

// Draws at once and not through the batch, so callers flush first to keep the order. The fan makes
// two triangles from four corners, and the stride of 24 bytes covers three position floats, a
// colour and two texture coordinates.
void DrawScreenQuad(Texture* t, float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2, uint32_t c) {
    if (!g_Graphics.device) return;
    TexturedVertex v[4] = {{x1, y1, 0, c, u1, v1}, {x2, y1, 0, c, u2, v1}, {x2, y2, 0, c, u2, v2}, {x1, y2, 0, c, u1, v2}};
    g_Graphics.device->SetFVF(0x142);
    SetCurrentVertexFormat(0x142);
    SetTexture(0, t);
    g_Graphics.device->DrawPrimitiveUP(D3D::PT_TRIANGLEFAN, 2, v, 24);
}

// Saves the current target without selecting another. If only the depth surface cannot be read,
// the entry is still pushed with a null depth and the result is false, so false does not always
// mean that the stack is unchanged.
bool PushRenderTarget() {
    if (!g_Graphics.device || g_rtCount >= 8) return false;
    D3D::Surface* c = nullptr;
    if (D3D::Failed(g_Graphics.device->GetRenderTarget(0, &c))) return false;
    D3D::Surface* d = nullptr;
    bool ok = !D3D::Failed(g_Graphics.device->GetDepthStencilSurface(&d));
    // A pop leaves its slot holding the target it restored; a second push at that level must
    // let go of it, or every surface target of a frame keeps the screen alive.
    Release(g_rtColour[g_rtCount]);
    Release(g_rtDepth[g_rtCount]);
    g_rtColour[g_rtCount] = c;
    g_rtDepth[g_rtCount] = d;
    ++g_rtCount;
    return ok;
}

bool PopRenderTarget() {
    if (!g_Graphics.device || g_rtCount <= 0) return false;
    int32_t n = g_rtCount;
    // The count drops before the device is asked, so loops that pop until empty still end when the
    // device refuses a target.
    g_rtCount = n - 1;
    // The slot above may still hold what an earlier pop restored. With a full stack n is 8, and
    // there is no such slot.
    if (n < 8) {
        Release(g_rtColour[n]);
        Release(g_rtDepth[n]);
    }
    bool ok = true;
    if (!g_rtColour[n - 1] || D3D::Failed(g_Graphics.device->SetRenderTarget(0, g_rtColour[n - 1]))) ok = false;
    if (D3D::Failed(g_Graphics.device->SetDepthStencilSurface(g_rtDepth[n - 1]))) ok = false;
    return ok;
}

// Also releases targets that pops left in their slots, so no reference is held afterwards. Without
// a device nothing can be popped, and the count is simply set to 0.
void ResetRenderTargets() {
    while (g_rtCount > 0)
        if (!PopRenderTarget()) break;
    g_rtCount = 0;
    for (int i = 0; i < 8; ++i) {
        Release(g_rtColour[i]);
        Release(g_rtDepth[i]);
    }
}

int32_t RenderTargetDepth() { return g_rtCount; }

// Does not save the previous target; callers push first if they want it back. Flag 1 marks the
// texture's pixels as changed, and the result tells only whether the depth surface was accepted.
bool SetRenderTarget(Texture* t) {
    if (!g_Graphics.device || !t || !t->surface) return false;
    g_Graphics.device->SetRenderTarget(0, t->surface);
    t->flags |= 1;
    return !D3D::Failed(g_Graphics.device->SetDepthStencilSurface(t->depthSurface));
}

void GetTransform(int index, Matrix* out) {
    if (index < 0 || index > 2) index = 2;
    *out = g_transforms[index];
}

// Waiting vertices belong to the old matrix, so they are drawn first. An index outside 0 to 2
// means the world matrix. A projection is stored with its half-pixel shift, 1/640 for a width of
// 640, so one read back by GetTransform must return through SetTransformExact or it is shifted
// twice.
void SetTransform(int index, const Matrix& m) {
    if (!g_Graphics.device) return;
    Flush();
    if (index < 0 || index > 2) index = 2;
    g_transforms[index] = m;
    if (index == 1) {
        int32_t w = 640, h = 480;
        Room_HalfPixelSize(&w, &h);
        // A room without a visible size has no pixel to centre on.
        if (w > 0) g_transforms[1].m[3][0] = float(double(g_transforms[1].m[3][0]) - 1.0 / w);
        if (h > 0) g_transforms[1].m[3][1] = float(double(g_transforms[1].m[3][1]) + 1.0 / h);
    }
    uint32_t state = index == 0 ? D3D::TS_VIEW : index == 1 ? D3D::TS_PROJECTION : D3D::TS_WORLD;
    SendTransform(state, g_transforms[index]);
}

void SetTransformExact(int index, const Matrix& m) {
    if (!g_Graphics.device) return;
    Flush();
    if (index < 0 || index > 2) index = 2;
    g_transforms[index] = m;
    SendTransform(index == 0 ? D3D::TS_VIEW : index == 1 ? D3D::TS_PROJECTION : D3D::TS_WORLD, m);
}

// The depth and stencil arguments are ignored: depth is cleared to 1 and stencil to 0.
void Clear(uint32_t colour, float, uint32_t, uint32_t flags) {
    if (!g_Graphics.device || flags == 0) return;
    uint32_t f = 0;
    if (flags & 1) f |= D3D::CLEAR_TARGET;
    if (flags & 2) f |= D3D::CLEAR_ZBUFFER;
    if (flags & 4) f |= D3D::CLEAR_STENCIL;
    // Swaps the lowest and third bytes, as colours arrive with red lowest: 0xFF332211 becomes
    // 0xFF112233.
    uint32_t argb = (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFF) | ((colour & 0xFF) << 16);
    g_Graphics.device->Clear(0, nullptr, f, argb, 1.0f, 0);
}

namespace {
// Copies w x h pixels at (x, y) of a colour surface into a new block.
uint32_t* ReadSurface(D3D::Surface* src, int32_t x, int32_t y, int32_t cw, int32_t ch, int32_t w, int32_t h) {
    // The pixels go through a temporary target created as lockable, since the source need not be.
    // cw x ch is the part the source can supply, while w x h is the size of the returned block.
    D3D::Surface* rt = nullptr;
    if (D3D::Failed(g_Graphics.device->CreateRenderTarget(uint32_t(w), uint32_t(h), D3D::FMT_A8R8G8B8, 0, 0, true, &rt)))
        return nullptr;
    D3D::Rect sr{x, y, x + cw, y + ch}, dr{0, 0, cw, ch};
    if (D3D::Failed(g_Graphics.device->StretchRect(src, &sr, rt, &dr, D3D::TEXF_LINEAR))) {
        rt->Release();
        return nullptr;
    }
    auto* out = static_cast<uint32_t*>(MEM_ALLOC(int64_t(w) * h * 4, true));
    D3D::LockedRect lr;
    if (!out || D3D::Failed(rt->LockRect(&lr, nullptr, D3D::LOCK_READONLY))) {
        MEM_FREE(out);
        rt->Release();
        return nullptr;
    }
    // Rows are copied one by one, because the surface pitch can be wider than w * 4 bytes.
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(out + int64_t(r) * w, static_cast<uint8_t*>(lr.bits) + int64_t(r) * lr.pitch, size_t(w) * 4);
    rt->UnlockRect();
    rt->Release();
    return out;
}
}  // namespace

// Reads the back buffer, not the screen texture. The area is cut to sw x sh: 100 pixels from x 600
// on a width of 640 leave 40. The size is written only on success, and either size pointer may be
// null. The caller owns the block.
uint32_t* ReadScreen(int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outW, int32_t* outH) {
    if (!g_Graphics.device) return nullptr;
    Flush();
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (int64_t(x) + w > sw) w = sw - x;
    if (int64_t(y) + h > sh) h = sh - y;
    if (w <= 0 || h <= 0) return nullptr;
    D3D::Surface* bb = nullptr;
    if (D3D::Failed(g_Graphics.device->GetBackBuffer(0, 0, &bb))) return nullptr;
    int32_t cw = std::min<int32_t>(w, int32_t(bb->Width()) - x), ch = std::min<int32_t>(h, int32_t(bb->Height()) - y);
    uint32_t* out = cw > 0 && ch > 0 ? ReadSurface(bb, x, y, cw, ch, w, h) : nullptr;
    bb->Release();
    if (out && outW) *outW = w;
    if (out && outH) *outH = h;
    return out;
}

// Unlike ReadScreen, the block keeps the requested w x h even when the texture covers less of it.
// The caller frees it.
uint32_t* ReadTexture(Texture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!g_Graphics.device || !t || !t->surface) return nullptr;
    Flush();
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (w <= 0 || h <= 0) return nullptr;
    int32_t cw = w, ch = h;
    if (int64_t(x) + cw > int32_t(t->surface->Width())) cw = int32_t(t->surface->Width()) - x;
    if (int64_t(y) + ch > int32_t(t->surface->Height())) ch = int32_t(t->surface->Height()) - y;
    if (cw <= 0 || ch <= 0) return nullptr;
    return ReadSurface(t->surface, x, y, cw, ch, w, h);
}

// Source and destination have equal size after clipping, so the copy is one to one. With dx -10,
// sx 0 and w 50, the copy starts at source 10 and is 40 wide.
void CopyTextureArea(Texture* dst, int32_t dx, int32_t dy, Texture* src, int32_t sx, int32_t sy, int32_t w, int32_t h) {
    if (!g_Graphics.device || !dst || !src || !dst->surface || !src->surface) return;
    Flush();
    if (sx < 0) sx = 0;
    if (sy < 0) sy = 0;
    // A destination left of or above the texture keeps only the part that lands on it.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    if (w <= 0 || h <= 0) return;
    int32_t dw = int32_t(dst->surface->Width()), dh = int32_t(dst->surface->Height());
    int32_t sw = int32_t(src->surface->Width()), shh = int32_t(src->surface->Height());
    if (int64_t(dx) + w > dw) w = dw - dx;
    if (int64_t(sx) + w > sw) w = sw - sx;
    if (int64_t(dy) + h > dh) h = dh - dy;
    if (int64_t(sy) + h > shh) h = shh - sy;
    if (w <= 0 || h <= 0) return;
    D3D::Rect sr{sx, sy, sx + w, sy + h}, dr{dx, dy, dx + w, dy + h};
    g_Graphics.device->StretchRect(src->surface, &sr, dst->surface, &dr, D3D::TEXF_LINEAR);
    // The copy went into the target's pixels: the texture drawn from it must take them up.
    dst->flags |= 1;
}

// Once more than a second has built up, the frame count is published and the remainder carried on.
// Sixty frames of 16667 microseconds make 1000020, so 60 is stored and 20 stay for the next
// second.
void UpdateFrameTimer() {
    int64_t now = Ticks();
    int64_t elapsed = now - g_timer.last;
    g_timer.seconds = float(double(elapsed) / double(g_timer.frequency));
    g_timer.last = now;
    g_timer.accumulated += elapsed;
    ++g_timer.frames;
    if (g_timer.accumulated > g_timer.frequency) {
        g_timer.accumulated -= g_timer.frequency;
        g_timer.framesLastSecond = g_timer.frames;
        g_timer.frames = 0;
    }
}

}  // namespace Graphics
