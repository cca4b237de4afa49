// Device creation, display adapters and modes, Reset, and the desktop display and cursor.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Run/Profiler.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Platform/MemoryManager.h"
#include "Port/Dialogs/Dialogs.h"

// Creates the Direct3D device for the game window and rebuilds its buffers when size,
// antialiasing, vsync or fullscreen changes. CreateDevice turns option bits into fields of
// g_Graphics, lists the adapters, fills the present parameters and makes the screen texture. Later
// setters only change those fields, and Reset carries them to the device. Two sizes exist side by
// side: the screen texture has the size of the game picture, while in fullscreen the back buffer
// takes the size of the desktop. The display queries near the end ask SDL about display 0 and need
// no device.
GraphicsState g_Graphics;

namespace GraphicsHooks {
bool g_3DMode = false;
float g_DrawDepth = 0.0f;
}  // namespace GraphicsHooks

namespace Graphics {

// A null text is shown as an empty one. The single button has index 0, which is also the escape
// button, so leaving by key or by click gives the same answer.
void ErrorBox(const char* text) {
    DialogRequest r;
    r.caption = "Tavelorin";
    r.text = text ? text : "";
    r.buttons = {"OK"};
    r.escapeButton = 0;
    Dialogs_Show(r);
}

// The reason goes to the console only; the player sees text, and a null text means no dialog at
// all.
void StartFailed(const std::string& why, const char* text) {
    g_pConsole->Output("Graphics start failed: %s\n", why.c_str());
    if (text) ErrorBox(text);
}

namespace {

// The desktop of the display, as the current display settings give it.
bool DesktopSettings(int32_t* w, int32_t* h, int32_t* bits, int32_t* freq) {
    SDL_DisplayMode m{};
    // Display 0 is asked whichever adapter is being described. On failure the outputs are left
    // untouched, so the caller has to supply its own values.
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
    *w = m.w;
    *h = m.h;
    *bits = 32;  // the display is always shown to the game at 32 bits per pixel
    *freq = m.refresh_rate;
    return true;
}

}  // namespace

// Frees each mode list before the array that points to it. Pointers handed out by ChooseMode point
// into these lists and are dead after this call.
void FreeAdapters() {
    for (int32_t i = 0; i < g_Graphics.adapterCount; ++i) MEM_FREE(g_Graphics.adapters[i].modes);
    MEM_FREE(g_Graphics.adapters);
    g_Graphics.adapters = nullptr;
    g_Graphics.adapterCount = 0;
}

// Rebuilds the list from scratch: one pass fills an entry for each usable hardware adapter, a
// second links adapters of the same group. List positions and Direct3D ordinals can differ,
// because skipped adapters take no position; the ordinal is kept in the entry.
void EnumerateAdapters() {
    FreeAdapters();
    uint32_t n = D3D::AdapterCount();
    g_Graphics.adapters = static_cast<AdapterInfo*>(MEM_ALLOC(int64_t(sizeof(AdapterInfo)) * (n ? n : 1), true));
    if (!g_Graphics.adapters) return;  // past the memory ceiling: no adapter is listed
    int32_t count = 0;
    for (uint32_t a = 0; a < n; ++a) {
        AdapterInfo* r = &g_Graphics.adapters[count];
        // count moves on only for an accepted adapter, so a rejected one leaves its slot to be
        // used again. Clearing it here removes the leftovers and gives flags, links and deviceName
        // their zero start.
        std::memset(r, 0, sizeof *r);
        if (D3D::Failed(D3D::GetAdapterCaps(a, &r->caps)) || r->caps.deviceType != D3D::DEVTYPE_HAL) continue;
        D3D::AdapterIdentifier id;
        D3D::GetAdapterIdentifier(a, &id);
        std::snprintf(r->driver, sizeof r->driver, "%s", id.driver);
        std::snprintf(r->description, sizeof r->description, "%s", id.description);
        // Widens byte by byte and stops at 511 characters; the terminator is the zero left by the
        // memset.
        for (int i = 0; i < 511 && id.deviceName[i]; ++i) r->deviceName[i] = char16_t(uint8_t(id.deviceName[i]));
        r->groupSize = int32_t(r->caps.numberOfAdaptersInGroup);
        r->ordinal = int32_t(a);
        if (!DesktopSettings(&r->desktopWidth, &r->desktopHeight, &r->desktopBits, &r->desktopFrequency)) {
            r->desktopWidth = 640;
            r->desktopHeight = 480;
            r->desktopBits = 8;
            r->desktopFrequency = 60;
        }
        uint32_t modes = D3D::AdapterModeCount(a);
        // The modes are walked twice: once to count those that can be read, to size the block, and
        // once to fill it. The k < kept bound keeps the second walk inside the block even if more
        // modes answer this time.
        int32_t kept = 0;
        for (uint32_t m = 0; m < modes; ++m) {
            D3D::DisplayMode dm;
            if (!D3D::Failed(D3D::EnumAdapterMode(a, m, &dm))) ++kept;
        }
        // Each entry is taken as 12 bytes, so this number must follow any change to
        // DisplayModeEntry. If the block is refused, kept becomes 0 and the adapter stays listed
        // without modes.
        r->modes = static_cast<DisplayModeEntry*>(MEM_ALLOC(int64_t(kept ? kept : 1) * 12, true));
        if (!r->modes) kept = 0;
        int32_t k = 0;
        for (uint32_t m = 0; m < modes && k < kept; ++m) {
            D3D::DisplayMode dm;
            if (D3D::Failed(D3D::EnumAdapterMode(a, m, &dm))) continue;
            DisplayModeEntry& e = r->modes[k++];
            e.width = int16_t(dm.width);
            e.height = int16_t(dm.height);
            e.bitsPerPixel = 32;
            e.refreshRate = uint8_t(dm.refreshRate);
            e.modeNumber = int16_t(m);
            e.adapterOrdinal = int32_t(a);
        }
        r->modeCount = k;
        if (r->desktopWidth < r->desktopHeight) r->flags |= 1;
        // Direct3D reports a group size of 0 for a subordinate head of a multi-head card. Flag 2
        // marks such an entry for the linking pass below.
        if (r->groupSize == 0) {
            r->flags |= 2;
            r->masterOrdinal = int32_t(r->caps.masterAdapterOrdinal);
        }
        ++count;
    }
    g_Graphics.adapterCount = count;
    // Each subordinate is inserted directly behind its master, so the group order is reversed.
    // With master 0 and subordinates 1 and 2, the chain is 0, 1 after the first insertion and 0,
    // 2, 1 after the second. This waits until all entries are filled, since a master may be listed
    // after its subordinate.
    for (int32_t i = 0; i < count; ++i) {
        AdapterInfo* ri = &g_Graphics.adapters[i];
        if (!(ri->flags & 2)) continue;
        for (int32_t j = 0; j < count; ++j) {
            AdapterInfo* rj = &g_Graphics.adapters[j];
            if (j == i || rj->ordinal != ri->masterOrdinal) continue;
            ri->master = rj;
            ri->nextInGroup = rj->nextInGroup;
            rj->nextInGroup = ri;
        }
    }
}

// Looks only at the first listed adapter, and returns null when there is no adapter or it has no
// modes. The result points into the adapter list and is valid until that list is freed or rebuilt.
const DisplayModeEntry* ChooseMode(int32_t w, int32_t h) {
    if (g_Graphics.adapterCount == 0) return nullptr;
    const AdapterInfo& a = g_Graphics.adapters[0];
    const DisplayModeEntry* result = nullptr;
    int32_t bestH = 999999999, bestW = 999999999;
    for (int32_t i = 0; i < a.modeCount; ++i) {
        const DisplayModeEntry& e = a.modes[i];
        int32_t dh = e.height - h, dw = e.width - w;
        if (dh >= 0 && dh < bestH) {
            result = &e;
            if (dw >= 0 && dw < bestW) {
                bestH = dh;
                bestW = dw;
            }
        }
    }
    if (result) return result;
    // Reached only when no mode is as tall as the request. The score is how far the pixel area is
    // from the requested one: for 2560 x 1440, a 1920 x 1080 mode scores 0.4375 and 1280 x 720
    // scores 0.75, so the first wins. An area of 0 or less scores 0 for every mode, which avoids a
    // division by zero.
    double best = 99999999.0;
    double area = double(w) * double(h);
    for (int32_t i = 0; i < a.modeCount; ++i) {
        const DisplayModeEntry& e = a.modes[i];
        double score = area > 0 ? std::fabs(1.0 - double(e.width) * e.height / area) : 0.0;
        if (!result || score < best) {
            result = &e;
            // Equal scores usually mean one size at several refresh rates, and the rate nearest 60
            // wins: 59 replaces 75.
            best = score;
        } else if (score == best && e.bitsPerPixel == 32 &&
                   (result->bitsPerPixel != 32 || std::abs(60 - e.refreshRate) < std::abs(60 - result->refreshRate))) {
            result = &e;
        }
    }
    return result;
}

// Option bits: 0x1 fullscreen, 0x2 vsync, 0x4 the 0x22 behaviour flags, 0x8 interpolation, 0x10
// keep aspect; 0x40, a resizable window, is read later by Reset. Returns false if the display mode
// cannot be read, but ends the process when no device or screen texture can be made.
bool CreateDevice(SDL_Window* window, int32_t width, int32_t height, uint32_t options) {
    g_Graphics.window = window;
    g_Graphics.optionFlags = options;
    // No desktop compositor library here, so the plain interface is always used.
    g_Graphics.usePlainD3D9 = true;
    g_Graphics.vsync = (options & 0x2) != 0;
    uint32_t interval = g_Graphics.vsync ? D3D::PRESENT_INTERVAL_DEFAULT : D3D::PRESENT_INTERVAL_IMMEDIATE;
    g_Graphics.interpolateScreen = g_Graphics.textureInterpolation = (options & 0x8) != 0;
    g_Graphics.behaviourFlags = (options & 0x4) ? 0x22 : 0x42;
    g_Graphics.keepAspect = (options & 0x10) != 0;
    g_pConsole->Output("Create D3D9 interface\n");

    g_pConsole->Output("Enumerate Adapters\n");
    EnumerateAdapters();
    // The mode found here only supplies the adapter ordinal; its size is not used, since
    // fullscreen runs at the desktop size.
    const DisplayModeEntry* mode = ChooseMode(width, height);
    uint32_t adapter = mode ? uint32_t(mode->adapterOrdinal) : 0;

    bool full = (options & 0x1) != 0;
    int32_t bw = width, bh = height;
    // Fullscreen enlarges the back buffer, not the game picture. A 640 x 480 game on a 1920 x 1080
    // desktop gets a 1920 x 1080 back buffer and a 640 x 480 screen texture, scaled at the end of
    // each frame.
    if (full && g_Graphics.adapterCount > 0) {
        bw = g_Graphics.adapters[0].desktopWidth;
        bh = g_Graphics.adapters[0].desktopHeight;
    }
    g_pConsole->Output("Selected Resolution: %dx%d\n", bw, bh);
    g_pConsole->Output("Get Current Desktop Display Mode\n");
    D3D::DisplayMode dm;
    if (D3D::Failed(D3D::GetAdapterDisplayMode(adapter, &dm))) {
        StartFailed(std::string("the display mode is unknown: ") + SDL_GetError(), "Failed to retrieve display mode.");
        return false;
    }
    g_pConsole->Output("Prepare to create device\n");
    // A reference, not a copy: the parameters stay in g_Graphics, and Reset changes some of them
    // while formats and buffer count carry over.
    D3D::PresentParameters& pp = g_Graphics.params;
    std::memset(&pp, 0, sizeof pp);
    pp.backBufferWidth = uint32_t(bw);
    pp.backBufferHeight = uint32_t(bh);
    pp.backBufferFormat = D3D::FMT_A8R8G8B8;
    pp.backBufferCount = 1;
    pp.swapEffect = D3D::SWAPEFFECT_COPY;
    pp.windowed = full ? 0 : 1;
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = D3D::FMT_D24S8;
    pp.presentationInterval = interval;
    g_Graphics.antialiasLevel = 0;
    g_Graphics.swapEffect = D3D::SWAPEFFECT_COPY;
    g_Graphics.fullscreen = g_Graphics.deviceFullscreen = full;
    if (full && window) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);

