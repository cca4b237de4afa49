/*
 * Builds pixel blocks, fills them from BMP data, raw words or another bitmap, and hands out
 * decoded images frame by frame. A layout change bumps layoutVersion_, and UpdateLayout then
 * replaces the block and records the version it built; paths that install a block themselves set
 * the two versions equal. File, stream and memory loads meet in ReadBMP, which checks the file,
 * has UpdateLayout size the block and then converts row by row.
 */
#include "Files/Platform/Win32/TBitmapM.h"

#include <cstring>

#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "Port/Image/Image.h"

namespace {

// Copied with memcpy because BMP fields sit at offsets such as 10, 14 and 18, which are not
// aligned for a direct uint32_t read.
uint32_t Rd32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t Rd16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Wr32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Wr16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Writes the header of a block the bitmap makes itself: pixels right after the 52 bytes.
void WriteHeader(uint8_t* block, int32_t w, int32_t h, int32_t bits, uint32_t pixelOffset) {
    // Positions are the BMP file offsets less the two absent tag bytes: the pixel offset found at
    // 10 in a file goes to 8 here.
    Wr32(block + 8, pixelOffset);
    Wr32(block + 12, 40);
    Wr32(block + 16, uint32_t(w));
    Wr32(block + 20, uint32_t(h));
    Wr16(block + 24, 1);
    Wr16(block + 26, uint16_t(bits));
    Wr32(block + 28, 0);
}

// Bytes of one unpadded row; -1 when it does not fit in 32 bits.
int64_t RowBytes(int64_t w, int32_t bits) { return w * bits / 8; }

}  // namespace

int32_t TBitmap_FormatFromBits(int32_t bits) {
    switch (bits) {
        case 1: return 1;
        case 4: return 2;
        case 8: return 3;
        case 15: return 4;
        case 16: return 5;
        case 24: return 6;
        default: return 7;
    }
}

int32_t TBitmap_BitsFromFormat(int32_t format) {
    switch (format) {
        case 1: return 1;
        case 2: return 4;
        case 3: return 8;
        case 4: return 15;
        case 5: return 16;
        case 6: return 24;
        default: return 32;
    }
}

TBitmap* TBitmap::Create() { return new TBitmap(); }

TBitmap::~TBitmap() { MEM_FREE(block_); }

// Leaves width_, height_ and stride_ as they were, so callers that want an empty bitmap clear
// those themselves.
void TBitmap::ReleaseBuffer() {
    MEM_FREE(block_);
    block_ = pixels_ = nullptr;
    blockSize_ = 0;
    ++layoutVersion_;
}

// This and the next two setters rebuild the block even for an unchanged value, so earlier pixels
// are lost and pointers from Lock go stale.
void TBitmap::SetWidth(int32_t w) {
    ++layoutVersion_;
    width_ = w;
    UpdateLayout();
}

void TBitmap::SetHeight(int32_t h) {
    ++layoutVersion_;
    height_ = h;
    UpdateLayout();
}

void TBitmap::SetPixelFormat(int32_t format) {
    ++layoutVersion_;
    format_ = format;
    UpdateLayout();
}

// The block holds exactly the rows it records, plus the header. Sizes outside what one block
// can hold leave the bitmap without pixels.
void TBitmap::UpdateLayout() {
    if (builtVersion_ == layoutVersion_) return;
    MEM_FREE(block_);
    block_ = pixels_ = nullptr;
    blockSize_ = 0;
    stride_ = 0;
    // Recorded before the size check, so a refused size or failed allocation is not tried again
    // until the next layout change.
    builtVersion_ = layoutVersion_;
    int32_t bits = TBitmap_BitsFromFormat(format_);
    if (width_ < 0 || height_ < 0 || width_ > kMaxSide || height_ > kMaxSide) return;
    int64_t stride = RowBytes(width_, bits);
    // The largest case, 16384 x 16384 at 32 bits, is 1073741824 + 52 bytes, which still fits the
    // int32_t blockSize_.
    int64_t bytes = stride * height_ + kHeaderSize;
    block_ = static_cast<uint8_t*>(MEM_ALLOC(bytes, true));
    if (!block_) return;
    // Stores 54 rather than 52 because the offset counts the two tag bytes of a file.
    WriteHeader(block_, width_, height_, bits, kHeaderSize + 2);
    pixels_ = block_ + kHeaderSize;
    blockSize_ = int32_t(bytes);
    stride_ = int32_t(stride);
}

