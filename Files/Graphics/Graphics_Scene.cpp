/*
 * Keeps the drawing switches, viewport, view area and screen size, and turns them into numbered
 * device states, sampler flags and transforms. A setter that touches the device flushes before it
 * sends the new value, so shapes already queued are drawn under the old settings. The stored copy
 * lets GR_D3D_Apply_States rebuild the device's states after GR_D3D_Init or GR_D3D_Reset. Frames
 * run from GR_D3D_Start_Frame to GR_D3D_Finish_Frame, and the last functions read pixels back from
 * the screen texture.
 */
#include "Files/Graphics/Graphics_Scene.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_3D_Model.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Platform/Maths.h"
#include "Platform/MemoryManager.h"

namespace {

// These are the values of a fresh start, and later changes outlive a device reset. Interpolation
// is not among them: it lives in g_Graphics.
struct Switches {
    int32_t blendSrc = 5, blendDst = 6;
    bool culling = false;
    bool blending = true;
    bool repeat = false;
    bool perspective = true;
    bool hidden = true;
    bool smooth = true;
    bool lighting = false;
    bool fog = false;
    uint32_t fogColour = 0;
    float fogStart = 0, fogEnd = 1;
} g_sw;

int32_t g_vp[4] = {-1, -1, -1, -1};
float g_viewArea[5] = {-1, -1, -1, -1, -1};
int32_t g_screenW = 640, g_screenH = 480;
int64_t g_presentTime = 0;

// The player's clock, which the profiler measures frames with too.
int64_t Micros() { return static_cast<int64_t>(Timing_GetMicroseconds()); }

// States take an int32_t, so a float travels as its bit pattern: 1.0f goes as 0x3F800000, not as
// 1.
int32_t FloatBits(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

void ApplyBlend() {
    Graphics::SetRenderState(6, g_sw.blendSrc);
    Graphics::SetRenderState(7, g_sw.blendDst);
}
// The hidden switch counts only in 3D mode, and g_3DMode is read at the moment of the call, not
// watched for changes.
void ApplyHidden() {
    if (GraphicsHooks::g_3DMode && g_sw.hidden) {
        Graphics::SetRenderState(1, 1);
        Graphics::SetRenderState(5, 1);
        Graphics::SetRenderState(10, 0);
        Graphics::SetRenderState(11, 5);
    } else {
        Graphics::SetRenderState(1, 0);
        Graphics::SetRenderState(5, 1);
        Graphics::SetRenderState(10, 0);
    }
}
void ApplyFog() {
    int32_t caps = Graphics::GetFogCaps();
    // With caps of 0 the stored switch itself is cleared, so later calls of GR_D3D_Apply_States
    // leave fog off until GR_Set_Fog asks again.
    if (g_sw.fog && caps == 0) g_sw.fog = false;
    if (!g_sw.fog) {
        Graphics::SetRenderState(13, 0);
        return;
    }
    Graphics::SetRenderState(13, 1);
    if (caps == 1) {
        Graphics::SetRenderState(16, 3);
    } else {
        Graphics::SetRenderState(23, 3);
        Graphics::SetRenderState(20, 1);
    }
    Graphics::SetRenderState(15, int32_t(g_sw.fogColour));
    Graphics::SetRenderState(17, FloatBits(g_sw.fogStart));
    Graphics::SetRenderState(18, FloatBits(g_sw.fogEnd));
}
// The sampler flags mean the reverse of the switch: interpolation on sends false. ApplyRepeat
// inverts in the same way.
void ApplyInterpolation(bool on) {
    Graphics::SetSamplerFlag(0, 0, !on);
    Graphics::SetSamplerFlag(0, 1, !on);
}
void ApplyRepeat() {
    Graphics::SetSamplerFlag(0, 2, !g_sw.repeat);
    Graphics::SetSamplerFlag(0, 3, !g_sw.repeat);
}

}  // namespace

void GR_Set_Blend_Mode(int32_t mode) {
    if (!g_Graphics.device) return;
    switch (mode) {
        case 1: GR_Set_Blend_Mode_Ext(5, 2); break;
        case 2: GR_Set_Blend_Mode_Ext(5, 4); break;
        case 3: GR_Set_Blend_Mode_Ext(1, 4); break;
        default: GR_Set_Blend_Mode_Ext(5, 6); break;
    }
}
// With no device the call returns before storing, so the pair is not remembered for a device made
// later.
void GR_Set_Blend_Mode_Ext(int32_t src, int32_t dst) {
    if (!g_Graphics.device) return;
    Graphics::Flush();
    g_sw.blendSrc = src;
    g_sw.blendDst = dst;
    ApplyBlend();
}
// The 2-or-0 choice is repeated in GR_D3D_Apply_States; the two must agree, or a reset would
// change the culling.
void GR_Set_Culling(bool flag) {
    if (!g_Graphics.device) return;
    Graphics::Flush();
    g_sw.culling = flag;
    Graphics::SetRenderState(8, flag ? 2 : 0);
}
void GR_Texture_Set_Interpolation(bool flag) {
    if (!g_Graphics.device) return;
    Graphics::Flush();
    g_Graphics.textureInterpolation = flag;
    ApplyInterpolation(flag);
}
bool GR_Texture_Get_Interpolation() { return g_Graphics.textureInterpolation; }
void GR_Texture_Set_Blending(bool flag) {
    if (!g_Graphics.device) return;
    Graphics::Flush();
    g_sw.blending = flag;
    Graphics::SetTextureBlending(flag);
}
void GR_Texture_Set_Repeat(bool flag) {
    if (!g_Graphics.device) return;
    Graphics::Flush();
    g_sw.repeat = flag;
    ApplyRepeat();
}
bool GR_Texture_Get_Repeat() { return g_sw.repeat; }
// Only stored here; GR_D3D_Set_View_Projection reads it the next time it builds the projection,
// and it counts only in 3D mode.
void GR_D3D_Set_Perspective_Flag(bool flag) { g_sw.perspective = flag; }
bool GR_D3D_Get_Perspective_Flag() { return g_sw.perspective; }
void GR_Set_Hidden(bool flag) {
    Graphics::Flush();
    g_sw.hidden = flag;
    ApplyHidden();
}
void GR_Set_Lighting(bool flag) {
    Graphics::Flush();
    g_sw.lighting = flag;
    Graphics::SetRenderState(21, flag ? 1 : 0);
}
void GR_Set_Shading(bool flag) {
    Graphics::Flush();
    g_sw.smooth = flag;
    Graphics::SetRenderState(3, flag ? 2 : 1);
}
// Start and end wrap rather than clamp: 70000 becomes 4464 and 40000 becomes -25536. The fmod
// brings the value into range before the integer cast, which would be undefined for a huge double,
// and a non-finite value counts as 0.
void GR_Set_Fog(bool on, uint32_t colour, double start, double end) {
    g_sw.fog = on;
    // Swaps red and blue and forces the alpha byte: colour 0x0000FF, red in the low byte, becomes
    // 0xFFFF0000.
    g_sw.fogColour = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    // Start and end are kept as 16-bit integers.
    g_sw.fogStart = float(int16_t(uint16_t(uint32_t(int64_t(std::isfinite(start) ? std::trunc(std::fmod(start, 65536.0)) : 0)))));
    g_sw.fogEnd = float(int16_t(uint16_t(uint32_t(int64_t(std::isfinite(end) ? std::trunc(std::fmod(end, 65536.0)) : 0)))));
    Graphics::Flush();
    ApplyFog();
}

// The defaults go first so that the stored switches win over them. Interpolation is the exception:
// it is taken again from bit 0x8 of the option flags, so a choice made with
// GR_Texture_Set_Interpolation is dropped here.
void GR_D3D_Apply_States() {
    if (!g_Graphics.device) return;
    Graphics::ApplyDefaultRenderStates();
    Graphics::SetRenderState(12, 1);
    Graphics::SetRenderState(8, g_sw.culling ? 2 : 0);
    ApplyBlend();
    Graphics::SetRenderState(21, g_sw.lighting ? 1 : 0);
    Graphics::SetRenderState(3, g_sw.smooth ? 2 : 1);
    ApplyHidden();
    ApplyFog();
    Graphics::SetTexture(0, nullptr);
    g_Graphics.textureInterpolation = (g_Graphics.optionFlags & 0x8) != 0;
    ApplyInterpolation(g_Graphics.textureInterpolation);
    Graphics::SetTextureBlending(g_sw.blending);
    ApplyRepeat();
}

void GR_D3D_Set_Viewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!g_Graphics.device) return;
    Graphics::Flush();
    g_vp[0] = x;
    g_vp[1] = y;
    g_vp[2] = w;
    g_vp[3] = h;
    Graphics::SetViewport(x, y, w, h);
}
void GR_D3D_Get_Viewport(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    *x = g_vp[0];
    *y = g_vp[1];
    *w = g_vp[2];
    *h = g_vp[3];
}

