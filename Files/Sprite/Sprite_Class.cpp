/*
 * Loads, edits and draws sprites whose frames come from one of two sources. A sprite read from a
 * game-file record holds texture-page entries, and one made from images or a stream holds its own
 * bitmaps, from which CreateTextures makes textures. Nearly every method branches on entries_ to
 * tell the two apart. Loaders start from Reset, fill in frames and settings, and then derive the
 * radius, bounding box and masks as their source requires. Drawing wraps the frame number, may
 * skip sprites outside the view by their radius, and hands the rest to SpriteGraphics.
 */
#include "Files/Sprite/Sprite_Class.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Platform/Win32/TBitmapM.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Files/Support/File_Helpers.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// An origin far outside the frame (a file may give any 32-bit origin) gives a distance past
// the integer range: it saturates rather than converting out of range.
int32_t CornerRadius(int64_t dx, int64_t dy) {
    // The differences are 64 bits wide because a 32-bit origin squared reaches 2^62. Rounding up
    // keeps the circle around the corner: (1, 1) gives 2, not 1.
    float d = float(dx * dx) + float(dy * dy);
    float r = std::ceil(std::sqrt(d));
    // As a float the limit is 2^31 itself, so any value below it converts without overflow.
    return r >= 2147483647.0f ? INT32_MAX : int32_t(r);
}

// A frame bitmap of exactly w x h: a frame of another size keeps its overlapping pixels.
CBitmap32* FitFrame(CBitmap32* b, int32_t w, int32_t h) {
    // The function owns b: it hands back either b itself or a replacement after deleting b, so
    // callers must store the result. An invalid bitmap comes back unchanged.
    if (!b->IsValid() || (b->GetWidth() == w && b->GetHeight() == h)) return b;
    CBitmap32* fit = CBitmap32::ConstructFilled(w, h, 0);
    if (!fit->IsValid() || fit->GetWidth() != w || fit->GetHeight() != h) {
        delete fit;
        return b;
    }
    uint32_t* dst = fit->Pixels();
    std::memset(dst, 0, size_t(int64_t(w) * h * 4));
    int32_t cw = b->GetWidth() < w ? b->GetWidth() : w, ch = b->GetHeight() < h ? b->GetHeight() : h;
    // Rows are copied one at a time because the two bitmaps have different strides. Fitting a 40 x
    // 10 frame into 32 x 32 copies 10 rows of 32 pixels and leaves the other rows zero.
    for (int32_t y = 0; y < ch; ++y)
        std::memcpy(dst + int64_t(y) * w, b->Pixels() + int64_t(y) * b->GetWidth(), size_t(cw) * 4);
    delete b;
    return fit;
}

}  // namespace

// Reset frees what the members point at, so they must already hold their initial values when this
// body runs.
CSprite::CSprite() { Reset(); }

CSprite::~CSprite() {
    Reset();
    // Reset deletes the frames but not necessarily the array that held their pointers.
    MEM_FREE(bitmaps_);
    MEM_FREE(textures_);
}

// Frames past n are deleted before the array shrinks, as their pointers are lost afterwards. There
// is no return value: callers learn from bitmapCount_ whether growing worked, since a failed
// growth leaves the old count.
void CSprite::SetFrames(int32_t n) {
    for (int32_t i = n; i < bitmapCount_; ++i) delete bitmaps_[i];
    if (MemoryManager::SetLength(&bitmaps_, int64_t(n) * int64_t(sizeof(CBitmap32*)), __FILE__, __LINE__))
        bitmapCount_ = bitmaps_ ? n : 0;
    else if (n < bitmapCount_)
        bitmapCount_ = n;
}

void CSprite::Reset() {
    // Textures go first, while the array with their handles and its count still exist.
    FreeTextures();
    SetFrames(0);
    MEM_FREE(textures_);
    textures_ = nullptr;
    textureCount_ = 0;
    MEM_FREE(entries_);
    entries_ = nullptr;
    frameCount_ = 0;
    bboxLeft_ = bboxTop_ = bboxRight_ = bboxBottom_ = 0;
    smooth_ = 0;
    bboxMode_ = 0;
    xOrigin_ = yOrigin_ = 0;
    // An empty sprite measures 1 x 1, not 0 x 0, which keeps divisions by the size valid.
    width_ = height_ = 1;
    transparent_ = preload_ = precise_ = 1;
    radius_ = 0;
    FreeMasks();
}