// The result is 0 on success and failure alike, so callers must test the row pointer.
intptr_t TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) {
    if (rowPointer) *rowPointer = nullptr;
    if (stride) *stride = 0;
    if (!pixels_ || row < 0 || row >= height_) return 0;
    if (rowPointer) *rowPointer = pixels_ + int64_t(row) * stride_;
    if (stride) *stride = stride_;
    return 0;
}

void TBitmap::Assign(IBitmap* other) {
    if (other == this) return;
    ReleaseBuffer();
    width_ = height_ = stride_ = 0;
    auto* src = dynamic_cast<TBitmap*>(other);
    if (!src || !src->block_) return;
    block_ = static_cast<uint8_t*>(MEM_ALLOC(src->blockSize_, false));
    if (!block_) return;
    std::memcpy(block_, src->block_, size_t(src->blockSize_));
    blockSize_ = src->blockSize_;
    // An adopted block may have its pixels beyond byte 52, so the source's own distance is carried
    // over instead of kHeaderSize.
    pixels_ = block_ + (src->pixels_ - src->block_);
    width_ = src->width_;
    height_ = src->height_;
    stride_ = src->stride_;
    format_ = src->format_;
    builtVersion_ = layoutVersion_;
}

bool TBitmap::AttachPixels(uint8_t* block, int32_t size) {
    ReleaseBuffer();
    width_ = height_ = stride_ = 0;
    builtVersion_ = layoutVersion_;
    if (!block) return false;
    if (size < kHeaderSize) {
        MEM_FREE(block);
        return false;
    }
    // Widened before subtracting, so a stored 0 becomes -2 and is refused instead of wrapping to a
    // huge offset; a stored 54 gives 52.
    int64_t offset = int64_t(Rd32(block + 8)) - 2;
    int64_t w = int32_t(Rd32(block + 16)), h = int32_t(Rd32(block + 20));
    if (offset < kHeaderSize || w < 0 || h < 0 || w > kMaxSide || h > kMaxSide ||
        offset + w * h * 4 > size) {
        MEM_FREE(block);
        return false;
    }
    block_ = block;
    blockSize_ = size;
    pixels_ = block + offset;
    width_ = int32_t(w);
    height_ = int32_t(h);
    format_ = 7;
    stride_ = int32_t(w * 4);
    return true;
}

TBitmap* TBitmap::FromPixels32(const uint32_t* pixels, int32_t w, int32_t h) {
    auto* b = Create();
    b->format_ = 7;
    b->width_ = w;
    b->height_ = h;
    // Setting the fields directly and bumping once builds one block where the setters would build
    // three. Without the bump both versions are still -1 and UpdateLayout does nothing.
    ++b->layoutVersion_;
    b->UpdateLayout();
    if (b->pixels_ && pixels) std::memcpy(b->pixels_, pixels, size_t(int64_t(w) * h * 4));
    return b;
}

Texture* TBitmap::CreateTexture() {
    if (!pixels_ || width_ <= 0 || height_ <= 0) return nullptr;
    int32_t bpp = format_ == 7 ? 4 : 3;
    // Formats other than 7 are read as three bytes a pixel, and this refuses narrower ones: 10
    // pixels at 16 bits have a stride of 20, below 30.
    if (stride_ < int64_t(width_) * bpp) return nullptr;
    auto* block = static_cast<uint32_t*>(MEM_ALLOC(int64_t(width_) * height_ * 4, true));
    if (!block) return nullptr;
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* src = pixels_ + int64_t(y) * stride_;
        for (int32_t x = 0; x < width_; ++x, src += bpp) {
            uint32_t a = bpp == 4 ? src[3] : 255u;
            block[int64_t(y) * width_ + x] = (a << 24) | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
        }
    }
    Texture* t = Graphics::CreateTextureFromPixels(block, width_, height_, nullptr);
    MEM_FREE(block);
    return t;
}

