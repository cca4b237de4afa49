// Draws the texture page of the maze example (examples/maze): a 128 x 128 PNG holding
//
//   (0, 0)     the floor, 64 x 64, drawn tiled over the room as its background
//   (64, 0)    the brick wall, 32 x 32
//   (0, 64)    the player, 4 frames of 24 x 24 side by side (feet stepping)
//   (0, 88)    the gem, 8 frames of 16 x 16 side by side (a glint sweeping over it)
//   (0, 104)   the coin, 8 frames of 16 x 16 side by side (turning about its upright axis)
//
// The [entries] of examples/maze/game.txt name these rectangles; the page made from this
// program is committed as examples/maze/maze.png.
//
//   tavart <output .png>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "writer/TextureChunks.h"

namespace {

constexpr int kPage = 128;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }

uint8_t Byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }
uint32_t Argb(Rgb c, double alpha = 1.0) {
    return (uint32_t(Byte(alpha * 255)) << 24) | (uint32_t(Byte(c.r)) << 16) | (uint32_t(Byte(c.g)) << 8) | Byte(c.b);
}

// Small repeatable noise in [0, 1].
double Noise(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

class Page {
public:
    Page() : px_(size_t(kPage) * kPage, 0) {}
    void Set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < kPage && y < kPage) px_[size_t(y) * kPage + size_t(x)] = c;
    }
    const std::vector<uint32_t>& Pixels() const { return px_; }

private:
    std::vector<uint32_t> px_;
};

// A picture drawn by a function of a point in the picture answering whether the point is
// covered and its colour; four by four samples a pixel smooth the edges.
using Shader = std::function<bool(double x, double y, Rgb* colour)>;

void Paint(Page& page, int left, int top, int w, int h, const Shader& shade) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb sum{0, 0, 0};
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    Rgb c;
                    if (shade(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4, &c)) {
                        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                        ++hits;
                    }
                }
            }
            if (hits) page.Set(left + x, top + y, Argb(Scale(sum, 1.0 / hits), hits / 16.0));
        }
    }
}

// Four flagstones of slate with darker joints; tiles seamlessly.
void Floor(Page& page) {
    const Rgb stone[4] = {{58, 70, 84}, {64, 74, 86}, {54, 66, 80}, {62, 72, 90}};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            int sx = x % 32, sy = y % 32;
            int k = (x / 32) + 2 * (y / 32);
            double n = Noise(x, y, 7) * 0.5 + Noise(x / 4, y / 4, 11) * 0.5;
            Rgb c = Scale(stone[k], 0.85 + 0.3 * n);
            if (sx == 0 || sy == 0) c = {34, 40, 48};                 // joint
            else if (sx == 1 || sy == 1) c = Scale(c, 1.18);          // lit edge
            else if (sx == 31 || sy == 31) c = Scale(c, 0.78);        // shaded edge
            page.Set(x, y, Argb(c));
        }
    }
}

// Red-brown bricks in running bond with pale mortar, lit from the top left.
void Wall(Page& page, int left, int top) {
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            int row = y / 8, by = y % 8;
            int shift = (row % 2) ? 8 : 0;
            int bx = (x + shift) % 16;
            int brick = ((x + shift) / 16) + row * 3;
            Rgb c;
            if (by == 7 || bx == 15) {
                c = {150, 142, 128};  // mortar
            } else {
                double n = Noise(x, y, 3) * 0.25 + Noise(brick, 0, 5) * 0.2;
                c = Scale(Rgb{150, 64, 44}, 0.8 + n);
                if (by == 0 || bx == 0) c = Scale(c, 1.25);
                else if (by == 6 || bx == 14) c = Scale(c, 0.72);
            }
            if (x == 0 || y == 0) c = Scale(c, 1.1);
            if (x == 31 || y == 31) c = Scale(c, 0.6);
            page.Set(left + x, top + y, Argb(c));
        }
    }
}

