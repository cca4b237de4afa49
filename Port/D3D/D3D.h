// Our own Direct3D-9-shaped device on OpenGL 2.1's fixed-function pipeline.
//
// The drawing layer talks to this device with the state numbers, formats and result codes that
// its callers (and game code) already use, so those numbers are defined here with their
// familiar values. Everything is drawn into framebuffer objects kept top-down (row 0 is the top
// of the image, as with uploaded pixels); the back buffer is one of them and Present copies it
// onto the window.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;

namespace D3D {

using HRESULT = int32_t;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
inline bool Failed(HRESULT hr) { return hr < 0; }

// Render states.
enum : uint32_t {
    RS_ZENABLE = 7, RS_FILLMODE = 8, RS_SHADEMODE = 9, RS_ZWRITEENABLE = 14, RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16, RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_CULLMODE = 22, RS_ZFUNC = 23,
    RS_ALPHAREF = 24, RS_ALPHAFUNC = 25, RS_DITHERENABLE = 26, RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28, RS_SPECULARENABLE = 29, RS_FOGCOLOR = 34, RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36, RS_FOGEND = 37, RS_FOGDENSITY = 38, RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52, RS_STENCILFAIL = 53, RS_STENCILZFAIL = 54, RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56, RS_STENCILREF = 57, RS_STENCILMASK = 58, RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60, RS_LIGHTING = 137, RS_AMBIENT = 139, RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141, RS_NORMALIZENORMALS = 143, RS_COLORWRITEENABLE = 168, RS_BLENDOP = 171,
    RS_COUNT = 210
};
enum : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
enum : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum : uint32_t {
    CMP_NEVER = 1, CMP_LESS = 2, CMP_EQUAL = 3, CMP_LESSEQUAL = 4, CMP_GREATER = 5,
    CMP_NOTEQUAL = 6, CMP_GREATEREQUAL = 7, CMP_ALWAYS = 8
};
enum : uint32_t {
    BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRCCOLOR = 3, BLEND_INVSRCCOLOR = 4, BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6, BLEND_DESTALPHA = 7, BLEND_INVDESTALPHA = 8, BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10, BLEND_SRCALPHASAT = 11, BLEND_BOTHSRCALPHA = 12,
    BLEND_BOTHINVSRCALPHA = 13, BLEND_BLENDFACTOR = 14, BLEND_INVBLENDFACTOR = 15
};
enum : uint32_t { BLENDOP_ADD = 1, BLENDOP_SUBTRACT = 2, BLENDOP_REVSUBTRACT = 3, BLENDOP_MIN = 4, BLENDOP_MAX = 5 };
enum : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum : uint32_t { STENCILOP_KEEP = 1 };

// Sampler states and their values.
enum : uint32_t {
    SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_ADDRESSW = 3, SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7, SAMP_COUNT = 14
};
enum : uint32_t { TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3, TADDRESS_BORDER = 4 };
enum : uint32_t { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2 };

// Texture-stage states, operations and arguments.
enum : uint32_t {
    TSS_COLOROP = 1, TSS_COLORARG1 = 2, TSS_COLORARG2 = 3, TSS_ALPHAOP = 4, TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6, TSS_COUNT = 33
};
enum : uint32_t {
    TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_SELECTARG2 = 3, TOP_MODULATE = 4, TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6, TOP_ADD = 7
};
enum : uint32_t { TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3 };

// Transform states.
enum : uint32_t { TS_VIEW = 2, TS_PROJECTION = 3, TS_WORLD = 256 };

// Vertex formats.
enum : uint32_t {
    FVF_XYZ = 0x002, FVF_XYZRHW = 0x004, FVF_NORMAL = 0x010, FVF_DIFFUSE = 0x040, FVF_TEX1 = 0x100
};

// Primitive types.
enum : uint32_t { PT_POINTLIST = 1, PT_LINELIST = 2, PT_LINESTRIP = 3, PT_TRIANGLELIST = 4, PT_TRIANGLESTRIP = 5, PT_TRIANGLEFAN = 6 };

// Formats.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) | (uint32_t(uint8_t(d)) << 24);
}
enum : uint32_t {
    FMT_UNKNOWN = 0, FMT_R8G8B8 = 20, FMT_A8R8G8B8 = 21, FMT_A8B8G8R8 = 32, FMT_X8R8G8B8 = 22, FMT_R5G6B5 = 23,
    FMT_A4R4G4B4 = 26, FMT_D32 = 71, FMT_D24S8 = 75, FMT_D16 = 80, FMT_R16F = 111, FMT_R32F = 114,
    FMT_DXT1 = FourCC('D', 'X', 'T', '1'), FMT_DXT2 = FourCC('D', 'X', 'T', '2'),
    FMT_DXT3 = FourCC('D', 'X', 'T', '3'), FMT_DXT4 = FourCC('D', 'X', 'T', '4'),
    FMT_DXT5 = FourCC('D', 'X', 'T', '5')
};

