// Device textures: creation, upload through a staging copy, texture pages ("RAW " blocks or
// image files), binding with render-target resolve, and freeing.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Platform/MemoryManager.h"

namespace Graphics {

namespace {
Texture* g_list = nullptr;

uint32_t PackSize(uint32_t w, uint32_t h, uint32_t levels) {
    uint32_t l = levels == 0 ? 0 : levels - 1;
    return ((w - 1) & 0x1FFF) | (((h - 1) & 0x1FFF) << 13) | ((l & 0x3F) << 26);
}

uint32_t PowerOfTwo(int32_t v) {
    uint32_t p = 64;
    while (p < 4096 && int64_t(p) < v) p <<= 1;
    return p;
}

void Link(Texture* t) {
    t->prev = nullptr;
    t->next = g_list;
    if (g_list) g_list->prev = t;
    g_list = t;
}

void Unlink(Texture* t) {
    if (t->prev) t->prev->next = t->next;
    else if (g_list == t) g_list = t->next;
    if (t->next) t->next->prev = t->prev;
    t->next = t->prev = nullptr;
}

int32_t BytesPerPixel(int32_t formatType) { return formatType == 11 ? 2 : 4; }

// The device's parts of a texture: a render target also has its multisampled surface and its
// depth buffer. Failed when the device refused one (what it made stays in the out-parameters).
D3D::HRESULT MakeDeviceParts(uint32_t w, uint32_t h, uint32_t format, bool renderTarget, D3D::Texture** texture,
                             D3D::Surface** target, D3D::Surface** depth) {
    D3D::Device* d = g_Graphics.device;
    if (!renderTarget) return d->CreateTexture(w, h, 1, 0, format, D3D::POOL_DEFAULT, texture);
    d->CreateTexture(w, h, 1, D3D::USAGE_RENDERTARGET, format, D3D::POOL_DEFAULT, texture);
    d->CreateRenderTarget(w, h, format, uint32_t(g_Graphics.antialiasLevel), 0, false, target);
    const D3D::HRESULT hr = d->CreateDepthStencilSurface(w, h, g_Graphics.params.autoDepthStencilFormat,
                                                         uint32_t(g_Graphics.antialiasLevel), 0, true, depth);
    return !*texture || !*target ? D3D::D3DERR_INVALIDCALL : hr;
}

// A texture made only to see what the device holds for one, made as the player's own are.
struct Probe {
    D3D::Texture* texture = nullptr;
    D3D::Surface* target = nullptr;
    D3D::Surface* depth = nullptr;