// Reads and checks the whole record into locals, then unpacks entries and masks, and sets the
// sprite's fields last. A failure at any stage therefore leaves an empty sprite, and the name is
// given out only on success.
bool CSprite::LoadFromSPRT(FileView& chunk, uint32_t rec, const char** name) {
    Reset();
    if (name) *name = nullptr;
    // The fixed part is fifteen 32-bit fields, 60 bytes. The frame offsets follow, then the mask
    // count, then the packed masks.
    if (!chunk.Has(rec, 60)) return false;
    const char* n = chunk.TextOrNull(chunk.U32(rec));
    int32_t w = chunk.I32(rec + 4), h = chunk.I32(rec + 8);
    // The file stores the box as left, right, bottom, top, which is not the order SetBoundingBox
    // takes.
    int32_t left = chunk.I32(rec + 12), right = chunk.I32(rec + 16);
    int32_t bottom = chunk.I32(rec + 20), top = chunk.I32(rec + 24);
    bool transparent = chunk.I32(rec + 28) != 0, smooth = chunk.I32(rec + 32) != 0, preload = chunk.I32(rec + 36) != 0;
    int32_t mode = chunk.I32(rec + 40);
    bool precise = chunk.I32(rec + 44) != 0;
    int32_t xo = chunk.I32(rec + 48), yo = chunk.I32(rec + 52);
    int32_t frames = chunk.I32(rec + 56);
    if (!chunk.ok() || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || frames < 0) return false;
    uint64_t entryList = uint64_t(rec) + 60;
    // The extra 4 bytes are the mask count that follows the offsets. The sum is done in 64 bits so
    // that a huge frame count cannot wrap it.
    if (!chunk.Has(entryList, uint64_t(frames) * 4 + 4)) return false;
    uint64_t maskAt = entryList + uint64_t(frames) * 4;
    int32_t masks = chunk.I32(maskAt);
    // Each mask row fills whole bytes: a width of 10 takes 2 bytes, so 10 x 4 pixels take 8.
    uint64_t packedSize = uint64_t((w + 7) / 8) * uint64_t(h);
    if (masks < 0 || !chunk.Has(maskAt + 4, uint64_t(masks) * packedSize)) return false;

    // The entries lie in the texture-page chunk, which usually comes later in the file: keep
    // their offsets until ResolveEntries. Each must at least lie inside the file.
    FileView file(chunk.data(), chunk.fileSize());
    if (frames > 0) {
        entries_ = static_cast<TexturePageRef*>(MEM_ALLOC(int64_t(frames) * int64_t(sizeof(TexturePageRef)), false));
        if (!entries_) return false;
        for (int32_t i = 0; i < frames; ++i) {
            uint32_t at = chunk.U32(entryList + 4 * uint64_t(i));
            // An offset of 0 marks no entry, and a frame without one fails the whole sprite.
            if (at == 0 || !file.Has(at, 22)) {
                Reset();
                return false;
            }
            entries_[i] = TexturePageRef{at, -1};
        }
    }
    if (masks > 0) {
        masks_ = static_cast<SpriteMask*>(MEM_ALLOC(int64_t(masks) * int64_t(sizeof(SpriteMask)), true));
        if (!masks_) {
            Reset();
            return false;
        }
        maskCount_ = masks;
        // Set before the masks are filled, because FreeMasks does nothing without it and a Reset
        // from inside the loop would leak those already made.
        hasMasks_ = 1;
        const uint8_t* src = chunk.Bytes(maskAt + 4, uint64_t(masks) * packedSize);
        int32_t rowBytes = (w + 7) / 8;
        for (int32_t m = 0; m < masks; ++m) {
            int64_t size = int64_t(w) * h;
            auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(size, true));
            if (!bytes) {
                Reset();
                return false;
            }
            masks_[m] = {int32_t(size), bytes};
            const uint8_t* packed = src + uint64_t(m) * packedSize;
            // Eight packed pixels become eight bytes of 0 or 1, the leftmost from the highest bit.
            // Pixel 10 of a row lies in byte 1, shifted right by 7 - 2 = 5.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    bytes[int64_t(y) * w + x] = (packed[int64_t(y) * rowBytes + x / 8] >> (7 - (x & 7))) & 1;
        }
    }
    width_ = w;
    height_ = h;
    bboxLeft_ = left;
    bboxRight_ = right;
    bboxBottom_ = bottom;
    bboxTop_ = top;
    transparent_ = transparent;
    smooth_ = smooth;
    preload_ = preload;
    bboxMode_ = mode;
    precise_ = precise;
    xOrigin_ = xo;
    yOrigin_ = yo;
    frameCount_ = frames;
    ComputeRadius();
    if (name) *name = n;
    return true;
}

// The radius is the distance from the origin to the farthest corner, so the circle holds the frame
// at any rotation. A 32 x 32 sprite gives 23 with its origin at the centre (16, 16) and 46 with it
// at (0, 0).
void CSprite::ComputeRadius() {
    int64_t w = width_, h = height_, ox = xOrigin_, oy = yOrigin_;
    int32_t r = CornerRadius(ox, oy);
    int32_t c;
    if ((c = CornerRadius(w - ox, oy)) > r) r = c;
    if ((c = CornerRadius(ox, h - oy)) > r) r = c;
    if ((c = CornerRadius(w - ox, h - oy)) > r) r = c;
    radius_ = r;
}