enum : uint32_t { USAGE_RENDERTARGET = 1, USAGE_DEPTHSTENCIL = 2, USAGE_DYNAMIC = 0x200 };
// Of this layer alone: the caller writes every byte of level 0 before the texture is used, so
// its memory is not cleared first and its GL storage is made by the first upload, with the
// pixels (a large page would be cleared twice only to be overwritten).
enum : uint32_t { USAGE_FILLED_BY_CALLER = 0x10000 };
enum : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2 };
enum : uint32_t { LOCK_READONLY = 0x10, LOCK_DISCARD = 0x2000 };
enum : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };
enum : uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3 };
constexpr uint32_t PRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
enum : uint32_t { DEVTYPE_HAL = 1 };
enum : uint32_t { CREATE_FPU_PRESERVE = 0x02, CREATE_SOFTWARE_VERTEXPROCESSING = 0x20, CREATE_HARDWARE_VERTEXPROCESSING = 0x40 };
constexpr uint32_t PRASTERCAPS_FOGVERTEX = 0x80;
constexpr uint32_t PRASTERCAPS_FOGTABLE = 0x100;
enum : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

// Row-major matrix for row vectors: p' = p x M, translation in row 3.
struct Matrix4 {
    float m[4][4];
};
struct Color4 {
    float r, g, b, a;
};
struct Vec3 {
    float x, y, z;
};
struct Light {
    uint32_t type;
    Color4 diffuse, specular, ambient;
    Vec3 position, direction;
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
struct Material {
    Color4 diffuse, ambient, specular, emissive;
    float power;
};
struct Viewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};
struct Rect {
    int32_t left, top, right, bottom;
};
struct LockedRect {
    int32_t pitch;
    void* bits;
};
struct DisplayMode {
    uint32_t width, height, refreshRate, format;
};
struct PresentParameters {
    uint32_t backBufferWidth, backBufferHeight, backBufferFormat, backBufferCount;
    uint32_t multiSampleType, multiSampleQuality, swapEffect;
    void* deviceWindow;
    int32_t windowed, enableAutoDepthStencil;
    uint32_t autoDepthStencilFormat, flags, fullScreenRefreshRate, presentationInterval;
};
struct Caps {
    uint32_t deviceType, adapterOrdinal, rasterCaps, maxTextureWidth, maxTextureHeight;
    uint32_t maxActiveLights, masterAdapterOrdinal, numberOfAdaptersInGroup;
};
struct AdapterIdentifier {
    char driver[512];
    char description[512];
    char deviceName[32];
};

class Device;
class Texture;

// Reference-counted like the objects it stands in for: each holder releases what it took.
class Unknown {
public:
    virtual ~Unknown() = default;
    virtual uint32_t AddRef() { return ++refs_; }
    virtual uint32_t Release() {
        uint32_t r = --refs_;
        if (r == 0) delete this;
        return r;
    }

protected:
    uint32_t refs_ = 1;
};

struct GLSurfaceData;

// A 2D image: a render target (colour or depth) or one level of a texture.
class Surface : public Unknown {
public:
    ~Surface() override;
    // A texture's level surface shares the texture's count.
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Format() const { return format_; }
    // Only lockable render targets and texture levels can be locked.
    HRESULT LockRect(LockedRect* out, const Rect* rect, uint32_t flags);
    HRESULT UnlockRect();

private:
    friend class Device;
    friend class Texture;
    Device* device_ = nullptr;
    Texture* owner_ = nullptr;  // level 0 of this texture (not a counted reference)
    uint32_t width_ = 0, height_ = 0, format_ = 0;
    bool depth_ = false;
    bool lockable_ = false;
    uint32_t glTex_ = 0;   // colour storage when not a texture level
    uint32_t glRb_ = 0;    // depth-stencil renderbuffer
    uint32_t fbo_ = 0;     // framebuffer for colour surfaces
    uint32_t fboDepth_ = 0;  // renderbuffer attached to fbo_ last
    uint8_t* lockBuf_ = nullptr;
};

class Texture : public Unknown {
public:
    ~Texture() override;
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Format() const { return format_; }
    uint32_t Levels() const { return levels_; }
    HRESULT GetSurfaceLevel(uint32_t level, Surface** out);
    HRESULT LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags);
    HRESULT UnlockRect(uint32_t level);
    void PreLoad() {}
    uint32_t SetPriority(uint32_t p) {
        uint32_t old = priority_;
        priority_ = p;
        return old;
    }

