/*
 * Builds, edits, stores and exports images kept as rows of 32-bit pixel words. The constructing
 * functions start from an empty bitmap, obtain their block through Allocate and then fill it, so
 * leaving early hands back an empty bitmap. An alpha byte of zero links the editing steps:
 * RemoveBackground produces it, FillTransparentColors recolours beneath it, SmoothEdges fades the
 * pixels around it and GetBoundingBox skips it. Script colours have red in the low byte and are
 * swapped to pixel order just before they are stored. For PNG output the words are first spread
 * into R, G, B, A bytes, and the rows then go to one shared libpng writer.
 */
#include "Files/Graphics/Graphics_Bitmap32.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/FileReplace.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Port/Image/Image.h"
#include "Files/Platform/Win32/TBitmapM.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Nearest integer, halves to even; anything that is not a number gives 0.
int32_t RoundChannel(float v) {
    // Only a NaN differs from itself. It has to go first, because converting it to an integer is
    // undefined.
    if (!(v == v)) return 0;
    // The limits keep the cast below within int32_t, infinities included. Channel values lie far
    // inside them.
    if (v > 1e6f) v = 1e6f;
    if (v < -1e6f) v = -1e6f;
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return int32_t(std::nearbyint(v));
}

// A script colour 0x00BBGGRR as an opaque pixel word 0xFFRRGGBB.
uint32_t ScriptToPixel(uint32_t c) {
    // Red and blue change places while green stays: 0x00112233 becomes 0xFF332211.
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// t = a / b, with 0 for an empty range.
float Ratio(float a, float b) { return b > 0 ? a / b : 0.0f; }

}  // namespace

// The three channels are treated alike, so this works for either byte order as long as c1 and c2
// share it. Mixing 0x00 and 0xFF at t = 0.5 gives 127.5, which rounds to 128.
uint32_t Bitmap32_MergeColor(uint32_t c1, uint32_t c2, float t) {
    float g = 1.0f - t;
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        float a = float((c1 >> (8 * k)) & 0xFFu), b = float((c2 >> (8 * k)) & 0xFFu);
        // The mask stops a value beyond a byte from spilling into the next channel. It wraps and
        // does not clamp: with t = 2, 0x00 and 0xFF give 510, stored as 254.
        out |= (uint32_t(RoundChannel(a * g + b * t)) & 0xFFu) << (8 * k);
    }
    return out;
}

// The bitmap owns its pixel block, which is why copying the class is disabled and Assign
// duplicates the words.
CBitmap32::~CBitmap32() { MEM_FREE(pixels_); }

// All the fields are reset together, so no size or pointer outlives the block it described.
void CBitmap32::Clear() {
    MEM_FREE(pixels_);
    pixels_ = nullptr;
    valid_ = 0;
    width_ = height_ = byteSize_ = 0;
}

// Sizes are multiplied in 64 bits and limited to what the 32-bit byte size can record.
bool CBitmap32::Allocate(int32_t w, int32_t h) {
    // The old pixels go even when the new size is then refused. Resize needs them as its source
    // and therefore allocates its own block.
    Clear();
    if (w <= 0 || h <= 0) return false;
    int64_t bytes = int64_t(w) * int64_t(h) * 4;
    if (bytes > kMaxBytes) return false;
    pixels_ = static_cast<uint32_t*>(MEM_ALLOC(bytes, true));
    if (!pixels_) return false;
    // The bitmap becomes valid only here, with the block in hand, and the size fields follow
    // before anyone can read them.
    valid_ = 1;
    width_ = w;
    height_ = h;
    byteSize_ = int32_t(bytes);
    return true;
}

// A side no texture could hold is refused before anything is allocated: a few bytes of
// stream would otherwise ask for gigabytes.
static bool StreamSidesFit(int32_t w, int32_t h) {
    // The signs are tested first, so the casts to unsigned see positive numbers only.
    return w > 0 && h > 0 && uint32_t(w) <= Image::kMaxSize && uint32_t(h) <= Image::kMaxSize;
}

