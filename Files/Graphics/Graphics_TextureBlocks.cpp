/*
 * Decodes ETC1 and PVRTC texture blocks into rows of 32-bit ARGB pixels, reorders texture elements
 * stored in interleaved (twiddled) order, and allocates a block that begins with a PVR header. The
 * size functions check the sides and give the bytes a decoder needs; the decoders call them first
 * and return false before writing output when the input is too short. ETC1 blocks decode
 * independently, in row order. PVRTC blocks are reached through the twiddled index and depend on
 * their neighbours, so that decoder first builds weights for the whole block grid and then blends
 * colours. No state is kept between calls.
 */
#include "Files/Graphics/Graphics_TextureBlocks.h"

#include <cstring>
#include <vector>

#include "Platform/MemoryManager.h"

namespace {

// The size and allocation functions go through this check, so their later arithmetic can count on
// sides of at least 1 and on a fixed upper bound.
bool ValidSide(int32_t v) { return v >= 1 && v <= kTextureBlockMaxSide; }

// Alpha goes in the top byte: Word(255, 1, 2, 3) gives 0xFF010203.
uint32_t Word(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

uint8_t Clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// ---------------------------------------------------------------- ETC1

// The intensity modifiers of the eight table codewords: the small and the large step.
constexpr int32_t kEtcModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// Repeats the four bits so that 0 stays 0 and 15 becomes 255; 10 becomes 0xAA.
int32_t Extend4(uint32_t v) { return int32_t((v << 4) | v); }
// Fills the three low bits with the top bits of the value, so 31 becomes 255 and 16 becomes 132.
int32_t Extend5(uint32_t v) { return int32_t((v << 3) | (v >> 2)); }
// A 3-bit two's-complement difference.
int32_t Signed3(uint32_t v) { return (v & 4) ? int32_t(v) - 8 : int32_t(v); }

// One 4 x 4 block into pixels[y * 4 + x].
void DecodeEtcBlock(const uint8_t* b, uint32_t pixels[16]) {
    // Both halves are read with the first byte highest, whatever the byte order of the machine.
    // The upper half holds the colours, table choices and flags, the lower half the pixel indices.
    const uint32_t hi = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    const uint32_t lo = (uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) | (uint32_t(b[6]) << 8) | b[7];
    const bool flip = (hi & 1) != 0;
    const bool differential = (hi & 2) != 0;
    // Each half of the block has its own modifier row: table[0] goes with base[0] and table[1]
    // with base[1].
    const uint32_t table[2] = {(hi >> 5) & 7, (hi >> 2) & 7};
    int32_t base[2][3];
    if (differential) {
        const uint32_t r = (hi >> 27) & 31, g = (hi >> 19) & 31, bl = (hi >> 11) & 31;
        base[0][0] = Extend5(r);
        base[0][1] = Extend5(g);
        base[0][2] = Extend5(bl);
        // The second colour is the first plus the difference; a sum outside 0..31 is not a
        // valid block, and its low five bits are taken.
        base[1][0] = Extend5(uint32_t(int32_t(r) + Signed3((hi >> 24) & 7)) & 31);
        base[1][1] = Extend5(uint32_t(int32_t(g) + Signed3((hi >> 16) & 7)) & 31);
        base[1][2] = Extend5(uint32_t(int32_t(bl) + Signed3((hi >> 8) & 7)) & 31);
    } else {
        // Without differences the two colours have four bits per channel and their nibbles
        // alternate: first red, second red, first green and so on.
        base[0][0] = Extend4((hi >> 28) & 15);
        base[1][0] = Extend4((hi >> 24) & 15);
        base[0][1] = Extend4((hi >> 20) & 15);
        base[1][1] = Extend4((hi >> 16) & 15);
        base[0][2] = Extend4((hi >> 12) & 15);
        base[1][2] = Extend4((hi >> 8) & 15);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Pixel indices run down the columns; the high bits are in the upper half-word.
            const int i = x * 4 + y;
            const uint32_t msb = (lo >> (16 + i)) & 1, lsb = (lo >> i) & 1;
            // The flip flag splits the block into a top and a bottom half; without it the halves
            // are left and right.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int32_t step = kEtcModifiers[table[sub]][lsb];
            // The low bit picks the small or large step and the high bit its sign. With table row
            // 0 and both bits set the pixel is its base colour minus 8, clamped per channel.
            const int32_t mod = msb ? -step : step;
            pixels[y * 4 + x] =
                Word(255, Clamp255(base[sub][0] + mod), Clamp255(base[sub][1] + mod), Clamp255(base[sub][2] + mod));
        }
}

// ---------------------------------------------------------------- PVRTC

uint32_t PowerOfTwoAtLeast(uint32_t v) {
    // Gives 1 for 0 and 1, and 8 for 5. A value above 2^31 would shift p to zero and the loop
    // would not end; block counts made from a 32-bit side stay far below that.
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// The stored extent of a PVRTC image, which can be larger than the image itself. Both block counts
// are powers of two, as the twiddled index requires.
struct PvrGrid {
    uint32_t blockW, blockH;  // pixels per block
    uint32_t blocksX, blocksY;
};

// Rounds partial blocks up, then raises the counts to a power of two of at least 2. A 20 x 9 image
// at four bits per pixel needs 5 x 3 blocks and gets a grid of 8 x 4. The sides must have been
// checked before.
PvrGrid Grid(bool twoBits, int32_t width, int32_t height) {
    PvrGrid g;
    g.blockW = twoBits ? 8 : 4;
    g.blockH = 4;
    const uint32_t bx = (uint32_t(width) + g.blockW - 1) / g.blockW, by = (uint32_t(height) + g.blockH - 1) / g.blockH;
    g.blocksX = PowerOfTwoAtLeast(bx < 2 ? 2 : bx);
    g.blocksY = PowerOfTwoAtLeast(by < 2 ? 2 : by);
    return g;
}

// A base colour in five bits per colour channel and four for alpha.
struct Colour5 {
    int32_t r, g, b, a;
};

// Repeats the top bit at the bottom so the full range is kept: 15 becomes 31 and 8 becomes 17.
uint32_t Widen4To5(uint32_t v) { return (v << 1) | (v >> 3); }

// Colour B: the upper half-word of the colour word. Colour A: the lower one without its lowest
// bit (the modulation mode), so its opaque blue has four bits and its translucent blue three.
Colour5 ColourB(uint32_t word) {
    // Bit 15 of the half-word marks an opaque colour, which gets alpha 15. Otherwise three alpha
    // bits are doubled into even values from 0 to 14, so a translucent colour does not reach full
    // alpha.
    const uint32_t c = word >> 16;
    if (c & 0x8000) return {int32_t((c >> 10) & 31), int32_t((c >> 5) & 31), int32_t(c & 31), 15};
    return {int32_t(Widen4To5((c >> 8) & 15)), int32_t(Widen4To5((c >> 4) & 15)), int32_t(Widen4To5(c & 15)),
            int32_t(((c >> 12) & 7) << 1)};
}
Colour5 ColourA(uint32_t word) {
    const uint32_t c = word & 0xFFFF;
    if (c & 0x8000) return {int32_t((c >> 10) & 31), int32_t((c >> 5) & 31), int32_t(Widen4To5((c >> 1) & 15)), 15};
    // Three blue bits are widened to five by repeating the upper two: 5 becomes 22.
    const uint32_t b3 = (c >> 1) & 7;
    return {int32_t(Widen4To5((c >> 8) & 15)), int32_t(Widen4To5((c >> 4) & 15)), int32_t((b3 << 2) | (b3 >> 1)),
            int32_t(((c >> 12) & 7) << 1)};
}

// Modulation weights in eighths of colour B: the four stored values.
constexpr int32_t kPvrWeights[4] = {0, 3, 5, 8};
// Marks a weight still to be interpolated; it lies outside the real weights, which run from 0 to
// 8.
constexpr int8_t kUnset = -1;

}  // namespace

// Eight bytes per 4 x 4 block, with partial blocks counted whole: 5 x 4 pixels take 16 bytes.
// Returns 0 for a side out of range, which the decoder treats as failure.
uint64_t ETC1_DataSize(int32_t width, int32_t height) {
    if (!ValidSide(width) || !ValidSide(height)) return 0;
    return uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4) * 8u;
}

// The caller provides room for width * height words in out. Extra input bytes are ignored.
bool ETC1_Decompress(const uint8_t* blocks, size_t length, int32_t width, int32_t height, uint32_t* out) {
    const uint64_t need = ETC1_DataSize(width, height);
    if (need == 0 || !blocks || !out || uint64_t(length) < need) return false;
    const int32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    uint32_t pixels[16];
    for (int32_t by = 0; by < bh; ++by)
        for (int32_t bx = 0; bx < bw; ++bx) {
            DecodeEtcBlock(blocks + (uint64_t(by) * uint64_t(bw) + uint64_t(bx)) * 8u, pixels);
            // Only the part of the block inside the image is kept.
            for (int32_t y = 0; y < 4 && by * 4 + y < height; ++y)
                for (int32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                    out[uint64_t(by * 4 + y) * uint64_t(width) + uint64_t(bx * 4 + x)] = pixels[y * 4 + x];
        }
    return true;
}

// Interleaves the coordinate bits, y in the even places and x in the odd ones, up to the smaller
// side; the remaining bits of the longer side go on top. In an 8 x 4 grid, x = 5 and y = 2 give 6
// from the interleaved bits plus 1 << 4, so 22. Both sides must be powers of two, or indices can
// run past width * height.
uint64_t Texture_TwiddledIndex(uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    const uint32_t smaller = width < height ? width : height;
    uint64_t index = 0;
    uint32_t shift = 0;
    for (uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift) {
        if (y & bit) index |= uint64_t(1) << (2 * shift);
        if (x & bit) index |= uint64_t(1) << (2 * shift + 1);
    }
    const uint32_t rest = (width > height ? x : y) >> shift;
    return index | (uint64_t(rest) << (2 * shift));
}

// Counts the whole grid, not just the blocks the image covers: 20 x 9 pixels at four bits per
// pixel need 8 * 4 * 8 = 256 bytes.
uint64_t PVRTC_DataSize(bool twoBits, int32_t width, int32_t height) {
    if (!ValidSide(width) || !ValidSide(height)) return 0;
    const PvrGrid g = Grid(twoBits, width, height);
    return uint64_t(g.blocksX) * uint64_t(g.blocksY) * 8u;
}

// With wrap set, neighbours beyond an edge come from the opposite side of the grid; otherwise the
// edge is repeated. The caller provides width * height words in out.
bool PVRTC_Decompress(const uint8_t* data, size_t length, bool twoBits, int32_t width, int32_t height, bool wrap,
                      uint32_t* out) {
    const uint64_t need = PVRTC_DataSize(twoBits, width, height);
    if (need == 0 || !data || !out || uint64_t(length) < need) return false;
    const PvrGrid g = Grid(twoBits, width, height);
    const uint32_t gridW = g.blocksX * g.blockW, gridH = g.blocksY * g.blockH;
    auto block = [&](uint32_t bx, uint32_t by) {
        return data + Texture_TwiddledIndex(g.blocksX, g.blocksY, bx, by) * 8u;
    };
    // Words are read lowest byte first, unlike the ETC1 halves. A block is a modulation word
    // followed by a colour word.
    auto word = [](const uint8_t* p) {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    };

    // First the modulation weight of every pixel of the grid (eighths of colour B) and whether
    // it is a punch-through pixel; the pixels that 2-bit interpolated blocks do not store are
    // filled from their neighbours afterwards.
    std::vector<int8_t> weight(size_t(gridW) * gridH);
    std::vector<uint8_t> punch(size_t(gridW) * gridH, 0);
    std::vector<uint8_t> fill;  // per pixel: 0 stored, 1 both directions, 2 horizontal, 3 vertical
    if (twoBits) fill.assign(size_t(gridW) * gridH, 0);
    for (uint32_t by = 0; by < g.blocksY; ++by)
        for (uint32_t bx = 0; bx < g.blocksX; ++bx) {
            const uint8_t* p = block(bx, by);
            const uint32_t mod = word(p), colour = word(p + 4);
            // The mode flag shares the half-word of colour A, which is why ColourA shifts it away.
            const bool mode = (colour & 1) != 0;
            for (uint32_t y = 0; y < g.blockH; ++y)
                for (uint32_t x = 0; x < g.blockW; ++x) {
                    const size_t at = size_t(by * g.blockH + y) * gridW + (bx * g.blockW + x);
                    if (!twoBits) {
                        // Two bits per pixel, row by row from the lowest bits: pixel (3, 1) uses
                        // bits 14 and 15.
                        const uint32_t v = (mod >> (2 * (y * 4 + x))) & 3;
                        if (mode) {
                            // Punch-through: the middle values are the halfway colour, the
                            // second of them with no alpha at all.
                            weight[at] = int8_t(v == 0 ? 0 : v == 3 ? 8 : 4);
                            punch[at] = v == 2;
                        } else {
                            weight[at] = int8_t(kPvrWeights[v]);
                        }
                    } else if (!mode) {
                        // One bit for each of the 32 pixels, so a pixel is purely colour A or
                        // purely colour B.
                        weight[at] = int8_t(((mod >> (y * 8 + x)) & 1) ? 8 : 0);
                    } else if (((x + y) & 1) == 0) {
                        // Sixteen two-bit values cover the pixels where x + y is even, like one
                        // colour of a chessboard. Pixel (1, 1) has k = 4.
                        const uint32_t k = (y * 8 + x) / 2;
                        uint32_t v = (mod >> (2 * k)) & 3;
                        // The lowest bit of the first value (and of the eleventh, when the first
                        // says so) chooses how the other pixels are filled, so those values keep
                        // only their upper bit.
                        if (k == 0 || (k == 10 && (mod & 1))) v = (v & 2) ? 3 : 0;
                        weight[at] = int8_t(kPvrWeights[v]);
                    } else {
                        weight[at] = kUnset;
                        // A clear lowest bit means the average of four neighbours. When it is set,
                        // bit 20, the low bit of the eleventh value, selects vertical when set and
                        // horizontal when clear.
                        fill[at] = (mod & 1) == 0 ? 1 : ((mod >> 20) & 1) ? 3 : 2;
                    }
                }
        }
    // This pass has to wait until the grid is complete, because neighbours may lie in blocks that
    // are read later.
    if (twoBits) {
        auto at = [&](int64_t x, int64_t y) -> int32_t {
            if (wrap) {
                x = (x + gridW) % gridW;
                y = (y + gridH) % gridH;
            } else {
                x = x < 0 ? 0 : x >= gridW ? gridW - 1 : x;
                y = y < 0 ? 0 : y >= gridH ? gridH - 1 : y;
            }
            const int8_t w = weight[size_t(y) * gridW + size_t(x)];
            // Block sides are even, so the chessboard pattern continues across blocks and the
            // neighbours of a filled pixel are stored ones. Without wrapping, a neighbour beyond
            // the edge is clamped back to the pixel itself, which is still unset and counts as the
            // halfway weight 4. The order of filling therefore does not change the result.
            return w == kUnset ? 4 : w;
        };
        for (uint32_t y = 0; y < gridH; ++y)
            for (uint32_t x = 0; x < gridW; ++x) {
                const size_t i = size_t(y) * gridW + x;
                if (!fill[i]) continue;
                const int32_t h = at(int64_t(x) - 1, y) + at(int64_t(x) + 1, y);
                const int32_t v = at(x, int64_t(y) - 1) + at(x, int64_t(y) + 1);
                // Averages are rounded to the nearest weight: neighbours 8, 3, 5 and 0 add up to
                // 16 and give 18 / 4 = 4.
                if (fill[i] == 1) weight[i] = int8_t((h + v + 2) / 4);
                else weight[i] = int8_t(((fill[i] == 2 ? h : v) + 1) / 2);
            }
    }

    // Then the two colours of each pixel, blended bilinearly from the four blocks whose
    // centres surround it, and the modulation between them.
    const int32_t total = int32_t(g.blockW * g.blockH);  // the weights of the four blocks add up to this
    // Block -1 in a row of 8 becomes block 7 when wrapping and block 0 otherwise. The count is
    // added because the remainder of a negative number can be negative.
    auto wrapBlock = [&](int64_t b, uint32_t count) -> uint32_t {
        if (wrap) return uint32_t((b % count + count) % count);
        return uint32_t(b < 0 ? 0 : b >= count ? count - 1 : b);
    };
    for (int32_t py = 0; py < height; ++py)
        for (int32_t px = 0; px < width; ++px) {
            // Moves the origin to a block centre, so that (bx0, by0) is the block whose centre
            // lies at or before the pixel. In the first half block the result is negative.
            const int64_t sx = int64_t(px) - g.blockW / 2, sy = int64_t(py) - g.blockH / 2;
            // Divides rounding down, where plain division would round towards zero. For px = 0 and
            // blocks 4 wide, sx is -2, bx0 is -1 and fx is 2, which keeps fx within 0..3.
            const int64_t bx0 = sx >= 0 ? sx / g.blockW : -((-sx + g.blockW - 1) / g.blockW);
            const int64_t by0 = sy >= 0 ? sy / g.blockH : -((-sy + g.blockH - 1) / g.blockH);
            const int32_t fx = int32_t(sx - bx0 * g.blockW), fy = int32_t(sy - by0 * g.blockH);
            // The order is upper left, upper right, lower left, lower right, matching the bits of
            // k below. With fx = fy = 2 in a 4 x 4 block each weight is 4.
            const int32_t w[4] = {int32_t(g.blockW - fx) * int32_t(g.blockH - fy), fx * int32_t(g.blockH - fy),
                                  int32_t(g.blockW - fx) * fy, fx * fy};
            const uint32_t xs[2] = {wrapBlock(bx0, g.blocksX), wrapBlock(bx0 + 1, g.blocksX)};
            const uint32_t ys[2] = {wrapBlock(by0, g.blocksY), wrapBlock(by0 + 1, g.blocksY)};
            int64_t a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const uint32_t colour = word(block(xs[k & 1], ys[k >> 1]) + 4);
                const Colour5 ca = ColourA(colour), cb = ColourB(colour);
                a[0] += int64_t(w[k]) * ca.r, a[1] += int64_t(w[k]) * ca.g, a[2] += int64_t(w[k]) * ca.b, a[3] += int64_t(w[k]) * ca.a;
                b[0] += int64_t(w[k]) * cb.r, b[1] += int64_t(w[k]) * cb.g, b[2] += int64_t(w[k]) * cb.b, b[3] += int64_t(w[k]) * cb.a;
            }
            // Weights are laid out by the grid's width, while out is laid out by the image's
            // width; mixing them up would skew images narrower than their grid.
            const size_t i = size_t(py) * gridW + size_t(px);
            const int64_t m = weight[i];
            uint8_t c[4];
            for (int ch = 0; ch < 4; ++ch) {
                // One rounding from the blended value to eight bits: colour channels have five
                // bits, alpha four.
                const int64_t scale = int64_t(ch == 3 ? 15 : 31) * total * 8;
                // Keeps the full precision until the single division. If both colours have channel
                // value 16 in 4 x 4 blocks, v is 16 * 16 * 8 = 2048 and the scale is 3968, which
                // gives 132.
                const int64_t v = a[ch] * (8 - m) + b[ch] * m;
                c[ch] = uint8_t((v * 255 + scale / 2) / scale);
            }
            // A punch-through pixel keeps its blended colour but loses its alpha, whatever the two
            // block colours say.
            if (punch[i]) c[3] = 0;
            out[size_t(py) * size_t(width) + size_t(px)] = Word(c[3], c[0], c[1], c[2]);
        }
    return true;
}

// The short form treats the image as repeating at its edges.
bool PVRTC_Decompress(const uint8_t* data, size_t length, bool twoBits, int32_t width, int32_t height, uint32_t* out) {
    return PVRTC_Decompress(data, length, twoBits, width, height, true, out);
}

// Returns a block with the header filled in and room for the image data after it, which the caller
// has to write. On refusal or failed allocation the result is null and *outSize is 0.
uint8_t* PVR_AllocHeader(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight, int32_t bitsPerPixel,
                         bool mipChain, uint64_t* outSize) {
    if (outSize) *outSize = 0;
    if (!ValidSide(width) || !ValidSide(height) || minWidth < 0 || minWidth > kTextureBlockMaxSide || minHeight < 0 ||
        minHeight > kTextureBlockMaxSide || bitsPerPixel < 1 || bitsPerPixel > 128)
        return nullptr;
    uint64_t bits = 0;
    // Adds up the levels down to 1 x 1, counting a level as no smaller than the minimum size. An 8
    // x 8 chain at 4 bits with an 8 x 8 minimum has four levels of 256 bits, so 128 bytes.
    for (int32_t w = width, h = height;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        bits += uint64_t(bitsPerPixel) * uint64_t(w > minWidth ? w : minWidth) * uint64_t(h > minHeight ? h : minHeight);
        if (!mipChain || (w == 1 && h == 1)) break;
    }
    const uint64_t dataSize = bits / 8;
    const uint64_t size = kPVRHeaderSize + dataSize;
    // The header stores the data size in 32 bits, so a larger one cannot be described.
    if (dataSize > 0xFFFFFFFFu) return nullptr;
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(int64_t(size), true));
    if (!block) return nullptr;
    // Height comes before width. The thirteen words take 52 bytes, so kPVRHeaderSize must not be
    // smaller than that.
    const uint32_t words[13] = {kPVRHeaderSize, uint32_t(height), uint32_t(width), 0, 0, uint32_t(dataSize),
                                uint32_t(bitsPerPixel), 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 13; ++i)
        for (int k = 0; k < 4; ++k) block[i * 4 + k] = uint8_t(words[i] >> (8 * k));
    if (outSize) *outSize = size;
    return block;
}