void CSprite::SetOffset(int32_t x, int32_t y) {
    xOrigin_ = x;
    yOrigin_ = y;
    // The view tests in the drawing methods rely on the radius, so a moved origin needs a new one
    // at once.
    ComputeRadius();
}

// Mode 2 keeps the box set by hand, and mode 1 or an opaque sprite takes the full frame. Otherwise
// the box is the union of the frames' own boxes. The radius is refreshed in every mode, before the
// early returns.
void CSprite::ComputeBoundingBox() {
    ComputeRadius();
    if (bboxMode_ == 2) return;
    if (bboxMode_ == 1 || !transparent_) {
        bboxLeft_ = 0;
        bboxTop_ = 0;
        bboxRight_ = width_ - 1;
        bboxBottom_ = height_ - 1;
        return;
    }
    if (frameCount_ < 1) {
        bboxLeft_ = bboxTop_ = bboxRight_ = bboxBottom_ = 0;
        return;
    }
    // The box starts inside out, so the first frame's edges can replace these values.
    int32_t l = width_ - 1, t = height_ - 1, r = 0, b = 0;
    for (int32_t i = 0; i < frameCount_; ++i) {
        // A frame without a bitmap must be skipped here, as GetFrameBoundingBox still answers a
        // block for it.
        if (!entries_ && (i >= bitmapCount_ || !bitmaps_[i])) continue;
        Bitmap32Box* box = GetFrameBoundingBox(i);
        if (!box) continue;
        if (box->left < l) l = box->left;
        if (box->top < t) t = box->top;
        if (box->right > r) r = box->right;
        if (box->bottom > b) b = box->bottom;
        // Each box is a fresh block that belongs to the caller.
        MEM_FREE(box);
    }
    // In a 32-pixel-wide frame, an entry at offset 4 with width 28 gives a right edge of 32, which
    // is brought back to 31.
    if (entries_) {
        // Entry areas end one past their last pixel; keep the box inside the frame.
        if (r > width_ - 1) r = width_ - 1;
        if (b > height_ - 1) b = height_ - 1;
    }
    bboxLeft_ = l;
    bboxTop_ = t;
    bboxRight_ = r;
    bboxBottom_ = b;
}

void CSprite::SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // A box set in another mode would be overwritten by the next computation, so mode 2 has to be
    // chosen first.
    if (bboxMode_ != 2) return;
    bboxLeft_ = left;
    bboxTop_ = top;
    bboxRight_ = right;
    bboxBottom_ = bottom;
}

void CSprite::SetBboxMode(int32_t mode) {
    // The unsigned cast turns negative modes into large numbers, so one comparison refuses both
    // ends.
    if (uint32_t(mode) > 2 || mode == bboxMode_) return;
    bboxMode_ = mode;
    // On a change to mode 2 this keeps the present box as the starting point for SetBoundingBox.
    ComputeBoundingBox();
}

void CSprite::FreeMasks() {
    if (hasMasks_ != 1) return;
    for (int32_t i = 0; i < maskCount_; ++i) MEM_FREE(masks_[i].bytes);
    MEM_FREE(masks_);
    masks_ = nullptr;
    maskCount_ = 0;
    hasMasks_ = 0;
}

void CSprite::BuildMasks() {
    // The old masks go even when no new ones can be made, so clearing the precise flag also drops
    // them.
    FreeMasks();
    // A game-file sprite's masks come only from its record and cannot be rebuilt, so once
    // asked for again (its precise flag changed) it has none: its precise collisions fall
    // back to the box, as a copy's do.
    if (entries_ || precise_ != 1 || transparent_ != 1 || frameCount_ < 1) return;
    int64_t size = int64_t(width_) * height_;
    masks_ = static_cast<SpriteMask*>(MEM_ALLOC(int64_t(frameCount_) * int64_t(sizeof(SpriteMask)), true));
    if (!masks_) return;
    maskCount_ = frameCount_;
    // Set as soon as the array exists, so that FreeMasks will release whatever the loop manages to
    // allocate.
    hasMasks_ = 1;
    for (int32_t i = 0; i < frameCount_; ++i) {
        auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(size, true));
        masks_[i] = {int32_t(size), bytes};
        const CBitmap32* b = i < bitmapCount_ ? bitmaps_[i] : nullptr;
        // The entry is stored before this test, so mask numbers stay in step with frame numbers
        // even when a frame has no usable bitmap.
        if (!bytes || !b || !b->IsValid()) continue;
        int32_t bw = b->GetWidth(), bh = b->GetHeight();
        // The loops stop at the smaller of frame and bitmap. A pixel is solid when its top byte,
        // the alpha, is not zero: 0x01000000 counts and 0x00FFFFFF does not.
        for (int32_t y = 0; y < height_ && y < bh; ++y)
            for (int32_t x = 0; x < width_ && x < bw; ++x)
                bytes[int64_t(y) * width_ + x] = b->Pixels()[int64_t(y) * bw + x] >= 0x1000000u ? 1 : 0;
    }
}