// The first word picks the layout: 540 is followed by a flag, the sides and a compressed block,
// 800 by the sides and a plain block. With any other form only that word is consumed and the
// bitmap stays invalid.
CBitmap32* CBitmap32::ConstructFromStream(CStream* stream) {
    auto* b = new CBitmap32();
    if (!stream) return b;
    int32_t form = stream->ReadInt();
    if (form == 540) {
        // WriteToStream stores 0 here for an invalid bitmap and nothing after it, so there are no
        // sides to read.
        if (stream->ReadInt() != 1) return b;
        int32_t w = stream->ReadInt(), h = stream->ReadInt();
        if (!StreamSidesFit(w, h)) return b;
        // The returned block belongs to this function and is deleted below whether or not its
        // pixels were used.
        CStream* block = stream->ReadCompressed();
        // This form is written with every pixel: a block of another size is damaged.
        if (block && block->GetSize() == int64_t(w) * int64_t(h) * 4 && b->Allocate(w, h))
            std::memcpy(b->pixels_, block->GetBuffer(), size_t(b->byteSize_));
        CStream::Delete(block);
    } else if (form == 800) {
        int32_t w = stream->ReadInt(), h = stream->ReadInt();
        if (!StreamSidesFit(w, h)) return b;
        CStream* block = stream->ReadSubStream();
        if (block && b->Allocate(w, h)) {
            // Unlike form 540, a block of another length is accepted and the shorter size is
            // copied. For a 2 x 2 image (16 bytes) a 12-byte block fills three pixels and leaves
            // the fourth cleared, and of a 20-byte block the last 4 bytes are ignored.
            int64_t n = block->GetSize() < b->byteSize_ ? block->GetSize() : b->byteSize_;
            if (n > 0) std::memcpy(b->pixels_, block->GetBuffer(), size_t(n));
        }
        CStream::Delete(block);
    }
    return b;
}

// Writes the layout that the 540 branch of ConstructFromStream reads, so the order of the words
// must change in both places or in neither.
bool CBitmap32::WriteToStream(CStream* stream) const {
    if (!stream) return false;
    stream->WriteInt(540);
    stream->WriteInt(valid_ ? 1 : 0);
    // The flag 0 alone is a complete record, so an invalid bitmap counts as written.
    if (!valid_) return true;
    stream->WriteInt(width_);
    stream->WriteInt(height_);
    CStream raw;
    raw.Write(pixels_, byteSize_);
    return stream->WriteCompressed(&raw);
}

// A null or invalid source passes through Assign and leaves the copy invalid.
CBitmap32* CBitmap32::ConstructCopy(const CBitmap32* source) {
    auto* b = new CBitmap32();
    b->Assign(source);
    return b;
}

// With null pixels and a usable size the result is still valid, and keeps the cleared words from
// Allocate.
CBitmap32* CBitmap32::ConstructFromPixels(const uint32_t* pixels, int32_t w, int32_t h) {
    auto* b = new CBitmap32();
    if (b->Allocate(w, h) && pixels) std::memcpy(b->pixels_, pixels, size_t(b->byteSize_));
    return b;
}

void CBitmap32::Assign(const CBitmap32* other) {
    // Without this test Clear would free the very pixels that are about to be copied.
    if (other == this) return;
    Clear();
    // This comes after Clear, so assigning null or an invalid bitmap empties this one.
    if (!other || !other->valid_) return;
    if (Allocate(other->width_, other->height_)) std::memcpy(pixels_, other->pixels_, size_t(byteSize_));
}

