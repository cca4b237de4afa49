// The built-in image table: its layout, formats and sizes, and glyphs inside their cells.
#include <cstring>

#include "Graphics/GraphicsFixture.h"
#include "Port/Image/Image.h"

namespace {

TEST(BuiltinImages, TableHoldsSeventeenImagesOfTheirFormatsAndSizes) {
    BuiltinImages_SetTable();
    ASSERT_EQ(BuiltinImages_Count(), 17);
    for (int n = 0; n < 17; ++n) {
        SCOPED_TRACE(n);
        const uint8_t* d = BuiltinImages_GetData(n);
        ASSERT_NE(d, nullptr);
        uint32_t w, h;
        uint32_t* px = Image::DecodeMemory(d, uint64_t(BuiltinImages_GetSize(n)), &w, &h);
        ASSERT_NE(px, nullptr);
        if (n < 16) {
            Image::DDSInfo info;
            ASSERT_TRUE(Image::ParseDDS(d, uint64_t(BuiltinImages_GetSize(n)), &info));
            EXPECT_EQ(info.format, 5u);
            EXPECT_EQ(w, n == 15 ? 256u : 64u);
            EXPECT_EQ(h, n == 15 ? 128u : 64u);
        } else {
            EXPECT_EQ(std::memcmp(d + 1, "PNG", 3), 0);
            EXPECT_EQ(d[24], 8);  // bit depth
            EXPECT_EQ(d[25], 2);  // RGB
            EXPECT_EQ(w, 512u);
            EXPECT_EQ(h, 384u);
        }
        if (n >= 1 && n <= 14) {
            uint64_t ink = 0;
            for (uint32_t i = 0; i < w * h; ++i) ink += px[i] >> 24;
            EXPECT_GT(ink, 0u) << "particle shape " << n - 1 << " is empty";
        }
        if (n == 15) {
            // Glyph 'A' (64) sits in {0, 26, 13, 12}; nothing is drawn in the gap beside it.
            uint64_t inCell = 0, gap = 0;
            for (uint32_t y = 26; y < 38; ++y) {
                for (uint32_t x = 0; x < 13; ++x) inCell += px[y * w + x] >> 24;
                gap += px[y * w + 13] >> 24;
            }
            EXPECT_GT(inCell, 0u);
            EXPECT_EQ(gap, 0u);
        }
        MEM_FREE(px);
    }
    EXPECT_EQ(BuiltinImages_GetData(17), nullptr);
    EXPECT_EQ(BuiltinImages_GetSize(-1), 0);
}

TEST_F(GraphicsTest, BuiltinShapesBecomeTexturesInTheirOwnFormat) {
    Open(64, 48);
    BuiltinImages_SetTable();
    Texture* t = BuiltinImages_CreateTexture(2);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->texture->Format(), D3D::FMT_DXT5);
    EXPECT_EQ(t->Width(), 64u);
    int32_t slot = GR_Texture_Wrap(t, 64, 64);
    Begin(0x000000);
    GR_Texture_Draw(slot, 0, 0);  // the disk: white in the middle, clear at the corners
    End();
    EXPECT_EQ(Px(32, 32), 0xFFFFFFu);
    EXPECT_EQ(Px(1, 1), 0u);
    Texture* none = BuiltinImages_CreateTexture(17);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->texture, nullptr);
    Graphics::FreeTexture(none);
}

}  // namespace