private:
    friend class Device;
    friend class Surface;
    Device* device_ = nullptr;
    uint32_t width_ = 0, height_ = 0, format_ = 0, levels_ = 1, usage_ = 0, pool_ = 0;
    uint32_t priority_ = 0;
    uint32_t glTex_ = 0;
    uint8_t* shadow_ = nullptr;  // level-0 pixels in the texture's own format
    uint64_t shadowSize_ = 0;
    bool storageDeferred_ = false;  // filled by the caller: the GL storage comes with the first upload
    bool shadowInGL_ = false;  // level 0 was dropped after its upload: read back from GL when wanted
    bool ShadowReady();
    Surface* level0_ = nullptr;  // render targets: the colour surface drawn into
    // Sampler parameters last applied to the GL texture (0 = never).
    uint32_t appliedMag_ = 0, appliedMin_ = 0, appliedU_ = 0, appliedV_ = 0;
};

class VertexBuffer : public Unknown {
public:
    ~VertexBuffer() override;
    HRESULT Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
    HRESULT Unlock();
    uint32_t Size() const { return size_; }

private:
    friend class Device;
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0, fvf_ = 0;
};

struct GLState;

class Device : public Unknown {
public:
    // Makes a GL 2.1 context on the window and the device on it; null with *result on failure.
    static Device* Create(SDL_Window* window, uint32_t behaviourFlags, PresentParameters* params, HRESULT* result);
    // Why the last Create answered null, with SDL's or GL's own words where they have any;
    // empty after one that succeeded.
    static const std::string& CreateError();
    ~Device() override;

    HRESULT TestCooperativeLevel();
    HRESULT Reset(PresentParameters* params);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Present();
    HRESULT GetDeviceCaps(Caps* out);

    HRESULT SetRenderState(uint32_t state, uint32_t value);
    uint32_t GetRenderState(uint32_t state) const;
    HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    uint32_t GetSamplerState(uint32_t sampler, uint32_t type) const;
    HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    HRESULT SetTransform(uint32_t state, const Matrix4* m);
    HRESULT SetLight(uint32_t index, const Light* light);
    HRESULT LightEnable(uint32_t index, bool enable);
    HRESULT SetMaterial(const Material* m);
    HRESULT SetViewport(const Viewport* vp);
    HRESULT Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);

    HRESULT CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, Texture** out);
    // A one-level texture whose level 0 is memory from AllocTextureMemory that the caller has
    // filled (on any thread, before the device may have existed): it goes up to GL now and the
    // texture owns the memory from then on; on failure the memory is freed here.
    HRESULT CreateTextureOver(uint32_t w, uint32_t h, uint32_t format, uint8_t* memory, Texture** out);
    // A one-level texture over a GL name a TextureFiller made: the texture owns the name.
    HRESULT CreateTextureFilled(uint32_t w, uint32_t h, uint32_t format, uint32_t name, Texture** out);
    // Deletes a name a filler made that no texture took.
    void DeleteFilledName(uint32_t name);
    HRESULT CreateRenderTarget(uint32_t w, uint32_t h, uint32_t format, uint32_t multiSample, uint32_t quality, bool lockable, Surface** out);
    HRESULT CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t multiSample, uint32_t quality, bool discard, Surface** out);
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool, VertexBuffer** out);
    HRESULT UpdateTexture(Texture* src, Texture* dst);
    HRESULT StretchRect(Surface* src, const Rect* srcRect, Surface* dst, const Rect* dstRect, uint32_t filter);
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, Surface** out);
    HRESULT GetRenderTarget(uint32_t index, Surface** out);
    HRESULT SetRenderTarget(uint32_t index, Surface* s);
    HRESULT GetDepthStencilSurface(Surface** out);
    HRESULT SetDepthStencilSurface(Surface* s);
    HRESULT SetTexture(uint32_t stage, Texture* t);
    HRESULT SetFVF(uint32_t fvf);
    HRESULT SetStreamSource(uint32_t stream, VertexBuffer* vb, uint32_t offset, uint32_t stride);
    HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
    HRESULT DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* data, uint32_t stride);

    // Test seam: the device reports itself lost until the next Reset.
    void SimulateLost() { lost_ = true; }

    void MakeCurrent();