    void Make(uint32_t side, bool renderTarget) {
        if (D3D::Failed(MakeDeviceParts(side, side, D3D::FMT_A8R8G8B8, renderTarget, &texture, &target, &depth)) ||
            renderTarget)
            return;
        // Filled as an upload fills it, so that every page the driver keeps is touched.
        D3D::LockedRect lr;
        if (!D3D::Failed(texture->LockRect(0, &lr, nullptr, 0))) {
            for (uint32_t y = 0; y < side; ++y) std::memset(static_cast<uint8_t*>(lr.bits) + int64_t(y) * lr.pitch, 0x5A, side * 4);
            texture->UnlockRect(0);
        }
    }
    void Release() {
        if (depth) depth->Release();
        if (target) target->Release();
        if (texture) texture->Release();
        *this = Probe{};
    }
};

// What the process grows by while `count` probes of that side are made, after `warm` others
// (unmeasured) took what the driver keeps in reserve for its first records: the heap, and (on
// a build whose heap is its own, without a sanitizer's shadow and quarantine in its resident
// pages) the resident pages where they grew more, for storage the driver maps itself.
int64_t ProbeBytes(uint32_t side, bool renderTarget, int warm, int count) {
    std::vector<Probe> probes(static_cast<size_t>(warm + count));
    for (int i = 0; i < warm; ++i) probes[size_t(i)].Make(side, renderTarget);
    const int64_t heap0 = MemoryManager::HeapBytes(), resident0 = MemoryManager::ResidentBytes();
    for (int i = warm; i < warm + count; ++i) probes[size_t(i)].Make(side, renderTarget);
    int64_t grown = MemoryManager::HeapBytes() - heap0;
#if !defined(__SANITIZE_ADDRESS__)
    grown = std::max(grown, MemoryManager::ResidentBytes() - resident0);
#endif
    for (Probe& p : probes) p.Release();
    return grown;
}

// What the device holds for a texture (its copy of the pixels and the driver's storage; for a
// render target also its surface, depth buffer and framebuffer) is more than its pixels: so
// much per 32-bit pixel, and so much for each texture whatever its size (the driver's records
// of it, which for the smallest textures are most of it). Measured once for each kind, on
// textures made for the purpose: a large one for the part per pixel, and many of the smallest
// the player makes for the part per texture, measured after as many more (the driver's first
// records come out of what it holds in reserve, and a few hundred of them cost a fraction of
// what the next ones do). The part per pixel is never below the planes the texture is made of
// nor above four times them (a measurement something else upset).
struct DeviceCost {
    double perPixel = 0;
    int64_t perTexture = 0;
};
const DeviceCost& DeviceCostOf(bool renderTarget) {
    static DeviceCost measured[2];
    static const DeviceCost unmeasured[2] = {{4.0, 0}, {12.0, 0}};
    const int kind = renderTarget ? 1 : 0;
    DeviceCost& c = measured[kind];
    if (c.perPixel > 0) return c;
    if (!g_Graphics.device) return unmeasured[kind];
    const double planes = unmeasured[kind].perPixel;
    constexpr uint32_t kLarge = 512;
    const uint32_t small = renderTarget ? 1 : 64;
    constexpr int kSmallCount = 512;
    c.perPixel = std::clamp(double(ProbeBytes(kLarge, renderTarget, 0, 1)) / (double(kLarge) * kLarge), planes, planes * 4);
    const double eachSmall = double(ProbeBytes(small, renderTarget, kSmallCount, kSmallCount)) / kSmallCount;
    c.perTexture = int64_t(std::clamp(eachSmall - c.perPixel * small * small, 0.0, double(64 << 10)));
    return c;
}

// The bytes counted for a texture of w x h, with the player's own record of it.
int64_t DeviceBytes(uint32_t w, uint32_t h, int32_t formatType, bool renderTarget) {
    const DeviceCost& c = DeviceCostOf(renderTarget);
    return MemoryManager::HeapCost(int64_t(sizeof(Texture))) + c.perTexture +
           int64_t(double(w) * h * c.perPixel * BytesPerPixel(formatType) / 4);
}

// What the device holds for a texture counts against the memory ceiling with the manager's
// blocks; false (the refusal reported) when it would pass it.
bool Count(Texture* t, int64_t bytes) {
    if (!MemoryManager::Charge(bytes)) return false;
    t->charged = bytes;
    return true;
}

// A page texture made from the game's own images is counted in the same way; past the
// ceiling it is given back.
Texture* Counted(Texture* t) {
    if (t && !Count(t, int64_t(t->Width()) * t->Height() * BytesPerPixel(t->formatType))) {
        FreeTexture(t);
        return nullptr;
    }
    return t;
}
}  // namespace

uint32_t FormatFor(int32_t type) {
    switch (type) {
        case 0: return 0xFFFFFFFFu;
        case 1: return D3D::FMT_DXT1;
        case 2: return D3D::FMT_DXT2;
        case 3: return D3D::FMT_DXT3;
        case 4: return D3D::FMT_DXT4;
        case 5: return D3D::FMT_DXT5;
        case 6: return D3D::FMT_A8R8G8B8;
        case 7: return D3D::FMT_D32;
        case 8: return D3D::FMT_D24S8;
        case 9: return D3D::FMT_R16F;
        case 10: return D3D::FMT_R32F;
        case 11: return D3D::FMT_A4R4G4B4;
        default: return uint32_t(type);
    }
}

bool PictureFits(int64_t w, int64_t h, const char* file) {
    // Without a device nothing is made anyway; its caps are read once it exists.
    const auto mw = static_cast<long long>(g_Graphics.caps.maxTextureWidth);
    const auto mh = static_cast<long long>(g_Graphics.caps.maxTextureHeight);
    if (mw < 1 || mh < 1 || (w <= mw && h <= mh)) return true;
    const std::string from = file ? std::string(" from \"") + file + "\"" : std::string();
    g_pConsole->Output("Cannot make a picture of %lld x %lld%s: the largest texture is %lld x %lld\n",
                       static_cast<long long>(w), static_cast<long long>(h), from.c_str(), mw, mh);
    return false;
}

Texture* CreateTexture(int32_t w, int32_t h, int32_t levels, uint32_t flags, int32_t type) {
    if (!g_Graphics.device || w < 1 || h < 1) return nullptr;
    bool rt = (flags & 1) != 0;
    uint32_t tw = uint32_t(w), th = uint32_t(h);
    if (!rt) {
        tw = PowerOfTwo(w);
        th = PowerOfTwo(h);
    } else if (tw > 8192 || th > 8192) {
        return nullptr;
    }
    auto* t = new Texture;
    t->packedSize = PackSize(tw, th, uint32_t(levels < 1 ? 1 : levels));
    t->formatType = type;
    Link(t);
    if (!Count(t, DeviceBytes(tw, th, type, rt))) {
        FreeTexture(t);
        return nullptr;
    }
    t->stagingBlock = MEM_ALLOC(int64_t(tw) * th * 4 + 16, true);
    if (!t->stagingBlock) {
        FreeTexture(t);
        return nullptr;
    }
    t->stagingPixels = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(t->stagingBlock) + 15) & ~uintptr_t(15));
    const D3D::HRESULT hr = MakeDeviceParts(tw, th, FormatFor(type), rt, &t->texture, &t->surface, &t->depthSurface);
    if (D3D::Failed(hr)) {
        g_pConsole->Output("CreateTexture failed - %08x\n", uint32_t(hr));
        FreeTexture(t);
        return nullptr;
    }
    if (!t->surface) t->texture->GetSurfaceLevel(0, &t->surface);
    t->flags = 0;
    return t;
}

