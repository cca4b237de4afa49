// The compressed-block decoders on blocks worked out by hand from the published format
// definitions: ETC1 in its individual, differential and flipped forms, PVRTC1 at 4 and 2 bits
// per pixel (opaque, translucent, punch-through, interpolated modulation, wrapping edges), the
// Morton copy and the PVR header; short or oversized input is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_TextureBlocks.h"
#include "Platform/MemoryManager.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Eight block bytes from the two words, high word first (as ETC1 stores them).
void PutEtc(Bytes* b, uint32_t hi, uint32_t lo) {
    for (int s = 24; s >= 0; s -= 8) b->push_back(uint8_t(hi >> s));
    for (int s = 24; s >= 0; s -= 8) b->push_back(uint8_t(lo >> s));
}
// Eight block bytes from the modulation and colour words, little-endian (as PVRTC stores them).
void PutPvr(Bytes* b, uint32_t modulation, uint32_t colour) {
    for (uint32_t w : {modulation, colour})
        for (int s = 0; s < 32; s += 8) b->push_back(uint8_t(w >> s));
}

// Individual colours 0x88/0x22, 0x44/0x66, 0xCC/0x00; table codewords 0 (2, 8) and 7 (47, 183).
constexpr uint32_t kIndividual = 0x8246C01C;
// Pixel (0,0) index 0, (1,0) index 1, (0,1) index 2, (3,3) index 3; all others 0.
constexpr uint32_t kIndices = 0x80028010;

TEST(TextureBlocks, Etc1IndividualDifferentialAndFlippedBlocks) {
    struct Case {
        const char* what;
        uint32_t hi, lo;
        struct {
            int x, y;
            uint32_t want;
        } px[5];
    };
    const Case cases[] = {
        {"individual", kIndividual, kIndices,
         {{0, 0, 0xFF8A46CE}, {1, 0, 0xFF904CD4}, {0, 1, 0xFF8642CA}, {2, 0, 0xFF51952F}, {3, 3, 0xFF000000}}},
        // The same block split into upper and lower halves.
        {"flipped", kIndividual | 1, kIndices,
         {{0, 0, 0xFF8A46CE}, {1, 0, 0xFF904CD4}, {2, 0, 0xFF8A46CE}, {0, 2, 0xFF51952F}, {3, 3, 0xFF000000}}},
        // R 20 - 4, G 10 + 3, B 31 - 1; codewords 1 (5) and 2 (9); every index 0. Blue clamps.
        {"differential", 0xA453FF2A, 0,
         {{0, 0, 0xFFAA57FF}, {1, 3, 0xFFAA57FF}, {2, 0, 0xFF8D74FF}, {3, 3, 0xFF8D74FF}, {3, 0, 0xFF8D74FF}}},
    };
    for (const Case& c : cases) {
        Bytes b;
        PutEtc(&b, c.hi, c.lo);
        uint32_t out[16] = {};
        ASSERT_TRUE(ETC1_Decompress(b.data(), b.size(), 4, 4, out)) << c.what;
        for (const auto& p : c.px) EXPECT_EQ(out[p.y * 4 + p.x], p.want) << std::hex << c.what << " " << p.x << "," << p.y;
    }
}

TEST(TextureBlocks, Etc1ImagesOfOtherSizesKeepTheirVisiblePart) {
    Bytes b;
    PutEtc(&b, kIndividual, kIndices);
    PutEtc(&b, 0xA453FF2A, 0);
    // Two blocks side by side in an 8 x 3 image: the fourth rows are not written.
    std::vector<uint32_t> wide(8 * 3 + 1, 0xDEADBEEF);
    ASSERT_TRUE(ETC1_Decompress(b.data(), b.size(), 8, 3, wide.data()));
    EXPECT_EQ(wide[0], 0xFF8A46CEu);
    EXPECT_EQ(wide[4], 0xFFAA57FFu);
    EXPECT_EQ(wide[8 + 1], 0xFF8A46CEu) << "(1,1): index 0 on the first colour";
    EXPECT_EQ(wide[8 * 3], 0xDEADBEEFu) << "nothing written past the image";
    // One pixel of the first block.
    uint32_t one[2] = {0, 0xDEADBEEF};
    ASSERT_TRUE(ETC1_Decompress(b.data(), 8, 1, 1, one));
    EXPECT_EQ(one[0], 0xFF8A46CEu);
    EXPECT_EQ(one[1], 0xDEADBEEFu);
    // Short data and sizes outside 1..4096 are refused without writing.
    uint32_t untouched[64];
    std::memset(untouched, 0, sizeof untouched);
    EXPECT_FALSE(ETC1_Decompress(b.data(), b.size(), 8, 8, untouched));  // needs 32 bytes
    EXPECT_FALSE(ETC1_Decompress(b.data(), 7, 4, 4, untouched));
    EXPECT_FALSE(ETC1_Decompress(nullptr, 0, 4, 4, untouched));
    for (auto [w, h] : {std::pair{0, 4}, {4, -1}, {4097, 4}, {4, 1 << 30}}) {
        EXPECT_FALSE(ETC1_Decompress(b.data(), b.size(), w, h, untouched)) << w << "x" << h;
        EXPECT_EQ(ETC1_DataSize(w, h), 0u);
    }
    EXPECT_EQ(untouched[0], 0u);
    EXPECT_EQ(ETC1_DataSize(4096, 4096), 4096ull * 4096ull / 2);
}

