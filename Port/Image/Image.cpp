#include "Port/Image/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/MemoryManager.h"
#include <csetjmp>
#include <emmintrin.h>
#include <libdeflate.h>
#include <memory>
#include <png.h>

#define STBI_NO_STDIO
// Only the formats games bring: the decoder's other readers (TGA, PNM, PSD, HDR, PIC) would
// take crafted headers the player has no use for.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ASSERT(x) ((void)0)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Image {

namespace {

uint32_t g_maxSide = kMaxSize;

// The size is read before anything is decoded, so that an image the device could not hold
// costs nothing.
bool SideFits(int w, int h) { return w > 0 && h > 0 && uint32_t(w) <= g_maxSide && uint32_t(h) <= g_maxSide; }

// No format the player decodes packs more than about 8,300 pixels into a byte (a one-bit PNG
// at the deflate limit; GIF's codes give at most some 2,700): a header that promises far more
// pixels than its bytes can hold is a bomb, and the decoder would fill the canvas from
// nothing, gigabytes for a few dozen bytes.
constexpr uint64_t kMaxPixelsPerByte = 8448;
constexpr uint64_t kFreePixels = 1u << 20;
bool BytesCanHold(int w, int h, uint64_t size) {
    return uint64_t(w) * uint64_t(h) <= kMaxPixelsPerByte * size + kFreePixels;
}

uint32_t Rd32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr uint32_t kDDPF_FOURCC = 0x4;
constexpr uint32_t kDDPF_RGB = 0x40;

uint32_t Expand565(uint16_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
}

// The four colours of a DXT colour block; DXT1 blocks with c0 <= c1 have three and transparent.
void ColourTable(const uint8_t* b, bool dxt1, uint32_t out[4]) {
    uint16_t c0 = uint16_t(b[0] | (b[1] << 8)), c1 = uint16_t(b[2] | (b[3] << 8));
    uint32_t e0 = Expand565(c0), e1 = Expand565(c1);
    out[0] = e0 | 0xFF000000u;
    out[1] = e1 | 0xFF000000u;
    auto mix = [&](int w0, int w1, int d) {
        uint32_t r = (((e0 >> 16) & 255) * w0 + ((e1 >> 16) & 255) * w1) / d;
        uint32_t g = (((e0 >> 8) & 255) * w0 + ((e1 >> 8) & 255) * w1) / d;
        uint32_t bl = ((e0 & 255) * w0 + (e1 & 255) * w1) / d;
        return 0xFF000000u | (r << 16) | (g << 8) | bl;
    };
    if (!dxt1 || c0 > c1) {
        out[2] = mix(2, 1, 3);
        out[3] = mix(1, 2, 3);
    } else {
        out[2] = mix(1, 1, 2);
        out[3] = 0;
    }
}

// n decoded pixels, bytes R G B A, as words 0xAARRGGBB.
void RgbaToArgb(const stbi_uc* rgba, uint32_t* px, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        const stbi_uc* s = rgba + i * 4;
        px[i] = (uint32_t(s[3]) << 24) | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
    }
}