bool UploadTexture(Texture* t, int32_t level, int32_t w, int32_t h, const void* pixels) {
    if (!t || !t->texture || !t->stagingPixels || !pixels || w < 1 || h < 1 || level < 0) return false;
    uint32_t tw = t->Width(), th = t->Height();
    int32_t bpp = BytesPerPixel(t->formatType);
    // An image larger than its texture (above 4096) keeps what fits.
    int32_t cw = w > int32_t(tw) ? int32_t(tw) : w, ch = h > int32_t(th) ? int32_t(th) : h;
    const auto* src = static_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < ch; ++y)
        std::memcpy(t->stagingPixels + int64_t(y) * tw * bpp, src + int64_t(y) * w * bpp, size_t(cw) * size_t(bpp));
    D3D::Texture* staging = nullptr;
    if (D3D::Failed(g_Graphics.device->CreateTexture(tw, th, 0, 0, FormatFor(t->formatType), D3D::POOL_SYSTEMMEM, &staging))) {
        g_pConsole->Output("Failed CreateTexture on SystemMem");
        return false;
    }
    D3D::LockedRect lr;
    if (D3D::Failed(staging->LockRect(uint32_t(level), &lr, nullptr, 0))) {
        staging->Release();
        return false;
    }
    uint32_t lw = tw >> level, lh = th >> level;
    for (uint32_t y = 0; y < lh; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + int64_t(y) * lr.pitch, t->stagingPixels + int64_t(y) * lw * bpp, size_t(lw) * bpp);
    if (D3D::Failed(staging->UnlockRect(uint32_t(level)))) {
        staging->Release();
        return false;
    }
    g_Graphics.device->UpdateTexture(staging, t->texture);
    staging->Release();
    return true;
}

Texture* CreateTextureFromPixels(const uint32_t* pixels, int32_t w, int32_t h, ImageInfo* info) {
    if (w < 1 || h < 1) return nullptr;
    Texture* t = CreateTexture(w, h, 1, 0, 6);
    if (!t) return nullptr;
    if (info) *info = {t->Width(), t->Height(), 32, 0, 6, 0xFFFFFFFFu, 6};
    UploadTexture(t, 0, w, h, pixels);
    return t;
}

Texture* CreateTextureFromPage(uint8_t* data, uint64_t size, ImageInfo* info, int32_t type) {
    if (!g_Graphics.device) return nullptr;
    if (data && size >= 16 && std::memcmp(data, "RAW ", 4) == 0) {
        int32_t w, h, pf;
        std::memcpy(&w, data + 4, 4);
        std::memcpy(&h, data + 8, 4);
        std::memcpy(&pf, data + 12, 4);
        if (pf != 0 && pf != 1) return nullptr;
        // The block must hold all its pixels.
        if (w < 1 || h < 1 || w > 4096 || h > 4096) return nullptr;
        uint64_t need = 16 + uint64_t(w) * uint64_t(h) * (pf == 0 ? 4u : 2u);
        if (need > size) return nullptr;
        uint8_t* px = data + 16;
        uint64_t n = uint64_t(w) * uint64_t(h);
        if (pf == 0) {
            for (uint64_t i = 0; i < n; ++i) std::swap(px[i * 4], px[i * 4 + 2]);
        } else {
            for (uint64_t i = 0; i < n; ++i) {
                uint16_t v;
                std::memcpy(&v, px + i * 2, 2);
                v = uint16_t(((v & 0xF) << 12) | ((v & 0xF0) << 4) | ((v >> 4) & 0xF0) | (v >> 12));
                std::memcpy(px + i * 2, &v, 2);
            }
        }
        int32_t ft = pf == 0 ? 6 : 11;
        if (info) *info = {uint32_t(w), uint32_t(h), pf == 0 ? 32u : 16u, 0, uint32_t(ft), 0xFFFFFFFFu, uint32_t(ft)};
        Texture* t = CreateTexture(w, h, 1, 0, ft);
        if (t) UploadTexture(t, 0, w, h, px);
        return t;
    }
    D3D::ImageInfo src{};
    D3D::Texture* dt = nullptr;
    uint32_t fmt = FormatFor(type);
    if (fmt == 0xFFFFFFFFu) fmt = 0;
    D3D::CreateTextureFromFileInMemory(g_Graphics.device, data, size, fmt, &src, &dt);
    auto* t = new Texture;
    Link(t);
    uint32_t w = dt ? dt->Width() : (src.width ? src.width : 1), h = dt ? dt->Height() : (src.height ? src.height : 1);
    t->packedSize = PackSize(w, h, dt ? dt->Levels() : 1);
    t->formatType = type;
    t->texture = dt;
    if (dt) dt->GetSurfaceLevel(0, &t->surface);
    if (info) *info = {src.width, src.height, src.depth, src.mipLevels, uint32_t(type), src.resourceType, src.imageFileFormat};
    return Counted(t);
}