    g_pConsole->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, Hardware vertex processing\n");
    D3D::HRESULT hr;
    g_Graphics.device = D3D::Device::Create(window, g_Graphics.behaviourFlags, &pp, &hr);
    // The second attempt asks for less: a 16-bit depth buffer without stencil, the discard swap
    // effect and software vertex processing.
    if (!g_Graphics.device) {
        pp.autoDepthStencilFormat = D3D::FMT_D16;
        pp.swapEffect = D3D::SWAPEFFECT_DISCARD;
        g_pConsole->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
        g_Graphics.behaviourFlags = 0x22;
        g_Graphics.device = D3D::Device::Create(window, 0x22, &pp, &hr);
        if (!g_Graphics.device) {
            StartFailed("no device: " + D3D::Device::CreateError(), "Failed to create Direct3D Screen requirements and that your drivers are up-to-date. If your graphics card has little memory, try switching your computer to a lower resolution.");
            std::exit(-1);
            return false;
        }
    }

    g_pConsole->Output("Creating screen render target\n");
    g_Graphics.screenWidth = g_Graphics.gameWidth = width;
    g_Graphics.screenHeight = g_Graphics.gameHeight = height;
    g_Graphics.backBufferWidth = bw;
    g_Graphics.backBufferHeight = bh;
    if (g_Graphics.screenTexture) FreeTexture(g_Graphics.screenTexture);
    g_Graphics.screenTexture = CreateTexture(width, height, 1, 1, 6);
    if (!g_Graphics.screenTexture) {
        char buf[1024];
        std::snprintf(buf, sizeof buf, "Unable to create a screen that is %d x %d - please ensure settings are correct", bw, bh);
        StartFailed("no screen texture of " + std::to_string(width) + " x " + std::to_string(height), buf);
        std::exit(-1);
        return false;
    }
    g_pConsole->Output("Get Device Caps\n");
    g_Graphics.device->GetDeviceCaps(&g_Graphics.caps);
    // Bits 1 to 4 stand for 2, 4, 8 and 16 samples, so a mask of 6 means that 2 and 4 samples are
    // available.
    g_Graphics.antialiasMask = 0;
    for (int bit = 1; bit <= 4; ++bit)
        if (!D3D::Failed(D3D::CheckDeviceMultiSampleType(0, D3D::DEVTYPE_HAL, dm.format, true, 1u << bit)))
            g_Graphics.antialiasMask |= 1u << bit;
    // -1 means that no size change is waiting; Reset tests the width for it.
    g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
    g_pConsole->Output("Graphics initialisation end...\n");
    return true;
}

// Applies the current g_Graphics settings to the device. The order matters: saved render targets
// and the screen texture are let go first, as Direct3D 9 refuses a reset while such video memory
// resources are held, and they are made again afterwards. The pending size is cleared only on
// success, so a failed reset keeps it for the next call.
bool Reset() {
    g_pConsole->Output("--Reset Begin\n");
    g_pConsole->Output("Restore Target\n");
    while (RenderTargetDepth() > 0)
        if (!PopRenderTarget()) break;
    ResetRenderTargets();
    if (!g_Graphics.device) return false;
    g_pConsole->Output("Check Display Mode\n");
    D3D::DisplayMode dm;
    if (D3D::Failed(D3D::GetAdapterDisplayMode(0, &dm))) return false;
    // The sample count was only stored by SetAntialias. One that the adapter does not support for
    // this format falls back to none, together with the matching swap effect.
    if (D3D::Failed(D3D::CheckDeviceMultiSampleType(0, D3D::DEVTYPE_HAL, dm.format, true, uint32_t(g_Graphics.antialiasLevel)))) {
        g_Graphics.antialiasLevel = 0;
        g_Graphics.swapEffect = D3D::SWAPEFFECT_COPY;
    }
    D3D::PresentParameters& pp = g_Graphics.params;
    pp.presentationInterval = g_Graphics.vsync ? D3D::PRESENT_INTERVAL_DEFAULT : D3D::PRESENT_INTERVAL_IMMEDIATE;

    g_pConsole->Output("Free Screen Texture\n");
    // The old size is noted before the texture goes, so that it can be made again at the same size
    // when no new one is pending.
    int32_t sw = -1, sh = -1;
    if (g_Graphics.screenTexture) {
        sw = int32_t(g_Graphics.screenTexture->Width());
        sh = int32_t(g_Graphics.screenTexture->Height());
        FreeTexture(g_Graphics.screenTexture);
        g_Graphics.screenTexture = nullptr;
    }
    g_pConsole->Output("Toggle Fullscreen/windowed mode settings\n");
    bool pending = g_Graphics.pendingWidth != -1;
    // The back buffer follows the pending size, or else the old texture size. Fullscreen replaces
    // both by the desktop size, and the game size steps in if the result is below 1.
    int32_t nw = pending ? g_Graphics.pendingWidth : sw, nh = pending ? g_Graphics.pendingHeight : sh;
    SDL_Window* win = g_Graphics.window;
    if (!g_Graphics.fullscreen) {
        pp.windowed = 1;
        if (win) {
            SDL_SetWindowFullscreen(win, 0);
            SDL_SetWindowResizable(win, (g_Graphics.optionFlags & 0x40) ? SDL_TRUE : SDL_FALSE);
        }
        g_Graphics.deviceFullscreen = false;
    } else {
        g_Graphics.deviceFullscreen = true;
        pp.windowed = 0;
        if (win) SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (g_Graphics.adapterCount > 0) {
            nw = g_Graphics.adapters[0].desktopWidth;
            nh = g_Graphics.adapters[0].desktopHeight;
        }
    }
    if (nw < 1 || nh < 1) {
        nw = g_Graphics.gameWidth;
        nh = g_Graphics.gameHeight;
    }
    pp.multiSampleType = uint32_t(g_Graphics.antialiasLevel);
    pp.swapEffect = uint32_t(g_Graphics.swapEffect);
    pp.backBufferWidth = uint32_t(nw);
    pp.backBufferHeight = uint32_t(nh);
    g_pConsole->Output("Execute Reset()\n");
    D3D::HRESULT hr = g_Graphics.device->Reset(&pp);
    if (D3D::Failed(hr)) {
        g_pConsole->Output("Reset() Failed: %X\n", uint32_t(hr));
        // The retry drops multisampling and uses the discard swap effect. Both go into g_Graphics
        // as well as into the parameters, so later resets start from the settings used here.
        g_Graphics.swapEffect = D3D::SWAPEFFECT_DISCARD;
        pp.swapEffect = D3D::SWAPEFFECT_DISCARD;
        g_Graphics.antialiasLevel = 0;
        pp.multiSampleType = 0;
        g_pConsole->Output("Change SWAP+Multisample type effect, try Reset() again\n");
        if (D3D::Failed(g_Graphics.device->Reset(&pp))) return false;
    }
    g_Graphics.backBufferWidth = int32_t(pp.backBufferWidth);
    g_Graphics.backBufferHeight = int32_t(pp.backBufferHeight);
    if (pending) {
        g_Graphics.screenWidth = sw = g_Graphics.pendingWidth;
        g_Graphics.screenHeight = sh = g_Graphics.pendingHeight;
    }
    if (!g_Graphics.fullscreen) {
        g_pConsole->Output("WindowedMode: Setup window prefs\n");
        if (pending) {
            g_Graphics.gameWidth = g_Graphics.pendingWidth;
            g_Graphics.gameHeight = g_Graphics.pendingHeight;
        }
        g_Graphics.clientWidth = g_Graphics.backBufferWidth = g_Graphics.gameWidth;
        g_Graphics.clientHeight = g_Graphics.backBufferHeight = g_Graphics.gameHeight;
        if (win) {
            // keepWindowPosition holds for one reset only and is cleared below. Without it the
            // window is centred: 640 x 480 on a 1920 x 1080 desktop goes to left 640, top 300.
            if (g_Graphics.keepWindowPosition) {
                SDL_SetWindowSize(win, g_Graphics.gameWidth, g_Graphics.gameHeight);
            } else {
                int32_t left = (GetDisplayWidth() - g_Graphics.gameWidth) / 2;
                int32_t top = (GetDisplayHeight() - g_Graphics.gameHeight) / 2;
                SDL_SetWindowSize(win, g_Graphics.gameWidth, g_Graphics.gameHeight);
                SDL_SetWindowPosition(win, left, top);
            }
        }
        g_Graphics.keepWindowPosition = false;
    } else if (pending) {
        g_Graphics.gameWidth = g_Graphics.pendingWidth;
        g_Graphics.gameHeight = g_Graphics.pendingHeight;
    }
    if (sw > 0 && sh > 0) {
        g_pConsole->Output("Recreate screen texture\n");
        g_Graphics.screenTexture = CreateTexture(sw, sh, 1, 1, 6);
        // A reset in the middle of a frame has emptied the target stack. Saving the back buffer
        // and selecting the new texture restores the state BeginFrame sets up, which EndFrame
        // relies on.
        if (FrameOpen() && g_Graphics.screenTexture) {
            PushRenderTarget();
            SetRenderTarget(g_Graphics.screenTexture);
        }
    }
    Clear(0, 1.0f, 0, 7);
    g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
    g_pConsole->Output("--Reset End\n");
    return true;
}