// Counts the frames of a GIF by walking its blocks without decoding any (a few bytes a frame
// can ask for a whole canvas each); answers 0 for a damaged stream.
uint64_t GifFrameCount(const uint8_t* b, uint64_t size) {
    if (size < 13) return 0;
    uint64_t at = 13;
    if (b[10] & 0x80) at += 3ull << ((b[10] & 7) + 1);
    auto skipSubBlocks = [&]() {
        while (at < size) {
            uint8_t n = b[at++];
            if (n == 0) return true;
            at += n;
        }
        return false;
    };
    uint64_t frames = 0;
    while (at < size) {
        uint8_t kind = b[at++];
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            if (++at > size || !skipSubBlocks()) break;
        } else if (kind == 0x2C) {
            if (at + 9 > size) break;
            uint8_t flags = b[at + 8];
            at += 9;
            if (flags & 0x80) at += 3ull << ((flags & 7) + 1);
            if (++at > size || !skipSubBlocks()) break;  // the LZW code size, then the data
            ++frames;
        } else {
            break;
        }
    }
    return frames;
}

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A PNG whose first image-data chunk is empty makes the decoder copy zero bytes to a null
// buffer (undefined behaviour, found by fuzzing). No encoder writes one: it is refused.
bool PngStartsWithEmptyData(const uint8_t* b, uint64_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 8 || std::memcmp(b, kSignature, 8) != 0) return false;
    for (uint64_t at = 8; at + 8 <= size;) {
        const uint64_t length = BigEndian32(b + at);
        if (std::memcmp(b + at + 4, "IDAT", 4) == 0) return length == 0;
        if (std::memcmp(b + at + 4, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return false;
}

// A JPEG Huffman table that lists more than 256 codes makes the decoder write past its tables
// (found by fuzzing); no encoder writes one. Every FF C4 pair is taken as a table definition,
// as the decoder may meet one anywhere, and read as the decoder reads it: its length as given,
// bytes past the end of the file as zeros, each table while its class and number bytes are
// ones the decoder accepts (it stops at any other itself).
bool JpegHasOverlongHuffmanTable(const uint8_t* b, uint64_t size) {
    // A JPEG to the decoder: FF, any number of fill bytes FF, then D8.
    uint64_t start = 0;
    while (start < size && b[start] == 0xFF) ++start;
    if (start == 0 || start >= size || b[start] != 0xD8) return false;
    auto byte = [&](uint64_t at) -> uint64_t { return at < size ? b[at] : 0; };
    int definitions = 0;
    for (uint64_t at = start + 1; at + 1 < size; ++at) {
        if (b[at] != 0xFF || b[at + 1] != 0xC4) continue;
        // Far more than any encoder writes: refused, which also keeps this look linear.
        if (++definitions > 1024) return true;
        // Past the end of the file every table is empty.
        const uint64_t end = std::min(size, at + 2 + (byte(at + 2) << 8 | byte(at + 3)));
        for (uint64_t t = at + 4; t < end && (byte(t) >> 4) <= 1 && (byte(t) & 15) <= 3;) {
            uint64_t codes = 0;
            for (int i = 1; i <= 16; ++i) codes += byte(t + uint64_t(i));
            if (codes > 256) return true;
            t += 17 + codes;
        }
    }
    return false;
}

}  // namespace

void SetMaxSide(uint32_t side) { g_maxSide = side == 0 || side > kMaxSize ? kMaxSize : side; }
uint32_t MaxSide() { return g_maxSide; }

uint64_t DXTSize(int kind, uint32_t w, uint32_t h) {
    uint64_t bw = (uint64_t(w) + 3) / 4, bh = (uint64_t(h) + 3) / 4;
    if (bw == 0) bw = 1;
    if (bh == 0) bh = 1;
    return bw * bh * (kind == 1 ? 8u : 16u);
}

void DecodeDXT(int kind, const uint8_t* blocks, uint32_t w, uint32_t h, uint32_t* out) {
    uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    const uint8_t* p = blocks;
    for (uint32_t by = 0; by < bh; ++by) {
        for (uint32_t bx = 0; bx < bw; ++bx) {
            uint8_t alpha[16];
            std::memset(alpha, 255, sizeof alpha);
            const uint8_t* colour = p;
            if (kind == 2 || kind == 3) {
                for (int i = 0; i < 16; ++i) {
                    uint8_t a = (p[i / 2] >> ((i & 1) * 4)) & 15;
                    alpha[i] = uint8_t(a * 17);
                }
                colour = p + 8;
            } else if (kind == 4 || kind == 5) {
                uint32_t a0 = p[0], a1 = p[1];
                uint32_t tab[8] = {a0, a1};
                if (a0 > a1) {
                    for (int i = 1; i < 7; ++i) tab[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                } else {
                    for (int i = 1; i < 5; ++i) tab[i + 1] = ((5 - i) * a0 + i * a1) / 5;
                    tab[6] = 0;
                    tab[7] = 255;
                }
                uint64_t bits = 0;
                for (int i = 0; i < 6; ++i) bits |= uint64_t(p[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i) alpha[i] = uint8_t(tab[(bits >> (3 * i)) & 7]);
                colour = p + 8;
            }
            uint32_t table[4];
            ColourTable(colour, kind == 1, table);
            uint32_t idx = Rd32(colour + 4);
            for (int i = 0; i < 16; ++i) {
                uint32_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                uint32_t c = table[(idx >> (2 * i)) & 3];
                if (kind != 1) c = (c & 0x00FFFFFFu) | (uint32_t(alpha[i]) << 24);
                if (x < w && y < h) out[uint64_t(y) * w + x] = c;
            }
            p += kind == 1 ? 8 : 16;
        }
    }
}

bool ParseDDS(const uint8_t* b, uint64_t size, DDSInfo* out) {
    if (size < 128 || std::memcmp(b, "DDS ", 4) != 0 || Rd32(b + 4) != 124) return false;
    DDSInfo info;
    info.height = Rd32(b + 12);
    info.width = Rd32(b + 16);
    info.mipLevels = Rd32(b + 28);
    if (info.mipLevels == 0) info.mipLevels = 1;
    uint32_t pfFlags = Rd32(b + 80), fourcc = Rd32(b + 84), bits = Rd32(b + 88);
    if (info.width == 0 || info.height == 0 || info.width > g_maxSide || info.height > g_maxSide) return false;
    if (pfFlags & kDDPF_FOURCC) {
        if (std::memcmp(&fourcc, "DXT", 3) != 0) return false;
        int k = char(fourcc >> 24) - '0';
        if (k < 1 || k > 5) return false;
        info.format = uint32_t(k);
        info.level0Size = DXTSize(k, info.width, info.height);
    } else if ((pfFlags & kDDPF_RGB) && bits == 32 && Rd32(b + 92) == 0x00FF0000u &&
               Rd32(b + 96) == 0x0000FF00u && Rd32(b + 100) == 0x000000FFu) {
        info.format = 6;
        info.level0Size = uint64_t(info.width) * info.height * 4;
    } else {
        return false;
    }
    info.data = b + 128;
    info.dataSize = size - 128;
    if (info.level0Size > info.dataSize) return false;
    *out = info;
    return true;
}

uint32_t* DecodeMemory(const uint8_t* bytes, uint64_t size, uint32_t* w, uint32_t* h) {
    *w = *h = 0;
    if (!bytes || size == 0) return nullptr;
    DDSInfo dds;
    if (ParseDDS(bytes, size, &dds)) {
        uint64_t n = uint64_t(dds.width) * dds.height;
        auto* px = static_cast<uint32_t*>(MEM_ALLOC(int64_t(n * 4), true));
        if (!px) return nullptr;
        if (dds.format == 6)
            std::memcpy(px, dds.data, n * 4);
        else
            DecodeDXT(int(dds.format), dds.data, dds.width, dds.height, px);
        *w = dds.width;
        *h = dds.height;
        return px;
    }
    if (size > 0x7FFFFFFF || JpegHasOverlongHuffmanTable(bytes, size)) return nullptr;
    int iw = 0, ih = 0, comp = 0;
    if (!stbi_info_from_memory(bytes, int(size), &iw, &ih, &comp)) return nullptr;
    if (!SideFits(iw, ih) || !BytesCanHold(iw, ih, size) || PngStartsWithEmptyData(bytes, size)) return nullptr;
    stbi_uc* rgba = stbi_load_from_memory(bytes, int(size), &iw, &ih, &comp, 4);
    if (!rgba) return nullptr;
    uint64_t n = uint64_t(iw) * uint64_t(ih);
    auto* px = static_cast<uint32_t*>(MEM_ALLOC(int64_t(n * 4), false));
    if (px) {
        RgbaToArgb(rgba, px, n);
        *w = uint32_t(iw);
        *h = uint32_t(ih);
    }
    stbi_image_free(rgba);
    return px;
}

uint32_t* DecodeMemoryFrames(const uint8_t* bytes, uint64_t size, uint32_t* w, uint32_t* h, uint32_t* frames) {
    *w = *h = *frames = 0;
    if (!bytes || size == 0) return nullptr;
    bool gif = size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
    if (!gif || size > 0x7FFFFFFF) {
        uint32_t* px = DecodeMemory(bytes, size, w, h);
        if (px) *frames = 1;
        return px;
    }
    int iw = 0, ih = 0, comp = 0;
    if (!stbi_info_from_memory(bytes, int(size), &iw, &ih, &comp)) return nullptr;
    if (!SideFits(iw, ih) || !BytesCanHold(iw, ih, size)) return nullptr;
    // All frames come back in one block: refuse before decoding what could not be held. A GIF
    // without a single image holds nothing to decode.
    const uint64_t frameCount = GifFrameCount(bytes, size);
    if (frameCount == 0 || uint64_t(iw) * uint64_t(ih) * 4 * frameCount > 0x7FFFFFF0ull) return nullptr;
    // The frames are taken one by one from the decoder's frame reader into one block of our
    // own. Its whole-file loader keeps a pointer to the frame before last across the growth of
    // its output block, and a GIF that restores the previous frame (disposal 3) then reads
    // freed memory; here that frame lives in the block, which never moves.
    const uint64_t stride = uint64_t(iw) * uint64_t(ih) * 4;
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(int64_t(stride * frameCount), false));
    if (!block) return nullptr;
    stbi__context ctx;
    stbi__start_mem(&ctx, bytes, int(size));
    auto* g = static_cast<stbi__gif*>(std::calloc(1, sizeof(stbi__gif)));  // tens of kilobytes
    uint64_t layers = 0;
    while (g && layers < frameCount) {
        const stbi_uc* twoBack = layers >= 2 ? block + (layers - 2) * stride : nullptr;
        stbi_uc* frame = stbi__gif_load_next(&ctx, g, &comp, 4, const_cast<stbi_uc*>(twoBack));
        if (!frame || frame == reinterpret_cast<stbi_uc*>(&ctx)) break;  // error, or the end
        if (g->w != iw || g->h != ih) break;
        std::memcpy(block + layers * stride, frame, stride);
        ++layers;
    }
    if (g) {
        STBI_FREE(g->out);
        STBI_FREE(g->history);
        STBI_FREE(g->background);
        std::free(g);
    }
    if (layers == 0) {
        MEM_FREE(block);
        return nullptr;
    }
    // Bytes R G B A to words 0xAARRGGBB, in place.
    auto* px = reinterpret_cast<uint32_t*>(block);
    RgbaToArgb(block, px, uint64_t(iw) * uint64_t(ih) * layers);
    *w = uint32_t(iw);
    *h = uint32_t(ih);
    *frames = uint32_t(layers);
    return px;
}

uint32_t* DecodeFile(const char* path, uint32_t* w, uint32_t* h) {
    *w = *h = 0;
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return nullptr;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return DecodeMemory(data.data(), data.size(), w, h);
}

bool HeaderSize(const uint8_t* bytes, uint64_t size, uint32_t* w, uint32_t* h) {
    if (!bytes) return false;
    if (size >= 128 && std::memcmp(bytes, "DDS ", 4) == 0 && Rd32(bytes + 4) == 124) {
        *h = Rd32(bytes + 12);
        *w = Rd32(bytes + 16);
        return true;
    }
    int iw = 0, ih = 0, comp = 0;
    if (size == 0 || size > 0x7FFFFFFF || !stbi_info_from_memory(bytes, int(size), &iw, &ih, &comp)) return false;
    *w = uint32_t(iw);
    *h = uint32_t(ih);
    return true;
}

bool PngSize(const uint8_t* bytes, uint64_t size, uint32_t* w, uint32_t* h) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!bytes || size < 8 || size > 0x7FFFFFFF || std::memcmp(bytes, kSignature, 8) != 0) return false;
    int iw = 0, ih = 0, comp = 0;
    if (!stbi_info_from_memory(bytes, int(size), &iw, &ih, &comp)) return false;
    if (!SideFits(iw, ih) || !BytesCanHold(iw, ih, size) || PngStartsWithEmptyData(bytes, size)) return false;
    *w = uint32_t(iw);
    *h = uint32_t(ih);
    return true;
}