// Colour A opaque red (R 31, G 0, B 0), colour B opaque blue (R 0, G 0, B 31), mode bit clear.
constexpr uint32_t kRedBlue = 0x801FFC00;

TEST(TextureBlocks, SolidPvrtcBlocksGiveTheirColours) {
    struct Case {
        const char* what;
        bool twoBits;
        int32_t w, h;
        uint32_t modulation, colour, want;
    };
    const Case cases[] = {
        {"4 bpp colour A", false, 8, 8, 0x00000000, kRedBlue, 0xFFFF0000},
        {"4 bpp colour B", false, 8, 8, 0xFFFFFFFF, kRedBlue, 0xFF0000FF},
        {"4 bpp three eighths", false, 8, 8, 0x55555555, kRedBlue, 0xFF9F0060},
        {"4 bpp five eighths", false, 8, 8, 0xAAAAAAAA, kRedBlue, 0xFF60009F},
        // Punch-through: the second middle value is the halfway colour with no alpha.
        {"4 bpp punch-through", false, 8, 8, 0xAAAAAAAA, kRedBlue | 1, 0x00800080},
        {"4 bpp punch-through halfway", false, 8, 8, 0x55555555, kRedBlue | 1, 0xFF800080},
        // Translucent colour A: alpha 4 (of 7), R 15, G 8 (of 15), B 7 (of 7).
        {"4 bpp translucent", false, 8, 8, 0x00000000, 0x801F4F8E, 0x88FF8CFF},
        {"2 bpp colour A", true, 16, 8, 0x00000000, kRedBlue, 0xFFFF0000},
        {"2 bpp colour B", true, 16, 8, 0xFFFFFFFF, kRedBlue, 0xFF0000FF},
        // Interpolated modulation: every stored value 3, the others filled from them.
        {"2 bpp interpolated", true, 16, 8, 0xFFFFFFFF, kRedBlue | 1, 0xFF0000FF},
        {"2 bpp interpolated both ways", true, 16, 8, 0xFFFFFFFE, kRedBlue | 1, 0xFF0000FF},
        // A 1 x 1 image still reads a grid of 2 x 2 blocks.
        {"4 bpp one pixel", false, 1, 1, 0x00000000, kRedBlue, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        Bytes b;
        for (int i = 0; i < 4; ++i) PutPvr(&b, c.modulation, c.colour);
        std::vector<uint32_t> out(size_t(c.w * c.h) + 1, 0xDEADBEEF);
        ASSERT_TRUE(PVRTC_Decompress(b.data(), b.size(), c.twoBits, c.w, c.h, out.data())) << c.what;
        for (int i = 0; i < c.w * c.h; ++i)
            ASSERT_EQ(out[size_t(i)], c.want) << std::hex << c.what << " pixel " << std::dec << i;
        EXPECT_EQ(out.back(), 0xDEADBEEFu) << c.what;
    }
}

TEST(TextureBlocks, PvrtcEdgesWrapOnlyWhenAsked) {
    // Block (0,0) red, the other three blue: the first pixel lies between the centres of all
    // four blocks when the edges wrap, and of block (0,0) alone when they do not.
    Bytes b;
    PutPvr(&b, 0, 0x8000FC00);
    for (int i = 0; i < 3; ++i) PutPvr(&b, 0, 0x8000801E);
    uint32_t wrapped[64], clamped[64];
    ASSERT_TRUE(PVRTC_Decompress(b.data(), b.size(), false, 8, 8, true, wrapped));
    ASSERT_TRUE(PVRTC_Decompress(b.data(), b.size(), false, 8, 8, false, clamped));
    EXPECT_EQ(wrapped[0], 0xFF4000BFu);
    EXPECT_EQ(clamped[0], 0xFFFF0000u);
    EXPECT_EQ(wrapped[2 * 8 + 2], 0xFFFF0000u) << "the centre of block (0,0)";
    EXPECT_EQ(clamped[2 * 8 + 2], 0xFFFF0000u);
    // Short data and bad sizes are refused.
    EXPECT_FALSE(PVRTC_Decompress(b.data(), b.size() - 1, false, 8, 8, true, wrapped));
    EXPECT_FALSE(PVRTC_Decompress(b.data(), b.size(), false, 16, 8, true, wrapped));
    EXPECT_FALSE(PVRTC_Decompress(b.data(), b.size(), true, 0, 8, true, wrapped));
    EXPECT_FALSE(PVRTC_Decompress(b.data(), b.size(), true, 8, 5000, true, wrapped));
    EXPECT_EQ(PVRTC_DataSize(true, 4096, 4096), 512ull * 1024ull * 8ull);
    EXPECT_EQ(PVRTC_DataSize(false, 12, 4), 4ull * 2ull * 8ull) << "three blocks across round up to four";
}

TEST(TextureBlocks, TwiddledCopyAndIndex) {
    EXPECT_EQ(Texture_TwiddledIndex(2, 2, 1, 0), 2u);
    EXPECT_EQ(Texture_TwiddledIndex(2, 2, 0, 1), 1u);
    EXPECT_EQ(Texture_TwiddledIndex(4, 2, 2, 0), 4u) << "the longer side's bits above the interleaved ones";
    EXPECT_EQ(Texture_TwiddledIndex(4, 2, 3, 1), 7u);
    EXPECT_EQ(Texture_TwiddledIndex(2, 4, 1, 3), 7u);
    const uint8_t tile[4] = {0, 1, 2, 3};
    uint8_t out[8];
    ASSERT_TRUE(Texture_CopyTwiddled(out, 4, 2, tile, 4, 2, 2, 1, true));
    EXPECT_EQ(Bytes(out, out + 8), Bytes({0, 2, 0, 2, 1, 3, 1, 3}));
    ASSERT_TRUE(Texture_CopyTwiddled(out, 4, 2, tile, 4, 2, 2, 1, false));
    EXPECT_EQ(Bytes(out, out + 8), Bytes({0, 1, 0, 1, 2, 3, 2, 3}));
    // Two-byte elements move whole.
    const uint8_t pairs[4] = {10, 11, 20, 21};
    uint8_t two[6];
    ASSERT_TRUE(Texture_CopyTwiddled(two, 3, 1, pairs, 4, 2, 1, 2, false));
    EXPECT_EQ(Bytes(two, two + 6), Bytes({10, 11, 20, 21, 10, 11}));
    EXPECT_FALSE(Texture_CopyTwiddled(out, 4, 2, tile, 3, 2, 2, 1, true)) << "a source shorter than its tile";
    EXPECT_FALSE(Texture_CopyTwiddled(out, 4, 2, tile, 4, 3, 1, 1, true)) << "Morton order needs powers of two";
    EXPECT_FALSE(Texture_CopyTwiddled(out, 0, 2, tile, 4, 2, 2, 1, false));
}

TEST(TextureBlocks, PvrHeaderHoldsItsWordsAndRoomForTheLevels) {
    auto word = [](const uint8_t* p, int i) {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        return v;
    };
    uint64_t size = 0;
    uint8_t* h = PVR_AllocHeader(8, 4, 8, 8, 2, false, &size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(size, 52u + 16u);
    const uint32_t want[13] = {52, 4, 8, 0, 0, 16, 2, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(word(h, i), want[i]) << "word " << i;
    MEM_FREE(h);
    // With the chain: 8x4, 4x2, 2x1 and 1x1, each at least 8 x 8.
    h = PVR_AllocHeader(8, 4, 8, 8, 2, true, &size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(word(h, 5), 64u);
    EXPECT_EQ(size, 52u + 64u);
    MEM_FREE(h);
    h = PVR_AllocHeader(4096, 4096, 0, 0, 32, true, &size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(word(h, 5), uint32_t((4096ull * 4096ull * 4ull * 4ull - 4ull) / 3ull)) << "the whole chain";
    MEM_FREE(h);
    for (auto [w, hh] : {std::pair{0, 4}, {4097, 4}, {4, -3}}) EXPECT_EQ(PVR_AllocHeader(w, hh, 0, 0, 4, false, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace
