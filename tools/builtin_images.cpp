// Draws the player's 17 built-in images and writes them as the table compiled into the program
// (Files/Graphics/BuiltinImages_Data.cpp): int32 count, then (size, offset) pairs, then the
// images. 0 is unused, 1-14 are the particle shapes, 15 the glyph sheet of the debug overlay
// (glyphs exactly in the default font's rectangles), 16 the splash picture.
//
//   tavimages <output .cpp>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_easy_font.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "writer/TextureChunks.h"

namespace {

using Image = std::vector<uint32_t>;  // 0xAARRGGBB

constexpr int kShape = 64;

// A white pixel with the coverage as alpha.
uint32_t White(double a) {
    a = a < 0 ? 0 : a > 1 ? 1 : a;
    return (uint32_t(std::lround(a * 255)) << 24) | 0xFFFFFFu;
}

// Small repeatable noise for the soft shapes.
double Noise(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double SmoothNoise(double x, double y, int seed) {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    double fx = x - ix, fy = y - iy;
    double a = Noise(ix, iy, seed), b = Noise(ix + 1, iy, seed), c = Noise(ix, iy + 1, seed), d = Noise(ix + 1, iy + 1, seed);
    double u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
    return (a * (1 - u) + b * u) * (1 - v) + (c * (1 - u) + d * u) * v;
}
double Cloudy(double x, double y, int seed) {
    double s = 0, amp = 0.5, f = 1.0 / 16;
    for (int o = 0; o < 4; ++o, amp *= 0.5, f *= 2) s += amp * SmoothNoise(x * f, y * f, seed + o);
    return s / 0.9375;
}

template <typename F>
Image Shape(F alpha) {
    Image img(kShape * kShape);
    for (int y = 0; y < kShape; ++y)
        for (int x = 0; x < kShape; ++x) {
            double dx = x + 0.5 - kShape / 2.0, dy = y + 0.5 - kShape / 2.0;
            img[size_t(y) * kShape + x] = White(alpha(dx, dy, std::sqrt(dx * dx + dy * dy)));
        }
    return img;
}

double Edge(double d, double r) { return std::fmin(1, std::fmax(0, r - d + 0.5)); }

std::vector<Image> ParticleShapes() {
    std::vector<Image> s;
    s.push_back(Shape([](double, double, double d) { return Edge(d, 2); }));                       // pixel
    s.push_back(Shape([](double, double, double d) { return Edge(d, 30); }));                      // disk
    s.push_back(Shape([](double x, double y, double) { return std::fabs(x) < 28 && std::fabs(y) < 28 ? 1.0 : 0.0; }));  // square
    s.push_back(Shape([](double x, double y, double) { return std::fabs(y) < 2 && std::fabs(x) < 30 ? 1.0 : 0.0; }));   // line
    s.push_back(Shape([](double x, double y, double d) {                                           // star
        double a = std::atan2(y, x);
        double r = 12 + 18 * std::pow(std::fabs(std::cos(2.5 * a)), 6);
        return Edge(d, r);
    }));
    s.push_back(Shape([](double, double, double d) { return Edge(d, 30) - Edge(d, 26); }));        // circle
    s.push_back(Shape([](double, double, double d) { return std::exp(-std::pow((d - 22) / 5, 2)); }));  // ring
    s.push_back(Shape([](double, double, double d) { return d < 31 ? std::sqrt(1 - (d / 31) * (d / 31)) : 0.0; }));  // sphere
    s.push_back(Shape([](double, double, double d) { return std::pow(std::fmax(0, 1 - d / 31), 3); }));  // flare
    s.push_back(Shape([](double x, double y, double d) {                                           // spark
        double arms = std::fmax(std::exp(-std::fabs(x) / 1.5), std::exp(-std::fabs(y) / 1.5));
        return arms * std::fmax(0, 1 - d / 31) + std::exp(-d / 3);
    }));
    s.push_back(Shape([](double x, double y, double d) {                                           // explosion
        return std::fmax(0, 1 - d / 30) * (0.4 + 0.8 * Cloudy(x + 32, y + 32, 1));
    }));
    s.push_back(Shape([](double x, double y, double d) {                                           // cloud
        return std::fmax(0, 1 - d / 31) * Cloudy(x + 32, y + 32, 7) * 1.3;
    }));
    s.push_back(Shape([](double x, double y, double d) {                                           // smoke
        return std::pow(std::fmax(0, 1 - d / 31), 1.5) * Cloudy(x * 1.5 + 32, y * 1.5 + 32, 13);
    }));
    s.push_back(Shape([](double x, double y, double d) {                                           // snow
        double a = std::atan2(y, x), best = 1e9;
        for (int k = 0; k < 6; ++k) {
            double t = a - k * M_PI / 3;
            best = std::fmin(best, std::fabs(d * std::sin(t)) + (std::cos(t) < 0 ? 1e9 : 0));
        }
        return d < 29 ? Edge(best, 1.5) : 0.0;
    }));
    return s;
}

// Default font glyph rectangles: {y, first character, count, x/width pairs}.
struct GlyphRow {
    int y, first;
    std::vector<int> xw;
};
const std::vector<GlyphRow>& GlyphRows() {
    static const std::vector<GlyphRow> rows = {
        {0, 32, {255, 7, 7, 7, 16, 7, 24, 12, 37, 10, 48, 15, 64, 11, 76, 9, 86, 7, 94, 7, 102, 10, 113, 10, 124, 7, 132, 5, 138, 6, 145, 9}},
        {13, 48, {0, 11, 12, 10, 23, 10, 34, 9, 45, 11, 57, 10, 68, 10, 79, 10, 90, 11, 102, 10, 113, 6, 120, 6, 127, 9, 137, 10, 148, 10, 159, 9}},
        {26, 64, {0, 13, 14, 11, 26, 11, 38, 10, 49, 11, 61, 10, 72, 10, 83, 10, 94, 11, 106, 5, 112, 9, 122, 10, 133, 10, 144, 12, 157, 12, 170, 11}},
        {39, 80, {1, 11, 13, 11, 25, 10, 36, 10, 47, 10, 58, 11, 70, 10, 81, 15, 97, 11, 109, 10, 120, 10, 131, 6, 138, 11, 150, 6, 157, 9, 167, 10}},
        {53, 96, {1, 9, 11, 9, 21, 11, 33, 9, 43, 10, 54, 11, 66, 8, 75, 10, 86, 11, 98, 5, 104, 7, 112, 9, 123, 5, 129, 15, 145, 10, 156, 10}},
        {65, 112, {1, 10, 12, 10, 23, 8, 33, 8, 42, 8, 52, 10, 62, 11, 74, 13, 88, 10, 99, 10, 110, 9, 120, 8, 129, 4, 134, 8, 143, 8, 152, 14}},
        {81, 128, {13, 11}},
    };
    return rows;
}

// The quads stb_easy_font makes for text, as {x0, y0, x1, y1} at scale 1.
std::vector<std::array<float, 4>> TextQuads(const char* text) {
    static char buffer[99999];
    int quads = stb_easy_font_print(0, 0, const_cast<char*>(text), nullptr, buffer, sizeof buffer);
    const float* v = reinterpret_cast<const float*>(buffer);
    std::vector<std::array<float, 4>> out;
    for (int q = 0; q < quads; ++q, v += 16) out.push_back({v[0], v[1], v[8], v[9]});
    return out;
}

// Fills the quads of text, scaled by (xs, ys) and moved to (x, y), into alpha, clipped to a
// rectangle.
void DrawText(std::vector<float>& alpha, int stride, int rows, const char* text, float x, float y, float xs, float ys,
              int cx0, int cy0, int cx1, int cy1) {
    for (const auto& q : TextQuads(text)) {
        float x0 = x + q[0] * xs, y0 = y + q[1] * ys, x1 = x + q[2] * xs, y1 = y + q[3] * ys;
        for (int py = int(std::floor(y0)); py < int(std::ceil(y1)); ++py)
            for (int px = int(std::floor(x0)); px < int(std::ceil(x1)); ++px) {
                if (px < cx0 || py < cy0 || px >= cx1 || py >= cy1 || px < 0 || py < 0 || px >= stride || py >= rows) continue;
                double cover = (std::fmin(px + 1.0, x1) - std::fmax(double(px), x0)) * (std::fmin(py + 1.0, y1) - std::fmax(double(py), y0));
                float& a = alpha[size_t(py) * stride + px];
                a = float(std::fmin(1.0, a + cover));
            }
    }
}

Image GlyphSheet() {
    const int W = 256, H = 128;
    std::vector<float> alpha(W * H, 0);
    for (const GlyphRow& row : GlyphRows())
        for (size_t i = 0; i + 1 < row.xw.size(); i += 2) {
            int c = row.first + int(i / 2);
            int gx = row.xw[i], gw = row.xw[i + 1];
            char text[2] = {char(c >= 127 ? '?' : c), 0};
            if (c == 32) continue;
            // The easy-font glyphs are about 5 x 7 (descenders to 9) and the cells of the
            // glyph table 5 to 15 wide: each glyph is stretched across its cell, less a pixel
            // either side, so that text set with the table's advances is not letter-spaced.
            // One height for all keeps the baseline: 9 rows of the font fill 11 of the cell.
            float left = 1e9f, right = -1e9f;
            for (const auto& q : TextQuads(text)) {
                left = std::fmin(left, q[0]);
                right = std::fmax(right, q[2]);
            }
            if (right <= left) continue;
            const float xs = float(gw - 2) / (right - left), ys = 11.0f / 9.0f;
            DrawText(alpha, W, H, text, float(gx + 1) - left * xs, float(row.y) + 0.5f, xs, ys, gx, row.y, gx + gw, row.y + 12);
        }
    Image img(W * H);
    for (int i = 0; i < W * H; ++i) img[i] = White(alpha[i]);
    return img;
}

Image Splash() {
    const int W = 512, H = 384;
    std::vector<float> text(W * H, 0);
    const char* title = "Tavelorin";
    float scale = 6.0f;
    float tw = float(stb_easy_font_width(const_cast<char*>(title))) * scale;
    DrawText(text, W, H, title, (W - tw) / 2, H / 2.0f - 24, scale, scale, 0, 0, W, H);
    Image img(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double t = double(y) / H, g = Cloudy(x * 0.5, y * 0.5, 21) * 0.15;
            double r = 0.08 + 0.10 * t + g, gg = 0.10 + 0.20 * t + g, b = 0.22 + 0.35 * t + g;
            double a = text[size_t(y) * W + x];
            r = r * (1 - a) + 0.95 * a;
            gg = gg * (1 - a) + 0.90 * a;
            b = b * (1 - a) + 0.75 * a;
            auto ch = [](double v) { return uint32_t(std::lround(std::fmin(1, std::fmax(0, v)) * 255)); };
            img[size_t(y) * W + x] = 0xFF000000u | (ch(r) << 16) | (ch(gg) << 8) | ch(b);
        }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavimages <output .cpp>\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> images;
    Image blank(kShape * kShape, 0);
    images.push_back(tavw::MakeDds(kShape, kShape, blank.data()));
    for (const Image& s : ParticleShapes()) images.push_back(tavw::MakeDds(kShape, kShape, s.data()));
    Image glyphs = GlyphSheet();
    images.push_back(tavw::MakeDds(256, 128, glyphs.data()));
    Image splash = Splash();
    images.push_back(tavw::MakePng(512, 384, splash.data(), true));
    if (images.size() != 17) return 1;

    std::vector<uint8_t> table;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) table.push_back(uint8_t(v >> (8 * i)));
    };
    put(uint32_t(images.size()));
    uint32_t offset = 4 + uint32_t(images.size()) * 8;
    for (const auto& im : images) {
        put(uint32_t(im.size()));
        put(offset);
        offset += uint32_t(im.size());
    }
    for (const auto& im : images) table.insert(table.end(), im.begin(), im.end());

    FILE* f = std::fopen(argv[1], "w");
    if (!f) return 1;
    std::fprintf(f, "// Generated by tools/builtin_images.cpp (tavimages); do not edit.\n#include <cstdint>\n\n");
    std::fprintf(f, "extern const uint8_t g_BuiltinImageTable[] = {\n");
    for (size_t i = 0; i < table.size(); ++i) std::fprintf(f, "%u,%s", table[i], (i % 32 == 31) ? "\n" : "");
    std::fprintf(f, "};\nextern const uint64_t g_BuiltinImageTableSize = %zu;\n", table.size());
    std::fclose(f);
    return 0;
}