uint8_t* NewPageMemory(uint32_t w, uint32_t h, uint32_t* pitch, uint64_t* room) {
    return D3D::AllocTextureMemory(w, h, D3D::FMT_A8B8G8R8, pitch, room);
}
void FreePageMemory(uint8_t* memory) { D3D::FreeTextureMemory(memory); }

namespace {
Texture* PageTexture(D3D::Texture* dt) {
    auto* t = new Texture;
    Link(t);
    t->packedSize = PackSize(dt->Width(), dt->Height(), dt->Levels());
    t->formatType = 6;
    t->texture = dt;
    dt->GetSurfaceLevel(0, &t->surface);
    return Counted(t);
}
}  // namespace

Texture* PageTextureFrom(uint8_t* memory, uint32_t w, uint32_t h) {
    if (!g_Graphics.device) {
        D3D::FreeTextureMemory(memory);
        return nullptr;
    }
    D3D::Texture* dt = nullptr;
    if (D3D::Failed(g_Graphics.device->CreateTextureOver(w, h, D3D::FMT_A8B8G8R8, memory, &dt)) || !dt) return nullptr;
    return PageTexture(dt);
}

bool PageFillerLikely() { return D3D::TextureFiller::Likely(); }
PageFiller* OpenPageFiller() { return D3D::TextureFiller::Open(g_Graphics.device); }
uint32_t FillPage(PageFiller* filler, const uint8_t* memory, uint32_t w, uint32_t h) {
    return filler ? filler->Fill(w, h, D3D::FMT_A8B8G8R8, memory) : 0;
}
void ClosePageFiller(PageFiller* filler) { delete filler; }
Texture* PageTextureFilled(uint32_t name, uint32_t w, uint32_t h) {
    D3D::Texture* dt = nullptr;
    if (!g_Graphics.device) return nullptr;
    if (D3D::Failed(g_Graphics.device->CreateTextureFilled(w, h, D3D::FMT_A8B8G8R8, name, &dt)) || !dt) {
        g_Graphics.device->DeleteFilledName(name);
        return nullptr;
    }
    return PageTexture(dt);
}
void FreeFilledPage(uint32_t name) {
    if (g_Graphics.device) g_Graphics.device->DeleteFilledName(name);
}

void SetTexture(uint32_t stage, Texture* t) {
    if (!g_Graphics.device) return;
    if (t && (t->flags & 1)) ResolveRenderTarget(t);
    g_Graphics.device->SetTexture(stage, t ? t->texture : nullptr);
}

void ResolveRenderTarget(Texture* t) {
    if (!t) return;
    t->flags &= ~1u;
    if (!t->texture || !t->surface) return;
    // The copy needs no change of render target here, so the target and its viewport stay.
    D3D::Surface* level0 = nullptr;
    if (!D3D::Failed(t->texture->GetSurfaceLevel(0, &level0))) {
        D3D::Rect r{0, 0, int32_t(t->Width()), int32_t(t->Height())};
        g_Graphics.device->StretchRect(t->surface, &r, level0, &r, D3D::TEXF_LINEAR);
        level0->Release();
    }
}

void FreeTexture(Texture* t) {
    if (!t) return;
    ForgetBatchTexture(t);
    if (t->surface) t->surface->Release();
    if (t->depthSurface) t->depthSurface->Release();
    if (t->texture) t->texture->Release();
    MEM_FREE(t->stagingBlock);
    MemoryManager::Discharge(t->charged);
    Unlink(t);
    delete t;
}

int32_t TextureCount() {
    int32_t n = 0;
    for (Texture* t = g_list; t; t = t->next) ++n;
    return n;
}

// The per-texture step of the script's texture flush: nothing to do per record.
void FlushTextures() {
    for (Texture* t = g_list; t; t = t->next) {
    }
}

}  // namespace Graphics