CBitmap32* CBitmap32::ConstructRegion(const CBitmap32* s, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* b = new CBitmap32();
    if (!s || !s->valid_ || x < 0 || y < 0 || w <= 0 || h <= 0) return b;
    // A region that sticks out is refused, not clipped: in a source 10 wide, x = 6 with w = 4 ends
    // at 10 and passes, while w = 5 fails. The 64-bit sums keep x + w from wrapping past the test.
    if (int64_t(x) + w > s->width_ || int64_t(y) + h > s->height_) return b;
    if (!b->Allocate(w, h)) return b;
    // Rows are copied one at a time because the source advances by its own width and the region by
    // w.
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(b->pixels_ + int64_t(r) * w, s->pixels_ + int64_t(y + r) * s->width_ + x, size_t(w) * 4);
    return b;
}

// Sides below 1 are raised to 1, so only a size over the limit or a failed allocation gives an
// invalid bitmap.
CBitmap32* CBitmap32::ConstructFilled(int32_t w, int32_t h, int32_t colour) {
    auto* b = new CBitmap32();
    if (!b->Allocate(w < 1 ? 1 : w, h < 1 ? 1 : h)) return b;
    uint32_t p = ScriptToPixel(uint32_t(colour));
    for (int64_t i = 0, n = int64_t(b->width_) * b->height_; i < n; ++i) b->pixels_[i] = p;
    return b;
}

// Kind 0 runs from left to right, 1 from top to bottom, 2 inwards from the nearest edge, 3 inwards
// through nested ellipses, and 4 and 5 from both sides towards the middle column or row.
CBitmap32* CBitmap32::ConstructGradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind) {
    auto* b = new CBitmap32();
    if (!b->Allocate(w < 1 ? 1 : w, h < 1 ? 1 : h)) return b;
    const int32_t bw = b->width_, bh = b->height_;
    // These are the requested sides, not the raised ones. A side of 0 or less makes the range
    // Ratio divides by zero or negative, which yields 0 and so plain colour1.
    const float W = float(w), H = float(h);
    const float g = (W < H ? W : H) * 0.5f;
    const uint32_t c1 = uint32_t(colour1), c2 = uint32_t(colour2);
    // Colours are mixed in script order and swapped only when stored.
    auto put = [&](int32_t x, int32_t y, uint32_t c) { b->pixels_[int64_t(y) * bw + x] = ScriptToPixel(c); };
    auto mn = [](int32_t a, int32_t c) { return a < c ? a : c; };
    switch (kind) {
        case 0:
            for (int32_t x = 0; x < bw; ++x) {
                // The divisor is the full width, so colour2 is approached but not reached: a width
                // of 4 uses t = 0, 0.25, 0.5 and 0.75.
                uint32_t c = Bitmap32_MergeColor(c1, c2, Ratio(float(x), W));
                for (int32_t y = 0; y < bh; ++y) put(x, y, c);
            }
            break;
        case 1:
            for (int32_t y = 0; y < bh; ++y) {
                uint32_t c = Bitmap32_MergeColor(c1, c2, Ratio(float(y), H));
                for (int32_t x = 0; x < bw; ++x) put(x, y, c);
            }
            break;
        case 2:
            for (int32_t y = 0; y < bh; ++y)
                for (int32_t x = 0; x < bw; ++x) {
                    // d is the distance to the closest of the four edges. In a 5 x 5 image the
                    // centre has d = 2 and g = 2.5, so t = 0.8.
                    int32_t d = mn(mn(x, w - 1 - x), mn(y, h - 1 - y));
                    put(x, y, Bitmap32_MergeColor(c1, c2, Ratio(float(d), g)));
                }
            break;
        case 3:
            for (int32_t y = 0; y < bh; ++y)
                for (int32_t x = 0; x < bw; ++x) put(x, y, c1);
            // The ellipses are painted from the largest to the smallest, each covering the middle
            // of the one before, so the order matters. An 8 x 8 image has g = 4 and gets radii 4,
            // 3, 2 and 1 with t = 0, 0.25, 0.5 and 0.75.
            for (int32_t i = 0; float(i) < g; ++i) {
                uint32_t c = Bitmap32_MergeColor(c1, c2, Ratio(float(i), g));
                float rx = (W - 2.0f * float(i)) / 2.0f, ry = (H - 2.0f * float(i)) / 2.0f;
                // The radii are divisors below, so they must stay above zero.
                if (rx <= 0 || ry <= 0) break;
                for (int32_t y = i; y <= h - 1 - i && y < bh; ++y)
                    for (int32_t x = i; x <= w - 1 - i && x < bw; ++x) {
                        float dx = float(x) - W / 2, dy = float(y) - H / 2;
                        if (dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0f) put(x, y, c);
                    }
            }
            break;
        case 4:
            for (int32_t x = 0; x < bw; ++x) {
                // The distance to the nearer side makes the ramp symmetric: a width of 5 gives 0,
                // 1, 2, 1, 0 over 2.5, so t peaks at 0.8 in the middle.
                uint32_t c = Bitmap32_MergeColor(c1, c2, Ratio(float(mn(x, w - 1 - x)), W * 0.5f));
                for (int32_t y = 0; y < bh; ++y) put(x, y, c);
            }
            break;
        case 5:
            for (int32_t y = 0; y < bh; ++y) {
                uint32_t c = Bitmap32_MergeColor(c1, c2, Ratio(float(mn(y, h - 1 - y)), H * 0.5f));
                for (int32_t x = 0; x < bw; ++x) put(x, y, c);
            }
            break;
        default:
            // Other kinds draw nothing: the rows stay as a new 24-bit bitmap holds them (black).
            for (int64_t i = 0, n = int64_t(bw) * bh; i < n; ++i) b->pixels_[i] = 0xFF000000u;
            break;
    }
    return b;
}

