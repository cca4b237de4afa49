/*
 * Carries out a Direct3D 9 style fixed-function interface with OpenGL calls on an SDL window.
 * Render states go to GL as they are set, while targets, lights, transforms, samplers and texture
 * stages are recorded and settled by Draw just before it issues the vertices. Textures keep a copy
 * in system memory that a lock hands out and an unlock uploads. Render targets are stored top-down
 * behind framebuffer objects, and Present turns the back buffer over into the window.
 * Device::Create loads the GL entry points and sets g_live, which surfaces and textures test
 * before they touch GL.
 */
#include "Port/D3D/D3D.h"

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES 0
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Port/Image/Image.h"
#include "Port/Window/Window.h"

namespace D3D {

namespace {

// Entry points beyond GL 1.1, fetched from the context.
struct GLFns {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLBLENDEQUATIONPROC BlendEquation;
    PFNGLBLENDCOLORPROC BlendColor;
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    void(APIENTRY* ProvokingVertex)(GLenum);
};
// LoadGL fills this table, which needs a current context. ProvokingVertex may stay null after a
// successful load, so its caller tests it.
GLFns gl{};
// The device whose context is current; resources skip GL calls once it is gone.
Device* g_live = nullptr;
// Read from the extension string in Create. When set, Draw points GL straight at the vertices'
// BGRA colours; otherwise it swaps red and blue into a temporary array.
bool g_bgraColours = false;

// Stores the address even when the lookup gives null, so an optional entry can be tested later,
// while the result lets LoadGL chain the required ones.
template <typename T>
bool Load(T& fn, const char* name) {
    fn = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return fn != nullptr;
}

bool LoadGL() {
    // The chain stops at the first name that is missing, and Create then gives the context back
    // rather than run with a table that is only partly filled.
    bool ok = Load(gl.GenFramebuffers, "glGenFramebuffers") && Load(gl.DeleteFramebuffers, "glDeleteFramebuffers") &&
              Load(gl.BindFramebuffer, "glBindFramebuffer") && Load(gl.FramebufferTexture2D, "glFramebufferTexture2D") &&
              Load(gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
              Load(gl.GenRenderbuffers, "glGenRenderbuffers") && Load(gl.DeleteRenderbuffers, "glDeleteRenderbuffers") &&
              Load(gl.BindRenderbuffer, "glBindRenderbuffer") && Load(gl.RenderbufferStorage, "glRenderbufferStorage") &&
              Load(gl.BlitFramebuffer, "glBlitFramebuffer") &&
              Load(gl.CheckFramebufferStatus, "glCheckFramebufferStatus") &&
              Load(gl.BlendEquation, "glBlendEquation") && Load(gl.BlendColor, "glBlendColor") &&
              Load(gl.ActiveTexture, "glActiveTexture");
    // Left out of ok on purpose of the chain above: drawing works without it, so the extension's
    // name is tried second and a failure of both is accepted.
    if (!Load(gl.ProvokingVertex, "glProvokingVertex")) Load(gl.ProvokingVertex, "glProvokingVertexEXT");
    return ok;
}

bool IsDXT(uint32_t f) { return f == FMT_DXT1 || f == FMT_DXT2 || f == FMT_DXT3 || f == FMT_DXT4 || f == FMT_DXT5; }
// Takes the top byte of the format code as a digit character: a code that ends in '5' (0x35) gives
// 5. The result means something only where IsDXT holds.
int DXTKind(uint32_t f) { return int(char(f >> 24) - '0'); }
uint32_t BytesPerPixel(uint32_t f) {
    switch (f) {
        case FMT_A4R4G4B4:
        case FMT_R5G6B5:
        case FMT_D16:
        case FMT_R16F:
            return 2;
        case FMT_R8G8B8:
            return 3;
        default:
            return 4;
    }
}
// Row pitch and row count of one level in the texture's own format.
void LevelLayout(uint32_t f, uint32_t w, uint32_t h, uint32_t* pitch, uint32_t* rows) {
    if (IsDXT(f)) {
        // DXT data comes in blocks of 4 x 4 pixels, so a partly covered block counts whole. 10 x 6
        // pixels make 3 x 2 blocks: in DXT1 a pitch of 24 bytes and 2 rows, in DXT5 a pitch of 48.
        uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
        *pitch = (bw ? bw : 1) * (DXTKind(f) == 1 ? 8 : 16);
        *rows = bh ? bh : 1;
    } else {
        *pitch = w * BytesPerPixel(f);
        *rows = h;
    }
}

// Converts pixels of any of our formats into BGRA words for GL.
void ToBGRA(uint32_t f, const uint8_t* src, uint32_t w, uint32_t h, uint32_t* out) {
    uint64_t n = uint64_t(w) * h;
    if (IsDXT(f)) {
        Image::DecodeDXT(DXTKind(f), src, w, h, out);
        return;
    }
    switch (f) {
        case FMT_A4R4G4B4:
            for (uint64_t i = 0; i < n; ++i) {
                uint16_t v;
                std::memcpy(&v, src + i * 2, 2);
                uint32_t a = (v >> 12) & 15, r = (v >> 8) & 15, g = (v >> 4) & 15, b = v & 15;
                // Multiplying by 17 repeats the four bits in both halves of the byte, so the range
                // ends stay exact: 15 becomes 255, and 8 becomes 136 (0x88).
                out[i] = (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
            }
            return;
        case FMT_R5G6B5:
            for (uint64_t i = 0; i < n; ++i) {
                uint16_t v;
                std::memcpy(&v, src + i * 2, 2);
                uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
                // The top bits are repeated at the bottom so that full scale reaches 255: red 31
                // gives 248 | 7 = 255, green 32 gives 128 | 2 = 130. The format has no alpha, so
                // the pixel is made opaque.
                out[i] = 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
            }
            return;
        case FMT_X8R8G8B8:
            for (uint64_t i = 0; i < n; ++i) {
                uint32_t v;
                std::memcpy(&v, src + i * 4, 4);
                // The fourth byte of this format carries no alpha; whatever it holds is
                // overwritten with 255, or blending and the alpha test would act on it.
                out[i] = v | 0xFF000000u;
            }
            return;
        default:
            if (BytesPerPixel(f) == 4)
                std::memcpy(out, src, n * 4);
            else
                std::memset(out, 0, n * 4);
            return;
    }
}

GLenum GLCompare(uint32_t v) {
    // Indexed by the compare code, 1 for never up to 8 for always. Code 0 and codes above 8 let
    // everything pass.
    static const GLenum t[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return v <= 8 ? t[v] : GL_ALWAYS;
}
// Maps one factor at a time. The two BOTH codes stand for a pair of factors and are dealt with in
// SetRenderState before this is asked.
GLenum GLBlend(uint32_t v) {
    switch (v) {
        case BLEND_ZERO: return GL_ZERO;
        case BLEND_ONE: return GL_ONE;
        case BLEND_SRCCOLOR: return GL_SRC_COLOR;
        case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case BLEND_SRCALPHA: return GL_SRC_ALPHA;
        case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case BLEND_DESTALPHA: return GL_DST_ALPHA;
        case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case BLEND_DESTCOLOR: return GL_DST_COLOR;
        case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        case BLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
        case BLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}
GLenum GLStencilOp(uint32_t v) {
    // Codes 0 and 1 and those above 8 leave the stencil value as it is.
    static const GLenum t[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR, GL_DECR};
    return v <= 8 ? t[v] : GL_KEEP;
}
void SetCap(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}
// Render states are 32-bit words, and the fog distances and density travel in them as the bits of
// a float. Copying the bytes keeps that pattern, where a cast would convert the number.
float AsFloat(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
// The inverse of AsFloat, for writing float defaults into rs_: 1.0f becomes 0x3F800000.
uint32_t FloatBits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}
// Unpacks to the red, green, blue, alpha order GL takes: 0x80FF0000 gives 1, 0, 0 and about 0.502.
void ArgbToFloats(uint32_t c, float out[4]) {
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = ((c >> 24) & 255) / 255.0f;
}
// The matrices act on row vectors, so in Mul(a, b) it is a that applies first. GL reads its 16
// floats column by column for column vectors, which comes to the same layout, so the products are
// loaded without a transpose.
Matrix4 Mul(const Matrix4& a, const Matrix4& b) {
    Matrix4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}
Matrix4 Identity() {
    Matrix4 m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
    return m;
}
// Our eye space looks down +z; GL's looks down -z, and GL's fog measures distance along -z.
// The eye space handed to GL is ours with z turned round (undone again by the projection), so
// fog, lights and normals see the distances they expect.
Matrix4 FlipZ() {
    Matrix4 m = Identity();
    m.m[2][2] = -1;
    return m;
}

}  // namespace

// ---------------------------------------------------------------- surfaces

uint32_t Surface::AddRef() { return owner_ ? owner_->AddRef() : Unknown::AddRef(); }
// A level-0 surface passes its reference counting on to its texture, so holding either one keeps
// both alive.
uint32_t Surface::Release() { return owner_ ? owner_->Release() : Unknown::Release(); }

Surface::~Surface() {
    // Without a live device the context has been deleted and its GL names with it, so only the
    // system memory is left to free.
    if (g_live) {
        if (fbo_) gl.DeleteFramebuffers(1, &fbo_);
        if (glTex_) glDeleteTextures(1, &glTex_);
        if (glRb_) gl.DeleteRenderbuffers(1, &glRb_);
    }
    delete[] lockBuf_;
}

// A level-0 surface locks its texture's memory. A free-standing target is read back whole into
// lockBuf_, and its rows need no turning because targets are stored top-down.
HRESULT Surface::LockRect(LockedRect* out, const Rect* rect, uint32_t flags) {
    if (!out) return D3DERR_INVALIDCALL;
    if (owner_) return owner_->LockRect(0, out, rect, flags);
    // A lockBuf_ that is still set means the surface is locked already, and a second lock is
    // refused until UnlockRect frees it.
    if (!lockable_ || depth_ || !g_live || lockBuf_) return D3DERR_INVALIDCALL;
    lockBuf_ = new uint8_t[uint64_t(width_) * height_ * 4];
    g_live->MakeCurrent();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), GL_BGRA, GL_UNSIGNED_BYTE, lockBuf_);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The read binding now points at no framebuffer object of ours, so the next BindTarget has to
    // bind the target afresh.
    g_live->targetDirty_ = true;
    int32_t x = rect ? rect->left : 0, y = rect ? rect->top : 0;
    out->pitch = int32_t(width_ * 4);
    // The whole surface was read, so a rectangle merely moves the pointer while the pitch stays
    // that of a full row. In a surface 100 wide, left 3 and top 2 give (2 * 100 + 3) * 4 = 812
    // bytes.
    out->bits = lockBuf_ + (uint64_t(y) * width_ + uint64_t(x)) * 4;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (owner_) return owner_->UnlockRect(0);
    if (!lockBuf_) return D3DERR_INVALIDCALL;
    // The buffer was a copy made for the lock and is dropped here without an upload.
    delete[] lockBuf_;
    lockBuf_ = nullptr;
    return D3D_OK;
}

// ---------------------------------------------------------------- textures

Texture::~Texture() {
    if (g_live) {
        // The device's stage entries hold no reference, so a dying texture has to take itself out
        // or Draw would follow a dangling pointer.
        for (auto*& t : g_live->textures_)
            if (t == this) t = nullptr;
        if (glTex_) glDeleteTextures(1, &glTex_);
    }
    delete[] shadow_;
    if (level0_) {
        // The owner link goes first, since Release would otherwise be passed back to this
        // half-destroyed texture. The surface never counted references itself, so its count is set
        // to 1 for the one release that follows.
        level0_->owner_ = nullptr;
        level0_->refs_ = 1;
        level0_->Unknown::Release();
    }
}

HRESULT Texture::GetSurfaceLevel(uint32_t level, Surface** out) {
    if (!out || level != 0) return D3DERR_INVALIDCALL;
    // Made at the first request and kept, so repeated calls hand out the same surface, whose
    // framebuffer object can then be reused as well.
    if (!level0_) {
        level0_ = new Surface;
        level0_->device_ = device_;
        level0_->owner_ = this;
        level0_->width_ = width_;
        level0_->height_ = height_;
        level0_->format_ = format_;
    }
    // Counted on the texture, where the surface's own Release will take it off again.
    AddRef();
    *out = level0_;
    return D3D_OK;
}

// A texture made over caller memory gives that memory up once uploaded; whoever wants level 0
// again gets it back from GL.
bool Texture::ShadowReady() {
    // Answers at once when the copy is in memory, or when there is none to fetch, as with a render
    // target. Only pixels that were given up to GL go on to the read-back below.
    if (shadow_ || !shadowInGL_) return shadow_ != nullptr;
    if (!g_live || !glTex_) return false;
    // When memory runs out, shadowInGL_ is still set, so a later call can try the read-back again.
    shadow_ = new (std::nothrow) uint8_t[shadowSize_];
    if (!shadow_) return false;
    shadowInGL_ = false;
    g_live->MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, glTex_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Asks for the byte order of the texture's own format, so that the copy reads as it did before
    // it was given up.
    glGetTexImage(GL_TEXTURE_2D, 0, format_ == FMT_A8B8G8R8 ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE, shadow_);
    // The bind above replaced the texture of stage 0. With the entry cleared, Draw goes without a
    // texture until SetTexture is called again.
    g_live->textures_[0] = nullptr;
    return true;
}

// Hands out a pointer straight into the system-memory copy. GL sees the change at UnlockRect,
// which sends the full level whatever rectangle was locked.
HRESULT Texture::LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags) {
    // Only level 0 is kept (nothing here samples smaller levels), so only it can be locked.
    if (!out || level != 0 || (usage_ & USAGE_RENDERTARGET) || !ShadowReady()) return D3DERR_INVALIDCALL;
    uint32_t pitch, rows;
    LevelLayout(format_, width_, height_, &pitch, &rows);
    uint32_t x = rect ? uint32_t(rect->left) : 0, y = rect ? uint32_t(rect->top) : 0;
    out->pitch = int32_t(pitch);
    if (IsDXT(format_)) {
        // From pixels to blocks, rounding down to the block that holds the point. In a
        // 16-pixel-wide DXT5 texture (pitch 64), x 8 and y 4 mean block 2, 1, at 64 + 2 * 16 = 96
        // bytes.
        x /= 4;
        y /= 4;
        out->bits = shadow_ + uint64_t(y) * pitch + uint64_t(x) * (DXTKind(format_) == 1 ? 8 : 16);
    } else {
        out->bits = shadow_ + uint64_t(y) * pitch + uint64_t(x) * BytesPerPixel(format_);
    }
    return D3D_OK;
}

// Uploads the system-memory copy. No lock needs to come before it: UpdateTexture and
// CreateTextureOver call it simply to send what they have put there.
HRESULT Texture::UnlockRect(uint32_t level) {
    if (level != 0 || !ShadowReady()) return D3DERR_INVALIDCALL;
    if (glTex_ && g_live) {
        // Memory in a byte order GL takes goes up as it is: R, G, B, A bytes are what the
        // software rasterizer stores, so they go up as a plain copy.
        std::vector<uint32_t> px;
        const void* upload = shadow_;
        const GLenum order = format_ == FMT_A8B8G8R8 ? GL_RGBA : GL_BGRA;
        // GL storage is RGBA8 whatever the texture's format is, so formats other than these two
        // are expanded into BGRA words first. The vector lives until the upload below has read it.
        if (format_ != FMT_A8R8G8B8 && format_ != FMT_A8B8G8R8) {
            px.resize(uint64_t(width_) * height_);
            ToBGRA(format_, shadow_, width_, height_, px.data());
            upload = px.data();
        }
        g_live->MakeCurrent();
        glBindTexture(GL_TEXTURE_2D, glTex_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // NewTexture leaves out the storage of a texture the caller fills. The first upload then
        // allocates and fills it in one call, and later ones replace pixels in place.
        if (storageDeferred_) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width_), GLsizei(height_), 0, order, GL_UNSIGNED_BYTE, upload);
            storageDeferred_ = false;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width_), GLsizei(height_), order, GL_UNSIGNED_BYTE, upload);
        }
        g_live->textures_[0] = nullptr;  // the binding changed behind the device's back
    }
    return D3D_OK;
}

