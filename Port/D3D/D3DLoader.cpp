/*
 * Turns image files, in memory or on disk, into device textures. The path version reads the whole
 * file and hands it to the memory version, which uploads DXT-compressed DDS data as it stands and
 * sends other images through the decoder and FromPixels. Both entry points null *out before the
 * work starts, so it holds a texture only after D3D_OK.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/MemoryManager.h"
#include "Port/D3D/D3D.h"
#include "Port/Image/Image.h"

namespace D3D {

namespace {
constexpr uint32_t kFileDDS = 4, kFileOther = 3;

HRESULT FromPixels(Device* device, const uint32_t* px, uint32_t w, uint32_t h, Texture** out) {
    Texture* t = nullptr;
    HRESULT hr = device->CreateTexture(w, h, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &t);
    if (Failed(hr)) return hr;
    LockedRect lr;
    if (Failed(t->LockRect(0, &lr, nullptr, 0))) {
        t->Release();
        return D3DERR_INVALIDCALL;
    }
    // Rows in px are packed while the texture's may be padded, so each row is copied alone: with w
    // 3 and a pitch of 256, row 2 is read from px + 6 and written at byte 512.
    for (uint32_t y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(lr.bits) + uint64_t(y) * lr.pitch, px + uint64_t(y) * w, uint64_t(w) * 4);
    t->UnlockRect(0);
    *out = t;
    return D3D_OK;
}
}  // namespace

HRESULT CreateTextureFromFileInMemory(Device* device, const void* data, uint64_t size, uint32_t format, ImageInfo* info, Texture** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!device || !data || size == 0) return D3DERR_INVALIDCALL;
    const auto* bytes = static_cast<const uint8_t*>(data);
    Image::DDSInfo dds;
    if (Image::ParseDDS(bytes, size, &dds) && dds.format >= 1 && dds.format <= 5) {
        uint32_t fmt = FourCC('D', 'X', 'T', char('0' + dds.format));
        // Format 0 accepts whatever the file holds; asking for a format other than the file's own
        // falls through to the decoder, which gives A8R8G8B8.
        if (format == 0 || format == fmt) {
            Texture* t = nullptr;
            HRESULT hr = device->CreateTexture(dds.width, dds.height, 1, 0, fmt, POOL_DEFAULT, &t);
            if (Failed(hr)) return hr;
            LockedRect lr;
            t->LockRect(0, &lr, nullptr, 0);
            std::memcpy(lr.bits, dds.data, dds.level0Size);
            t->UnlockRect(0);
            if (info) *info = {dds.width, dds.height, 1, dds.mipLevels, fmt, 3, kFileDDS};
            *out = t;
            return D3D_OK;
        }
    }
    uint32_t w = 0, h = 0;
    uint32_t* px = Image::DecodeMemory(bytes, size, &w, &h);
    if (!px) return D3DERR_INVALIDCALL;
    HRESULT hr = FromPixels(device, px, w, h, out);
    // A DDS that the branch above passed over also ends here, so the file kind is told by its
    // first four bytes.
    bool isDds = size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0;
    MEM_FREE(px);
    if (Failed(hr)) return hr;
    if (info) *info = {w, h, 1, 1, FMT_A8R8G8B8, 3, isDds ? kFileDDS : kFileOther};
    return D3D_OK;
}

HRESULT CreateTextureFromFile(Device* device, const char* path, Texture** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return D3DERR_NOTAVAILABLE;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return CreateTextureFromFileInMemory(device, data.data(), data.size(), 0, nullptr, out);
}

}  // namespace D3D