// Accepts pixel formats 6 (three bytes a pixel) and 7 (four bytes). The fourth byte of format 7 is
// skipped and every pixel becomes opaque.
CBitmap32* CBitmap32::ConstructOpaque(IBitmap* bitmap, bool removeBackground, bool smooth) {
    auto* b = new CBitmap32();
    if (!bitmap) return b;
    int32_t fmt = bitmap->GetPixelFormat();
    if (fmt != 6 && fmt != 7) return b;
    int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    uint8_t* row = nullptr;
    int32_t stride = 0;
    intptr_t token = bitmap->Lock(0, &row, &stride);
    int32_t bpp = fmt == 6 ? 3 : 4;
    // Rows are found at y x stride, so a stride shorter than a row, or a negative one, is refused
    // before anything is read.
    if (row && stride >= int64_t(w) * bpp && b->Allocate(w, h)) {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* src = row + int64_t(y) * stride;
            uint32_t* dst = b->pixels_ + int64_t(y) * w;
            for (int32_t x = 0; x < w; ++x, src += bpp)
                dst[x] = 0xFF000000u | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
        }
    }
    // Reached whether or not pixels were copied, so each Lock is paired. The steps below need only
    // the copy.
    bitmap->Unlock(token);
    if (removeBackground) {
        // The order matters: SmoothEdges fades around transparent pixels, and in this opaque copy
        // RemoveBackground is what creates them.
        b->RemoveBackground();
        if (smooth) b->SmoothEdges();
    }
    return b;
}

// Takes format 7 alone and keeps its fourth byte as alpha. The last parameter is ignored.
CBitmap32* CBitmap32::ConstructWithAlpha(TBitmap* bitmap, bool removeBackground, bool smooth, int32_t) {
    auto* b = new CBitmap32();
    if (!bitmap || bitmap->GetPixelFormat() != 7) return b;
    int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    uint8_t* row = nullptr;
    int32_t stride = 0;
    intptr_t token = bitmap->Lock(0, &row, &stride);
    if (row && stride >= int64_t(w) * 4 && b->Allocate(w, h)) {
        // The source bytes already have the layout of a pixel word, so whole rows are copied; the
        // stride may be longer than w x 4.
        for (int32_t y = 0; y < h; ++y) std::memcpy(b->pixels_ + int64_t(y) * w, row + int64_t(y) * stride, size_t(w) * 4);
    }
    bitmap->Unlock(token);
    if (removeBackground) {
        b->RemoveBackground();
        if (smooth) b->SmoothEdges();
    }
    return b;
}

