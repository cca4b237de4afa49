// Bitmaps, image decoding, 32-bit bitmaps and their stream and PNG forms.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <zlib.h>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Platform/TFont.h"
#include "Files/Platform/Win32/TBitmapM.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "Port/Image/Image.h"
#include "support/ImageFiles.h"

namespace {

uint32_t Px(TBitmap* b, int x, int y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    b->Lock(y, &row, &stride);
    if (!row) return 0xDEADBEEF;
    int bpp = b->GetPixelFormat() == 6 ? 3 : 4;
    uint32_t v = 0;
    std::memcpy(&v, row + x * bpp, size_t(bpp));
    return bpp == 3 ? (v | 0xFF000000u) : v;
}

std::unique_ptr<CBitmap32> Own(CBitmap32* b) { return std::unique_ptr<CBitmap32>(b); }
struct BoxFree {
    void operator()(Bitmap32Box* b) const { MEM_FREE(b); }
};
using BoxPtr = std::unique_ptr<Bitmap32Box, BoxFree>;

TEST(TBitmap, LayoutRecordsAndAllocatesTheSameSize) {
    std::unique_ptr<TBitmap> b(TBitmap::Create());
    b->SetWidth(2);
    b->SetHeight(2);
    b->SetPixelFormat(6);
    EXPECT_EQ(b->GetStride(), 6);
    EXPECT_EQ(b->GetBlockSize(), 64);
    EXPECT_EQ(MemoryManager::GetSize(b->GetBlock()), 64u);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    b->Lock(1, &row, &stride);
    ASSERT_NE(row, nullptr);
    std::memset(row, 0xAB, size_t(stride));  // the last row lies inside the block
    b->Lock(2, &row, &stride);
    EXPECT_EQ(row, nullptr);
    b->SetWidth(-5);
    b->Lock(0, &row, &stride);
    EXPECT_EQ(row, nullptr);
}

TEST(TBitmap, ReadsBmpUprightWithPaddingPaletteAndTopDownRows) {
    // 3 x 2: rows need a byte of padding each.
    testimg::Pixels px = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030, 0xFF405060, 0xFF708090};
    auto bmp = testimg::BMP24(px, 3, 2);
    TBitmap b;
    ASSERT_TRUE(b.LoadFromMemory(bmp.data(), int64_t(bmp.size())));
    EXPECT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(b.GetHeight(), 2);
    EXPECT_EQ(b.GetPixelFormat(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Px(&b, i % 3, i / 3), px[size_t(i)]) << i;

    // Stored top row first: the height is negative.
    auto td = bmp;
    int32_t negative = -2;
    std::memcpy(&td[22], &negative, 4);
    ASSERT_TRUE(b.LoadFromMemory(td.data(), int64_t(td.size())));
    EXPECT_EQ(Px(&b, 0, 0), px[3]);
    EXPECT_EQ(Px(&b, 0, 1), px[0]);

    std::vector<uint32_t> pal(256, 0);
    pal[200] = 0x123456;
    auto b8 = testimg::BMP8({200, 0, 0, 200, 0, 0}, 3, 2, pal);
    ASSERT_TRUE(b.LoadFromMemory(b8.data(), int64_t(b8.size())));
    EXPECT_EQ(b.GetPixelFormat(), 7);
    EXPECT_EQ(Px(&b, 0, 0), 0xFF123456u);
    EXPECT_EQ(Px(&b, 1, 0), 0xFF000000u);
    EXPECT_EQ(Px(&b, 0, 1), 0xFF123456u);

    // Through a stream and a file as well.
    CStream s;
    s.Write(bmp.data(), int64_t(bmp.size()));
    s.SetPosition(0);
    ASSERT_TRUE(b.LoadFromStream(&s));
    EXPECT_EQ(Px(&b, 2, 1), px[5]);
}

TEST(TBitmap, HostileBmpHeadersGiveAnEmptyBitmap) {
    testimg::Pixels px(16, 0xFF112233);
    const auto good = testimg::BMP24(px, 4, 4);
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
    } cases[] = {
        {"pixel offset past the end", 10, 100000},
        {"pixel offset inside the header", 10, 20},
        {"huge width", 18, 0x7FFFFFFF},
        {"negative width", 18, -4},
        {"height past the data", 22, 400},
        {"most negative height", 22, INT32_MIN},
        {"zero height", 22, 0},
        {"bit count 7", 28, 7 | (0 << 16)},
        {"compressed", 30, 1},
        {"info header past the end", 14, 0x7FFFFFF0},
    };
    for (const auto& c : cases) {
        auto bad = good;
        if (c.offset == 28) {
            bad[28] = 7;
            bad[29] = 0;
        } else {
            std::memcpy(&bad[c.offset], &c.value, 4);
        }
        TBitmap b;
        EXPECT_FALSE(b.LoadFromMemory(bad.data(), int64_t(bad.size()))) << c.what;
        EXPECT_EQ(b.GetWidth(), 0) << c.what;
        uint8_t* row = nullptr;
        b.Lock(0, &row, nullptr);
        EXPECT_EQ(row, nullptr) << c.what;
    }
    // A palette of more entries than 8 bits can index, and a palette overlapping the pixels.
    std::vector<uint32_t> pal(256, 0);
    auto b8 = testimg::BMP8(std::vector<uint8_t>(4, 1), 2, 2, pal);
    auto many = b8;
    uint32_t n = 100000;
    std::memcpy(&many[46], &n, 4);
    TBitmap b;
    EXPECT_FALSE(b.LoadFromMemory(many.data(), int64_t(many.size())));
    auto overlap = b8;
    uint32_t off = 60;
    std::memcpy(&overlap[10], &off, 4);
    EXPECT_FALSE(b.LoadFromMemory(overlap.data(), int64_t(overlap.size())));
    EXPECT_FALSE(b.LoadFromMemory(good.data(), 40));
}