namespace {
struct PngSource {
    const uint8_t* bytes;
    uint64_t size, at;
};
void ReadPng(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->at) png_error(png, "truncated");
    std::memcpy(out, src->bytes + src->at, n);
    src->at += n;
}
void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}
}  // namespace

namespace {
// Four bytes added bytewise, each sum kept to its byte.
inline uint32_t AddBytes(uint32_t x, uint32_t y) { return ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u); }
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline __m128i Widen(uint32_t v) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128()); }
inline uint32_t Narrow(__m128i v) { return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, _mm_setzero_si128()))); }
inline __m128i Abs16(__m128i x) {
    const __m128i sign = _mm_srai_epi16(x, 15);
    return _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
}
inline __m128i Pick(__m128i take, __m128i yes, __m128i no) { return _mm_or_si128(_mm_and_si128(take, yes), _mm_andnot_si128(take, no)); }
// The Paeth predictor of one pixel's four channels (16-bit lanes): whichever of left, up and
// up-left is nearest to left + up - up-left, in that order of preference on ties.
inline __m128i Paeth(__m128i a, __m128i b, __m128i c) {
    const __m128i pa = Abs16(_mm_sub_epi16(b, c)), pb = Abs16(_mm_sub_epi16(a, c));
    const __m128i pc = Abs16(_mm_add_epi16(_mm_sub_epi16(b, c), _mm_sub_epi16(a, c)));
    const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    __m128i pick = Pick(_mm_cmpeq_epi16(least, pc), c, b);
    pick = Pick(_mm_cmpeq_epi16(least, pb), b, pick);
    return Pick(_mm_cmpeq_epi16(least, pa), a, pick);
}