// Fills a width x height area in row order by repeating a tile, whose elements may be stored
// twiddled or in rows. The destination must hold width * height * elementSize bytes and must not
// overlap the source.
bool Texture_CopyTwiddled(uint8_t* destination, int32_t width, int32_t height, const uint8_t* source,
                          size_t sourceLength, int32_t tileWidth, int32_t tileHeight, int32_t elementSize,
                          bool twiddled) {
    if (!destination || !source || !ValidSide(width) || !ValidSide(height) || !ValidSide(tileWidth) ||
        !ValidSide(tileHeight) || elementSize < 1 || elementSize > 16)
        return false;
    // The twiddled index would leave the tile otherwise: in a 3 x 3 tile, element (2, 2) would get
    // index 12 out of 9.
    if (twiddled && ((tileWidth & (tileWidth - 1)) != 0 || (tileHeight & (tileHeight - 1)) != 0)) return false;
    const uint64_t tileBytes = uint64_t(tileWidth) * uint64_t(tileHeight) * uint64_t(elementSize);
    if (uint64_t(sourceLength) < tileBytes) return false;
    const size_t e = size_t(elementSize);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Coordinates past the tile start over: with a tile 4 wide, x = 9 reads column 1. A
            // tile larger than the area is cut off.
            const uint32_t tx = uint32_t(x % tileWidth), ty = uint32_t(y % tileHeight);
            const uint64_t from = twiddled ? Texture_TwiddledIndex(uint32_t(tileWidth), uint32_t(tileHeight), tx, ty)
                                           : uint64_t(ty) * uint64_t(tileWidth) + tx;
            std::memcpy(destination + (size_t(y) * size_t(width) + size_t(x)) * e, source + from * e, e);
        }
    return true;
}