// An open frame is closed before the reset and a new one begun after it, so the device is not
// reset between BeginScene and EndScene. Returns false if fullscreen was already off.
bool ExitFullscreen() {
    if (!g_Graphics.fullscreen) return false;
    g_Graphics.fullscreen = false;
    bool open = FrameOpen();
    if (open) EndFrame();
    bool ok = Reset();
    if (open) BeginFrame();
    return ok;
}

bool Present() {
    if (!g_Graphics.device) return false;
    return !D3D::Failed(g_Graphics.device->Present());
}

void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!g_Graphics.device) return;
    D3D::Viewport vp{uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), 0.0f, 1.0f};
    g_Graphics.device->SetViewport(&vp);
}

// Only stores the choice, which takes effect at the next Reset. Direct3D 9 allows multisampling
// with the discard swap effect only, so the two are set together. A level other than 2, 4, 8 or 16
// turns antialiasing off.
void SetAntialias(int32_t level) {
    if (level == 2 || level == 4 || level == 8 || level == 16) {
        g_Graphics.antialiasLevel = level;
        g_Graphics.swapEffect = D3D::SWAPEFFECT_DISCARD;
    } else {
        g_Graphics.antialiasLevel = 0;
        g_Graphics.swapEffect = D3D::SWAPEFFECT_COPY;
    }
}