// A round blue walker with two eyes looking ahead and feet stepping in turn.
void Player(Page& page, int left, int top, int frame) {
    const double lift[4][2] = {{0, 0}, {2, 0}, {0, 0}, {0, 2}};  // how far each foot is raised
    Paint(page, left, top, 24, 24, [&](double x, double y, Rgb* c) {
        const double cx = 12, cy = 11, r = 9.5;
        double dx = x - cx, dy = y - cy;
        double d = std::sqrt(dx * dx + dy * dy);
        // Feet: two small dark ovals under the body.
        for (int f = 0; f < 2; ++f) {
            double fx = f == 0 ? 7.5 : 16.5, fy = 20.5 - lift[frame][f];
            double ex = (x - fx) / 3.2, ey = (y - fy) / 2.2;
            if (ex * ex + ey * ey <= 1 && d > r - 0.5) {
                *c = {30, 40, 90};
                return true;
            }
        }
        if (d > r) return false;
        if (d > r - 1.2) {
            *c = {20, 30, 80};  // outline
            return true;
        }
        // Eyes.
        for (int e = 0; e < 2; ++e) {
            double ex = x - (e == 0 ? 8.5 : 15.5), ey = y - 9;
            double ed = std::sqrt(ex * ex + ey * ey);
            if (ed <= 1.4 && ey > -1.5) {
                *c = {10, 10, 20};
                return true;
            }
            if (ed <= 2.8) {
                *c = {250, 250, 250};
                return true;
            }
        }
        // Body shaded from a light at the top left.
        double lit = std::clamp(0.65 - (dx + dy) / (2.5 * r), 0.0, 1.0);
        *c = Mix(Rgb{30, 90, 200}, Rgb{130, 200, 255}, lit);
        return true;
    });
}

// A green cut gem; a bright band sweeps across it over the eight frames.
void Gem(Page& page, int left, int top, int frame) {
    Paint(page, left, top, 16, 16, [&](double x, double y, Rgb* c) {
        double dx = x - 8, dy = y - 8;
        double m = std::fabs(dx) / 6.5 + std::fabs(dy) / 7.5;
        if (m > 1) return false;
        Rgb base = dx < 0 ? (dy < 0 ? Rgb{120, 240, 150} : Rgb{30, 150, 70}) : (dy < 0 ? Rgb{70, 210, 110} : Rgb{20, 110, 50});
        if (m > 0.86) base = {10, 70, 30};  // rim
        double band = (x + y) - (frame * 4.0 - 4);
        if (std::fabs(band) < 1.6) base = Mix(base, Rgb{255, 255, 255}, 0.75 * (1 - std::fabs(band) / 1.6));
        *c = base;
        return true;
    });
    // A small sparkle at the top on every other frame.
    if (frame % 2 == 0) {
        uint32_t white = Argb({255, 255, 240});
        int sx = left + 4 + (frame / 2) % 2 * 7, sy = top + 3;
        page.Set(sx, sy, white);
        page.Set(sx - 1, sy, Argb({255, 255, 240}, 0.6));
        page.Set(sx + 1, sy, Argb({255, 255, 240}, 0.6));
        page.Set(sx, sy - 1, Argb({255, 255, 240}, 0.6));
        page.Set(sx, sy + 1, Argb({255, 255, 240}, 0.6));
    }
}

// A gold coin turning: its width follows the cosine of the turn, its face darkens edge-on.
void Coin(Page& page, int left, int top, int frame) {
    double turn = frame * kPi / 8;
    double half = std::max(1.2, 6.5 * std::fabs(std::cos(turn)));
    Paint(page, left, top, 16, 16, [&](double x, double y, Rgb* c) {
        double dx = (x - 8) / half, dy = (y - 8) / 6.5;
        double d = dx * dx + dy * dy;
        if (d > 1) return false;
        double face = 0.55 + 0.45 * std::fabs(std::cos(turn));
        Rgb gold = Mix(Rgb{170, 110, 20}, Rgb{255, 220, 90}, std::clamp(0.7 - (dx + dy) * 0.35, 0.0, 1.0));
        if (d > 0.62) gold = Scale(gold, 0.78);              // raised rim
        if (std::fabs(dx) < 0.18 && std::fabs(dy) < 0.5) gold = Rgb{255, 240, 170};  // the mark
        *c = Scale(gold, face);
        return true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavart OUTPUT.png\n");
        return 2;
    }
    Page page;
    Floor(page);
    Wall(page, 64, 0);
    for (int f = 0; f < 4; ++f) Player(page, f * 24, 64, f);
    for (int f = 0; f < 8; ++f) Gem(page, f * 16, 88, f);
    for (int f = 0; f < 8; ++f) Coin(page, f * 16, 104, f);
    tavw::Bytes png = tavw::MakePng(kPage, kPage, page.Pixels().data());
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "tavart: cannot write %s\n", argv[1]);
        return 1;
    }
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "tavart: cannot write %s\n", argv[1]);
    return ok ? 0 : 1;
}