VertexBuffer::~VertexBuffer() { delete[] data_; }
HRESULT VertexBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t) {
    if (!out || offset > size_) return D3DERR_INVALIDCALL;
    *out = data_ + offset;
    return D3D_OK;
}
// Nothing to send: Draw lets GL read the vertices from this same system memory.
HRESULT VertexBuffer::Unlock() { return D3D_OK; }

// ---------------------------------------------------------------- device

std::string& CreateErrorText() {
    // Kept apart from the device object, since a failed Create returns none and its reason must
    // still be readable. Create empties it at the start.
    static std::string text;
    return text;
}
const std::string& Device::CreateError() { return CreateErrorText(); }

// Goes from context to entry points to back buffer. A step that fails undoes the earlier ones,
// leaves its reason in the error text and returns null; the result code turns to success once the
// back buffer stands.
Device* Device::Create(SDL_Window* window, uint32_t, PresentParameters* params, HRESULT* result) {
    *result = D3DERR_NOTAVAILABLE;
    std::string& why = CreateErrorText();
    why.clear();
    if (!window || !params) {
        why = window ? "no present parameters" : "no window to draw into";
        return nullptr;
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (!ctx) {
        why = std::string("no OpenGL context: ") + SDL_GetError();
        return nullptr;
    }
    // The entry-point lookups and the GL queries below need the context to be current.
    SDL_GL_MakeCurrent(window, ctx);
    if (!LoadGL()) {
        SDL_GL_DeleteContext(ctx);
        why = "the OpenGL driver has no framebuffer objects";
        return nullptr;
    }
    // Creating the context loaded the GL driver and its libraries: keep them to the end.
    Port::KeepLoadedLibrariesResident();
    // No image larger than the device's largest texture is decoded from now on.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    Image::SetMaxSide(maxSide > 0 ? uint32_t(maxSide) : 0);
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The extension string can be null, so it is tested before the search.
    g_bgraColours = ext && std::strstr(ext, "GL_ARB_vertex_array_bgra");
    auto* d = new Device;
    d->window_ = window;
    // The device owns the context from here on, so the failure path below deletes the device and
    // leaves the context to its destructor.
    d->context_ = ctx;
    CurrentShareGroup(&d->shareDisplay_, &d->shareContext_);
    d->params_ = *params;
    // Set before the back buffer is made: if that fails, the surfaces already created give back
    // their GL names only while a device is live.
    g_live = d;
    if (!d->InitBackBuffer(true)) {
        why = "no back buffer of " + std::to_string(d->params_.backBufferWidth) + " x " +
              std::to_string(d->params_.backBufferHeight);
        delete d;
        return nullptr;
    }
    *result = D3D_OK;
    return d;
}

Device::~Device() {
    // Comes first, while the context exists and g_live is set, so that the surfaces can delete
    // their GL names.
    ReleaseTargets();
    if (stream_) stream_->Release();
    for (auto*& t : textures_) t = nullptr;
    // Cleared before the context goes. Textures and surfaces that the caller still holds then
    // leave GL alone when they are destroyed later.
    g_live = nullptr;
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

void Device::MakeCurrent() {
    // Compares before it switches, which makes it cheap enough to call ahead of any GL work.
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

void Device::ReleaseTargets() {
    // Each pointer holds a reference of its own. The back buffer is usually counted twice, as
    // backBuffer_ and as target_, and likewise the automatic depth buffer, so both roles are
    // released.
    if (target_) target_->Release();
    if (depth_) depth_->Release();
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    target_ = depth_ = backBuffer_ = autoDepth_ = nullptr;
}

// The back buffer and its depth buffer; at creation also every state at its default. A Reset
// keeps the states the device holds, so the layer's shadow copy of them stays true.
bool Device::InitBackBuffer(bool defaults) {
    MakeCurrent();
    ReleaseTargets();
    uint32_t w = params_.backBufferWidth, h = params_.backBufferHeight;
    // A zero in either dimension means the size of the window's client area, and then both are
    // taken from it.
    if (w == 0 || h == 0) {
        int32_t cw = 0, ch = 0;
        Port::ClientSizeOf(window_, &cw, &ch);
        w = uint32_t(std::max(cw, 0));
        h = uint32_t(std::max(ch, 0));
    }
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return false;
    // Written back so that Create's error text and Reset can report the size really used.
    params_.backBufferWidth = w;
    params_.backBufferHeight = h;
    if (Failed(CreateRenderTarget(w, h, FMT_A8R8G8B8, 0, 0, false, &backBuffer_))) return false;
    if (params_.enableAutoDepthStencil &&
        Failed(CreateDepthStencilSurface(w, h, params_.autoDepthStencilFormat, 0, 0, true, &autoDepth_)))
        return false;
    // Immediate presentation turns the wait for the display's refresh off; other intervals wait
    // for one refresh.
    SDL_GL_SetSwapInterval(params_.presentationInterval == PRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    if (defaults) ApplyDefaults();
    target_ = backBuffer_;
    target_->AddRef();
    depth_ = autoDepth_;
    if (depth_) depth_->AddRef();
    // A fresh back buffer brings a viewport over its whole area and the full depth range.
    vp_ = {0, 0, w, h, 0.0f, 1.0f};
    targetDirty_ = true;
    BindTarget();
    glViewport(0, 0, GLsizei(w), GLsizei(h));
    // The scissor test is normally on, with its box equal to the viewport. glViewport does not
    // clip glClear, so it is this box that keeps clears inside.
    glScissor(0, 0, GLsizei(w), GLsizei(h));
    // The projection contains a half-pixel shift that depends on the viewport's size.
    transformsDirty_ = true;
    return true;
}

// Writes the defaults into the device's own records first, then brings GL into line with them.
// Sampler and texture stage values stay in the records until a textured draw applies them.
void Device::ApplyDefaults() {
    std::memset(rs_, 0, sizeof rs_);
    rs_[RS_ZENABLE] = params_.enableAutoDepthStencil ? 1 : 0;
    rs_[RS_FILLMODE] = FILL_SOLID;
    rs_[RS_SHADEMODE] = SHADE_GOURAUD;
    rs_[RS_ZWRITEENABLE] = 1;
    rs_[RS_LASTPIXEL] = 1;
    rs_[RS_SRCBLEND] = BLEND_ONE;
    rs_[RS_DESTBLEND] = BLEND_ZERO;
    rs_[RS_CULLMODE] = CULL_CCW;
    rs_[RS_ZFUNC] = CMP_LESSEQUAL;
    rs_[RS_ALPHAFUNC] = CMP_ALWAYS;
    rs_[RS_FOGEND] = FloatBits(1.0f);
    rs_[RS_FOGDENSITY] = FloatBits(1.0f);
    rs_[RS_STENCILFAIL] = rs_[RS_STENCILZFAIL] = rs_[RS_STENCILPASS] = STENCILOP_KEEP;
    rs_[RS_STENCILFUNC] = CMP_ALWAYS;
    rs_[RS_STENCILMASK] = rs_[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs_[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs_[RS_LIGHTING] = 1;
    rs_[RS_COLORVERTEX] = 1;
    rs_[RS_COLORWRITEENABLE] = 0xF;
    rs_[RS_BLENDOP] = BLENDOP_ADD;
    for (auto& s : samp_) {
        std::memset(s, 0, sizeof s);
        s[SAMP_ADDRESSU] = s[SAMP_ADDRESSV] = s[SAMP_ADDRESSW] = TADDRESS_WRAP;
        s[SAMP_MAGFILTER] = s[SAMP_MINFILTER] = TEXF_POINT;
    }
    // Stage 0 starts by multiplying texture and vertex colour and taking alpha from the texture
    // alone; the later stages start disabled.
    for (uint32_t i = 0; i < 8; ++i) {
        std::memset(tss_[i], 0, sizeof tss_[i]);
        tss_[i][TSS_COLOROP] = i == 0 ? TOP_MODULATE : TOP_DISABLE;
        tss_[i][TSS_ALPHAOP] = i == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        tss_[i][TSS_COLORARG1] = tss_[i][TSS_ALPHAARG1] = TA_TEXTURE;
        tss_[i][TSS_COLORARG2] = tss_[i][TSS_ALPHAARG2] = TA_CURRENT;
    }
    world_ = view_ = proj_ = Identity();
    transformsDirty_ = true;
    std::memset(lights_, 0, sizeof lights_);
    std::memset(lightOn_, 0, sizeof lightOn_);
    lightsDirty_ = true;
    std::memset(&material_, 0, sizeof material_);
    material_.diffuse = material_.ambient = {1, 1, 1, 1};
    for (auto*& t : textures_) t = nullptr;

    // Fixed GL set-up that the device's model assumes.
    glDisable(GL_DITHER);
    glEnable(GL_SCISSOR_TEST);
    // With this on, the current vertex colour serves as the diffuse material under lighting. That
    // is why SetMaterial sends the other components but not diffuse.
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    float zero[4] = {0, 0, 0, 0};
    // GL starts with a dim global ambient light and a white light 0. Both are zeroed here and
    // below so that a scene without lights set gets none.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    for (int i = 0; i < 8; ++i) {
        glLightfv(GL_LIGHT0 + i, GL_AMBIENT, zero);
        glLightfv(GL_LIGHT0 + i, GL_SPECULAR, zero);
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, zero);
        glDisable(GL_LIGHT0 + i);
    }
    // GL by default colours a flat-shaded primitive from its last vertex; this takes the first,
    // where the driver offers the choice.
    if (gl.ProvokingVertex) gl.ProvokingVertex(0x8E4D /* first vertex convention */);
    glHint(GL_FOG_HINT, GL_NICEST);
    for (uint32_t s = 0; s < RS_COUNT; ++s) {
        uint32_t v = rs_[s];
        // SetRenderState returns early when the value is already held. Storing the complement,
        // which differs from v whatever v is, forces the call through to GL. States sent in groups
        // find their partners at the defaults, since an entry is restored before the next is
        // touched.
        rs_[s] = ~v;
        SetRenderState(s, v);
    }
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &material_.ambient.r);
}

HRESULT Device::TestCooperativeLevel() {
    // A loss is reported once as lost and from then on as not reset, until Reset succeeds and
    // clears both flags.
    if (lost_) {
        lost_ = false;
        notReset_ = true;
        return D3DERR_DEVICELOST;
    }
    return notReset_ ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT Device::Reset(PresentParameters* params) {
    if (!params) return D3DERR_INVALIDCALL;
    // Kept so that, when the new parameters give no back buffer, the old ones can be used to build
    // one again.
    PresentParameters old = params_;
    params_ = *params;
    // Passing false keeps the render states, transforms and lights. The targets are replaced, so a
    // target the caller had set gives way to the new back buffer.
    if (!InitBackBuffer(false)) {
        params_ = old;
        InitBackBuffer(false);
        return D3DERR_INVALIDCALL;
    }
    // A caller who asked for 0 x 0 learns here which size the window gave.
    params->backBufferWidth = params_.backBufferWidth;
    params->backBufferHeight = params_.backBufferHeight;
    notReset_ = lost_ = false;
    return D3D_OK;
}

HRESULT Device::BeginScene() { return D3D_OK; }
HRESULT Device::EndScene() { return D3D_OK; }

HRESULT Device::Present() {
    // Refuses to show anything after a loss until Reset has succeeded.
    if (lost_ || notReset_) return D3DERR_DEVICELOST;
    MakeCurrent();
    int32_t cw = 0, ch = 0;
    // Asked for at each call, so after a window resize the picture is stretched to the new client
    // area without a Reset.
    Port::ClientSizeOf(window_, &cw, &ch);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, backBuffer_->fbo_);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A blit is clipped by the scissor box, which still has the viewport's place and size and
    // would cut the picture.
    glDisable(GL_SCISSOR_TEST);
    // Our buffers are top-down; the window's is bottom-up.
    gl.BlitFramebuffer(0, 0, GLint(backBuffer_->width_), GLint(backBuffer_->height_), 0, ch, cw, 0,
                       GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glEnable(GL_SCISSOR_TEST);
    SDL_GL_SwapWindow(window_);
    // Both framebuffer bindings were changed above, so the target is marked and bound again for
    // the next frame's drawing.
    targetDirty_ = true;
    BindTarget();
    return D3D_OK;
}

// What the device and its adapter can do.
static void FillCaps(Caps* out) {
    // Serves both the device's and the adapter's query, so the two give the same answer.
    std::memset(out, 0, sizeof *out);
    out->deviceType = DEVTYPE_HAL;
    out->rasterCaps = PRASTERCAPS_FOGTABLE | PRASTERCAPS_FOGVERTEX;
    out->maxTextureWidth = out->maxTextureHeight = 4096;
    out->maxActiveLights = 8;
    out->numberOfAdaptersInGroup = 1;
}

HRESULT Device::GetDeviceCaps(Caps* out) {
    if (!out) return D3DERR_INVALIDCALL;
    FillCaps(out);
    return D3D_OK;
}

HRESULT Device::SetRenderState(uint32_t s, uint32_t v) {
    if (s >= RS_COUNT) return D3DERR_INVALIDCALL;
    // The shortcut relies on rs_ and GL agreeing. Code that changes one of these GL states
    // directly has to put it back, as Clear does with the write masks.
    if (rs_[s] == v) return D3D_OK;
    rs_[s] = v;
    MakeCurrent();
    switch (s) {
        case RS_ZENABLE: SetCap(GL_DEPTH_TEST, v != 0); break;
        case RS_ZWRITEENABLE: glDepthMask(v ? GL_TRUE : GL_FALSE); break;
        case RS_ZFUNC: glDepthFunc(GLCompare(v)); break;
        case RS_FILLMODE: glPolygonMode(GL_FRONT_AND_BACK, v == FILL_POINT ? GL_POINT : v == FILL_WIREFRAME ? GL_LINE : GL_FILL); break;
        case RS_SHADEMODE: glShadeModel(v == SHADE_FLAT ? GL_FLAT : GL_SMOOTH); break;
        case RS_ALPHATESTENABLE: SetCap(GL_ALPHA_TEST, v != 0); break;
        case RS_ALPHAREF:
        // GL takes the comparison and its reference in one call, so a change of either sends both.
        // The reference is a byte scaled to 0..1: 128 becomes about 0.502.
        case RS_ALPHAFUNC: glAlphaFunc(GLCompare(rs_[RS_ALPHAFUNC]), (rs_[RS_ALPHAREF] & 255) / 255.0f); break;
        case RS_SRCBLEND:
        case RS_DESTBLEND: {
            uint32_t sb = rs_[RS_SRCBLEND], db = rs_[RS_DESTBLEND];
            // These two source codes fix both factors by themselves, and the destination state is
            // ignored while one of them is set.
            if (sb == BLEND_BOTHSRCALPHA) {
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            } else if (sb == BLEND_BOTHINVSRCALPHA) {
                glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
            } else {
                glBlendFunc(GLBlend(sb), GLBlend(db));
            }
            break;
        }
        case RS_BLENDOP: {
            GLenum e = v == BLENDOP_SUBTRACT ? GL_FUNC_SUBTRACT : v == BLENDOP_REVSUBTRACT ? GL_FUNC_REVERSE_SUBTRACT
                     : v == BLENDOP_MIN ? GL_MIN : v == BLENDOP_MAX ? GL_MAX : GL_FUNC_ADD;
            gl.BlendEquation(e);
            break;
        }
        case RS_ALPHABLENDENABLE: SetCap(GL_BLEND, v != 0); break;
        case RS_CULLMODE:
            // Our targets are top-down, so a triangle that winds clockwise on screen has a
            // positive area in GL's window coordinates.
            if (v == CULL_CW || v == CULL_CCW) {
                glEnable(GL_CULL_FACE);
                // CULL_CW drops triangles that are clockwise on screen, which GL counts as
                // counter-clockwise here. Clockwise is therefore named the front, and culling the
                // back removes the others.
                glFrontFace(v == CULL_CW ? GL_CW : GL_CCW);
                glCullFace(GL_BACK);
            } else {
                glDisable(GL_CULL_FACE);
            }
            break;
        case RS_FOGENABLE: SetCap(GL_FOG, v != 0); break;
        case RS_FOGCOLOR: {
            float c[4];
            ArgbToFloats(v, c);
            glFogfv(GL_FOG_COLOR, c);
            break;
        }
        case RS_FOGTABLEMODE:
        case RS_FOGVERTEXMODE: {
            // GL has one fog mode for the two states: the table mode wins unless it is none, then
            // the vertex mode counts. When both are none the mode is linear, and whether fog shows
            // at all is up to RS_FOGENABLE.
            uint32_t m = rs_[RS_FOGTABLEMODE] != FOG_NONE ? rs_[RS_FOGTABLEMODE] : rs_[RS_FOGVERTEXMODE];
            glFogi(GL_FOG_MODE, m == FOG_EXP ? GL_EXP : m == FOG_EXP2 ? GL_EXP2 : GL_LINEAR);
            break;
        }
        // The word holds a float's bits, as do the two below.
        case RS_FOGSTART: glFogf(GL_FOG_START, AsFloat(v)); break;
        case RS_FOGEND: glFogf(GL_FOG_END, AsFloat(v)); break;
        case RS_FOGDENSITY: glFogf(GL_FOG_DENSITY, AsFloat(v)); break;
        case RS_STENCILENABLE: SetCap(GL_STENCIL_TEST, v != 0); break;
        case RS_STENCILFUNC:
        case RS_STENCILREF:
        case RS_STENCILMASK:
            // Function, reference and mask form one GL call, so a change to one of them resends
            // the other two from rs_.
            glStencilFunc(GLCompare(rs_[RS_STENCILFUNC]), GLint(rs_[RS_STENCILREF]), rs_[RS_STENCILMASK]);
            break;
        case RS_STENCILWRITEMASK: glStencilMask(v); break;
        case RS_STENCILFAIL:
        case RS_STENCILZFAIL:
        case RS_STENCILPASS:
            glStencilOp(GLStencilOp(rs_[RS_STENCILFAIL]), GLStencilOp(rs_[RS_STENCILZFAIL]), GLStencilOp(rs_[RS_STENCILPASS]));
            break;
        case RS_LIGHTING: SetCap(GL_LIGHTING, v != 0); break;
        case RS_AMBIENT: {
            float c[4];
            ArgbToFloats(v, c);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
            break;
        }
        case RS_NORMALIZENORMALS: SetCap(GL_NORMALIZE, v != 0); break;
        // Bits 0 to 3 stand for red, green, blue and alpha: 0x7 writes the colour and leaves the
        // target's alpha untouched.
        case RS_COLORWRITEENABLE: glColorMask(v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1); break;
        case RS_TEXTUREFACTOR: {
            float c[4];
            ArgbToFloats(v, c);
            // The one factor feeds two places in GL: the texture stage's constant, used for
            // TA_TFACTOR, and below it the blend constant, used for the BLENDFACTOR factors.
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
            gl.BlendColor(c[0], c[1], c[2], c[3]);
            break;
        }
        // Other states have no GL counterpart here; they are remembered so that GetRenderState
        // gives them back.
        default: break;
    }
    return D3D_OK;
}

uint32_t Device::GetRenderState(uint32_t s) const { return s < RS_COUNT ? rs_[s] : 0; }

HRESULT Device::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    if (sampler >= 8 || type >= SAMP_COUNT) return D3DERR_INVALIDCALL;
    // Recorded without a GL call. ApplySampler reads the entries of sampler 0 at the next textured
    // draw; the other samplers are just stored.
    samp_[sampler][type] = value;
    return D3D_OK;
}
uint32_t Device::GetSamplerState(uint32_t sampler, uint32_t type) const {
    return sampler < 8 && type < SAMP_COUNT ? samp_[sampler][type] : 0;
}

HRESULT Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    if (stage >= 8 || type >= TSS_COUNT) return D3DERR_INVALIDCALL;
    // Recorded in the same way, and ApplyTextureStage reads stage 0 at the next textured draw.
    tss_[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::SetTransform(uint32_t state, const Matrix4* m) {
    if (!m) return D3DERR_INVALIDCALL;
    if (state == TS_VIEW) {
        view_ = *m;
        // GL converts a light's position to eye space when it is set, using the matrix of that
        // moment, so a new view makes the lights sent earlier stale.
        lightsDirty_ = true;
    } else if (state == TS_PROJECTION) {
        proj_ = *m;
    } else if (state == TS_WORLD) {
        world_ = *m;
    } else {
        return D3DERR_INVALIDCALL;
    }
    transformsDirty_ = true;
    return D3D_OK;
}

HRESULT Device::SetLight(uint32_t i, const Light* l) {
    if (i >= 8 || !l) return D3DERR_INVALIDCALL;
    lights_[i] = *l;
    // Sent by ApplyLights at the next draw that has lighting on and untransformed vertices.
    lightsDirty_ = true;
    return D3D_OK;
}
HRESULT Device::LightEnable(uint32_t i, bool on) {
    if (i >= 8) return D3DERR_INVALIDCALL;
    lightOn_[i] = on;
    lightsDirty_ = true;
    return D3D_OK;
}
HRESULT Device::SetMaterial(const Material* m) {
    if (!m) return D3DERR_INVALIDCALL;
    material_ = *m;
    MakeCurrent();
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m->ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &m->specular.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m->emissive.r);
    // GL takes a shininess from 0 to 128 and rejects anything else, which would leave the previous
    // material's value in force.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m->power < 0 ? 0 : m->power > 128 ? 128 : m->power);
    return D3D_OK;
}

HRESULT Device::SetViewport(const Viewport* vp) {
    if (!vp || !target_) return D3DERR_INVALIDCALL;
    // Added in 64 bits so that the sum cannot wrap: x 0xFFFFFFFF with width 2 would come to 1 in
    // 32 bits and pass.
    if (uint64_t(vp->x) + vp->width > target_->width_ || uint64_t(vp->y) + vp->height > target_->height_)
        return D3DERR_INVALIDCALL;
    vp_ = *vp;
    MakeCurrent();
    glViewport(GLint(vp_.x), GLint(vp_.y), GLsizei(vp_.width), GLsizei(vp_.height));
    // The scissor box follows the viewport, as Clear and Draw expect.
    glScissor(GLint(vp_.x), GLint(vp_.y), GLsizei(vp_.width), GLsizei(vp_.height));
    glDepthRange(vp_.minZ, vp_.maxZ);
    transformsDirty_ = true;
    return D3D_OK;
}

HRESULT Device::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    MakeCurrent();
    // A target or depth buffer set earlier may only be marked so far; without this the clear would
    // hit the previous one.
    BindTarget();
    GLbitfield bits = 0;
    if (flags & CLEAR_TARGET) {
        float c[4];
        ArgbToFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    // Without a depth buffer the depth and stencil requests are dropped, and a call that asked for
    // nothing else succeeds with nothing done.
    if ((flags & CLEAR_ZBUFFER) && depth_) {
        glClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & CLEAR_STENCIL) && depth_) {
        glClearStencil(GLint(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (!bits) return D3D_OK;
    // GL's clear obeys the write masks, while a clear here is to reach every channel. The masks
    // are opened for it and put back from rs_ at the end.
    glColorMask(1, 1, 1, 1);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    // The clear never leaves the viewport.
    if (count == 0 || !rects) {
        glClear(bits);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            // Each rectangle is cut to the viewport. With a 640 x 480 viewport at the origin, 600,
            // 400, 700, 500 shrinks to 600, 400, 640, 480, a box of 40 x 80. Rows need no turning,
            // since the target is top-down.
            int32_t l = std::max<int32_t>(rects[i].left, int32_t(vp_.x));
            int32_t t = std::max<int32_t>(rects[i].top, int32_t(vp_.y));
            int32_t r = std::min<int32_t>(rects[i].right, int32_t(vp_.x + vp_.width));
            int32_t b = std::min<int32_t>(rects[i].bottom, int32_t(vp_.y + vp_.height));
            // Nothing is left of this rectangle inside the viewport, and glScissor rejects
            // negative sizes.
            if (r <= l || b <= t) continue;
            glScissor(l, t, r - l, b - t);
            glClear(bits);
        }
        // Back to the viewport, or later draws would stay confined to the last rectangle.
        glScissor(GLint(vp_.x), GLint(vp_.y), GLsizei(vp_.width), GLsizei(vp_.height));
    }
    uint32_t cw = rs_[RS_COLORWRITEENABLE];
    glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1);
    glDepthMask(rs_[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glStencilMask(rs_[RS_STENCILWRITEMASK]);
    return D3D_OK;
}

constexpr uint64_t kTextureMemorySlack = 64u << 10;

// The block's contents are not set. It goes on to CreateTextureOver, which takes it over, or back
// through FreeTextureMemory. Sizes and formats that NewTexture would refuse give null here
// already.
uint8_t* AllocTextureMemory(uint32_t w, uint32_t h, uint32_t format, uint32_t* pitch, uint64_t* size) {
    if (!pitch || w == 0 || h == 0 || w > 8192 || h > 8192 || format == 0xFFFFFFFFu || format == FMT_UNKNOWN) return nullptr;
    uint32_t rows;
    LevelLayout(format, w, h, pitch, &rows);
    // The driver copies each upload into storage of its own, and fresh memory costs about as
    // much again as the copy (the kernel's first touch of every page). The heap policy (the
    // memory manager's) keeps blocks of this size in the heap, so a block freed after its upload
    // is memory the next texture's storage can take already touched; the slack lets that
    // storage, a little larger than the pixels, fit in one freed block.
    const uint64_t bytes = uint64_t(*pitch) * rows + kTextureMemorySlack;
    // The size reported includes the slack: 256 x 256 at four bytes a pixel gives 262144 + 65536 =
    // 327680.
    if (size) *size = bytes;
    return new (std::nothrow) uint8_t[bytes];
}
void FreeTextureMemory(uint8_t* memory) { delete[] memory; }

HRESULT Device::CreateTextureOver(uint32_t w, uint32_t h, uint32_t format, uint8_t* memory, Texture** out) {
    if (!memory) return D3DERR_INVALIDCALL;
    // NewTexture owns the memory from this call on, even when it fails, so the caller must not
    // free it afterwards.
    HRESULT r = NewTexture(w, h, 1, USAGE_FILLED_BY_CALLER, format, POOL_DEFAULT, memory, out);
    if (r != D3D_OK) return r;
    Texture* t = *out;
    // The first upload, which also allocates the GL storage NewTexture put off.
    t->UnlockRect(0);
    // These two formats went up byte for byte and can be read back the same way, so their copy is
    // freed. Others were converted on the way and have to keep theirs.
    if (t->glTex_ && (format == FMT_A8B8G8R8 || format == FMT_A8R8G8B8)) {
        delete[] t->shadow_;
        t->shadow_ = nullptr;
        // Tells ShadowReady to fetch the pixels from GL if a later lock, unlock or update wants
        // them.
        t->shadowInGL_ = true;
    }
    return D3D_OK;
}

Texture* Device::TextureRecord(uint32_t w, uint32_t h, uint32_t format, uint32_t usage, uint32_t pool) {
    auto* t = new Texture;
    t->device_ = this;
    t->width_ = w;
    t->height_ = h;
    t->format_ = format;
    t->usage_ = usage;
    t->pool_ = pool;
    return t;
}

// Wraps a GL texture that has been filled already. No system-memory copy is made; ShadowReady
// fetches one if a lock asks for it.
HRESULT Device::CreateTextureFilled(uint32_t w, uint32_t h, uint32_t format, uint32_t name, Texture** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // On this refusal the name is still the caller's, who can hand it to DeleteFilledName.
    if (!name || !TextureFiller::Takes(w, h, format)) return D3DERR_INVALIDCALL;
    Texture* t = TextureRecord(w, h, format, USAGE_FILLED_BY_CALLER, POOL_DEFAULT);
    uint32_t pitch, rows;
    LevelLayout(format, w, h, &pitch, &rows);
    t->shadowSize_ = uint64_t(pitch) * rows;
    t->shadowInGL_ = true;
    // The texture owns the name from here, and its destructor deletes it.
    t->glTex_ = name;
    *out = t;
    return D3D_OK;
}
// Meant for a name that no Texture has adopted, since an adopted one is deleted along with its
// Texture.
void Device::DeleteFilledName(uint32_t name) {
    if (!name) return;
    MakeCurrent();
    glDeleteTextures(1, &name);
}

HRESULT Device::CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, Texture** out) {
    return NewTexture(w, h, levels, usage, format, pool, nullptr, out);
}

HRESULT Device::NewTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                           uint8_t* memory, Texture** out) {
    // Memory handed over is the texture's from here on, whatever becomes of it.
    std::unique_ptr<uint8_t[]> given(memory);
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (w == 0 || h == 0 || w > 8192 || h > 8192) return D3DERR_INVALIDCALL;
    if (format == 0xFFFFFFFFu || format == FMT_UNKNOWN) return D3DERR_INVALIDCALL;
    if ((usage & USAGE_RENDERTARGET) && IsDXT(format)) return D3DERR_INVALIDCALL;
    MakeCurrent();
    Texture* t = TextureRecord(w, h, format, usage, pool);
    uint32_t full = 1;
    // Counts the halvings down to one pixel: 256 x 64 gives a chain of 9. The result is only
    // recorded, since GL gets level 0 alone.
    for (uint32_t m = std::max(w, h); m > 1; m >>= 1) ++full;
    t->levels_ = (usage & USAGE_RENDERTARGET) ? 1 : (levels == 0 || levels > full) ? full : levels;
    // A render target's pixels live in GL, so it gets no system-memory copy, and that is also why
    // it cannot be locked.
    if (!(usage & USAGE_RENDERTARGET)) {
        uint32_t pitch, rows;
        LevelLayout(format, w, h, &pitch, &rows);
        t->shadowSize_ = uint64_t(pitch) * rows;
        // Memory handed over is used as it is. A block the caller promised to fill is left unset,
        // and otherwise the trailing parentheses clear it.
        t->shadow_ = given ? given.release()
                   : (usage & USAGE_FILLED_BY_CALLER) ? new uint8_t[t->shadowSize_] : new uint8_t[t->shadowSize_]();
    }
    // A system-memory texture has no GL name: it can be locked and can be the source of
    // UpdateTexture, but Draw treats it as no texture.
    if (pool != POOL_SYSTEMMEM) {
        glGenTextures(1, &t->glTex_);
        glBindTexture(GL_TEXTURE_2D, t->glTex_);
        // GL's default minifying filter expects a full mipmap chain. Declaring level 0 the last
        // one keeps the texture usable with a single level.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // For a texture the caller fills, allocating now would mean a second pass over the storage
        // at the upload; UnlockRect does both in one.
        t->storageDeferred_ = (usage & USAGE_FILLED_BY_CALLER) && !(usage & USAGE_RENDERTARGET);
        if (!t->storageDeferred_)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        // The new texture has taken over the binding of stage 0, so the device's entry for it no
        // longer holds.
        textures_[0] = nullptr;
        if (glGetError() != GL_NO_ERROR) {
            t->Release();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        if (usage & USAGE_RENDERTARGET) {
            // Start cleared, as a new render target would be.
            std::vector<uint32_t> zero(uint64_t(w) * h, 0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, zero.data());
        }
    }
    *out = t;
    return D3D_OK;
}

// Holds the checks and the record that colour and depth surfaces share. The surface comes back
// through made while out stays null, so a caller whose GL step fails later has nothing to take
// back.
HRESULT Device::NewSurface(uint32_t w, uint32_t h, uint32_t format, Surface** out, Surface** made) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return D3DERR_INVALIDCALL;
    MakeCurrent();
    auto* s = new Surface;
    s->device_ = this;
    s->width_ = w;
    s->height_ = h;
    s->format_ = format;
    *made = s;
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(uint32_t w, uint32_t h, uint32_t format, uint32_t, uint32_t, bool lockable, Surface** out) {
    Surface* s = nullptr;
    if (HRESULT r = NewSurface(w, h, format, out, &s); r != D3D_OK) return r;
    s->lockable_ = lockable;
    glGenTextures(1, &s->glTex_);
    glBindTexture(GL_TEXTURE_2D, s->glTex_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Avoids the default mipmap filter, as the target has one level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    textures_[0] = nullptr;
    gl.GenFramebuffers(1, &s->fbo_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, s->fbo_);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->glTex_, 0);
    GLenum st = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    // The scissor box still belongs to the previous viewport and would leave part of the new
    // target uncleared.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The new framebuffer is left bound, so the next BindTarget must return to the current target.
    targetDirty_ = true;
    // Acted on after the scissor test and the dirty flag are settled, so a refusal leaves the
    // device ready to draw as before.
    if (st != GL_FRAMEBUFFER_COMPLETE) {
        s->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *out = s;
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t, uint32_t, uint32_t, bool, Surface** out) {
    Surface* s = nullptr;
    // The format asked for is ignored: the buffer has 24 bits of depth and 8 of stencil, which
    // lets BindTarget attach it for both uses.
    if (HRESULT r = NewSurface(w, h, FMT_D24S8, out, &s); r != D3D_OK) return r;
    s->depth_ = true;
    gl.GenRenderbuffers(1, &s->glRb_);
    gl.BindRenderbuffer(GL_RENDERBUFFER, s->glRb_);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(w), GLsizei(h));
    if (glGetError() != GL_NO_ERROR) {
        s->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = s;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t fvf, uint32_t, VertexBuffer** out) {
    if (!out || length == 0) return D3DERR_INVALIDCALL;
    auto* vb = new VertexBuffer;
    vb->data_ = new uint8_t[length]();
    vb->size_ = length;
    vb->fvf_ = fvf;
    *out = vb;
    return D3D_OK;
}

HRESULT Device::UpdateTexture(Texture* src, Texture* dst) {
    // Both need a system-memory copy, so a render target on either side is refused.
    if (!src || !dst || !src->ShadowReady() || !dst->ShadowReady() || src->format_ != dst->format_) return D3DERR_INVALIDCALL;
    if (src->width_ != dst->width_ || src->height_ != dst->height_) return D3DERR_INVALIDCALL;
    // Same format and same dimensions mean the same shadowSize_, so the destination's size fits
    // both blocks.
    std::memcpy(dst->shadow_, src->shadow_, dst->shadowSize_);
    return dst->UnlockRect(0);
}


HRESULT Device::StretchRect(Surface* src, const Rect* sr, Surface* dst, const Rect* dr, uint32_t filter) {
    if (!src || !dst || src->depth_ || dst->depth_) return D3DERR_INVALIDCALL;
    MakeCurrent();
    for (Surface* s : {src, dst}) {
        // A texture's level 0 has no framebuffer until it is first used in a copy or as a target.
        // It is kept in fbo_ afterwards, and the surface's destructor deletes it.
        if (!s->fbo_) {
            uint32_t tex = s->owner_ ? s->owner_->glTex_ : s->glTex_;
            if (!tex) return D3DERR_INVALIDCALL;
            gl.GenFramebuffers(1, &s->fbo_);
            gl.BindFramebuffer(GL_FRAMEBUFFER, s->fbo_);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        }
    }
    Rect a = sr ? *sr : Rect{0, 0, int32_t(src->width_), int32_t(src->height_)};
    Rect b = dr ? *dr : Rect{0, 0, int32_t(dst->width_), int32_t(dst->height_)};
    auto inside = [](const Rect& r, const Surface* s) {
        // Refuses empty, mirrored and overhanging rectangles. The tests for zero come first, so
        // the conversions to unsigned see no negative number.
        return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && uint32_t(r.right) <= s->width_ &&
               uint32_t(r.bottom) <= s->height_;
    };
    if (!inside(a, src) || !inside(b, dst)) return D3DERR_INVALIDCALL;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src->fbo_);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst->fbo_);
    glDisable(GL_SCISSOR_TEST);
    // Both sides are stored top-down, so unlike in Present the rows keep their order. Differing
    // sizes are scaled, smoothly if the linear filter is asked for.
    gl.BlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom, GL_COLOR_BUFFER_BIT,
                       filter == TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glEnable(GL_SCISSOR_TEST);
    targetDirty_ = true;
    BindTarget();
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(uint32_t, uint32_t, Surface** out) {
    if (!out || !backBuffer_) return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and has to release it; the two getters below work
    // the same way.
    backBuffer_->AddRef();
    *out = backBuffer_;
    return D3D_OK;
}
HRESULT Device::GetRenderTarget(uint32_t index, Surface** out) {
    if (!out || index != 0 || !target_) return D3DERR_INVALIDCALL;
    target_->AddRef();
    *out = target_;
    return D3D_OK;
}
HRESULT Device::GetDepthStencilSurface(Surface** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = depth_;
    if (!depth_) return D3DERR_NOTAVAILABLE;
    depth_->AddRef();
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(uint32_t index, Surface* s) {
    if (index != 0 || !s || s->depth_) return D3DERR_INVALIDCALL;
    // Level 0 of a texture gets its framebuffer the first time it is made the target. A texture
    // without a GL name cannot be one.
    if (!s->fbo_) {
        uint32_t tex = s->owner_ ? s->owner_->glTex_ : 0;
        if (!tex) return D3DERR_INVALIDCALL;
        MakeCurrent();
        gl.GenFramebuffers(1, &s->fbo_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, s->fbo_);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    }
    // Taken before the old target is let go: when both are the same surface, releasing first could
    // destroy it.
    s->AddRef();
    if (target_) target_->Release();
    target_ = s;
    targetDirty_ = true;
    // A new target brings a viewport over all of it.
    Viewport vp{0, 0, s->width_, s->height_, 0.0f, 1.0f};
    BindTarget();
    // Comes after target_ is set, because SetViewport measures the rectangle against the current
    // target.
    SetViewport(&vp);
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(Surface* s) {
    // Null is allowed and takes the depth buffer away.
    if (s && !s->depth_) return D3DERR_INVALIDCALL;
    if (s) s->AddRef();
    if (depth_) depth_->Release();
    depth_ = s;
    // The attachment itself changes at the next BindTarget, so several changes in a row cost one
    // bind.
    targetDirty_ = true;
    return D3D_OK;
}

void Device::BindTarget() {
    // Does nothing while the flag is clear. Code that binds another framebuffer therefore has to
    // set targetDirty_, or later drawing lands in the wrong place.
    if (!targetDirty_ || !target_) return;
    targetDirty_ = false;
    gl.BindFramebuffer(GL_FRAMEBUFFER, target_->fbo_);
    uint32_t rb = depth_ ? depth_->glRb_ : 0;
    // Attachments stay with a framebuffer object, so each surface remembers which renderbuffer it
    // has. Going back and forth between targets that share a depth buffer attaches nothing anew; 0
    // detaches.
    if (target_->fboDepth_ != rb) {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
        target_->fboDepth_ = rb;
    }
}

HRESULT Device::SetTexture(uint32_t stage, Texture* t) {
    if (stage >= 8) return D3DERR_INVALIDCALL;
    if (stage != 0) return D3D_OK;  // one texture stage is all the layer draws with
    MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, t ? t->glTex_ : 0);
    textures_[0] = t;
    return D3D_OK;
}

HRESULT Device::SetFVF(uint32_t fvf) {
    fvf_ = fvf;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(uint32_t stream, VertexBuffer* vb, uint32_t offset, uint32_t stride) {
    if (stream != 0) return D3DERR_INVALIDCALL;
    // The new buffer is counted before the old one is released, in case they are the same. The
    // stream holds this reference until it is replaced or the device goes.
    if (vb) vb->AddRef();
    if (stream_) stream_->Release();
    stream_ = vb;
    streamOffset_ = offset;
    streamStride_ = stride;
    return D3D_OK;
}

// GL keeps filters and wrapping with the texture, while the interface here sets them per sampler.
// The texture must be bound already, and the applied values it remembers save calls that would
// change nothing.
void Device::ApplySampler(Texture* t) {
    const uint32_t* s = samp_[0];
    GLint mag = s[SAMP_MAGFILTER] == TEXF_POINT || s[SAMP_MAGFILTER] == TEXF_NONE ? GL_NEAREST : GL_LINEAR;
    GLint min = s[SAMP_MINFILTER] == TEXF_POINT || s[SAMP_MINFILTER] == TEXF_NONE ? GL_NEAREST : GL_LINEAR;
    auto wrap = [](uint32_t a) -> GLint {
        // The border mode has no colour of its own here and is drawn like clamping, with the edge
        // pixels carried on.
        return a == TADDRESS_CLAMP || a == TADDRESS_BORDER ? GL_CLAMP_TO_EDGE : a == TADDRESS_MIRROR ? GL_MIRRORED_REPEAT : GL_REPEAT;
    };
    GLint u = wrap(s[SAMP_ADDRESSU]), v = wrap(s[SAMP_ADDRESSV]);
    if (t->appliedMag_ != uint32_t(mag)) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag), t->appliedMag_ = uint32_t(mag);
    if (t->appliedMin_ != uint32_t(min)) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min), t->appliedMin_ = uint32_t(min);
    if (t->appliedU_ != uint32_t(u)) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, u), t->appliedU_ = uint32_t(u);
    if (t->appliedV_ != uint32_t(v)) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, v), t->appliedV_ = uint32_t(v);
}

void Device::ApplyTextureStage() {
    const uint32_t* s = tss_[0];
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    auto src = [](uint32_t a) -> GLint {
        // The mask keeps the source selector and drops the modifier bits above it. At stage 0 the
        // current colour is the vertex colour, so both it and diffuse end in the default.
        switch (a & 0xF) {
            case TA_TEXTURE: return GL_TEXTURE;
            case TA_TFACTOR: return GL_CONSTANT;
            default: return GL_PRIMARY_COLOR;
        }
    };
    auto setup = [&](uint32_t op, uint32_t a1, uint32_t a2, GLenum combine, GLenum src0, GLenum src1, GLenum scale) {
        GLint mode = GL_MODULATE;
        float k = 1.0f;
        uint32_t first = a1, second = a2;
        // Turns one operation into a GL combiner mode, two sources and a scale. Doubling is a
        // product with scale 2: 0.5 times 0.75 gives 0.375, then 0.75. A disabled stage passes the
        // vertex colour through, and operations not listed multiply.
        switch (op) {
            case TOP_SELECTARG1: mode = GL_REPLACE; break;
            case TOP_SELECTARG2: mode = GL_REPLACE; first = a2; break;
            case TOP_MODULATE2X: k = 2.0f; break;
            case TOP_MODULATE4X: k = 4.0f; break;
            case TOP_ADD: mode = GL_ADD; break;
            case TOP_DISABLE: mode = GL_REPLACE; first = TA_DIFFUSE; break;
            default: break;
        }
        glTexEnvi(GL_TEXTURE_ENV, combine, mode);
        glTexEnvi(GL_TEXTURE_ENV, src0, src(first));
        glTexEnvi(GL_TEXTURE_ENV, src1, src(second));
        glTexEnvf(GL_TEXTURE_ENV, scale, k);
    };
    setup(s[TSS_COLOROP], s[TSS_COLORARG1], s[TSS_COLORARG2], GL_COMBINE_RGB, GL_SRC0_RGB, GL_SRC1_RGB, GL_RGB_SCALE);
    setup(s[TSS_ALPHAOP], s[TSS_ALPHAARG1], s[TSS_ALPHAARG2], GL_COMBINE_ALPHA, GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_ALPHA_SCALE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

void Device::ApplyLights() {
    glMatrixMode(GL_MODELVIEW);
    // Lights are given in world space, and GL transforms them by the modelview matrix as they are
    // set, so it holds the view without the world matrix here.
    Matrix4 v = Mul(view_, FlipZ());
    glLoadMatrixf(&v.m[0][0]);
    for (int i = 0; i < 8; ++i) {
        GLenum L = GL_LIGHT0 + i;
        if (!lightOn_[i]) {
            glDisable(L);
            continue;
        }
        const Light& l = lights_[i];
        glEnable(L);
        glLightfv(L, GL_DIFFUSE, &l.diffuse.r);
        glLightfv(L, GL_AMBIENT, &l.ambient.r);
        glLightfv(L, GL_SPECULAR, &l.specular.r);
        if (l.type == LIGHT_DIRECTIONAL) {
            // Ours says where the light goes; GL's says where it comes from.
            float p[4] = {-l.direction.x, -l.direction.y, -l.direction.z, 0};
            glLightfv(L, GL_POSITION, p);
            // A cutoff of 180 means no cone. The attenuation is reset as well, because the same GL
            // light may have been a point light before.
            glLightf(L, GL_SPOT_CUTOFF, 180);
            glLightf(L, GL_CONSTANT_ATTENUATION, 1);
            glLightf(L, GL_LINEAR_ATTENUATION, 0);
            glLightf(L, GL_QUADRATIC_ATTENUATION, 0);
        } else {
            float p[4] = {l.position.x, l.position.y, l.position.z, 1};
            glLightfv(L, GL_POSITION, p);
            if (l.type == LIGHT_SPOT) {
                glLightfv(L, GL_SPOT_DIRECTION, &l.direction.x);
                // phi is the full cone angle in radians, while GL wants half of it in degrees and
                // at most 90: 1.0472 gives 0.5236 * 57.29578, about 30.
                glLightf(L, GL_SPOT_CUTOFF, std::min(90.0f, l.phi * 0.5f * 57.29578f));
            } else {
                glLightf(L, GL_SPOT_CUTOFF, 180);
            }
            glLightf(L, GL_CONSTANT_ATTENUATION, l.attenuation0);
            glLightf(L, GL_LINEAR_ATTENUATION, l.attenuation1);
            glLightf(L, GL_QUADRATIC_ATTENUATION, l.attenuation2);
        }
    }
    lightsDirty_ = false;
    // The modelview matrix was overwritten for the lights, so ApplyTransforms has to load the
    // object's own before drawing.
    transformsDirty_ = true;
}

void Device::ApplyTransforms() {
    // Fix-up from our clip space to GL's: depth 0..1 becomes -1..1, y turns over for top-down
    // targets, and everything moves half a pixel so that pixel centres sit on whole coordinates.
    Matrix4 fix = Identity();
    // A viewport of zero width or height would otherwise divide by zero below.
    float vw = vp_.width ? float(vp_.width) : 1.0f, vh = vp_.height ? float(vp_.height) : 1.0f;
    fix.m[1][1] = -1;
    // With the next line, z becomes 2z - w, so after the divide depth 0 lands on -1 and depth 1 on
    // 1.
    fix.m[2][2] = 2;
    fix.m[3][2] = -1;
    // The shift is in the row that is multiplied by w, so it survives the perspective divide. Clip
    // space is 2 wide, so in a 640-pixel viewport 1 / 640 moves the picture by half a pixel.
    fix.m[3][0] = 1.0f / vw;
    fix.m[3][1] = 1.0f / vh;
    // The leading FlipZ undoes the one at the end of the modelview matrix, so positions come out
    // as proj_ alone would place them.
    Matrix4 p = Mul(FlipZ(), Mul(proj_, fix));
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&p.m[0][0]);
    Matrix4 mv = Mul(Mul(world_, view_), FlipZ());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&mv.m[0][0]);
    transformsDirty_ = false;
}

void Device::Draw(uint32_t type, uint32_t count, const uint8_t* data, uint32_t stride) {
    uint32_t n;
    GLenum mode;
    // The interface counts primitives and GL counts vertices: four triangles take 12 vertices as a
    // list but 6 as a strip or fan.
    switch (type) {
        case PT_POINTLIST: n = count; mode = GL_POINTS; break;
        case PT_LINELIST: n = count * 2; mode = GL_LINES; break;
        case PT_LINESTRIP: n = count + 1; mode = GL_LINE_STRIP; break;
        case PT_TRIANGLELIST: n = count * 3; mode = GL_TRIANGLES; break;
        case PT_TRIANGLESTRIP: n = count + 2; mode = GL_TRIANGLE_STRIP; break;
        case PT_TRIANGLEFAN: n = count + 2; mode = GL_TRIANGLE_FAN; break;
        default: return;
    }
    if (count == 0 || !data) return;
    MakeCurrent();
    BindTarget();
    bool rhw = fvf_ & FVF_XYZRHW;
    // The fields follow one another in a fixed order: position, normal, colour, texture
    // coordinates. A plain position with colour and texture has them at 12 and 16 and needs a
    // stride of 24. An offset of 0 means the field is absent, as position occupies the start.
    uint32_t off = rhw ? 16 : 12;
    uint32_t normalOff = 0, colourOff = 0, texOff = 0;
    if (fvf_ & FVF_NORMAL) normalOff = off, off += 12;
    if (fvf_ & FVF_DIFFUSE) colourOff = off, off += 4;
    if (fvf_ & FVF_TEX1) texOff = off, off += 8;
    // A stride shorter than the fields would make GL read into the next vertex, so nothing is
    // drawn.
    if (stride < off) return;

    if (rhw) {
        // Already in target pixels.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Whole coordinates fall on pixel centres: at a width of 640 the range is -0.5 to 639.5,
        // with x 0 in the middle of the first pixel. The reversed near and far values map depth
        // 0..1 to -1..1 without turning its sign.
        glOrtho(-0.5, vp_.width - 0.5, -0.5, vp_.height - 0.5, 0, -1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Both matrices were replaced, so the next draw of untransformed vertices must load its
        // own again.
        transformsDirty_ = true;
    } else {
        // Lights go first, because setting them overwrites the modelview matrix and marks the
        // transforms dirty; the next line then restores it.
        if (rs_[RS_LIGHTING] && lightsDirty_) ApplyLights();
        if (transformsDirty_) ApplyTransforms();
    }

    Texture* t = textures_[0];
    // Takes a GL name, coordinates in the vertices and an enabled colour stage. If one is missing,
    // the draw uses the vertex colour alone.
    bool textured = t && t->glTex_ && (fvf_ & FVF_TEX1) && tss_[0][TSS_COLOROP] != TOP_DISABLE;
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        ApplySampler(t);
        ApplyTextureStage();
    } else {
        glDisable(GL_TEXTURE_2D);
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, GLsizei(stride), data);
    if (normalOff) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, GLsizei(stride), data + normalOff);
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        // A zero normal makes the product with any light direction zero, where a leftover normal
        // from an earlier draw would light the primitive at random.
        glNormal3f(0, 0, 0);
    }
    // Declared out here because GL reads client arrays at glDrawArrays, so the swapped colours
    // must outlive the branch that makes them.
    std::vector<uint32_t> colours;
    if (colourOff) {
        glEnableClientState(GL_COLOR_ARRAY);
        if (g_bgraColours) {
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), data + colourOff);
        } else {
            colours.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t c;
                std::memcpy(&c, data + uint64_t(i) * stride + colourOff, 4);
                // Swaps red and blue and keeps alpha and green: 0xFF102030 becomes 0xFF302010,
                // which lies in memory as the R, G, B, A bytes GL expects.
                colours[i] = (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
            }
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
        }
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        // The current colour is undefined after a draw with a colour array, so white is set
        // afresh. It also acts as the diffuse material under lighting.
        glColor4f(1, 1, 1, 1);
    }
    if (texOff && textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, GLsizei(stride), data + texOff);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // GL has read the client arrays by the time this returns, so the caller may reuse the vertex
    // memory right away.
    glDrawArrays(mode, 0, GLsizei(n));
    ++drawCalls_;
}