// Undoes the row filters of an 8-bit RGBA image whose filtered rows (a filter byte, then 4w
// bytes) lie packed from out on, leaving its pixels packed from out on. Row y's pixels land y + 1
// bytes before its filtered bytes, and each step reads its bytes before it writes, so nothing is
// written over before it is read; the row above is already pixels when a row needs it. False
// for a filter byte that names no filter.
bool UnfilterInPlace(uint8_t* out, uint32_t w, uint32_t h) {
    const uint64_t rowBytes = uint64_t(w) * 4;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* in = out + y * (rowBytes + 1);
        const uint8_t filter = *in++;
        uint8_t* row = out + y * rowBytes;
        const uint8_t* up = y ? row - rowBytes : nullptr;
        switch (filter) {
        case 0:
            std::memmove(row, in, rowBytes);
            break;
        case 1: {
            uint32_t left = 0;
            for (uint64_t i = 0; i < rowBytes; i += 4) Store32(row + i, left = AddBytes(Load32(in + i), left));
            break;
        }
        case 2:
            if (!up) {
                std::memmove(row, in, rowBytes);
                break;
            }
            {
                uint64_t i = 0;
                for (; i + 16 <= rowBytes; i += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i),
                                     _mm_add_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i))));
                }
                for (; i < rowBytes; i += 4) Store32(row + i, AddBytes(Load32(in + i), Load32(up + i)));
            }
            break;
        case 3: {
            __m128i left = _mm_setzero_si128();
            for (uint64_t i = 0; i < rowBytes; i += 4) {
                const __m128i above = up ? Widen(Load32(up + i)) : _mm_setzero_si128();
                const uint32_t px = AddBytes(Load32(in + i), Narrow(_mm_srli_epi16(_mm_add_epi16(left, above), 1)));
                Store32(row + i, px);
                left = Widen(px);
            }
            break;
        }
        case 4: {
            __m128i left = _mm_setzero_si128(), upLeft = _mm_setzero_si128();
            for (uint64_t i = 0; i < rowBytes; i += 4) {
                const __m128i above = up ? Widen(Load32(up + i)) : _mm_setzero_si128();
                const uint32_t px = AddBytes(Load32(in + i), Narrow(Paeth(left, above, upLeft)));
                Store32(row + i, px);
                left = Widen(px);
                upLeft = above;
            }
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

struct FreeInflater {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The usual page, 8-bit RGBA and not interlaced, with nothing libpng would read otherwise:
// its image data inflated in one call straight into the page and unfiltered there, with no
// copy per row. False for anything else, or anything this reading might take otherwise than
// libpng does (damage included): libpng then decodes the page as before.
bool DecodeRgbaInPlace(const uint8_t* bytes, uint64_t size, uint32_t w, uint32_t h, uint8_t* out, uint64_t room) {
    const uint64_t filtered = uint64_t(h) * (uint64_t(w) * 4 + 1);
    if (room < filtered || size < 8 + 25) return false;
    const uint8_t* ihdr = bytes + 8;
    if (BigEndian32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0 || BigEndian32(ihdr + 8) != w ||
        BigEndian32(ihdr + 12) != h || ihdr[16] != 8 || ihdr[17] != 6 || ihdr[18] || ihdr[19] || ihdr[20])
        return false;
    // The image data: one run of IDAT chunks, joined when there are several.
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    std::vector<uint8_t> joined;
    bool inRun = false, runEnded = false, ended = false;
    for (uint64_t at = 8 + 25; !ended;) {
        if (size - at < 12) return false;
        const uint32_t len = BigEndian32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        if (len > 0x7FFFFFFFu || len > size - at - 12) return false;
        for (int k = 0; k < 4; ++k)
            if (!((type[k] >= 'A' && type[k] <= 'Z') || (type[k] >= 'a' && type[k] <= 'z'))) return false;
        const uint8_t* body = bytes + at + 8;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            if (runEnded) return false;
            if (!inRun) {
                data = body;
                dataSize = len;
            } else {
                if (joined.empty()) joined.assign(data, data + dataSize);
                joined.insert(joined.end(), body, body + len);
            }
            inRun = true;
        } else {
            runEnded = inRun;
            if (std::memcmp(type, "IEND", 4) == 0) ended = true;
            // Other chunks that matter (a palette, another header) and transparency are
            // libpng's to judge; text, gamma and the like change no pixel here.
            else if ((type[0] & 0x20) == 0 || std::memcmp(type, "tRNS", 4) == 0) return false;
        }
        at += 12 + uint64_t(len);
    }
    if (!joined.empty()) {
        data = joined.data();
        dataSize = joined.size();
    }
    // A zlib stream without a preset dictionary; its checksum goes unchecked, as libpng's does here.
    if (dataSize < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || (uint32_t(data[0]) << 8 | data[1]) % 31 != 0 ||
        (data[1] & 0x20))
        return false;
    static thread_local std::unique_ptr<libdeflate_decompressor, FreeInflater> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return false;
    size_t got = 0;
    if (libdeflate_deflate_decompress(inflater.get(), data + 2, size_t(dataSize - 2), out, size_t(filtered), &got) !=
            LIBDEFLATE_SUCCESS ||
        got != filtered)
        return false;
    return UnfilterInPlace(out, w, h);
}
}  // namespace

