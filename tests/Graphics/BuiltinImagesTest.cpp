// The built-in image table: its layout, formats and sizes, and glyphs inside their cells.
#include <algorithm>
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
            // Each glyph fills its cell of the default font's glyph table (x, y, width; 12
            // high), a pixel spare either side, so text set with the table's advances is not
            // letter-spaced; nothing is drawn in the gap after the cell.
            struct Cell {
                char c;
                uint32_t x, y, width;
            } cells[] = {{'A', 0, 26, 13}, {'0', 0, 13, 11}, {'W', 81, 39, 15}, {'i', 98, 53, 5}, {'M', 144, 26, 12}, {'!', 7, 0, 7}};
            for (const Cell& c : cells) {
                SCOPED_TRACE(c.c);
                uint32_t left = w, right = 0, top = h, bottom = 0;
                uint64_t gap = 0;
                for (uint32_t y = c.y; y < c.y + 12; ++y) {
                    for (uint32_t x = c.x; x < c.x + c.width; ++x)
                        if ((px[y * w + x] >> 24) > 96) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                            top = std::min(top, y);
                            bottom = std::max(bottom, y);
                        }
                    gap += px[y * w + c.x + c.width] >> 24;
                }
                EXPECT_LE(left, c.x + 1);
                EXPECT_GE(right, c.x + c.width - 2);
                EXPECT_GE(bottom - top + 1, 7u);
                EXPECT_EQ(gap, 0u);
            }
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