TEST(BitmapLoader, DecodesStillImagesAndEveryGifFrame) {
    testimg::Pixels px = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF};
    auto png = testimg::PNG(px, 2, 2);
    std::unique_ptr<BitmapLoader> l(BitmapLoader::CreateFromMemory(png.data(), int64_t(png.size())));
    EXPECT_FALSE(l->IsAnimated());
    EXPECT_EQ(l->GetFrameCount(), 1);
    std::unique_ptr<TBitmap> f(l->GetFrame(0));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetPixelFormat(), 7);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Px(f.get(), i % 2, i / 2), px[size_t(i)]);
    EXPECT_EQ(l->GetFrame(1), nullptr);

    const uint32_t pal[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    auto gif = testimg::GIF({{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, {3, 0, 3, 0, 3, 0}}, 3, 2, pal);
    std::unique_ptr<BitmapLoader> g(BitmapLoader::CreateFromMemory(gif.data(), int64_t(gif.size())));
    EXPECT_TRUE(g->IsAnimated());
    EXPECT_EQ(g->GetFrameCount(), 3);
    EXPECT_EQ(g->GetFrame(3), nullptr);
    std::unique_ptr<TBitmap> f1(g->GetFrame(1)), f2(g->GetFrame(2));
    EXPECT_EQ(f1->GetWidth(), 3);
    EXPECT_EQ(Px(f1.get(), 2, 1), 0xFF00FF00u);
    EXPECT_EQ(Px(f2.get(), 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Px(f2.get(), 1, 0), 0xFF000000u);

    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::unique_ptr<BitmapLoader> j(BitmapLoader::CreateFromMemory(junk, sizeof junk));
    EXPECT_FALSE(j->Decoded());
    EXPECT_FALSE(j->IsAnimated());
    EXPECT_EQ(j->GetFrame(0), nullptr);
    std::unique_ptr<BitmapLoader> missing(BitmapLoader::CreateFromFile("/nonexistent/x.png"));
    EXPECT_FALSE(missing->Decoded());
}

// Only the formats games bring are decoded, and the size is checked before decoding: a header
// alone that claims a huge image, or a GIF of many tiny frames each asking a whole canvas,
// is refused without the memory it asks for.
TEST(ImageDecoding, RefusesOtherFormatsAndSizesPastTheLargestTexture) {
    uint32_t w = 0, h = 0, frames = 0;
    // An 18-byte uncompressed true-colour TGA header of 12288 x 8192 with a few pixels.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x30, 0x00, 0x20, 32, 8};
    tga.resize(30, 0xFF);
    EXPECT_EQ(Image::DecodeMemory(tga.data(), tga.size(), &w, &h), nullptr);
    // A binary PPM of 2 x 1.
    const std::string ppm = "P6\n2 1\n255\n\xff\x00\x00\x00\xff\x00";
    EXPECT_EQ(Image::DecodeMemory(reinterpret_cast<const uint8_t*>(ppm.data()), ppm.size(), &w, &h), nullptr);

    // A PNG of 2 x 2 whose header is rewritten to a side past the limit (the CRC is not
    // looked at before the size is).
    auto png = testimg::PNG(testimg::Pixels(4, 0xFF00FF00u), 2, 2);
    uint32_t* px = Image::DecodeMemory(png.data(), png.size(), &w, &h);
    ASSERT_NE(px, nullptr);
    MEM_FREE(px);
    const uint32_t keep = Image::MaxSide();
    Image::SetMaxSide(1);
    EXPECT_EQ(Image::DecodeMemory(png.data(), png.size(), &w, &h), nullptr);
    Image::SetMaxSide(keep);
    auto big = png;
    const uint8_t side[4] = {0, 0, 0x40, 0x01};  // 16385
    std::memcpy(&big[16], side, 4);
    EXPECT_EQ(Image::DecodeMemory(big.data(), big.size(), &w, &h), nullptr);

    // 300 frames of a 16384 x 128 canvas (2.5 GB together) in a few kilobytes.
    const uint32_t pal[4] = {0, 0xFFFFFF, 0, 0};
    auto gif = testimg::GIF({{1, 1}, {0, 1}}, 2, 1, pal);
    px = Image::DecodeMemoryFrames(gif.data(), gif.size(), &w, &h, &frames);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(frames, 2u);
    MEM_FREE(px);
    std::vector<uint8_t> many(gif.begin(), gif.end() - 1);  // without the trailer
    const uint8_t screen[4] = {0x00, 0x40, 0x80, 0x00};
    std::memcpy(&many[6], screen, 4);
    // One frame: a 1 x 1 image descriptor, LZW size 2, one data block (clear, 0, end).
    const uint8_t frame[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
    for (int i = 0; i < 300; ++i) many.insert(many.end(), frame, frame + sizeof frame);
    many.push_back(0x3B);
    EXPECT_EQ(Image::DecodeMemoryFrames(many.data(), many.size(), &w, &h, &frames), nullptr);

    // Headers alone that promise sides the device holds, with no pixels behind them: decoding
    // would fill gigabytes from nothing (each took the decoder past the fuzzer's time limit).
    // And files the decoder reads with undefined behaviour.
    std::vector<uint8_t> gifBomb = {'G', 'I', 'F', '8', '9', 'a', 0xE0, 0x2E, 0xE0, 0x2E, 0, 0, 0,  // 12000 x 12000
                                    0x2C, 0, 0, 0, 0, 0xE0, 0x2E, 0xE0, 0x2E, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    std::vector<uint8_t> gifEmpty(gif.begin(), gif.begin() + 6 + 7 + 12);  // screen and palette, no image
    gifEmpty.push_back(0x3B);
    std::vector<uint8_t> bmpBomb = testimg::BMP8({0, 1, 2, 3}, 2, 2, {0, 0xFF0000, 0xFF00, 0xFF});
    const int32_t bmpSides[2] = {12000, 2000};
    std::memcpy(&bmpBomb[18], bmpSides, sizeof bmpSides);
    // A PNG whose first image-data chunk is empty (the decoder copied to a null buffer).
    auto emptyIdat = png;
    const uint8_t empty[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    emptyIdat.insert(emptyIdat.begin() + 33, empty, empty + 12);  // after the 25-byte header chunk
    // A JPEG whose Huffman table lists 257 codes (the decoder wrote past its tables).
    std::vector<uint8_t> jpegTable = {0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x14, 0x00};  // the segment, class 0, table 0
    jpegTable.resize(jpegTable.size() + 14, 0);                                  // no codes of 1 to 14 bits
    jpegTable.insert(jpegTable.end(), {0xFF, 0x02});                             // 255 + 2 of 15 and 16 bits
    jpegTable.resize(jpegTable.size() + 257, 0);
    // And one cut short, whose missing bytes the decoder reads as zeros.
    std::vector<uint8_t> jpegCut = {0xFF, 0xD8, 0xFF, 0xC4, 0x31, 0xA0, 0x00, 0x36, 0x04, 0xFF, 0xC4, 0x31, 0x01, 0x53};
    // And the first one again behind fill bytes, which the decoder skips before the image starts.
    std::vector<uint8_t> jpegFilled(40, 0xFF);
    jpegFilled.insert(jpegFilled.end(), jpegTable.begin() + 1, jpegTable.end());
    for (const auto* bomb : {&gifBomb, &gifEmpty, &bmpBomb, &emptyIdat, &jpegTable, &jpegCut, &jpegFilled}) {
        EXPECT_EQ(Image::DecodeMemory(bomb->data(), bomb->size(), &w, &h), nullptr) << bomb->size();
        EXPECT_EQ(Image::DecodeMemoryFrames(bomb->data(), bomb->size(), &w, &h, &frames), nullptr) << bomb->size();
    }
    // A JPEG as an encoder writes it, tables and all, still decodes.
    std::vector<uint8_t> rgb(32 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = uint8_t(i % 96), rgb[i + 2] = 40;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(stbi_write_jpg_to_func(testimg::WriteCb, &jpeg, 32, 16, 3, rgb.data(), 90));
    px = Image::DecodeMemory(jpeg.data(), jpeg.size(), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 16u);
    EXPECT_NEAR(int(px[0] >> 16 & 0xFF), 200, 8);
    MEM_FREE(px);
}

// Frames that restore the frame before them (disposal 3) once made the decoder read freed
// memory from the third frame on (found by fuzzing): every frame decodes, with its pixels.
TEST(ImageDecoding, GifFramesThatRestoreThePreviousFrameDecode) {
    const uint32_t pal[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const std::vector<std::vector<uint8_t>> frames = {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, {3, 0, 3, 0, 3, 0}, {0, 1, 2, 3, 0, 1}};
    auto gif = testimg::GIF(frames, 3, 2, pal);
    int marked = 0;
    for (size_t i = 0; i + 3 < gif.size(); ++i)
        if (gif[i] == 0x21 && gif[i + 1] == 0xF9 && gif[i + 2] == 4) {
            gif[i + 3] = 0x0C;  // dispose by restoring the previous frame
            ++marked;
        }
    ASSERT_EQ(marked, 4);
    uint32_t w = 0, h = 0, n = 0;
    uint32_t* px = Image::DecodeMemoryFrames(gif.data(), gif.size(), &w, &h, &n);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(n, 4u);
    for (size_t f = 0; f < frames.size(); ++f)
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(px[f * 6 + i], 0xFF000000u | pal[frames[f][i]]) << f << " " << i;
    MEM_FREE(px);
}

// A PNG of 8-bit rows of `channels` bytes a pixel, row y filtered by filters[y % size], the
// image data split over `parts` chunks, less its last `cut` bytes.
std::vector<uint8_t> FilteredPng(const std::vector<uint8_t>& px, uint32_t w, uint32_t h, int channels,
                                 const std::vector<uint8_t>& filters, int parts, size_t cut = 0) {
    const uint32_t rowBytes = w * uint32_t(channels);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t f = filters[y % filters.size()];
        raw.push_back(f);
        for (uint32_t i = 0; i < rowBytes; ++i) {
            const int x = px[y * rowBytes + i];
            const int a = i >= uint32_t(channels) ? px[y * rowBytes + i - channels] : 0;
            const int b = y ? px[(y - 1) * rowBytes + i] : 0;
            const int c = y && i >= uint32_t(channels) ? px[(y - 1) * rowBytes + i - channels] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            const int predicted[5] = {0, a, b, (a + b) / 2, paeth};
            raw.push_back(uint8_t(x - (f < 5 ? predicted[f] : 0)));
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6);
    packed.resize(packedSize - std::min<size_t>(cut, packedSize));
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char* type, const uint8_t* body, size_t n) {
        for (int k = 3; k >= 0; --k) out.push_back(uint8_t(n >> (8 * k)));
        const size_t at = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), body, body + n);
        const uLong crc = crc32(0, out.data() + at, uInt(n + 4));
        for (int k = 3; k >= 0; --k) out.push_back(uint8_t(crc >> (8 * k)));
    };
    const uint8_t header[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24), uint8_t(h >> 16),
                                uint8_t(h >> 8), uint8_t(h), 8, uint8_t(channels == 4 ? 6 : 2), 0, 0, 0};
    chunk("IHDR", header, 13);
    for (int i = 0; i < parts; ++i) {
        const size_t from = packed.size() * size_t(i) / size_t(parts), to = packed.size() * size_t(i + 1) / size_t(parts);
        chunk("IDAT", packed.data() + from, to - from);
    }
    chunk("IEND", nullptr, 0);
    return out;
}

// Pages decoded into packed rows with room to spare inflate in place; every other layout takes
// the row-by-row decoder. Both must give what the general decoder gives, and fail alike.
TEST(ImageDecoding, PngPagesDecodeInPlaceAsTheyDoRowByRow) {
    struct Case {
        uint32_t w, h;
        int channels;
        std::vector<uint8_t> filters;
        int parts;
        bool ok;
    };
    const Case cases[] = {
        {1, 1, 4, {0}, 1, true},           {3, 5, 4, {1}, 1, true},           {17, 4, 4, {2}, 1, true},
        {5, 6, 4, {3}, 1, true},           {9, 7, 4, {4}, 1, true},           {33, 9, 4, {0, 1, 2, 3, 4}, 1, true},
        {64, 16, 4, {4, 2, 3, 1}, 3, true}, {7, 3, 3, {4, 1}, 2, true},       {6, 4, 4, {1, 5}, 1, false},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::vector<uint8_t> px(size_t(c.w) * c.h * size_t(c.channels));
        for (uint8_t& b : px) b = uint8_t(random());
        const std::vector<uint8_t> png = FilteredPng(px, c.w, c.h, c.channels, c.filters, c.parts);
        uint32_t w = 0, h = 0;
        uint32_t* expected = Image::DecodeMemory(png.data(), png.size(), &w, &h);
        ASSERT_EQ(expected != nullptr, c.ok) << c.w;
        const uint64_t packed = uint64_t(c.w) * 4, room = uint64_t(c.h) * (packed + 1);
        for (const uint64_t pitch : {packed, packed + 8}) {
            std::vector<uint8_t> page(std::max<uint64_t>(room, pitch * c.h), 0xCD);
            const bool ok = Image::DecodePngInto(png.data(), png.size(), c.w, c.h, page.data(), uint32_t(pitch), page.size());
            EXPECT_EQ(ok, c.ok) << c.w << " x " << c.h << " pitch " << pitch;
            if (!ok || !expected) continue;
            for (uint32_t y = 0; y < c.h; ++y)
                for (uint32_t x = 0; x < c.w; ++x) {
                    const uint32_t bgra = expected[y * c.w + x];
                    const uint8_t* got = &page[y * pitch + x * 4];
                    const uint32_t rgba = uint32_t(got[2]) | uint32_t(got[1]) << 8 | uint32_t(got[0]) << 16 | uint32_t(got[3]) << 24;
                    ASSERT_EQ(rgba, bgra) << c.w << " x " << c.h << " pitch " << pitch << " at " << x << "," << y;
                }
        }
        MEM_FREE(expected);
    }

    // Damaged streams fail either way: image data cut short, or a chunk running past the end.
    std::vector<uint8_t> px(16 * 4 * 4);
    for (uint8_t& b : px) b = uint8_t(random());
    const std::vector<uint8_t> png = FilteredPng(px, 16, 4, 4, {4}, 1);
    std::vector<uint8_t> page(4 * (16 * 4 + 1));
    const std::vector<uint8_t> cut = FilteredPng(px, 16, 4, 4, {4}, 1, 40);
    EXPECT_FALSE(Image::DecodePngInto(cut.data(), cut.size(), 16, 4, page.data(), 64, page.size()));
    const std::vector<uint8_t> shortFile(png.begin(), png.end() - 20);
    EXPECT_FALSE(Image::DecodePngInto(shortFile.data(), shortFile.size(), 16, 4, page.data(), 64, page.size()));
    // No room to inflate in place: the row-by-row decoder still answers.
    EXPECT_TRUE(Image::DecodePngInto(png.data(), png.size(), 16, 4, page.data(), 64, 64 * 4));
    EXPECT_FALSE(Image::DecodePngInto(png.data(), png.size(), 16, 4, page.data(), 64, 64 * 4 - 1));
}

TEST(CBitmap32, ConstructorsAndImageOperations) {
    auto f = Own(CBitmap32::ConstructFilled(0, -3, 0x0000FF));
    ASSERT_TRUE(f->IsValid());
    EXPECT_EQ(f->GetWidth(), 1);
    EXPECT_EQ(f->Pixels()[0], 0xFFFF0000u);

    // Background removal takes the bottom-left colour everywhere, and fills the removed
    // pixels with a neighbour's colour at alpha 0.
    uint32_t src[] = {0xFF0000FF, 0xFFFF0000, 0xFF0000FF,
                      0xFF0000FF, 0xFF00FF00, 0xFF00FF00};
    std::unique_ptr<TBitmap> tb(TBitmap::FromPixels32(src, 3, 2));
    auto op = Own(CBitmap32::ConstructFromBitmap(tb.get(), true, false));
    const uint32_t* p = op->Pixels();
    EXPECT_EQ(p[1], 0xFFFF0000u);
    EXPECT_EQ(p[0], 0x00FF0000u);  // took its right neighbour's colour
    EXPECT_EQ(p[2], 0x00FF0000u);  // its left neighbour's
    EXPECT_EQ(p[3], 0x0000FF00u);
    BoxPtr box(op->GetBoundingBox());
    EXPECT_EQ(box->left, 1);
    EXPECT_EQ(box->top, 0);
    EXPECT_EQ(box->right, 2);
    EXPECT_EQ(box->bottom, 1);

    auto smooth = Own(CBitmap32::ConstructFromBitmap(tb.get(), true, true));
    EXPECT_EQ(smooth->Pixels()[1] >> 24, 0xFFu - 3 * 0x20);  // three transparent neighbours

    // Alpha kept only by the keep-alpha way.
    uint32_t half[] = {0x80123456};
    std::unique_ptr<TBitmap> th(TBitmap::FromPixels32(half, 1, 1));
    EXPECT_EQ(Own(CBitmap32::ConstructFromLoaded(th.get(), false, false, true))->Pixels()[0], 0x80123456u);
    EXPECT_EQ(Own(CBitmap32::ConstructFromLoaded(th.get(), false, false, false))->Pixels()[0], 0xFF123456u);

    auto region = Own(CBitmap32::ConstructRegion(op.get(), 1, 0, 2, 2));
    ASSERT_TRUE(region->IsValid());
    EXPECT_EQ(region->Pixels()[0], 0xFFFF0000u);
    for (auto r : {std::array<int, 4>{2, 0, 2, 1}, {-1, 0, 1, 1}, {0, 1, 1, 2}, {0, 0, 0, 1}}) {
        auto bad = Own(CBitmap32::ConstructRegion(op.get(), r[0], r[1], r[2], r[3]));
        EXPECT_FALSE(bad->IsValid());
        EXPECT_EQ(bad->Pixels(), nullptr);
    }

    uint32_t row[] = {1 | 0xFF000000u, 2 | 0xFF000000u, 3 | 0xFF000000u};
    auto r = Own(CBitmap32::ConstructFromPixels(row, 3, 1));
    r->Resize(6, 1);
    EXPECT_EQ(r->GetWidth(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r->Pixels()[i] & 0xFF, uint32_t(i / 2 + 1));
    r->Resize(6, 1);
    EXPECT_EQ(r->GetPixels().byteSize, 24);

    auto clear = Own(CBitmap32::ConstructFromPixels(std::vector<uint32_t>(12, 0x00FFFFFF).data(), 4, 3));
    BoxPtr cb(clear->GetBoundingBox());
    EXPECT_EQ(cb->left, 3);
    EXPECT_EQ(cb->top, 2);
    EXPECT_EQ(cb->right, 0);
    EXPECT_EQ(cb->bottom, 0);

    // Intensity of the other bitmap caps the alpha.
    uint32_t grey[] = {0xFF303030};
    auto a = Own(CBitmap32::ConstructFilled(2, 1, 0xFFFFFF));
    a->SetAlphaFromBitmap(Own(CBitmap32::ConstructFromPixels(grey, 1, 1)).get());
    EXPECT_EQ(a->Pixels()[0], 0x30FFFFFFu);
    EXPECT_EQ(a->Pixels()[1], 0xFFFFFFFFu);
}

TEST(CBitmap32, Gradients) {
    // Kind 0 never reaches colour 2 in its last column.
    auto g = Own(CBitmap32::ConstructGradient(4, 2, 0x000000, 0x0000FF, 0));
    EXPECT_EQ(g->Pixels()[0], 0xFF000000u);
    EXPECT_EQ(g->Pixels()[3], 0xFFBF0000u);  // 255 x 3 / 4 = 191.25
    EXPECT_EQ(g->Pixels()[7], 0xFFBF0000u);
    auto v = Own(CBitmap32::ConstructGradient(1, 2, 0x000000, 0xFF0000, 1));
    EXPECT_EQ(v->Pixels()[1], 0xFF000080u);  // blue 127.5 rounds to 128
    auto rect = Own(CBitmap32::ConstructGradient(5, 5, 0xFFFFFF, 0x000000, 2));
    EXPECT_EQ(rect->Pixels()[0], 0xFFFFFFFFu);
    EXPECT_EQ(rect->Pixels()[12], 0xFF333333u);  // d 2 of g 2.5: a fifth of white
    for (int kind : {3, 4, 5, 9})
        EXPECT_TRUE(Own(CBitmap32::ConstructGradient(6, 4, 0xFF, 0xFF00, kind))->IsValid());
    // A zero-sized gradient is a single pixel of the first colour, never a NaN mix.
    auto z = Own(CBitmap32::ConstructGradient(0, 0, 0x0000FF, 0x00FF00, 0));
    EXPECT_EQ(z->Pixels()[0], 0xFFFF0000u);
}

TEST(CBitmap32, StreamFormsAreCheckedAgainstTheStream) {
    auto src = Own(CBitmap32::ConstructGradient(5, 3, 0x112233, 0x445566, 1));
    CStream s;
    ASSERT_TRUE(src->WriteToStream(&s));
    s.SetPosition(0);
    auto back = Own(CBitmap32::ConstructFromStream(&s));
    ASSERT_TRUE(back->IsValid());
    EXPECT_EQ(std::memcmp(back->Pixels(), src->Pixels(), 60), 0);

    auto invalid = Own(CBitmap32::ConstructRegion(src.get(), 9, 9, 1, 1));
    CStream e;
    invalid->WriteToStream(&e);
    EXPECT_EQ(e.GetPosition(), 8);

    // Form 800 with a block shorter than the pixels: what is there is copied, the rest stays 0.
    CStream s8;
    s8.WriteInt(800);
    s8.WriteInt(2);
    s8.WriteInt(2);
    s8.WriteInt(6);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    s8.Write(bytes, 6);
    s8.SetPosition(0);
    auto shortb = Own(CBitmap32::ConstructFromStream(&s8));
    ASSERT_TRUE(shortb->IsValid());
    EXPECT_EQ(shortb->Pixels()[0], 0x04030201u);
    EXPECT_EQ(shortb->Pixels()[1], 0x00000605u);
    EXPECT_EQ(shortb->Pixels()[3], 0u);

    // Sizes whose product overflows 32 bits, negative sizes, unknown forms.
    // Sides past the largest texture (20000 x 20000 fits 31 bits yet asks 1.6 GB for 20 bytes).
    for (auto wh : {std::pair{0x10000, 0x10000}, {-1, 4}, {46341, 46341}, {0x7FFFFFFF, 2}, {20000, 20000}, {16385, 1}}) {
        CStream h;
        h.WriteInt(800);
        h.WriteInt(wh.first);
        h.WriteInt(wh.second);
        h.WriteInt(4);
        h.WriteInt(0);
        h.SetPosition(0);
        EXPECT_FALSE(Own(CBitmap32::ConstructFromStream(&h))->IsValid()) << wh.first;
    }
    // The compressed form always holds every pixel: a block of another size is damaged.
    for (int64_t have : {int64_t(59), int64_t(61)}) {
        CStream raw, c;
        std::vector<uint8_t> zeros(size_t(have), 7);
        raw.Write(zeros.data(), have);
        c.WriteInt(540);
        c.WriteInt(1);
        c.WriteInt(5);
        c.WriteInt(3);
        ASSERT_TRUE(c.WriteCompressed(&raw));
        c.SetPosition(0);
        EXPECT_FALSE(Own(CBitmap32::ConstructFromStream(&c))->IsValid()) << have;
    }
    CStream u;
    u.WriteInt(541);
    u.SetPosition(0);
    EXPECT_FALSE(Own(CBitmap32::ConstructFromStream(&u))->IsValid());
}

const char* SaveDir() {
    static std::string d = (std::filesystem::temp_directory_path() / ("tav_bmp_" + std::to_string(getpid()))).string();
    return d.c_str();
}

TEST(CBitmap32, PngRoundTripAndFailureMessages) {
    std::filesystem::create_directories(SaveDir());
    LoadSave_Folders folders;
    folders.gameDirectory = SaveDir;
    folders.saveDirectory = SaveDir;
    LoadSave_SetFolders(folders);
    auto red = Own(CBitmap32::ConstructFilled(3, 2, 0x0000FF));
    red->Pixels()[1] = 0x40102030;
    ASSERT_TRUE(red->write_png_file("out.png"));
    uint32_t w = 0, h = 0;
    std::string path = std::string(SaveDir()) + "/out.png";
    uint32_t* px = Image::DecodeFile(path.c_str(), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[1], 0x40102030u);
    MEM_FREE(px);

    // A file that cannot be made answers false without a message and leaves nothing behind;
    // a second write replaces the first whole.
    std::string log;
    Console_SetCapture(&log);
    std::filesystem::create_directories(std::string(SaveDir()) + "/adir");
    EXPECT_FALSE(red->write_png_file("adir"));
    Console_SetCapture(nullptr);
    EXPECT_EQ(log, "");
    auto wide = Own(CBitmap32::ConstructFilled(5, 1, 0x00FF00));
    ASSERT_TRUE(wide->write_png_file("out.png"));
    px = Image::DecodeFile(path.c_str(), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 5u);
    MEM_FREE(px);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(SaveDir())) entries += e.path().filename() != "adir";
    EXPECT_EQ(entries, 1) << "only out.png, no partial file";
    std::filesystem::remove_all(SaveDir());
    LoadSave_SetFolders({});
}

TEST(TFont, PlainRecord) {
    TFont a, b;
    a.SetName("Arial");
    a.SetHeight(-12);
    a.SetStyle(TFont::kBold | TFont::kItalic);
    a.SetValue(7);
    b.Assign(&a);
    char* n = b.GetName();
    EXPECT_STREQ(n, "Arial");
    MEM_FREE(n);
    EXPECT_EQ(b.GetHeight(), -12);
    EXPECT_EQ(b.GetStyle(), 3);
    EXPECT_EQ(b.GetValue(), 7);
    EXPECT_EQ(b.GetHandle(), 0u);
    b.Assign(&b);
    n = b.GetName();
    EXPECT_STREQ(n, "Arial");
    MEM_FREE(n);
}

}  // namespace
