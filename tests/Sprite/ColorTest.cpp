// Colour helpers: HSV both ways and mixing.
#include <gtest/gtest.h>

#include "Files/Sprite/Color.h"

namespace {

TEST(Color, ToHsv) {
    struct Case {
        int32_t colour;
        // Colours are 0xBBGGRR, and hue is scaled from 360 degrees to 255 and cut: magenta gives
        // 300 x 255 / 360 = 212.5, stored as 212.
        int hue, sat, val;
    } cases[] = {
        {0x0000FF, 0, 255, 255},    // red
        {0xFF0000, 170, 255, 255},  // blue: 240 x 255 / 360
        {0x00FF00, 85, 255, 255},
        {0x808080, 0, 0, 128},
        {0x000000, 0, 0, 0},
        {0xFF00FF, 212, 255, 255},  // magenta: hue 300 (negative before the 360 is added)
    };
    for (const auto& c : cases) {
        ColorHSV h;
        Color_ToHSV(&h, c.colour);
        EXPECT_EQ(h.hue, c.hue) << std::hex << c.colour;
        EXPECT_EQ(h.saturation, c.sat) << std::hex << c.colour;
        EXPECT_EQ(h.value, c.val) << std::hex << c.colour;
    }
}

TEST(Color, FromHsvAndRgbRecords) {
    ColorHSV h;
    // Color_MakeHSV fills h and returns a pointer to it, so one record serves all four checks.
    EXPECT_EQ(Color_FromHSV(*Color_MakeHSV(&h, 0, 0, 128)), 0x808080);
    EXPECT_EQ(Color_FromHSV(*Color_MakeHSV(&h, 255, 255, 255)), 0x0000FF);  // 360 degrees is red
    EXPECT_EQ(Color_FromHSV(*Color_MakeHSV(&h, 170, 255, 255)), 0xFF0000);
    EXPECT_EQ(Color_FromHSV(*Color_MakeHSV(&h, 85, 255, 255)), 0x00FF00);
    ColorRGB r;
    EXPECT_EQ(Color_FromRGB(*Color_MakeRGB(&r, 1, 2, 3)), 0x030201);
    // Swaps red and blue in place and leaves green alone.
    Color_Reverse(&r);
    EXPECT_EQ(Color_FromRGB(r), 0x010203);
}

TEST(Color, Merge) {
    EXPECT_EQ(Color_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080);  // 127.5 rounds to even 128
    EXPECT_EQ(Color_Merge(0x123456, 0xABCDEF, 0.0f), 0x123456);
    EXPECT_EQ(Color_Merge(0x123456, 0xABCDEF, 1.0f), 0xABCDEF);
    // The amount is not limited to 0..1: 0 + 1 x 2 = 2. In the next check 255 x 2 = 510 keeps its
    // low byte, 0xFE.
    EXPECT_EQ(Color_Merge(0x000000, 0x000001, 2.0f), 0x000002);
    EXPECT_EQ(Color_Merge(0x000000, 0x0000FF, 2.0f), 0x0000FE);  // 510 cut to 8 bits
    EXPECT_EQ(Color_Merge(0x0000FF, 0x0000FF, 0.0f / 0.0f), 0);   // no number: no channel
    ColorRGB r;
    Color_MergeRGB(&r, 0x0000FF, 0xFF0000, 0.5f);
    // Half of 255 is 127.5, which rounds to 128 here as well.
    EXPECT_EQ(r.red, 128);
    EXPECT_EQ(r.blue, 128);
}

}  // namespace