void GR_D3D_Set_View_Projection(float x, float y, float w, float h, float angle) {
    g_viewArea[0] = x;
    g_viewArea[1] = y;
    g_viewArea[2] = w;
    g_viewArea[3] = h;
    g_viewArea[4] = angle;
    // Looking down +z at the centre of the view, turned by the view angle.
    Vector3 c{float(double(x) + double(w) / 2), float(double(y) + double(h) / 2), 0.0f};
    // Degrees to radians, negated: angle 0 gives up (0, 1), and angle 90 gives about (-1, 0).
    double b = -double(angle) * 0.017453292;
    Vector3 up{float(std::sin(b)), float(std::cos(b)), 0.0f};
    Matrix view, proj;
    if (GraphicsHooks::g_3DMode && g_sw.perspective) {
        Vector3 eye{c.x, c.y, -w};
        Matrix_SetLookAt(&view, &eye, &c, &up);
        Matrix_SetPerspective(&proj, 1.0f, h / w, 1.0f, 32000.0f);
    } else {
        // A fixed distance is enough without perspective, where distance does not change size;
        // -16000 puts z 0 at about the middle of the 1 to 32000 depth range.
        Vector3 eye{c.x, c.y, -16000.0f};
        Matrix_SetLookAt(&view, &eye, &c, &up);
        Matrix_SetOrtho(&proj, w, -h, 1.0f, 32000.0f);
    }
    Graphics::SetTransform(0, view);
    Graphics::SetTransform(1, proj);
}