// Takes effect at the next Reset, which derives the presentation interval from it.
void SetVsync(bool flag) { g_Graphics.vsync = flag; }

void ShutdownDisplay() {
    if (g_Graphics.screenTexture) FreeTexture(g_Graphics.screenTexture);
    g_Graphics.screenTexture = nullptr;
    Profiler_PrintFPSStats();
}

void ReleaseDebugGlyphs();

// Saved targets, debug glyphs and vertex buffers belong to the device, so they are let go before
// it is released. Clearing the pointer makes later calls that test for a device do nothing.
void Shutdown() {
    ResetRenderTargets();
    Profiler_Shutdown();
    ReleaseDebugGlyphs();
    FreeVertexBuffers();
    if (g_Graphics.device) g_Graphics.device->Release();
    g_Graphics.device = nullptr;
    FreeAdapters();
}

// Falls back to 640, and the height below to 480, so centring still has a usable size when SDL
// cannot answer. Colour depth and frequency report -1 instead.
int32_t GetDisplayWidth() {
    SDL_DisplayMode m{};
    return SDL_GetDesktopDisplayMode(0, &m) == 0 ? m.w : 640;
}
int32_t GetDisplayHeight() {
    SDL_DisplayMode m{};
    return SDL_GetDesktopDisplayMode(0, &m) == 0 ? m.h : 480;
}
int32_t GetDisplayColorDepth() {
    SDL_DisplayMode m{};
    return SDL_GetDesktopDisplayMode(0, &m) == 0 ? 32 : -1;
}
int32_t GetDisplayFrequency() {
    SDL_DisplayMode m{};
    return SDL_GetDesktopDisplayMode(0, &m) == 0 ? m.refresh_rate : -1;
}

