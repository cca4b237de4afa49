#include "Files/Graphics/Graphics_ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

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
std::atomic<uint32_t> g_serial{0};
}  // namespace

uint8_t* GR_Create_BMP_Image(const uint32_t* pixels, int32_t width, int32_t height, int64_t* outSize,
                             int32_t bytesPerPixel) {
    *outSize = 0;
    if (!pixels || width < 1 || height < 1 || bytesPerPixel < 3) return nullptr;
    const int64_t row = (int64_t(width) * 3 + 3) & ~int64_t(3);
    if (row > (int64_t(UINT32_MAX) - 54) / height) return nullptr;
    const int64_t image = row * height;
    const int64_t size = 54 + image;
    auto* b = static_cast<uint8_t*>(MEM_ALLOC(size, true));
    if (!b) return nullptr;
    b[0] = 'B';
    b[1] = 'M';
    Put32(b + 2, uint32_t(size));
    Put32(b + 10, 54);
    Put32(b + 14, 40);
    Put32(b + 18, uint32_t(width));
    Put32(b + 22, uint32_t(height));
    Put16(b + 26, 1);
    Put16(b + 28, 24);
    Put32(b + 34, uint32_t(image));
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

FILE* GR_Open_Replacement(const char* path, char* temp, size_t tempSize) {
    if (!path || !*path || !temp || tempSize == 0) return nullptr;
    temp[0] = 0;
    struct stat st {};
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return nullptr;
    const int n = std::snprintf(temp, tempSize, "%s.%d-%u.part", path, int(getpid()), unsigned(g_serial++));
    if (n < 0 || size_t(n) >= tempSize) {
        temp[0] = 0;
        return nullptr;
    }
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        temp[0] = 0;
        return nullptr;
    }
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temp);
        temp[0] = 0;
    }
    return f;
}

bool GR_Finish_Replacement(FILE* f, const char* temp, const char* path, bool ok) {
    if (!f) return false;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp, path) == 0) return true;
    unlink(temp);
    return false;
}

bool GR_Save_BMP(const char* name, const uint32_t* pixels, int32_t width, int32_t height) {
    char path[kLoadSavePathSize];
    if (!name || !LoadSave_ResolveSaveAreaPath(path, sizeof path, name)) return false;
    int64_t size = 0;
    uint8_t* image = GR_Create_BMP_Image(pixels, width, height, &size, 4);
    if (!image) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    char temp[kLoadSavePathSize + 32];
    FILE* f = GR_Open_Replacement(path, temp, sizeof temp);
    bool ok = f && std::fwrite(image, 1, size_t(size), f) == size_t(size);
    ok = GR_Finish_Replacement(f, temp, path, ok);
    MEM_FREE(image);
    return ok;
}
