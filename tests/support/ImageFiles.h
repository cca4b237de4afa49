// Image files made by the tests themselves: PNG through stb_image_write, BMP and multi-frame GIF
// written byte by byte.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace testimg {

// ARGB words (0xAARRGGBB), top row first.
using Pixels = std::vector<uint32_t>;

inline void WriteCb(void* ctx, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(ctx);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

inline std::vector<uint8_t> PNG(const Pixels& px, int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        rgba[i * 4 + 0] = uint8_t(px[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(px[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(px[i]);
        rgba[i * 4 + 3] = uint8_t(px[i] >> 24);
    }
    std::vector<uint8_t> out;
    stbi_write_png_to_func(WriteCb, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

inline void Put32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i))); }
inline void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }

// A 24-bit BMP, bottom row first, rows padded to 4 bytes.
inline std::vector<uint8_t> BMP24(const Pixels& px, int w, int h) {
    int row = (w * 3 + 3) & ~3;
    std::vector<uint8_t> v{'B', 'M'};
    Put32(v, 54 + row * h); Put32(v, 0); Put32(v, 54);
    Put32(v, 40); Put32(v, uint32_t(w)); Put32(v, uint32_t(h)); Put16(v, 1); Put16(v, 24);
    Put32(v, 0); Put32(v, uint32_t(row * h)); Put32(v, 0); Put32(v, 0); Put32(v, 0); Put32(v, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = px[size_t(y) * w + x];
            v.push_back(uint8_t(p)); v.push_back(uint8_t(p >> 8)); v.push_back(uint8_t(p >> 16));
        }
        for (int i = w * 3; i < row; ++i) v.push_back(0);
    }
    return v;
}

// An 8-bit BMP with a 256-entry palette.
inline std::vector<uint8_t> BMP8(const std::vector<uint8_t>& idx, int w, int h, const std::vector<uint32_t>& pal) {
    int row = (w + 3) & ~3;
    uint32_t off = 54 + 1024;
    std::vector<uint8_t> v{'B', 'M'};
    Put32(v, off + row * h); Put32(v, 0); Put32(v, off);
    Put32(v, 40); Put32(v, uint32_t(w)); Put32(v, uint32_t(h)); Put16(v, 1); Put16(v, 8);
    Put32(v, 0); Put32(v, uint32_t(row * h)); Put32(v, 0); Put32(v, 0); Put32(v, 0); Put32(v, 0);
    for (int i = 0; i < 256; ++i) Put32(v, i < int(pal.size()) ? pal[i] & 0xFFFFFF : 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) v.push_back(idx[size_t(y) * w + x]);
        for (int i = w; i < row; ++i) v.push_back(0);
    }
    return v;
}

// A GIF of several w x h frames over a 4-colour palette (RGB words); frames hold palette
// indices. Codes are written 3 bits wide with a clear code after every second pixel, so that
// the code table never grows.
inline std::vector<uint8_t> GIF(const std::vector<std::vector<uint8_t>>& frames, int w, int h, const uint32_t pal[4]) {
    std::vector<uint8_t> v{'G', 'I', 'F', '8', '9', 'a'};
    Put16(v, uint32_t(w)); Put16(v, uint32_t(h));
    v.push_back(0x81); v.push_back(0); v.push_back(0);  // global table of 4 entries
    for (int i = 0; i < 4; ++i) { v.push_back(uint8_t(pal[i] >> 16)); v.push_back(uint8_t(pal[i] >> 8)); v.push_back(uint8_t(pal[i])); }
    for (const auto& f : frames) {
        v.insert(v.end(), {0x21, 0xF9, 4, 0x04, 10, 0, 0, 0});  // graphic control: keep, no transparency
        v.push_back(0x2C); Put16(v, 0); Put16(v, 0); Put16(v, uint32_t(w)); Put16(v, uint32_t(h)); v.push_back(0);
        v.push_back(2);  // minimum code size
        std::vector<uint8_t> bytes;
        uint32_t acc = 0; int nbits = 0;
        auto emit = [&](uint32_t code) {
            acc |= code << nbits; nbits += 3;
            while (nbits >= 8) { bytes.push_back(uint8_t(acc)); acc >>= 8; nbits -= 8; }
        };
        for (size_t i = 0; i < f.size(); ++i) {
            if (i % 2 == 0) emit(4);
            emit(f[i] & 3);
        }
        emit(5);
        if (nbits) bytes.push_back(uint8_t(acc));
        for (size_t i = 0; i < bytes.size(); i += 255) {
            size_t n = bytes.size() - i < 255 ? bytes.size() - i : 255;
            v.push_back(uint8_t(n));
            v.insert(v.end(), bytes.begin() + long(i), bytes.begin() + long(i + n));
        }
        v.push_back(0);
    }
    v.push_back(0x3B);
    return v;
}

inline bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return true;
}

}  // namespace testimg