void GR_D3D_Get_View_Area(float out[5]) {
    for (int i = 0; i < 5; ++i) out[i] = g_viewArea[i];
}

void GR_D3D_Get_Screen_Size(int32_t* w, int32_t* h) {
    *w = g_screenW;
    *h = g_screenH;
}

void GR_D3D_Set_Screen_Size(int32_t w, int32_t h) {
    int32_t dw = Graphics::GetDisplayWidth(), dh = Graphics::GetDisplayHeight();
    // Limited to the display: 2000x1000 on a 1920x1080 display gives 1920x1000. The comparison
    // comes afterwards, so a request cut back to the present size changes nothing and the view in
    // use stays.
    if (w > dw) w = dw;
    if (h > dh) h = dh;
    if (w == g_screenW && h == g_screenH) return;
    g_screenW = w;
    g_screenH = h;
    if (g_Graphics.device) GR_D3D_Set_Viewport(0, 0, w, h);
    GR_D3D_Set_View_Projection(0, 0, float(w), float(h), 0);
}

bool GR_D3D_Start_Frame() {
    if (!g_Graphics.device) return false;
    Graphics::BeginFrame();
    return true;
}
bool GR_D3D_Finish_Frame(bool present) {
    if (!g_Graphics.device) return false;
    Graphics::EndFrame();
    int64_t t0 = Micros();
    if (present) Graphics::Present();
    // Covers Present alone; with present false the last time is replaced by a value near 0.
    g_presentTime = Micros() - t0;
    return true;
}
void GR_D3D_Finish_Frame() { GR_D3D_Finish_Frame(true); }
int64_t GR_D3D_Present_Time() { return g_presentTime; }

bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t options) {
    int32_t dw = Graphics::GetDisplayWidth(), dh = Graphics::GetDisplayHeight();
    g_screenW = width > dw ? dw : width;
    g_screenH = height > dh ? dh : height;
    int32_t depth = Graphics::GetDisplayColorDepth();
    if (depth != 16 && depth != 32) {
        Graphics::StartFailed("the display shows neither 16 nor 32 bits per pixel", "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display properties and run again.");
        return false;
    }
    bool ok = Graphics::CreateDevice(window, g_screenW, g_screenH, options);
    GR_Texture_Reset_Table();
    GR_D3D_Apply_States();
    Graphics::Clear(0, 1.0f, 0, 7);
    if (g_Graphics.device) GR_D3D_Set_Viewport(0, 0, g_Graphics.screenWidth, g_Graphics.screenHeight);
    GR_D3D_Set_View_Projection(0, 0, float(g_Graphics.screenWidth), float(g_Graphics.screenHeight), 0);
    Graphics::Init();
    return ok;
}

// Surfaces and model buffers are released first, so surface contents do not survive a reset. If
// the device reset fails, neither the clear nor the states are done.
bool GR_D3D_Reset() {
    g_pConsole->Output("Free all surfaces\n");
    GR_Surface_Free_All();
    Model_Release_All_Buffers();
    g_pConsole->Output("Graphics::Reset()\n");
    if (!Graphics::Reset()) return false;
    g_pConsole->Output("Graphics::Clear()\n");
    Graphics::Clear(0, 1.0f, 0, 7);
    g_pConsole->Output("D3D Settings Init\n");
    GR_D3D_Apply_States();
    return true;
}

namespace {
Texture* g_splash = nullptr;  // built-in image 16, made on the first splash frame
}  // namespace

void GR_Draw_BuiltinSplash() {
    if (!g_Graphics.device) return;
    // Made once and kept; a failed creation is tried again on the next call. Drawing leaves the
    // view covering the whole screen.
    if (!g_splash) g_splash = BuiltinImages_CreateTexture(16);
    if (!g_splash) return;
    const float w = float(g_screenW), h = float(g_screenH);
    GR_D3D_Set_View_Projection(0, 0, w, h, 0);
    Graphics::Flush();
    Graphics::DrawScreenQuad(g_splash, 0, 0, w, h, 0, 0, 1, 1, 0xFFFFFFFFu);
}

void GR_D3D_Shutdown() {
    // Models hold device buffers, so they go before the device does.
    Model_Destroy_All();
    if (g_splash) Graphics::FreeTexture(g_splash);
    g_splash = nullptr;
    Graphics::Shutdown();
}
bool GR_D3D_Has_Device() { return g_Graphics.device != nullptr; }

// Pixels are read from the game's own screen texture, so a window that shows it scaled or
// letterboxed still gives the game's pixels.
uint32_t* GR_Screen_Capture(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outW, int32_t* outH) {
    if (outW) *outW = 0;
    if (outH) *outH = 0;
    Texture* screen = g_Graphics.screenTexture;
    if (!screen) return nullptr;
    int32_t W = int32_t(screen->Width()), H = int32_t(screen->Height());
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // The sum is 64-bit so that a huge w cannot overflow. On a screen 640 wide, x 600 with w 100
    // gives 40, and x 640 gives 0, which returns null with the out sizes still 0.
    if (int64_t(x) + w > W) w = W - x;
    if (int64_t(y) + h > H) h = H - y;
    if (w < 1 || h < 1) return nullptr;
    uint32_t* px = Graphics::ReadTexture(screen, x, y, w, h);
    if (px && outW) *outW = w;
    if (px && outH) *outH = h;
    return px;
}

// The captured block is the caller's to free, as done here. The word turns from ARGB to red in the
// low byte: 0xFF102030 gives 0x302010. A pixel off the screen gives 0, the same as black.
uint32_t GR_Screen_Get_Pixel(int32_t x, int32_t y) {
    if (x < 0 || y < 0) return 0;
    int32_t w, h;
    uint32_t* px = GR_Screen_Capture(x, y, 1, 1, &w, &h);
    if (!px) return 0;
    uint32_t c = px[0];
    MEM_FREE(px);
    return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}