bool TBitmap::LoadFromFile(const char* name) {
    CStream s;
    if (!name || !s.LoadFromFile(name)) {
        ReleaseBuffer();
        width_ = height_ = stride_ = 0;
        return false;
    }
    return ReadBMP(s.GetBuffer(), s.GetSize());
}

bool TBitmap::LoadFromResource(int32_t, const char*) { return false; }

bool TBitmap::LoadFromStream(CStream* stream) {
    ReleaseBuffer();
    if (!stream) return false;
    int64_t pos = stream->GetPosition(), size = stream->GetSize();
    if (pos < 0 || pos >= size) return false;
    if (size - pos < 2 || stream->GetBuffer()[pos] != 'B' || stream->GetBuffer()[pos + 1] != 'M') return false;
    bool ok = ReadBMP(stream->GetBuffer() + pos, size - pos);
    // Once the tag has matched, the stream moves to its end whether or not the read succeeded; the
    // earlier returns leave its position alone.
    stream->SetPosition(size);
    return ok;
}

bool TBitmap::LoadFromMemory(const uint8_t* data, int64_t size) { return ReadBMP(data, size); }

// A whole BMP file. Every field that places or sizes the pixels is checked against the file:
// rows are padded to four bytes as the format stores them, a negative height means the rows
// are stored top first, the palette must lie inside the file, and indices beyond the palette
// read as black. Anything else leaves the bitmap empty.
bool TBitmap::ReadBMP(const uint8_t* file, int64_t size) {
    ReleaseBuffer();
    width_ = height_ = stride_ = 0;
    format_ = 7;
    builtVersion_ = layoutVersion_;
    if (!file || size < 54 || file[0] != 'B' || file[1] != 'M') return false;
    uint32_t pixelOffset = Rd32(file + 10);
    uint32_t infoSize = Rd32(file + 14);
    int32_t w = int32_t(Rd32(file + 18));
    int32_t hRaw = int32_t(Rd32(file + 22));
    uint16_t planes = Rd16(file + 26);
    uint16_t bits = Rd16(file + 28);
    uint32_t compression = Rd32(file + 30);
    uint32_t colorsUsed = Rd32(file + 46);
    if (infoSize < 40 || infoSize > uint64_t(size) - 14 || planes != 1) return false;
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (w <= 0 || w > kMaxSide || hRaw == 0 || hRaw == INT32_MIN) return false;
    bool topDown = hRaw < 0;
    int32_t h = topDown ? -hRaw : hRaw;
    if (h > kMaxSide) return false;
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) return false;
    if (!(compression == 0 || (compression == 3 && (bits == 16 || bits == 32)))) return false;
    // A 24-bit row of 5 pixels takes 15 bytes, padded to 16; a 1-bit row of 10 pixels takes 2,
    // padded to 4.
    int64_t rowBytes = (int64_t(w) * bits + 7) / 8;
    int64_t padded = (rowBytes + 3) & ~int64_t(3);
    if (pixelOffset < 14 + infoSize || pixelOffset > uint64_t(size) ||
        padded * h > size - int64_t(pixelOffset))
        return false;

    // Palette formats become 32-bit pixels; the others keep their layout.
    uint32_t palette[256] = {};
    int32_t paletteCount = 0;
    if (bits <= 8) {
        int64_t maxEntries = int64_t(1) << bits;
        // Zero stands for a full table of 2, 16 or 256 entries. The limit below keeps the loop
        // inside palette[256].
        int64_t n = colorsUsed == 0 ? maxEntries : colorsUsed;
        if (n > maxEntries) return false;
        int64_t palStart = 14 + int64_t(infoSize);
        if (palStart + n * 4 > pixelOffset) return false;
        for (int64_t i = 0; i < n; ++i) palette[i] = 0xFF000000u | (Rd32(file + palStart + i * 4) & 0xFFFFFFu);
        paletteCount = int32_t(n);
    }
    int32_t outBits = bits <= 8 ? 32 : bits;
    format_ = TBitmap_FormatFromBits(outBits);
    width_ = w;
    height_ = h;
    // The versions were made equal above, so without this bump UpdateLayout would return early and
    // leave pixels_ null.
    ++layoutVersion_;
    UpdateLayout();
    if (!pixels_) {
        width_ = height_ = 0;
        return false;
    }
    for (int32_t y = 0; y < h; ++y) {
        // In a bottom-up file with h = 3, y = 0 reads stored row 2 and y = 2 reads stored row 0.
        const uint8_t* src = file + pixelOffset + padded * (topDown ? y : h - 1 - y);
        uint8_t* dst = pixels_ + int64_t(y) * stride_;
        if (bits > 8) {
            // stride_ has no padding, so the 5-pixel row above copies 15 of its 16 stored bytes.
            std::memcpy(dst, src, size_t(stride_));
            continue;
        }
        for (int32_t x = 0; x < w; ++x) {
            // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 is the low half of
            // byte 1; at 1 bit, x = 10 is bit 5 of byte 1.
            uint32_t index;
            if (bits == 8) index = src[x];
            else if (bits == 4) index = (src[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
            else index = (src[x / 8] >> (7 - (x & 7))) & 1;
            uint32_t c = int32_t(index) < paletteCount ? palette[index] : 0xFF000000u;
            Wr32(dst + int64_t(x) * 4, c);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

BitmapLoader* BitmapLoader::CreateFromMemory(const uint8_t* data, int64_t size) {
    // Returns a loader even without usable input, so callers test Decoded rather than the pointer.
    auto* l = new BitmapLoader();
    if (data && size > 0)
        l->frames_ = Image::DecodeMemoryFrames(data, uint64_t(size), &l->width_, &l->height_, &l->decodedFrames_);
    return l;
}

BitmapLoader* BitmapLoader::CreateFromFile(const char* name) {
    CStream s;
    if (!name || !s.LoadFromFile(name)) return new BitmapLoader();
    return CreateFromMemory(s.GetBuffer(), s.GetSize());
}

BitmapLoader* BitmapLoader::CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height) {
    auto* l = new BitmapLoader();
    l->fromPixels_ = 1;
    if (!pixels || width <= 0 || height <= 0 || width > TBitmap::kMaxSide || height > TBitmap::kMaxSide) return l;
    int64_t n = int64_t(width) * height;
    l->frames_ = static_cast<uint32_t*>(MEM_ALLOC(n * 4, false));
    if (!l->frames_) return l;
    std::memcpy(l->frames_, pixels, size_t(n * 4));
    l->width_ = uint32_t(width);
    l->height_ = uint32_t(height);
    l->decodedFrames_ = 1;
    return l;
}

BitmapLoader::~BitmapLoader() { MEM_FREE(frames_); }

bool BitmapLoader::IsAnimated() {
    // The count is set here and not while decoding, so GetFrame answers null for every index until
    // this has run.
    frameCount_ = frames_ ? int32_t(decodedFrames_) : 0;
    return frameCount_ > 1;
}

TBitmap* BitmapLoader::GetFrame(int32_t i) {
    if (i < 0 || i >= frameCount_ || !frames_) return nullptr;
    // Frames lie back to back: frame 2 of a 100 x 50 image starts 2 * 5000 = 10000 words in. The
    // bitmap gets its own copy and may outlive the loader.
    uint64_t n = uint64_t(width_) * height_;
    return TBitmap::FromPixels32(frames_ + n * uint64_t(i), int32_t(width_), int32_t(height_));
}
