/*
 * Keeps one background's picture and draws it through the sprite graphics layer. LoadFromBGND
 * records a texture-page offset, and ResolveEntry later turns it into a size. The Create methods
 * build a bitmap, which they keep, and CreateTexture makes the device texture from it;
 * LoadFromFile makes a texture straight from the file. GetTexture and the draw methods then choose
 * by entry_.offset: nonzero goes to the texture page, zero goes to texture_.
 */
#include "Files/Background/Background_Class.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Platform/Win32/TBitmapM.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Platform/MemoryManager.h"
#include "Port/Image/Image.h"

namespace G = SpriteGraphics;

CBackground::~CBackground() { Reset(); }

// Deletes bitmap_, so a bitmap must belong to one background alone; Assign makes its own copy for
// that reason. LoadFromBGND, the Create methods and Assign call this first, so nothing of the
// former picture is left behind.
void CBackground::Reset() {
    delete bitmap_;
    bitmap_ = nullptr;
    width_ = height_ = 0;
    transparent_ = smooth_ = preload_ = 0;
    entry_ = TexturePageRef{};
    FreeTexture();
}

// The index -1 means no texture, so a second call frees nothing. The bitmap stays, and
// CreateTexture can build the texture from it again.
void CBackground::FreeTexture() {
    if (texture_ >= 0) G::TextureFree(texture_);
    texture_ = -1;
}

bool CBackground::LoadFromBGND(FileView& chunk, uint32_t rec, const char** name) {
    Reset();
    if (name) *name = nullptr;
    // A record is 20 bytes: the name's offset at 0, three 32-bit flags at 4, 8 and 12, and the
    // file offset of the texture-page entry at 16.
    if (!chunk.Has(rec, 20)) return false;
    const char* n = chunk.TextOrNull(chunk.U32(rec));
    // The flags wait in locals until the entry offset has been checked, so a refused record leaves
    // the object as Reset made it.
    bool transparent = chunk.I32(rec + 4) != 0, smooth = chunk.I32(rec + 8) != 0, preload = chunk.I32(rec + 12) != 0;
    // The entry lies in the texture-page chunk, read later: ResolveEntry finds it (and the
    // size) by this offset, which must at least lie inside the file.
    FileView file(chunk.data(), chunk.fileSize());
    uint32_t at = chunk.U32(rec + 16);
    // One ok() test covers the reads above. Offset 0 must be refused, because a zero entry_.offset
    // means "no entry" to the rest of the class.
    if (!chunk.ok() || at == 0 || !file.Has(at, 22)) return false;
    entry_ = TexturePageRef{at, -1};
    transparent_ = transparent;
    smooth_ = smooth;
    preload_ = preload;
    if (name) *name = n;
    return true;
}

bool CBackground::ResolveEntry() {
    // A background without an entry has nothing to find and counts as success, so it does not stop
    // Background_ResolveEntries.
    if (!entry_.offset) return true;
    const TexturePageEntry* e = entry_.Resolve();
    if (e) {
        width_ = e->fullWidth;
        height_ = e->fullHeight;
    }
    return e != nullptr;
}

TexturePageEntry* CBackground::GetTextureEntry() const { return entry_.Get(); }

bool CBackground::LoadFromFile(const char* path, bool, bool, bool, bool) {
    int32_t size = 0;
    uint8_t* data = path && *path ? LoadSave_ReadWholeFile(path, &size) : nullptr;
    if (!data) return false;
    // The device texture is made straight from the file: its size is checked from the header.
    uint32_t fw = 0, fh = 0;
    // When the header gives no size this test is passed over, and TextureFromImage decides whether
    // the data can be used.
    if (Image::HeaderSize(data, uint64_t(size), &fw, &fh) && !Graphics::PictureFits(fw, fh, path)) {
        MEM_FREE(data);
        return false;
    }
    int32_t w = 0, h = 0;
    int32_t tex = G::TextureFromImage(data, size, &w, &h);
    MEM_FREE(data);
    if (tex < 0) return false;
    // The old texture is freed once the new one exists, so a failed load leaves the former picture
    // in place.
    FreeTexture();
    texture_ = tex;
    width_ = w;
    height_ = h;
    // Clearing the entry makes the draw methods use texture_; with the old offset left in, they
    // would go on drawing from the texture page.
    entry_ = TexturePageRef{};
    return true;
}

// Can be run again whenever the bitmap has changed. With no bitmap the index ends at -1, the usual
// state of a game-file background, which is drawn through its entry.
void CBackground::CreateTexture() {
    FreeTexture();
    texture_ = bitmap_ ? G::TextureFromBitmap32(bitmap_) : -1;
    if (preload_ && texture_ >= 0) G::TexturePreload(texture_);
}