bool DecodePngInto(const uint8_t* bytes, uint64_t size, uint32_t w, uint32_t h, uint8_t* out, uint32_t pitch, uint64_t room) {
    if (!bytes || !out || w == 0 || h == 0 || pitch < uint64_t(w) * 4 || room < uint64_t(h - 1) * pitch + uint64_t(w) * 4)
        return false;
    if (pitch == uint64_t(w) * 4 && DecodeRgbaInPlace(bytes, size, w, h, out, room)) return true;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Held outside the jump's reach, so that a failure frees them.
    std::vector<png_bytep> rows;
    PngSource src{bytes, size, 0};
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, ReadPng);
    // Checksums are not checked, as the general decoder does not check them: the same files
    // decode either way, and the pages load faster.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    if (png_get_image_width(png, info) != w || png_get_image_height(png, info) != h) png_error(png, "size");
    // Whatever the file holds becomes 8-bit R, G, B, A, colours as stored (no gamma change),
    // as the general decoder gives them; in the file's own byte order, so an RGBA page is
    // handed over row by row as it inflates, with no per-pixel transform.
    const int type = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != uint64_t(w) * 4) png_error(png, "layout");
    rows.resize(h);
    for (uint32_t y = 0; y < h; ++y) rows[y] = out + uint64_t(y) * pitch;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace Image
