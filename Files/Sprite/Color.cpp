/*
 * Packs, unpacks, converts and mixes colours whose channels are eight bits wide, with red in the
 * lowest byte. The HSV conversions work in floats from 0 to 1 and truncate on the way back to
 * bytes, so a round trip can lose a little, while mixing rounds to the nearest value.
 */
#include "Files/Sprite/Color.h"

#include <cmath>

namespace {

// Truncation toward zero of a channel value already known to lie in 0..255.
uint8_t Byte(float v) {
    if (!(v >= 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(v);
}

// Nearest integer, halves to even; non-numbers and huge values give 0 before the 8-bit cut.
int32_t Nearest(float v) {
    if (!(std::fabs(v) < 1e9f)) return 0;
    return int32_t(std::nearbyint(v));
}

}  // namespace

ColorRGB* Color_MakeRGB(ColorRGB* r, uint8_t red, uint8_t green, uint8_t blue) {
    r->blue = blue;
    r->green = green;
    r->red = red;
    return r;
}

ColorHSV* Color_MakeHSV(ColorHSV* r, uint8_t hue, uint8_t saturation, uint8_t value) {
    r->hue = hue;
    r->saturation = saturation;
    r->value = value;
    return r;
}

// Red 255, green 128, blue 0 gives 0x0080FF.
int32_t Color_FromRGB(const ColorRGB& c) { return int32_t((uint32_t(c.blue) << 16) | (uint32_t(c.green) << 8) | c.red); }

void Color_ToHSV(ColorHSV* out, int32_t colour) {
    uint32_t u = uint32_t(colour);
    float r = float(u & 255) / 255.0f, g = float((u >> 8) & 255) / 255.0f, b = float((u >> 16) & 255) / 255.0f;
    float mx = r > g ? r : g;
    if (b > mx) mx = b;
    float mn = r < g ? r : g;
    if (b < mn) mn = b;
    float delta = mx - mn;
    float h = 0, s = 0;
    if (mx != 0) {
        s = delta / mx;
        // A saturation above zero means delta is above zero too, so the divisions below never
        // divide by zero. Greys keep hue 0.
        if (s != 0) {
            if (r == mx) h = (g - b) * 60.0f / delta;
            else if (g == mx) h = (b - r) * 60.0f / delta + 120.0f;
            else h = (r - g) * 60.0f / delta + 240.0f;
            // Magenta has red as its maximum and gives (0 - 1) * 60 = -60, which becomes 300
            // degrees and is stored as 212.
            if (h < 0) h += 360.0f;
        }
    }
    out->value = Byte(mx * 255.0f);
    out->saturation = Byte(s * 255.0f);
    out->hue = Byte(h * 255.0f / 360.0f);
}

int32_t Color_FromHSV(const ColorHSV& c) {
    float s = float(c.saturation) / 255.0f, v = float(c.value) / 255.0f;
    float r, g, b;
    if (s == 0) {
        r = g = b = v;
    } else {
        float h = float(c.hue) * 360.0f / 255.0f;
        // Hue 255 scales to 360 degrees, the same red as 0, and would otherwise land in sector 6.
        if (h >= 360.0f) h = 0;
        float f = h / 60.0f;
        // Hue 85 is 120 degrees: sector 2 with frac 0, so full saturation and value give pure
        // green.
        int i = int(f);
        float frac = f - float(i);
        float p = (1 - s) * v, q = (1 - frac * s) * v, t = (1 - (1 - frac) * s) * v;
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    return int32_t((uint32_t(Byte(b * 255.0f)) << 16) | (uint32_t(Byte(g * 255.0f)) << 8) | Byte(r * 255.0f));
}

int32_t Color_Merge(int32_t a, int32_t b, float f) {
    float g = 1.0f - f;
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        float ca = float((uint32_t(a) >> (8 * k)) & 255), cb = float((uint32_t(b) >> (8 * k)) & 255);
        // With f outside 0..1 a channel wraps instead of clamping: from 0 to 200 at f = 2 gives
        // 400, kept as 144.
        out |= (uint32_t(Nearest(ca * g + cb * f)) & 255u) << (8 * k);
    }
    return int32_t(out);
}

void Color_Reverse(ColorRGB* r) {
    uint8_t t = r->blue;
    r->blue = r->red;
    r->red = t;
}

void Color_MergeRGB(ColorRGB* r, int32_t a, int32_t b, float f) {
    uint32_t m = uint32_t(Color_Merge(a, b, f));
    Color_MakeRGB(r, uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16));
}