CBitmap32* CBitmap32::ConstructFromBitmap(TBitmap* bitmap, bool removeBackground, bool smooth) {
    if (!bitmap) return new CBitmap32();
    int32_t fmt = bitmap->GetPixelFormat();
    if (fmt == 6 || fmt == 7) return ConstructOpaque(bitmap, removeBackground, smooth);
    // Other layouts have no colour conversion: a 32-bit copy of what can be copied.
    TBitmap tmp;
    tmp.Assign(bitmap);
    // If the copy did not end up in format 7, null is passed on and the result is an invalid
    // bitmap. tmp lives until the call returns, and the result has pixels of its own.
    return ConstructOpaque(tmp.GetPixelFormat() == 7 ? &tmp : nullptr, removeBackground, smooth);
}

// With keepAlpha a bitmap that is not in format 7 comes back invalid, while the other route also
// takes format 6 and tries to convert the rest.
CBitmap32* CBitmap32::ConstructFromLoaded(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    return keepAlpha ? ConstructWithAlpha(bitmap, removeBackground, smooth, 0)
                     : ConstructFromBitmap(bitmap, removeBackground, smooth);
}

void CBitmap32::RemoveBackground() {
    if (!valid_ || width_ <= 0 || height_ <= 0) return;
    // The bottom-left pixel names the background, since the top row is stored first. Alpha is left
    // out of the comparison, and matching pixels are removed anywhere in the image, not only where
    // they touch that corner.
    uint32_t key = pixels_[int64_t(height_ - 1) * width_] & 0xFFFFFFu;
    for (int64_t i = 0, n = int64_t(width_) * height_; i < n; ++i)
        if ((pixels_[i] & 0xFFFFFFu) == key) pixels_[i] &= 0xFFFFFFu;
    FillTransparentColors();
}

// Transparent pixels take the colour of a visible neighbour so that filtering does not bleed the
// removed colour into the edges.
void CBitmap32::FillTransparentColors() {
    if (!valid_) return;
    const int32_t w = width_, h = height_;
    auto at = [&](int32_t x, int32_t y) -> uint32_t& { return pixels_[int64_t(y) * w + x]; };
    // Any alpha of 1 or more makes the word at least 0x1000000.
    auto visible = [](uint32_t p) { return p >= 0x1000000u; };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = at(x, y);
            if (visible(p)) continue;
            uint32_t c;
            // Neighbours are tried left, right, above, below. The copied colour keeps alpha 0, so
            // a filled pixel never serves as a source and the colour spreads one pixel only.
            // Without a visible neighbour the pixel keeps its colour.
            if (x > 0 && visible(c = at(x - 1, y))) p = c & 0xFFFFFFu;
            else if (x + 1 < w && visible(c = at(x + 1, y))) p = c & 0xFFFFFFu;
            else if (y > 0 && visible(c = at(x, y - 1))) p = c & 0xFFFFFFu;
            else if (y + 1 < h && visible(c = at(x, y + 1))) p = c & 0xFFFFFFu;
        }
}

