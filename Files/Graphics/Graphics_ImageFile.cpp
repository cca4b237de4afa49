/*
 * Turns pixels in memory into a 24-bit BMP and puts it on disk. GR_Save_BMP resolves the path
 * inside the save area, has GR_Create_BMP_Image build the whole image in one allocated block,
 * writes that block with a single call and frees it. The Put helpers store header numbers low byte
 * first, whatever the machine's byte order.
 */
#include "Files/Graphics/Graphics_ImageFile.h"

#include <cstring>

#include "Files/Base/FileReplace.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
}  // namespace

uint8_t* GR_Create_BMP_Image(const uint32_t* pixels, int32_t width, int32_t height, int64_t* outSize,
                             int32_t bytesPerPixel) {
    *outSize = 0;
    if (!pixels || width < 1 || height < 1 || bytesPerPixel < 3) return nullptr;
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16.
    const int64_t row = (int64_t(width) * 3 + 3) & ~int64_t(3);
    // Dividing first keeps 54 + row * height within the header's 32-bit size field.
    if (row > (int64_t(UINT32_MAX) - 54) / height) return nullptr;
    const int64_t image = row * height;
    const int64_t size = 54 + image;
    auto* b = static_cast<uint8_t*>(MEM_ALLOC(size, true));
    if (!b) return nullptr;
    b[0] = 'B';
    b[1] = 'M';
    // Header fields not written here stay 0 from the cleared block.
    Put32(b + 2, uint32_t(size));
    Put32(b + 10, 54);
    Put32(b + 14, 40);
    Put32(b + 18, uint32_t(width));
    Put32(b + 22, uint32_t(height));
    Put16(b + 26, 1);
    Put16(b + 28, 24);
    Put32(b + 34, uint32_t(image));
    // Stepped in bytes, not words, because a pixel may be 3 bytes wide.
    const auto* src = reinterpret_cast<const uint8_t*>(pixels);
    const int64_t srcRow = int64_t(width) * bytesPerPixel;
    // Rows go bottom-up; the padding stays 0 from the cleared block.
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* s = src + (height - 1 - y) * srcRow;
        uint8_t* d = b + 54 + y * row;
        for (int64_t x = 0; x < width; ++x, s += bytesPerPixel, d += 3) std::memcpy(d, s, 3);
    }
    *outSize = size;
    return b;
}

bool GR_Save_BMP(const char* name, const uint32_t* pixels, int32_t width, int32_t height) {
    char path[kLoadSavePathSize];
    if (!name || !LoadSave_ResolveSaveAreaPath(path, sizeof path, name)) return false;
    int64_t size = 0;
    uint8_t* image = GR_Create_BMP_Image(pixels, width, height, &size, 4);
    if (!image) return false;
    LoadSave_CreateFolderOf(path);
    const bool ok = FileReplace_WriteWhole(path, image, size_t(size));
    MEM_FREE(image);
    return ok;
}