private:
    // Clears *out and makes *made a new surface of this device with its GL context current;
    // D3DERR_INVALIDCALL when out is null or the size is none or too large. The caller gives
    // the surface its storage.
    HRESULT NewSurface(uint32_t w, uint32_t h, uint32_t format, Surface** out, Surface** made);
    // A texture object with its size and kind set and nothing behind it yet.
    Texture* TextureRecord(uint32_t w, uint32_t h, uint32_t format, uint32_t usage, uint32_t pool);
    HRESULT NewTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                       uint8_t* memory, Texture** out);
    friend class Surface;
    friend class Texture;
    Device() = default;
    bool InitBackBuffer(bool defaults);
    void ApplyDefaults();
    void ApplyTransforms();
    void ApplyLights();
    void ApplySampler(Texture* t);
    void ApplyTextureStage();
    void BindTarget();
    void ReleaseTargets();
    void Draw(uint32_t type, uint32_t primitiveCount, const uint8_t* data, uint32_t stride);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    // The window system's connection and context behind context_, for a filler's context to
    // share its objects (null when there is none to share with).
    void* shareDisplay_ = nullptr;
    void* shareContext_ = nullptr;
    friend class TextureFiller;
    PresentParameters params_{};
    bool lost_ = false;
    bool notReset_ = false;
    uint64_t drawCalls_ = 0;

    uint32_t rs_[RS_COUNT] = {};
    uint32_t samp_[8][SAMP_COUNT] = {};
    uint32_t tss_[8][TSS_COUNT] = {};
    Matrix4 world_{}, view_{}, proj_{};
    bool transformsDirty_ = true;
    Light lights_[8] = {};
    bool lightOn_[8] = {};
    bool lightsDirty_ = true;
    Material material_{};
    Viewport vp_{};
    uint32_t fvf_ = 0;
    VertexBuffer* stream_ = nullptr;
    uint32_t streamOffset_ = 0, streamStride_ = 0;
    Texture* textures_[8] = {};
    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* target_ = nullptr;
    Surface* depth_ = nullptr;
    bool targetDirty_ = true;
};

// The one display adapter.
uint32_t AdapterCount();
HRESULT GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out);
HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out);
HRESULT GetAdapterCaps(uint32_t adapter, Caps* out);
uint32_t AdapterModeCount(uint32_t adapter);
HRESULT EnumAdapterMode(uint32_t adapter, uint32_t index, DisplayMode* out);
HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t devType, uint32_t format, bool windowed, uint32_t samples);

// Fills textures from a thread other than the device's, with a context of its own in the
// device's share group. Opened, used and closed on that one thread, while the device lives;
// null where the window system offers no such context. Fills of several fillers are not
// faster than one: the driver takes them in turn.
class TextureFiller {
public:
    // Whether the video system's contexts will be GLX ones, so that a device made on it can
    // have a filler: known once the video system runs, before any device exists.
    static bool Likely();
    static TextureFiller* Open(Device* device);
    // The sizes and formats a filler takes, and a filled texture is made over.
    static bool Takes(uint32_t w, uint32_t h, uint32_t format) {
        return w > 0 && h > 0 && w <= 8192 && h <= 8192 && (format == FMT_A8B8G8R8 || format == FMT_A8R8G8B8);
    }
    ~TextureFiller();
    // A GL name with level 0 made from memory (as AllocTextureMemory lays it out, in one of the
    // two 32-bit formats), complete when this returns; 0 on failure. The memory stays the caller's.
    uint32_t Fill(uint32_t w, uint32_t h, uint32_t format, const uint8_t* memory);

private:
    struct Context;
    Context* gl_ = nullptr;
};
// The window system's connection and context current on this thread (nulls when none).
void CurrentShareGroup(void** display, void** context);

// Texture loader: decodes an image file (PNG, JPEG, BMP, TGA, GIF, DDS...) into a texture of the
// image's own size. A DDS of DXT blocks stays in its format when that format (or 0) is asked
// for; everything else becomes the requested format (A8R8G8B8 when 0 or unknown).
struct ImageInfo {
    uint32_t width, height, depth, mipLevels, format, resourceType, imageFileFormat;
};
// Memory for level 0 of a w x h texture of the format, rows pitch bytes apart as LockRect gives
// them, not cleared; any thread may ask. Null when it cannot be had. *size (when asked) is the
// whole block, a little more than the pixels. A block no texture took goes back through
// FreeTextureMemory.
uint8_t* AllocTextureMemory(uint32_t w, uint32_t h, uint32_t format, uint32_t* pitch, uint64_t* size = nullptr);
void FreeTextureMemory(uint8_t* memory);
HRESULT CreateTextureFromFileInMemory(Device* device, const void* data, uint64_t size, uint32_t format, ImageInfo* info, Texture** out);
HRESULT CreateTextureFromFile(Device* device, const char* path, Texture** out);

}  // namespace D3D