// Each transparent pixel takes 0x20 of alpha from every pixel around it, so the loss grows with
// the number of transparent neighbours: an opaque pixel with three of them goes 0xFF, 0xDF, 0xBF,
// 0x9F.
void CBitmap32::SmoothEdges() {
    if (!valid_ || width_ <= 0 || height_ <= 0) return;
    const int32_t w = width_, h = height_;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (pixels_[int64_t(y) * w + x] >= 0x1000000u) continue;
            for (int32_t yy = y - 1; yy <= y + 1; ++yy)
                for (int32_t xx = x - 1; xx <= x + 1; ++xx) {
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    uint32_t& q = pixels_[int64_t(yy) * w + xx];
                    // Alpha below 0x20 is left alone, which keeps the subtraction from wrapping.
                    // An opaque pixel stops at 0x1F even with eight transparent neighbours, and so
                    // does not turn transparent during the scan.
                    if (q >= 0x20000000u) q -= 0x20000000u;
                }
        }
}

// The other bitmap acts as a mask whose brightness caps the alpha. Only the overlapping top-left
// area changes.
void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other) {
    if (!valid_ || !other || !other->valid_) return;
    int32_t w = width_ < other->width_ ? width_ : other->width_;
    int32_t h = height_ < other->height_ ? height_ : other->height_;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t o = other->pixels_[int64_t(y) * other->width_ + x];
            // The mean of the three channels; the mask's own alpha plays no part. 0x00FF8000 gives
            // (255 + 128 + 0) / 3 = 127, which lowers an alpha of 255 to 127 and leaves one of 100
            // as it is.
            uint32_t in = (((o >> 16) & 255) + ((o >> 8) & 255) + (o & 255)) / 3;
            uint32_t& p = pixels_[int64_t(y) * width_ + x];
            uint32_t a = p >> 24;
            if (in < a) a = in;
            p = (p & 0xFFFFFFu) | (a << 24);
        }
}

// Scales by picking one source pixel for each target pixel, without blending. An unusable size or
// a failed allocation leaves the bitmap as it was.
void CBitmap32::Resize(int32_t W, int32_t H) {
    if (!valid_ || (W == width_ && H == height_)) return;
    if (W <= 0 || H <= 0 || int64_t(W) * H * 4 > kMaxBytes) return;
    auto* block = static_cast<uint32_t*>(MEM_ALLOC(int64_t(W) * H * 4, true));
    if (!block) return;
    for (int32_t y = 0; y < H; ++y) {
        // Rounds down: going from 4 rows to 2 picks rows 0 and 2, going from 2 to 4 picks 0, 0, 1,
        // 1.
        int64_t sy = int64_t(y) * height_ / H;
        for (int32_t x = 0; x < W; ++x) {
            int64_t sx = int64_t(x) * width_ / W;
            if (sx < width_ && sy < height_) block[int64_t(y) * W + x] = pixels_[sy * width_ + sx];
        }
    }
    // The old block is the source of the loop above, so it is freed only once the new one is
    // filled.
    MEM_FREE(pixels_);
    pixels_ = block;
    width_ = W;
    height_ = H;
    byteSize_ = int32_t(int64_t(W) * H * 4);
}

Bitmap32Box* CBitmap32::GetBoundingBox() const {
    auto* box = static_cast<Bitmap32Box*>(MEM_ALLOC(sizeof(Bitmap32Box), true));
    // Null comes back only when the record itself could not be allocated. The box below starts
    // inside out and grows with each visible pixel; its edges are inclusive. An image with no
    // visible pixel keeps the starting values, left = width - 1 and right = 0.
    if (!box || !valid_ || width_ <= 0 || height_ <= 0) return box;
    *box = {width_ - 1, height_ - 1, 0, 0};
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            if (pixels_[int64_t(y) * width_ + x] < 0x1000000u) continue;
            if (x < box->left) box->left = x;
            if (y < box->top) box->top = y;
            if (x > box->right) box->right = x;
            if (y > box->bottom) box->bottom = y;
        }
    return box;
}

// ---------------------------------------------------------------------------------------------
// PNG output. libpng reports errors by jumping back to the setjmp of the phase that failed, so
// nothing with a destructor lives in this function.