void CSprite::SetPrecise(bool flag) {
    // An unchanged flag must not reach BuildMasks, which would throw away masks that came from a
    // file.
    if (uint8_t(flag) == precise_) return;
    precise_ = flag;
    BuildMasks();
}

const uint8_t* CSprite::GetMask(int32_t frame) const {
    if (!hasMasks_ || maskCount_ < 1) return nullptr;
    // A single mask serves all frames, since any frame modulo 1 is 0. With 4 masks, frame -1 gives
    // -1 and is moved up to 3.
    int32_t m = frame % maskCount_;
    if (m < 0) m += maskCount_;
    return masks_[m].bytes;
}

void CSprite::FreeTextures() {
    for (int32_t i = 0; i < textureCount_; ++i)
        if (textures_[i] >= 0) {
            SpriteGraphics::TextureFree(textures_[i]);
            // Marked as gone so that a second call does not free the same handle again; the array
            // and its count stay.
            textures_[i] = -1;
        }
}

void CSprite::CreateTextures() {
    // The handles are freed before the array is resized, since shrinking it would lose some of
    // them.
    FreeTextures();
    if (entries_) return;
    // If the array cannot be had, the count becomes 0 and the drawing methods skip the sprite, as
    // they compare the frame with textureCount_.
    textureCount_ = MemoryManager::SetLength(&textures_, int64_t(frameCount_) * 4, __FILE__, __LINE__) && textures_
                        ? frameCount_
                        : 0;
    for (int32_t i = 0; i < textureCount_; ++i) {
        textures_[i] = SpriteGraphics::TextureFromBitmap32(i < bitmapCount_ ? bitmaps_[i] : nullptr);
        if (preload_ && textures_[i] >= 0) SpriteGraphics::TexturePreload(textures_[i]);
    }
}

// Wraps any frame number into the range, counting back from the end for negatives: with 4 frames,
// 5 gives 1 and -1 gives 3. The answer is -1 only when there are no frames.
int32_t CSprite::FrameIndex(int32_t frame) const {
    if (frameCount_ < 1) return -1;
    int32_t f = frame % frameCount_;
    if (f < 0) f += frameCount_;
    return f;
}

// Stops at the first entry that fails, so after a false answer the later ones have not been tried.
// A sprite made of bitmaps has nothing to resolve.
bool CSprite::ResolveEntries() {
    if (!entries_) return true;
    for (int32_t i = 0; i < frameCount_; ++i)
        if (!entries_[i].Resolve()) return false;
    return true;
}

int32_t CSprite::GetTexture(int32_t frame) const {
    int32_t f = FrameIndex(frame);
    if (f < 0) return -1;
    if (entries_) return GR_TPE_Handle(GetTextureEntry(f));
    return f < textureCount_ ? textures_[f] : -1;
}

// Null means either no frames or a sprite that draws from its own textures.
TexturePageEntry* CSprite::GetTextureEntry(int32_t frame) const {
    int32_t f = FrameIndex(frame);
    return f >= 0 && entries_ ? entries_[f].Get() : nullptr;
}

// The frame is not wrapped here as it is for drawing. The answer is a new block the caller must
// free, and it can be null when memory runs out.
Bitmap32Box* CSprite::GetFrameBoundingBox(int32_t frame) const {
    if (frame < 0 || frame >= frameCount_) return static_cast<Bitmap32Box*>(MEM_ALLOC(sizeof(Bitmap32Box), true));
    if (entries_) {
        auto* box = static_cast<Bitmap32Box*>(MEM_ALLOC(sizeof(Bitmap32Box), true));
        const TexturePageEntry* e = entries_[frame].Get();
        // Right and bottom lie one past the last pixel here, which ComputeBoundingBox allows for.
        if (box && e) *box = {e->xOffset, e->yOffset, e->xOffset + e->width, e->yOffset + e->height};
        return box;
    }
    if (frame < bitmapCount_ && bitmaps_[frame]) return bitmaps_[frame]->GetBoundingBox();
    return static_cast<Bitmap32Box*>(MEM_ALLOC(sizeof(Bitmap32Box), true));
}

// The bitmap stays the sprite's own. Sprites with texture-page entries have no bitmaps and always
// answer null.
const CBitmap32* CSprite::GetFrameBitmap(int32_t frame) const {
    if (frame < 0 || frame >= frameCount_ || frame >= bitmapCount_) return nullptr;
    return bitmaps_[frame];
}

