// The Direct3D layer of the graphics subsystem: device and display modes, frames and render
// targets, the render-state cache and lights, the vertex batch and device textures.
#pragma once
#include <cstdint>
#include <string>

#include "Platform/Maths.h"
#include "Port/D3D/D3D.h"

struct SDL_Window;

// Vertex layouts of the drawing batch.
struct ColorVertex {
    float x, y, z;
    uint32_t color;
};
struct TexturedVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
struct NormalTexturedVertex {
    float x, y, z, nx, ny, nz;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(ColorVertex) == 16 && sizeof(TexturedVertex) == 24 && sizeof(NormalTexturedVertex) == 36);

// One device texture.
struct Texture {
    int32_t formatType = 0;   // 0 unspecified, 1-5 DXT1-5, 6 A8R8G8B8, 7 D32, 8 D24S8, 9 R16F, 10 R32F, 11 A4R4G4B4
    uint32_t packedSize = 0;  // bits 0-12 width - 1, 13-25 height - 1, 26-31 mip levels - 1
    uint32_t flags = 0;       // bit 0: content changed
    D3D::Texture* texture = nullptr;
    D3D::Surface* surface = nullptr;
    D3D::Surface* depthSurface = nullptr;
    void* stagingBlock = nullptr;
    uint8_t* stagingPixels = nullptr;
    int32_t reserved[2] = {0, 0};
    // The live textures, linked both ways so that freeing one of very many stays cheap.
    Texture* next = nullptr;
    Texture* prev = nullptr;
    int64_t charged = 0;  // device bytes counted against the memory ceiling

    uint32_t Width() const { return (packedSize & 0x1FFF) + 1; }
    uint32_t Height() const { return ((packedSize >> 13) & 0x1FFF) + 1; }
    uint32_t Levels() const { return (packedSize >> 26) + 1; }
};

struct ImageInfo {
    uint32_t width, height, depth, mipLevels, format, resourceType, imageFileFormat;
};

struct DisplayModeEntry {
    int16_t width, height;
    uint8_t bitsPerPixel, refreshRate;
    int16_t modeNumber;
    int32_t adapterOrdinal;
};
static_assert(sizeof(DisplayModeEntry) == 12);

struct AdapterInfo {
    uint32_t flags;
    int32_t groupSize;
    int32_t modeCount;
    D3D::Caps caps;
    char driver[512];
    char description[512];
    char16_t deviceName[512];
    DisplayModeEntry* modes;
    int32_t desktopX, desktopY, desktopWidth, desktopHeight, desktopBits, desktopFrequency;
    void* monitor;
    int32_t ordinal;
    AdapterInfo* master;
    int32_t masterOrdinal;
    AdapterInfo* nextInGroup;
};

// Layer state: one, process-wide.
struct GraphicsState {
    D3D::Device* device = nullptr;
    SDL_Window* window = nullptr;
    bool usePlainD3D9 = true;
    D3D::PresentParameters params{};
    uint32_t behaviourFlags = 0;
    uint32_t optionFlags = 0;
    int32_t antialiasLevel = 0;
    int32_t swapEffect = D3D::SWAPEFFECT_COPY;
    bool vsync = false;
    uint32_t antialiasMask = 0;
    bool keepAspect = false;
    bool interpolateScreen = false;
    bool textureInterpolation = true;
    bool fullscreen = false;
    bool deviceFullscreen = false;
    bool displayChangePending = false;
    int32_t pendingWidth = -1, pendingHeight = -1;
    bool keepWindowPosition = false;
    int32_t gameWidth = 640, gameHeight = 480;
    int32_t screenWidth = 0, screenHeight = 0;
    int32_t backBufferWidth = 0, backBufferHeight = 0;
    int32_t clientWidth = 0, clientHeight = 0;
    Texture* screenTexture = nullptr;
    D3D::Caps caps{};
    AdapterInfo* adapters = nullptr;
    int32_t adapterCount = 0;
};
extern GraphicsState g_Graphics;