namespace {

bool WritePng(const char* path, uint8_t* const* rows, int32_t width, int32_t height) {
    // Written beside the target and renamed over it once whole, so a failure leaves no cut file.
    FileReplace r;
    // Once this succeeds, every way out must go through FileReplace_Finish, with false to give up
    // the new file.
    FILE* fp = FileReplace_Begin(&r, path);
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        g_pConsole->Output("[write_png_file] png_create_write_struct failed\n");
        FileReplace_Finish(&r, false);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        g_pConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        FileReplace_Finish(&r, false);
        return false;
    }
    // Volatile because it changes between setjmp and a possible jump back; an ordinary local would
    // then have an indeterminate value.
    const char* volatile phase = "[write_png_file] Error during init_io\n";
    // Returns 0 when first called. An error in a libpng call below brings control back here with a
    // nonzero value, and phase tells which step was running.
    if (setjmp(png_jmpbuf(png))) {
        g_pConsole->Output("%s", phase);
        png_destroy_write_struct(&png, &info);
        FileReplace_Finish(&r, false);
        return false;
    }
    png_init_io(png, fp);
    phase = "[write_png_file] Error during writing header\n";
    // Eight bits a channel with alpha fixes the row layout at four bytes a pixel in the order R,
    // G, B, A.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    phase = "[write_png_file] Error during writing bytes";
    png_write_image(png, const_cast<png_bytepp>(rows));
    phase = "[write_png_file] Error during end of write";
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The answer also depends on this last step, not on libpng alone.
    return FileReplace_Finish(&r, true);
}

}  // namespace

bool write_png_file_at(const char* path, uint8_t* const* rows, int32_t width, int32_t height) {
    return WritePng(path, rows, width, height);
}

// The path is resolved into a local buffer first; a null name or one that cannot be resolved
// writes nothing.
bool write_png_file(const char* name, uint8_t* const* rows, int32_t width, int32_t height) {
    char path[kLoadSavePathSize];
    if (!name || !LoadSave_ResolveSaveAreaPath(path, kLoadSavePathSize, name)) return false;
    return WritePng(path, rows, width, height);
}

bool CBitmap32::write_png_file(const char* name) const {
    if (!valid_) return false;
    const int64_t rowBytes = int64_t(width_) * 4;
    // Neither block needs clearing, as the loops below set every byte and every row pointer.
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(rowBytes * int64_t(height_), false));
    auto* rows = static_cast<uint8_t**>(MEM_ALLOC(int64_t(sizeof(uint8_t*)) * height_, false));
    bool ok = false;
    if (block && rows) {
        for (int32_t y = 0; y < height_; ++y) {
            rows[y] = block + rowBytes * y;
            for (int32_t x = 0; x < width_; ++x) {
                uint32_t p = pixels_[int64_t(y) * width_ + x];
                uint8_t* d = rows[y] + x * 4;
                // PNG wants R, G, B, A in memory, so the bytes are taken out by shifting:
                // 0x80112233 is stored as 11 22 33 80.
                d[0] = uint8_t(p >> 16);
                d[1] = uint8_t(p >> 8);
                d[2] = uint8_t(p);
                d[3] = uint8_t(p >> 24);
            }
        }
        // The leading :: selects the free function; without it the name would find this member.
        ok = ::write_png_file(name, rows, width_, height_);
    }
    // Both are released on every route, also when only one of the allocations worked.
    MEM_FREE(rows);
    MEM_FREE(block);
    return ok;
}

int32_t GR_Texture_Create_From_Bitmap32(CBitmap32* bitmap) {
    if (!bitmap || !bitmap->IsValid()) return -1;
    Bitmap32Pixels p = bitmap->GetPixels();
    // The words are passed as bytes together with their total size, B first in each pixel.
    return GR_Texture_Create_From_Pixels(bitmap->GetWidth(), bitmap->GetHeight(), reinterpret_cast<uint8_t*>(p.pixels),
                                         uint64_t(p.byteSize));
}