namespace {
// The desktop mode cannot be changed from here; a request succeeds only when it asks for what
// the display already shows (every value not above 0 is left out, as in the request itself).
bool MatchesDesktop(int32_t w, int32_t h, int32_t freq, int32_t bpp) {
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
    return (w <= 0 || w == m.w) && (h <= 0 || h == m.h) && (freq <= 0 || freq == m.refresh_rate) &&
           (bpp <= 0 || bpp == 32);
}
}  // namespace

// A value of 0 or less matches anything. 16 bits is accepted here for a listed mode, whereas the
// setters below accept only 32: a request for 16 bits alone can pass this test and still be
// refused by SetDisplayColorDepth.
bool TestDisplayMode(int32_t w, int32_t h, int32_t freq, int32_t bpp) {
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        if ((w <= 0 || w == m.w) && (h <= 0 || h == m.h) && (freq <= 0 || freq == m.refresh_rate) &&
            (bpp <= 0 || bpp == 32 || bpp == 16))
            return true;
    }
    return MatchesDesktop(w, h, freq, bpp);
}
bool SetDisplayMode(int32_t w, int32_t h, int32_t freq, int32_t bpp) { return MatchesDesktop(w, h, freq, bpp); }
bool SetDisplaySize(int32_t w, int32_t h) { return MatchesDesktop(w, h, 0, 0); }
bool SetDisplayFrequency(int32_t freq) { return MatchesDesktop(0, 0, freq, 0); }
bool SetDisplayColorDepth(int32_t bpp) { return MatchesDesktop(0, 0, 0, bpp); }

int32_t GetCursorX() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return x;
}
int32_t GetCursorY() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return y;
}
// Coordinates are those of the whole desktop, not the window. The request is dropped while the
// application is inactive, so the pointer is not pulled away from another program.
void SetCursorPosition(int32_t x, int32_t y) {
    if (!g_MainWindow.applicationActive) return;
    SDL_WarpMouseGlobal(x, y);
}

}  // namespace Graphics