HRESULT Device::DrawPrimitiveUP(uint32_t type, uint32_t count, const void* data, uint32_t stride) {
    if (!data || stride == 0) return D3DERR_INVALIDCALL;
    Draw(type, count, static_cast<const uint8_t*>(data), stride);
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) {
    if (!stream_ || streamStride_ == 0) return D3DERR_INVALIDCALL;
    // Computed in 64 bits, so large starts and strides cannot wrap past the range check below.
    uint64_t first = streamOffset_ + uint64_t(start) * streamStride_;
    uint64_t n = type == PT_POINTLIST ? count : type == PT_LINELIST ? count * 2ull : type == PT_LINESTRIP ? count + 1ull
               : type == PT_TRIANGLELIST ? count * 3ull : count + 2ull;
    // The vertices have to lie wholly inside the buffer. One triangle from start 2 with stride 24
    // begins at byte 48 and needs 48 + 72 = 120 bytes.
    if (first + n * streamStride_ > stream_->size_) return D3DERR_INVALIDCALL;
    Draw(type, count, stream_->data_ + first, streamStride_);
    return D3D_OK;
}

// ---------------------------------------------------------------- adapters

uint32_t AdapterCount() { return 1; }

HRESULT GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    // Clearing first and copying at most one byte less than the field keeps the strings terminated
    // even when a name is cut short.
    std::memset(out, 0, sizeof *out);
    std::strncpy(out->driver, "opengl", sizeof out->driver - 1);
    const char* name = SDL_GetCurrentVideoDriver();
    std::strncpy(out->description, name ? name : "display", sizeof out->description - 1);
    std::strncpy(out->deviceName, "DISPLAY1", sizeof out->deviceName - 1);
    return D3D_OK;
}

HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return D3DERR_NOTAVAILABLE;
    *out = {uint32_t(m.w), uint32_t(m.h), uint32_t(m.refresh_rate), FMT_X8R8G8B8};
    return D3D_OK;
}

uint32_t AdapterModeCount(uint32_t adapter) {
    if (adapter != 0) return 0;
    int n = SDL_GetNumDisplayModes(0);
    // SDL gives a negative number on failure, which is reported as no modes.
    return n > 0 ? uint32_t(n) : 0;
}

HRESULT EnumAdapterMode(uint32_t adapter, uint32_t index, DisplayMode* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    SDL_DisplayMode m{};
    // SDL refuses an index past its list, so a caller can also enumerate until this fails.
    if (SDL_GetDisplayMode(0, int(index), &m) != 0) return D3DERR_INVALIDCALL;
    // Every mode is shown to the game at 32 bits per pixel.
    *out = {uint32_t(m.w), uint32_t(m.h), uint32_t(m.refresh_rate), FMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT GetAdapterCaps(uint32_t adapter, Caps* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    FillCaps(out);
    return D3D_OK;
}

HRESULT CheckDeviceMultiSampleType(uint32_t, uint32_t, uint32_t, bool, uint32_t samples) {
    // Our render targets are single-sampled.
    return samples <= 1 ? D3D_OK : D3DERR_NOTAVAILABLE;
}

}  // namespace D3D