void CBackground::CreateFromBitmap(TBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    Reset();
    transparent_ = transparent;
    smooth_ = smooth;
    preload_ = preload;
    // With a null image the size stays at the 0 that Reset left.
    if (image) {
        width_ = image->GetWidth();
        height_ = image->GetHeight();
    }
    bitmap_ = keepAlpha ? CBitmap32::ConstructWithAlpha(image, transparent, smooth, 0)
                        : CBitmap32::ConstructFromBitmap(image, transparent, smooth);
    CreateTexture();
}

void CBackground::CreateColor(int32_t w, int32_t h, int32_t colour, bool preload) {
    Reset();
    preload_ = preload;
    width_ = w;
    height_ = h;
    bitmap_ = CBitmap32::ConstructFilled(w, h, colour);
    CreateTexture();
}

void CBackground::CreateGradient(int32_t w, int32_t h, int32_t c1, int32_t c2, int32_t kind, bool preload) {
    Reset();
    preload_ = preload;
    width_ = w;
    height_ = h;
    bitmap_ = CBitmap32::ConstructGradient(w, h, c1, c2, kind);
    CreateTexture();
}

void CBackground::SetAlphaFromBackground(const CBackground* other) {
    if (bitmap_ && other && other->bitmap_) {
        bitmap_->SetAlphaFromBitmap(other->bitmap_);
        // The device texture was made from the bitmap before its alpha changed, so it has to be
        // built again.
        CreateTexture();
    } else {
        g_pConsole->Output("Both bitmaps need to be duplicated first\n");
    }
}

void CBackground::Assign(const CBackground* s) {
    // Assigning a background to itself must stop here, because Reset would wipe the source before
    // it is read.
    if (!s || s == this) return;
    Reset();
    width_ = s->width_;
    height_ = s->height_;
    transparent_ = s->transparent_;
    smooth_ = s->smooth_;
    preload_ = s->preload_;
    entry_ = s->entry_;
    if (s->bitmap_) bitmap_ = CBitmap32::ConstructCopy(s->bitmap_);
    CreateTexture();
}

int32_t CBackground::GetTexture() const { return entry_.offset ? GR_TPE_Handle(GetTextureEntry()) : texture_; }

void CBackground::Draw(float x, float y) const {
    if (entry_.offset) G::DrawTPE(GetTextureEntry(), x, y);
    else G::Draw(texture_, x, y);
}

void CBackground::DrawExt(float x, float y, float xs, float ys, float angle, int32_t colour, float alpha) const {
    float rad = Sprite_Radians(angle);
    if (entry_.offset) G::DrawExtTPE(GetTextureEntry(), 0, 0, x, y, xs, ys, rad, colour, alpha);
    else G::DrawExt(texture_, 0, 0, x, y, xs, ys, rad, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float w, float h, int32_t colour, float alpha) const {
    // This guards the divisions below. A game-file background has size 0 until ResolveEntry has
    // run, so before that nothing is drawn.
    if (w <= 0 || h <= 0 || width_ <= 0 || height_ <= 0) return;
    // The wanted size becomes a scale: a background 64 wide drawn at w = 160 gets xs = 2.5. The 0
    // after the scales in the calls below is the angle.
    float xs = w / float(width_), ys = h / float(height_);
    if (entry_.offset) G::DrawExtTPE(GetTextureEntry(), 0, 0, x, y, xs, ys, 0, colour, alpha);
    else G::DrawExt(texture_, 0, 0, x, y, xs, ys, 0, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xs, float ys,
                           int32_t colour, float alpha) const {
    if (entry_.offset) G::DrawPartTPE(GetTextureEntry(), left, top, w, h, x, y, xs, ys, 0, colour, alpha);
    else G::DrawPart(texture_, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xs, float ys,
                              float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) const {
    float rad = Sprite_Radians(angle);
    if (entry_.offset)
        G::DrawGeneralTPE(GetTextureEntry(), left, top, w, h, x, y, xs, ys, rad, c1, c2, c3, c4, alpha);
    else G::DrawGeneral(texture_, left, top, w, h, x, y, xs, ys, rad, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xs, float ys, bool htiled, bool vtiled, float left, float top,
                            float w, float h, int32_t colour, float alpha) const {
    if (entry_.offset)
        G::DrawTiledTPE(GetTextureEntry(), 0, 0, x, y, xs, ys, htiled, vtiled, left, top, w, h, colour, alpha);
    else G::DrawTiled(texture_, 0, 0, x, y, xs, ys, htiled, vtiled, left, top, w, h, colour, alpha);
}
