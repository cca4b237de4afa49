// Script colours (0x00BBGGRR) and their three-byte forms, HSV conversion and mixing.
#pragma once
#include <cstdint>

struct ColorRGB {
    uint8_t blue, green, red;
};
struct ColorHSV {
    uint8_t hue, saturation, value;  // each 0..255; the hue is 0..360 degrees scaled to 0..255
};

ColorRGB* Color_MakeRGB(ColorRGB* record, uint8_t red, uint8_t green, uint8_t blue);
ColorHSV* Color_MakeHSV(ColorHSV* record, uint8_t hue, uint8_t saturation, uint8_t value);
int32_t Color_FromRGB(const ColorRGB& c);
void Color_ToHSV(ColorHSV* record, int32_t colour);
int32_t Color_FromHSV(const ColorHSV& c);
// Each channel a x (1 - f) + b x f, rounded halves to even and cut to 8 bits.
int32_t Color_Merge(int32_t a, int32_t b, float f);
// Swaps the red and blue bytes of a record.
void Color_Reverse(ColorRGB* record);
// Color_Merge into a record.
void Color_MergeRGB(ColorRGB* record, int32_t a, int32_t b, float f);