namespace Graphics {

// ---- device and display modes
bool CreateDevice(SDL_Window* window, int32_t width, int32_t height, uint32_t optionFlags);
bool Reset();
bool ExitFullscreen();
bool Present();
void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
void SetAntialias(int32_t level);
void SetVsync(bool flag);
void ShutdownDisplay();
void Shutdown();
void ErrorBox(const char* text);
// A road on which graphics start-up fails: one console line that says why, then the message
// box the player shows for it (none for a null text).
void StartFailed(const std::string& why, const char* text = nullptr);
int32_t GetDisplayWidth();
int32_t GetDisplayHeight();
int32_t GetDisplayColorDepth();
int32_t GetDisplayFrequency();
bool SetDisplayMode(int32_t w, int32_t h, int32_t freq, int32_t bpp);
bool TestDisplayMode(int32_t w, int32_t h, int32_t freq, int32_t bpp);
bool SetDisplaySize(int32_t w, int32_t h);
bool SetDisplayFrequency(int32_t freq);
bool SetDisplayColorDepth(int32_t bpp);
int32_t GetCursorX();
int32_t GetCursorY();
void SetCursorPosition(int32_t x, int32_t y);
void EnumerateAdapters();
const DisplayModeEntry* ChooseMode(int32_t w, int32_t h);
void FreeAdapters();

// ---- frames, render targets and transforms
void Init();
void BeginFrame();
void EndFrame();
bool FrameOpen();
void GetLetterboxOffsets(int32_t* x, int32_t* y);
bool PushRenderTarget();
bool PopRenderTarget();
void ResetRenderTargets();
int32_t RenderTargetDepth();
bool SetRenderTarget(Texture* t);
// Transforms are the player's own matrices (Platform/Maths.h): 0 view, 1 projection, 2 world.
void GetTransform(int index, Matrix* out);
void SetTransform(int index, const Matrix& m);
// Keeps and sends the matrix as given, without the room's half-pixel shift (the overlay puts
// back what it saved, which holds that shift already).
void SetTransformExact(int index, const Matrix& m);
void Clear(uint32_t color, float depth, uint32_t stencil, uint32_t flags);
uint32_t* ReadScreen(int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outW, int32_t* outH);
uint32_t* ReadTexture(Texture* t, int32_t x, int32_t y, int32_t w, int32_t h);
void CopyTextureArea(Texture* dst, int32_t dx, int32_t dy, Texture* src, int32_t sx, int32_t sy, int32_t w, int32_t h);
void DrawScreenQuad(Texture* t, float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2, uint32_t colour);
void ComposeScreen();
void UpdateFrameTimer();

// ---- render-state cache and lights
void SetRenderState(int32_t id, int32_t value);
void ApplyDefaultRenderStates();
// Forgets what the device holds, so that every next setting is sent.
void InvalidateRenderStateCache();
void SetSamplerFlag(uint32_t sampler, int32_t kind, bool flag);
void SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
int32_t GetFogCaps();
void SetTextureBlending(bool flag);
void SetAmbientLight(uint32_t colour);
void DefineDirectionalLight(int32_t index, float dx, float dy, float dz, uint32_t colour);
void DefinePointLight(int32_t index, float x, float y, float z, float range, uint32_t colour);
void EnableLight(int32_t index, bool flag);
// Remembered flags read by the debug overlay.
bool ZEnabled();
bool FogEnabled();
bool LightingEnabled();
int32_t CullValue();
// The cache entry of a device render state (tests).
uint32_t CachedRenderState(uint32_t d3dState);
// Render-state calls that reached the device since start (tests).
uint64_t RenderStateSends();

// ---- vertex batch and vertex buffers
void* AllocVertices(int32_t type, Texture* texture, int32_t stride, int32_t n);
void FreeVertices(int32_t n);
void Flush();
void DrawPrimitives(int32_t type, int32_t n, const void* data, int32_t stride);
void EndFrameVertices();
void ForgetBatchTexture(Texture* t);
void SetCurrentVertexFormat(uint32_t fvf);
int32_t BatchCount();
int32_t BatchType();
uint64_t DrawCallCount();   // DrawPrimitiveUP calls made by the layer (tests, benchmarks)
void FreeVertexBuffers();

// ---- device textures
// Whether a picture of w x h that game code asks for (a background, a sprite frame, a surface,
// from a file, the screen or its own pixels) fits in one device texture. Past the device's
// largest texture the console says so once, naming the size, the limit and the file the
// picture comes from when one is given, and the answer is false: every road that makes or
// grows a picture asks before it makes anything.
bool PictureFits(int64_t w, int64_t h, const char* file = nullptr);
Texture* CreateTexture(int32_t w, int32_t h, int32_t levels, uint32_t flags, int32_t formatType);
Texture* CreateTextureFromPixels(const uint32_t* pixels, int32_t w, int32_t h, ImageInfo* info);
Texture* CreateTextureFromPage(uint8_t* data, uint64_t size, ImageInfo* info, int32_t formatType);
// Memory for a w x h page (rows pitch bytes apart, bytes R, G, B, A, which go up to the device
// without converting; room bytes in all, enough for a page to inflate in place) that any thread
// may ask for and fill, before the device exists too;
// PageTextureFrom (main thread) makes the page texture over it, uploaded, owning the memory
// from then on (freed when that fails: null). Memory no texture took goes to FreePageMemory.
uint8_t* NewPageMemory(uint32_t w, uint32_t h, uint32_t* pitch, uint64_t* room);
void FreePageMemory(uint8_t* memory);
Texture* PageTextureFrom(uint8_t* memory, uint32_t w, uint32_t h);
// Pages can go up to the device on a thread of their own while the main thread starts the game:
// a filler opened there once the device exists (null when the device offers none) makes a
// page's GL name from its memory (the memory stays the caller's), and PageTextureFilled (main
// thread) makes the page texture over that name; a name no texture took goes to FreeFilledPage.
using PageFiller = D3D::TextureFiller;
// Whether the device, once made, will likely have a filler (known once the window is open).
bool PageFillerLikely();
PageFiller* OpenPageFiller();
uint32_t FillPage(PageFiller* filler, const uint8_t* memory, uint32_t w, uint32_t h);
void ClosePageFiller(PageFiller* filler);
Texture* PageTextureFilled(uint32_t name, uint32_t w, uint32_t h);
void FreeFilledPage(uint32_t name);
bool UploadTexture(Texture* t, int32_t level, int32_t w, int32_t h, const void* pixels);
void SetTexture(uint32_t stage, Texture* t);
void ResolveRenderTarget(Texture* t);
void FreeTexture(Texture* t);
uint32_t FormatFor(int32_t formatType);
int32_t TextureCount();
void FlushTextures();

}  // namespace Graphics

// Drawing state shared with the later subsystems.
namespace GraphicsHooks {
// Set by the 3D state; read by the view projection and hidden-surface switch.
extern bool g_3DMode;
// The depth at which 2D drawing is placed.
extern float g_DrawDepth;
}  // namespace GraphicsHooks