void CSprite::Assign(const CSprite* s) {
    // Assigning a sprite to itself must stop here, or Reset would destroy the source before it is
    // copied.
    if (!s || s == this) return;
    Reset();
    width_ = s->width_;
    height_ = s->height_;
    bboxLeft_ = s->bboxLeft_;
    bboxTop_ = s->bboxTop_;
    bboxRight_ = s->bboxRight_;
    bboxBottom_ = s->bboxBottom_;
    transparent_ = s->transparent_;
    smooth_ = s->smooth_;
    preload_ = s->preload_;
    bboxMode_ = s->bboxMode_;
    precise_ = s->precise_;
    xOrigin_ = s->xOrigin_;
    yOrigin_ = s->yOrigin_;
    frameCount_ = s->frameCount_;
    radius_ = s->radius_;
    if (s->entries_ && frameCount_ > 0) {
        int64_t size = int64_t(frameCount_) * int64_t(sizeof(TexturePageRef));
        entries_ = static_cast<TexturePageRef*>(MEM_ALLOC(size, false));
        // The entry references are copied as they stand, so both sprites draw from the same
        // texture-page entries.
        if (entries_) std::memcpy(entries_, s->entries_, size_t(size));
    }
    SetFrames(s->bitmapCount_);
    for (int32_t i = 0; i < bitmapCount_; ++i) bitmaps_[i] = CBitmap32::ConstructCopy(s->bitmaps_[i]);
    // Textures are made anew and not shared, because each sprite frees its own handles in
    // FreeTextures.
    CreateTextures();
    BuildMasks();
}

// ---------------------------------------------------------------------------------------------
// Stream form (versions 542 and 800).

bool CSprite::ReadMaskFromStream(CStream* st) {
    if (st->ReadInt() != 800) return false;
    int32_t w = st->ReadInt(), h = st->ReadInt();
    // Four values are read only to move the stream on to the mask itself.
    for (int i = 0; i < 4; ++i) st->ReadInt();
    // The bound allows four stream bytes for each flag, so a false size is refused before any
    // memory is taken for it.
    if (w < 0 || h < 0 || int64_t(w) * h > (st->GetSize() - st->GetPosition()) / 4) return false;
    auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(int64_t(w) * h, true));
    if (!bytes && int64_t(w) * h > 0) return false;
    for (int64_t i = 0, n = int64_t(w) * h; i < n; ++i) bytes[i] = st->ReadBool() ? 1 : 0;
    if (!MemoryManager::SetLength(&masks_, int64_t(maskCount_ + 1) * int64_t(sizeof(SpriteMask)), __FILE__, __LINE__)) {
        MEM_FREE(bytes);  // the masks read so far stay whole, the sprite gives them back
        return false;
    }
    masks_[maskCount_++] = {int32_t(int64_t(w) * h), bytes};
    hasMasks_ = 1;
    return true;
}

// Version 542 stores the settings and the box, and its masks are built from the pixels. Version
// 800 stores only the origin, the frames and the masks, so the other settings keep Reset's
// defaults. Neither makes textures: the sprite draws nothing until CreateTextures has run.
bool CSprite::ReadFromStream(CStream* st) {
    Reset();
    if (!st) return false;
    int32_t version = st->ReadInt();
    auto readFrames = [&](int32_t n) -> bool {
        // Each bitmap record takes at least four bytes.
        if (n < 0 || n > (st->GetSize() - st->GetPosition()) / 4) return false;
        SetFrames(n);
        // SetFrames reports a failure only through the count.
        if (bitmapCount_ != n) return false;
        frameCount_ = n;
        for (int32_t i = 0; i < n; ++i) bitmaps_[i] = CBitmap32::ConstructFromStream(st);
        return true;
    };
    if (version == 542) {
        width_ = st->ReadInt();
        height_ = st->ReadInt();
        bboxLeft_ = st->ReadInt();
        bboxRight_ = st->ReadInt();
        bboxBottom_ = st->ReadInt();
        bboxTop_ = st->ReadInt();
        transparent_ = st->ReadBool();
        smooth_ = st->ReadBool();
        preload_ = st->ReadBool();
        bboxMode_ = st->ReadInt();
        precise_ = st->ReadBool();
        xOrigin_ = st->ReadInt();
        yOrigin_ = st->ReadInt();
        if (!readFrames(st->ReadInt())) {
            Reset();
            return false;
        }
        // Frames are brought to the stored size, so later code can count on equal dimensions for
        // valid bitmaps.
        for (int32_t i = 0; i < frameCount_; ++i) bitmaps_[i] = FitFrame(bitmaps_[i], width_, height_);
        BuildMasks();
        return true;
    }
    if (version == 800) {
        xOrigin_ = st->ReadInt();
        yOrigin_ = st->ReadInt();
        if (!readFrames(st->ReadInt())) {
            Reset();
            return false;
        }
        // This version stores no size: the first frame decides it and the others are fitted to it.
        // Without a valid first frame the size stays 1 x 1.
        if (frameCount_ > 0 && bitmaps_[0]->IsValid()) {
            width_ = bitmaps_[0]->GetWidth();
            height_ = bitmaps_[0]->GetHeight();
        }
        for (int32_t i = 0; i < frameCount_; ++i) bitmaps_[i] = FitFrame(bitmaps_[i], width_, height_);
        bool separate = st->ReadBool();
        if (frameCount_ >= 1) {
            // Either each frame has its own mask or one mask serves them all, which GetMask
            // handles by wrapping.
            int32_t n = separate ? frameCount_ : 1;
            for (int32_t i = 0; i < n; ++i)
                if (!ReadMaskFromStream(st)) break;
        }
        ComputeBoundingBox();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Frames from images.

void CSprite::Rebuild() {
    CreateTextures();
    ComputeBoundingBox();
    BuildMasks();
}

void CSprite::LoadStrip(BitmapLoader* loader, bool transparent, bool smooth, int32_t imgnumb, bool keepAlpha) {
    TBitmap* image = loader->GetFrame(0);
    Reset();
    transparent_ = transparent;
    smooth_ = smooth;
    if (!image) return;
    int32_t n = imgnumb < 1 ? 1 : imgnumb;
    // Whole pixels only: a strip 100 wide with 3 frames gives frames of 33, and the last column is
    // left out.
    int32_t fw = image->GetWidth() / n;
    int32_t fh = image->GetHeight();
    g_pConsole->Output("TBitmap has %d\n", fh);
    CBitmap32* whole = keepAlpha ? CBitmap32::ConstructFromLoaded(image, false, false, true)
                                 : CBitmap32::ConstructFromLoaded(image, transparent, smooth, false);
    delete image;
    SetFrames(n);
    // The count follows what SetFrames really obtained, so running out of memory gives an empty
    // sprite and not frames without storage.
    frameCount_ = bitmapCount_;
    width_ = fw;
    height_ = fh;
    for (int32_t i = 0; i < bitmapCount_; ++i) bitmaps_[i] = CBitmap32::ConstructRegion(whole, i * fw, 0, fw, fh);
    delete whole;
}

void CSprite::LoadAnimated(BitmapLoader* loader, bool transparent, bool smooth) {
    Reset();
    transparent_ = transparent;
    smooth_ = smooth;
    int32_t n = loader->GetFrameCount();
    SetFrames(n < 0 ? 0 : n);
    frameCount_ = bitmapCount_;
    for (int32_t i = 0; i < bitmapCount_; ++i) {
        TBitmap* image = loader->GetFrame(i);
        // The first image sets the size of the sprite, and the later ones are fitted to it.
        if (i == 0 && image) {
            width_ = image->GetWidth();
            height_ = image->GetHeight();
        }
        CBitmap32* b = CBitmap32::ConstructFromBitmap(image, transparent, smooth);
        delete image;
        bitmaps_[i] = FitFrame(b, width_, height_);
    }
}

// An image that does not decode leaves the sprite as it was.
bool CSprite::LoadFromLoader(BitmapLoader* loader, int32_t imgnumb, bool precise, bool transparent, bool smooth,
                             bool preload, int32_t xo, int32_t yo, bool keepAlpha) {
    // Checked before anything is reset, because both load paths begin by emptying the sprite. The
    // loader is owned here and deleted on either way out.
    if (!loader->Decoded()) {
        delete loader;
        return false;
    }
    // An animated image brings its own frame count, so imgnumb matters only for strips.
    if (loader->IsAnimated()) LoadAnimated(loader, transparent, smooth);
    else LoadStrip(loader, transparent, smooth, imgnumb, keepAlpha);
    delete loader;
    // These come after the load because its Reset would put them back to their defaults, and
    // before Rebuild, which reads them.
    preload_ = preload;
    precise_ = precise;
    bboxMode_ = 0;
    xOrigin_ = xo;
    yOrigin_ = yo;
    Rebuild();
    return true;
}

bool CSprite::LoadFromFile(const char* fileName, int32_t imgnumb, bool precise, bool transparent, bool smooth,
                           bool preload, int32_t xo, int32_t yo, bool keepAlpha) {
    // A missing file is turned away before the sprite is touched.
    if (!File_Exists(fileName)) return false;
    return LoadFromLoader(BitmapLoader::CreateFromFile(fileName), imgnumb, precise, transparent, smooth, preload, xo,
                          yo, keepAlpha);
}

// Transparency is fixed to off and preloading to on. The box is therefore the full frame, and
// BuildMasks makes no masks whatever precise says.
bool CSprite::LoadFromMemory(const uint8_t* data, int64_t size, int32_t imgnumb, bool precise, bool smooth,
                             int32_t xo, int32_t yo, bool keepAlpha) {
    return LoadFromLoader(BitmapLoader::CreateFromMemory(data, size), imgnumb, precise, false, smooth, true, xo, yo,
                          keepAlpha);
}

bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t imgnumb, bool precise,
                             bool smooth, int32_t xo, int32_t yo, bool keepAlpha) {
    return LoadFromLoader(BitmapLoader::CreateFromPixels(pixels, width, height), imgnumb, precise, false, smooth, true,
                          xo, yo, keepAlpha);
}

void CSprite::CreateFromBitmap(TBitmap* image, bool precise, bool transparent, bool smooth, bool preload,
                               int32_t xo, int32_t yo, bool keepAlpha) {
    // A null image therefore still empties the sprite. Unlike the loader paths, this one does not
    // delete the image, which stays with the caller.
    Reset();
    if (!image) return;
    SetFrames(1);
    frameCount_ = bitmapCount_;
    width_ = image->GetWidth();
    height_ = image->GetHeight();
    transparent_ = transparent;
    smooth_ = smooth;
    preload_ = preload;
    precise_ = precise;
    xOrigin_ = xo;
    yOrigin_ = yo;
    bboxMode_ = 0;
    // SetFrames may have failed, and then there is no place to store the bitmap.
    if (bitmapCount_ == 1)
        bitmaps_[0] = keepAlpha ? CBitmap32::ConstructWithAlpha(image, transparent, smooth, 0)
                                : CBitmap32::ConstructFromBitmap(image, transparent, smooth);
    g_pConsole->Output("Init Texture\n");
    CreateTextures();
    g_pConsole->Output("Compute Bounding Box\n");
    ComputeBoundingBox();
    g_pConsole->Output("Create Mask\n");
    BuildMasks();
}

// Sprites drawn from texture-page entries have no frame bitmaps to extend: adding and merging
// leave them as they are.
void CSprite::AddFrame(TBitmap* image, bool) {
    if (!image || entries_) return;
    // The first frame gives an empty sprite its size; later ones are scaled to the size it already
    // has.
    if (frameCount_ == 0) {
        width_ = image->GetWidth();
        height_ = image->GetHeight();
    }
    CBitmap32* b = CBitmap32::ConstructFromBitmap(image, transparent_, smooth_);
    b->Resize(width_, height_);
    b = FitFrame(b, width_, height_);
    SetFrames(bitmapCount_ + 1);
    bitmaps_[bitmapCount_ - 1] = b;
    frameCount_ = bitmapCount_;
    Rebuild();
}

void CSprite::Merge(const CSprite* other) {
    if (!other || entries_ || other->bitmapCount_ < 1) return;
    if (frameCount_ == 0) {
        width_ = other->width_;
        height_ = other->height_;
    }
    // Both counts are taken before the array grows, so merging a sprite with itself copies just
    // the old frames: 3 become 6.
    int32_t old = bitmapCount_, add = other->bitmapCount_;
    SetFrames(old + add);
    // The second condition ends the loop at once when the array could not grow.
    for (int32_t i = 0; i < add && old + i < bitmapCount_; ++i) {
        CBitmap32* b = CBitmap32::ConstructCopy(other->bitmaps_[i]);
        b->Resize(width_, height_);
        bitmaps_[old + i] = FitFrame(b, width_, height_);
    }
    frameCount_ = bitmapCount_;
    Rebuild();
}

void CSprite::SetAlphaFromSprite(const CSprite* other) {
    if (!other || other->frameCount_ < 1 || other->bitmapCount_ < 1 || entries_ || other->entries_) return;
    // The other sprite's frames repeat when it has fewer: 5 frames with 2 alpha frames use 0, 1,
    // 0, 1, 0.
    for (int32_t i = 0; i < bitmapCount_; ++i)
        if (bitmaps_[i]) bitmaps_[i]->SetAlphaFromBitmap(other->bitmaps_[i % other->bitmapCount_]);
    // Only the textures are remade; the box and masks stay as they were.
    CreateTextures();
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void CSprite::Draw(int32_t frame, float x, float y) const {
    int32_t f = FrameIndex(frame);
    if (f < 0) return;
    const SpriteDrawState& s = g_SpriteDrawState;
    // The view test applies only with no surface as target and no projection override.
    if (s.surfaceTarget < 0 && !s.projectionOverride) {
        double r = double(float(radius_));
        // The sprite is skipped when its origin lies farther outside an edge than the radius. With
        // radius 23 and the view's top at 0, y = -24 is skipped and y = -23 is drawn.
        if (r < double(s.viewTop) - y || r < double(y) - s.viewBottom || r < double(s.viewLeft) - x ||
            r < double(x) - s.viewRight)
            return;
    }
    if (entries_) SpriteGraphics::DrawTPE(GetTextureEntry(f), x - float(xOrigin_), y - float(yOrigin_));
    else if (f < textureCount_) SpriteGraphics::Draw(textures_[f], x - float(xOrigin_), y - float(yOrigin_));
}

void CSprite::DrawExt(int32_t frame, float x, float y, float xs, float ys, float angle, int32_t colour, float alpha) const {
    int32_t f = FrameIndex(frame);
    if (f < 0) return;
    const SpriteDrawState& s = g_SpriteDrawState;
    if (!s.mode3D && !GraphicsHooks::g_3DMode && !s.projectionOverride) {
        float r = float(radius_);
        // Negative scales mirror the sprite, so only their size counts. The larger one is used for
        // both axes because rotation can turn the longer side either way: radius 10 with scales 2
        // and -3 gives 30.
        float a = std::fabs(r * xs), b = std::fabs(r * ys);
        double m = a > b ? a : b;
        if (m < double(s.viewTop) - y || m < double(y) - s.viewBottom || m < double(s.viewLeft) - x ||
            m < double(x) - s.viewRight)
            return;
    }
    float rad = Sprite_Radians(angle);
    if (entries_)
        SpriteGraphics::DrawExtTPE(GetTextureEntry(f), float(xOrigin_), float(yOrigin_), x, y, xs, ys, rad, colour,
                                   alpha);
    else if (f < textureCount_)
        SpriteGraphics::DrawExt(textures_[f], float(xOrigin_), float(yOrigin_), x, y, xs, ys, rad, colour, alpha);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, int32_t colour, float alpha) const {
    int32_t f = FrameIndex(frame);
    // The size is checked before it is used as a divisor. A 32-pixel-wide sprite stretched to 64
    // gets a scale of 2.
    if (f < 0 || w <= 0 || h <= 0 || width_ <= 0 || height_ <= 0) return;
    float xs = w / float(width_), ys = h / float(height_);
    // The origin is passed as 0, so x and y mark the corner of the stretched frame wherever the
    // sprite's own origin is.
    if (entries_) SpriteGraphics::DrawExtTPE(GetTextureEntry(f), 0, 0, x, y, xs, ys, 0, colour, alpha);
    else if (f < textureCount_) SpriteGraphics::DrawExt(textures_[f], 0, 0, x, y, xs, ys, 0, colour, alpha);
}

void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                       int32_t colour, float alpha) const {
    int32_t f = FrameIndex(frame);
    if (f < 0) return;
    // The sprite's origin plays no part: left and top choose the piece within the frame, and x and
    // y say where it goes.
    if (entries_) SpriteGraphics::DrawPartTPE(GetTextureEntry(f), left, top, w, h, x, y, xs, ys, 0, colour, alpha);
    else if (f < textureCount_) SpriteGraphics::DrawPart(textures_[f], left, top, w, h, x, y, xs, ys, 0, colour, alpha);
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                          float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) const {
    int32_t f = FrameIndex(frame);
    if (f < 0) return;
    const SpriteDrawState& s = g_SpriteDrawState;
    if (s.surfaceTarget < 0 && !s.projectionOverride) {
        float r = float(radius_);
        // Each axis is tested with its own scaled radius, unlike DrawExt, which takes the larger
        // for both.
        double mx = std::fabs(r * xs), my = std::fabs(r * ys);
        if (my < double(s.viewTop) - y || my < double(y) - s.viewBottom || mx < double(s.viewLeft) - x ||
            mx < double(x) - s.viewRight)
            return;
    }
    float rad = Sprite_Radians(angle);
    if (entries_)
        SpriteGraphics::DrawGeneralTPE(GetTextureEntry(f), left, top, w, h, x, y, xs, ys, rad, c1, c2, c3, c4, alpha);
    else if (f < textureCount_)
        SpriteGraphics::DrawGeneral(textures_[f], left, top, w, h, x, y, xs, ys, rad, c1, c2, c3, c4, alpha);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xs, float ys, int32_t htiled, int32_t vtiled,
                        float left, float top, float w, float h, int32_t colour, float alpha) const {
    int32_t f = FrameIndex(frame);
    if (f < 0) return;
    // There is no view test, since repeated tiles can reach far beyond the radius of one frame.
    if (entries_)
        SpriteGraphics::DrawTiledTPE(GetTextureEntry(f), float(xOrigin_), float(yOrigin_), x, y, xs, ys, htiled != 0,
                                     vtiled != 0, left, top, w, h, colour, alpha);
    else if (f < textureCount_)
        SpriteGraphics::DrawTiled(textures_[f], float(xOrigin_), float(yOrigin_), x, y, xs, ys, htiled != 0,
                                  vtiled != 0, left, top, w, h, colour, alpha);
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      int32_t colour, float alpha) const {
    int32_t f = FrameIndex(frame);
    // Only sprites with texture-page entries are drawn to four free corners; one made of bitmaps
    // draws nothing here.
    if (f < 0 || !entries_) return;
    SpriteGraphics::DrawPosTPE(GetTextureEntry(f), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha);
}
