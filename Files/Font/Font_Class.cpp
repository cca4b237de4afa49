/*
 * Holds bitmap fonts and draws UTF-16 text with them. A font is built from a game file record, a
 * debug table, a face name or a sprite's frames, and lookups, measuring and drawing all work from
 * one glyph table that must ascend by code. Sprite fonts draw a sprite frame per character; other
 * fonts draw from a texture page entry, or from a texture of their own if there is none. For a
 * font read from the file, ResolveEntry has to follow once the texture pages are loaded, as the
 * loader has only the entry's offset.
 */
#include "Files/Font/Font_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/UTF8.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Sprite/Color.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace G = SpriteGraphics;

namespace {

// Counts 16-bit units, not characters, so a surrogate pair counts as two; null counts as none.
int32_t Length16(const char16_t* t) {
    int32_t n = 0;
    if (t)
        while (t[n]) ++n;
    return n;
}

// Script colour with red and blue swapped and the alpha byte on top.
uint32_t VertexColour(int32_t colour, float alpha) {
    float a = alpha * 255.0f;
    // The range is tested before the cast, since casting a negative or too large float is
    // undefined, and the negated test also sends NaN to 0. Alpha 0.5 gives 127.5 and so 127.
    uint32_t ab = !(a >= 0) ? 0 : a >= 256.0f ? 255 : uint32_t(a);
    if (ab > 255) ab = 255;
    uint32_t c = uint32_t(colour);
    // Colour 0x332211 at full alpha becomes 0xFF112233.
    return (ab << 24) | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The vertex storage of one string's glyph quads and what every quad of it shares.
struct GlyphRun {
    GlyphVertex* v = nullptr;  // null: nothing to draw into
    float iw = 0, ih = 0;      // one over the page's width and height
    uint32_t colour = 0;
    float z = 0;
    float ex = 0, ey = 0;  // the font's place on its page

    // Texture coordinates of a glyph's rectangle.
    void Coords(const FontGlyph* g, float* u0, float* u1, float* v0, float* v1) const {
        *u0 = (ex + g->x) * iw, *u1 = (ex + g->x + g->width) * iw;
        *v0 = (ey + g->y) * ih, *v1 = (ey + g->y + g->height) * ih;
    }
};

// Takes room for n glyph quads on the texture and reads the entry the font sits on.
GlyphRun StartGlyphRun(const CFontTV& font, int32_t texture, int32_t n, int32_t colour, float alpha) {
    GlyphRun run;
    run.v = G::AllocGlyphVertices(texture, 6 * n, &run.iw, &run.ih);
    if (!run.v) return run;
    run.colour = VertexColour(colour, alpha);
    run.z = G::DrawDepth();
    const TexturePageEntry* e = font.GetTextureEntry();
    // Without an entry the font fills its texture from the corner, so its place is 0, 0.
    run.ex = e ? float(e->x) : 0, run.ey = e ? float(e->y) : 0;
    return run;
}

// The share m / w of a text measured so far; 0 for a text of no width.
float Share(int32_t m, int32_t w) { return w != 0 ? float(m) / float(w) : 0.0f; }

}  // namespace

CFontTV::CFontTV() { Reset(); }

// Reset leaves the glyph table and the font's own entry alone, so they are freed here.
CFontTV::~CFontTV() {
    Reset();
    SetGlyphs(0);
    MEM_FREE(ownEntry_);
}

// Throws the old glyphs away and leaves the count at 0 when n isn't positive or memory runs out,
// so callers can tell a failure by the count.
void CFontTV::SetGlyphs(int32_t n) {
    MEM_FREE(glyphs_);
    glyphs_ = n > 0 ? static_cast<FontGlyph*>(MEM_ALLOC(int64_t(n) * int64_t(sizeof(FontGlyph)), true)) : nullptr;
    glyphCount_ = glyphs_ ? n : 0;
}

void CFontTV::SetFaceName(const char* face) {
    if (!face) {
        MEM_FREE(faceName_);
        faceName_ = nullptr;
        return;
    }
    size_t n = std::strlen(face) + 1;
    if (!faceName_ || MemoryManager::GetSize(faceName_) < n) {
        MEM_FREE(faceName_);
        faceName_ = static_cast<char*>(MEM_ALLOC(int64_t(n), false));
        if (!faceName_) return;
    }
    std::memcpy(faceName_, face, n);
}

// Puts back the defaults but keeps the glyphs, the texture entry, the image size, charset_ and
// antialias_, which the building methods set as they need.
void CFontTV::Reset() {
    MEM_FREE(faceName_);
    faceName_ = nullptr;
    FreeTexture();
    MEM_FREE(alphaMap_);
    alphaMap_ = nullptr;
    alphaSize_ = 0;
    xScale_ = yScale_ = 1.0f;
    size_ = 12;
    bold_ = italic_ = 0;
    first_ = 32;
    last_ = 128;
    sprite_ = -1;
    lineHeight_ = 0;
    texture_ = -1;
}

// Checks the record and every glyph record before the glyph table is replaced. A refused record
// has still gone through Reset, and name stays null.
bool CFontTV::LoadFromFONT(FileView& chunk, uint32_t rec, const char** name) {
    Reset();
    if (name) *name = nullptr;
    if (!chunk.Has(rec, 44)) return false;
    const char* n = chunk.TextOrNull(chunk.U32(rec));
    const char* face = chunk.TextOrNull(chunk.U32(rec + 4));
    int32_t size = chunk.I32(rec + 8);
    bool bold = chunk.I32(rec + 12) != 0, italic = chunk.I32(rec + 16) != 0;
    uint32_t firstWord = chunk.U32(rec + 20);
    int32_t last = chunk.I32(rec + 24);
    // The entry lies in the texture-page chunk, read later: ResolveEntry finds it by this
    // offset, which must at least lie inside the file.
    FileView file(chunk.data(), chunk.fileSize());
    uint32_t entryAt = chunk.U32(rec + 28);
    float xs = chunk.F32(rec + 32), ys = chunk.F32(rec + 36);
    int32_t count = chunk.I32(rec + 40);
    if (!chunk.ok() || entryAt == 0 || !file.Has(entryAt, 22) || count < 0 ||
        !chunk.Has(uint64_t(rec) + 44, uint64_t(count) * 4))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!chunk.Has(chunk.U32(uint64_t(rec) + 44 + 4 * uint64_t(i)), 14)) return false;
    SetGlyphs(count);
    if (glyphCount_ != count) return false;
    int32_t tallest = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t g = chunk.U32(uint64_t(rec) + 44 + 4 * uint64_t(i));
        // The order of the file is kept, and FindGlyph needs it to ascend by code.
        FontGlyph& gl = glyphs_[i];
        gl.code = chunk.U16(g);
        gl.x = chunk.I16(g + 2);
        gl.y = chunk.I16(g + 4);
        gl.width = chunk.I16(g + 6);
        gl.height = chunk.I16(g + 8);
        gl.shift = chunk.I16(g + 10);
        gl.offset = chunk.I16(g + 12);
        if (gl.height > tallest) tallest = gl.height;
    }
    // An entry left by ConstructDebugFont would win over the file's in GetTextureEntry, so it
    // goes.
    MEM_FREE(ownEntry_);
    ownEntry_ = nullptr;
    entry_ = TexturePageRef{entryAt, -1};
    size_ = size;
    bold_ = bold;
    italic_ = italic;
    last_ = last;
    // The first word packs three values: 0x04010020 gives first character 32, charset 1 and
    // antialias 3, the top byte being one more than the value. A zero byte leaves the old value in
    // place.
    if ((firstWord >> 16) & 0xFF) charset_ = int32_t((firstWord >> 16) & 0xFF);
    if (firstWord >> 24) antialias_ = int32_t(firstWord >> 24) - 1;
    first_ = int32_t(firstWord & 0xFFFF);
    imageWidth_ = imageHeight_ = 0;  // the image is the entry's area
    xScale_ = xs;
    yScale_ = ys;
    lineHeight_ = tallest;
    SetFaceName(face);
    if (name) *name = n;
    return true;
}

bool CFontTV::ResolveEntry() { return !entry_.offset || entry_.Resolve(); }

TexturePageEntry* CFontTV::GetTextureEntry() const { return ownEntry_ ? ownEntry_ : entry_.Get(); }

void CFontTV::ConstructDebugFont(const uint8_t* table, int32_t first, int32_t last, int32_t textureIndex) {
    Reset();
    SetFaceName("debug");
    size_ = 10;
    charset_ = 0;
    antialias_ = 3;
    first_ = first;
    last_ = last;
    int32_t n = last >= first ? last - first + 1 : 0;
    SetGlyphs(n);
    int32_t tallest = 0;
    // Each glyph takes four table bytes (x, y, width, height) and advances by its width. Codes run
    // up from first, which gives FindGlyph its order.
    for (int32_t i = 0; i < glyphCount_; ++i) {
        FontGlyph& g = glyphs_[i];
        g.code = uint16_t(first + i);
        g.x = table[4 * i];
        g.y = table[4 * i + 1];
        g.width = table[4 * i + 2];
        g.height = table[4 * i + 3];
        g.shift = g.width;
        g.offset = 0;
        if (g.height > tallest) tallest = g.height;
    }
    lineHeight_ = tallest;
    // This font's image is no part of the game file: it makes an entry of its own.
    if (!ownEntry_) ownEntry_ = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry), true));
    if (ownEntry_) *ownEntry_ = {0, 0, 256, 128, 0, 0, 256, 128, 256, 128, int16_t(textureIndex)};
    entry_ = TexturePageRef{};
    imageWidth_ = 256;
    imageHeight_ = 128;
}

void CFontTV::ConstructFromName(const char* face, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    Reset();
    SetFaceName(face);
    size_ = size;
    bold_ = bold;
    italic_ = italic;
    // The range is cut to one byte: -5 to 300 becomes 0 to 255.
    first_ = first < 0 ? 0 : first;
    last_ = last > 255 ? 255 : last;
    charset_ = 0;
    antialias_ = 3;
    SetGlyphs(0);
    MEM_FREE(ownEntry_);
    ownEntry_ = nullptr;
    entry_ = TexturePageRef{};
    imageWidth_ = imageHeight_ = 0;
    CreateTexture();
}

// Frame i of the sprite becomes the glyph of the map's character i, and characters beyond the last
// frame are dropped. A sprite that doesn't exist leaves a font without glyphs.
void CFontTV::ConstructFromSprite(int32_t sprite, const char* map, bool proportional, int32_t separation) {
    Reset();
    SetGlyphs(0);
    MEM_FREE(ownEntry_);
    ownEntry_ = nullptr;
    entry_ = TexturePageRef{};
    if (!Sprite_Exists(sprite)) return;
    sprite_ = sprite;
    CSprite* s = Sprite_Get(sprite);
    int32_t frames = s->GetFrameCount();
    int32_t n = map ? UTF8_CountChars(map) : 0;
    if (n > frames) n = frames;
    if (n < 0) n = 0;
    // One more than the map needs, as room for the space that may be added.
    SetGlyphs(n + 1);
    if (glyphCount_ != n + 1) return;
    const char* cursor = map;
    bool space = false;
    for (int32_t i = 0; i < n; ++i) {
        glyphs_[i].code = UTF8_ReadChar(&cursor);
        space = space || glyphs_[i].code == 32;
    }
    // A space is always there: appended when the map has none.
    if (space) glyphCount_ = n;
    else glyphs_[n].code = 32;
    for (int32_t i = 0; i < glyphCount_; ++i) {
        FontGlyph& g = glyphs_[i];
        // In a sprite font width holds the frame number, not a measure. It travels with the glyph
        // through the sort below, and the draw methods pass it on as the frame.
        g.width = int16_t(i);
        g.height = int16_t(s->GetHeight());
        g.x = g.y = 0;
        // An added space can have an index equal to frames, where there is no picture to measure,
        // so it takes the fixed width. With separation 2, a box from 3 to 11 gives offset -3 and
        // shift 10.
        if (proportional && i < frames) {
            Bitmap32Box* box = s->GetFrameBoundingBox(i);
            g.offset = int16_t(box ? -box->left : 0);
            g.shift = int16_t(separation + (box ? box->right - box->left : 0));
            MEM_FREE(box);
        } else {
            g.offset = 0;
            g.shift = int16_t(separation + s->GetWidth());
        }
    }
    lineHeight_ = s->GetHeight();
    // The map may be in any order, but FindGlyph searches by halves and needs ascending codes.
    std::stable_sort(glyphs_, glyphs_ + glyphCount_, [](const FontGlyph& a, const FontGlyph& b) { return a.code < b.code; });
    first_ = glyphCount_ > 0 ? glyphs_[0].code : 0;
    last_ = first_ + glyphCount_;
}

const FontGlyph* CFontTV::FindGlyph(uint16_t code) const {
    int32_t lo = 0, hi = glyphCount_ - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (glyphs_[mid].code == code) return &glyphs_[mid];
        if (code < glyphs_[mid].code) hi = mid - 1;
        else lo = mid + 1;
    }
    return nullptr;
}

// A character the font lacks measures as its first glyph does, and 0 in an empty font. The scale
// isn't applied.
int32_t CFontTV::CharWidth(uint16_t code) const {
    const FontGlyph* g = FindGlyph(code);
    if (g) return g->shift;
    return glyphCount_ > 0 ? glyphs_[0].shift : 0;
}

int32_t CFontTV::TextWidth(const char16_t* text) const {
    int32_t w = 0;
    if (text)
        for (const char16_t* p = text; *p; ++p) w += CharWidth(uint16_t(*p));
    return w;
}

// Makes a texture only for a font with a face name and an alpha map that covers the image;
// otherwise texture_ stays -1.
void CFontTV::CreateTexture() {
    FreeTexture();
    if (sprite_ >= 0 || !faceName_ || !*faceName_) return;
    if (imageWidth_ <= 0 || imageHeight_ <= 0 || !alphaMap_ || int64_t(alphaSize_) < int64_t(imageWidth_) * imageHeight_)
        return;
    texture_ = G::TextureFromAlpha(imageWidth_, imageHeight_, alphaMap_);
}

void CFontTV::FreeTexture() {
    if (texture_ >= 0) G::TextureFree(texture_);
    texture_ = -1;
}

int32_t CFontTV::DrawTexture() const {
    const TexturePageEntry* e = GetTextureEntry();
    return e ? e->textureIndex : texture_;
}

// The pen starts at x and moves by each glyph's shift, while the offset only moves the picture.
// With scale 1, pen 10, offset 2, width 8 and shift 11, a page glyph covers 12 to 20 and the pen
// goes to 21.
void CFontTV::Draw(float x, float y, const char16_t* text, int32_t colour, float alpha) const {
    int32_t n = Length16(text);
    if (n == 0) return;
    if (sprite_ >= 0) {
        CSprite* s = Sprite_Get(sprite_);
        if (!s) return;
        float px = x;
        for (int32_t i = 0; i < n; ++i) {
            const FontGlyph* g = FindGlyph(uint16_t(text[i]));
            if (!g) continue;
            if (text[i] != 32) s->DrawExt(g->width, px + float(g->offset) * xScale_, y, xScale_, yScale_, 0, colour, alpha);
            px += float(g->shift) * xScale_;
        }
        return;
    }
    GlyphRun run = StartGlyphRun(*this, DrawTexture(), n, colour, alpha);
    GlyphVertex* v = run.v;
    if (!v) return;
    uint32_t c = run.colour;
    float z = run.z;
    float px = x;
    for (int32_t i = 0; i < n; ++i, v += 6) {
        const FontGlyph* g = FindGlyph(uint16_t(text[i]));
        if (!g) {
            // The room was taken for all n glyphs, so a missing one is filled with zeros: its
            // triangles have no area and show nothing.
            std::memset(v, 0, sizeof(GlyphVertex) * 6);
            continue;
        }
        float l = px + float(g->offset) * xScale_, r = l + float(g->width) * xScale_;
        float t = y, b = y + float(g->height) * yScale_;
        float u0, u1, v0, v1;
        run.Coords(g, &u0, &u1, &v0, &v1);
        const GlyphVertex q[6] = {{l, t, z, c, u0, v0}, {r, t, z, c, u1, v0}, {r, b, z, c, u1, v1},
                                  {r, b, z, c, u1, v1}, {l, b, z, c, u0, v1}, {l, t, z, c, u0, v0}};
        std::memcpy(v, q, sizeof q);
        px += float(g->shift) * xScale_;
    }
}

// Works in the steps of Draw, but along a line turned by angle. Screen y grows downwards, so the
// sine is subtracted and positive angles turn the text anticlockwise: at 90 the pen climbs.
void CFontTV::DrawTransformed(float x, float y, const char16_t* text, float xs, float ys, float angle, int32_t colour,
                              float alpha) const {
    int32_t n = Length16(text);
    if (n == 0) return;
    float rad = angle * 0.017453292f;
    float c = std::cos(rad), s = std::sin(rad);
    float px = x, py = y;
    if (sprite_ >= 0) {
        CSprite* sp = Sprite_Get(sprite_);
        if (!sp) return;
        for (int32_t i = 0; i < n; ++i) {
            const FontGlyph* g = FindGlyph(uint16_t(text[i]));
            if (!g) continue;
            float off = float(g->offset) * xs;
            if (text[i] != 32) sp->DrawExt(g->width, px + off * c, py - off * s, xs, ys, angle, colour, alpha);
            px += float(g->shift) * xs * c;
            py -= float(g->shift) * xs * s;
        }
        return;
    }
    GlyphRun run = StartGlyphRun(*this, DrawTexture(), n, colour, alpha);
    GlyphVertex* v = run.v;
    if (!v) return;
    uint32_t col = run.colour;
    float z = run.z;
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const FontGlyph* g = FindGlyph(uint16_t(text[i]));
        if (!g) continue;
        float off = float(g->offset) * xs, w = float(g->width) * xs, h = float(g->height) * ys;
        // The corners go from top left along the text by w, then across it by h. At 90 degrees
        // with w 8 and h 10, the second corner is 8 above the first and the third is 10 to the
        // right of the second.
        float x0 = px + off * c, y0 = py - off * s;
        float x1 = x0 + w * c, y1 = y0 - w * s;
        float x3 = x1 + h * s, y3 = y1 + h * c;
        float x4 = x0 + h * s, y4 = y0 + h * c;
        float u0, u1, v0, v1;
        run.Coords(g, &u0, &u1, &v0, &v1);
        const GlyphVertex q[6] = {{x0, y0, z, col, u0, v0}, {x1, y1, z, col, u1, v0}, {x3, y3, z, col, u1, v1},
                                  {x3, y3, z, col, u1, v1}, {x4, y4, z, col, u0, v1}, {x0, y0, z, col, u0, v0}};
        std::memcpy(v + 6 * written, q, sizeof q);
        ++written;
        px += float(g->shift) * xs * c;
        py -= float(g->shift) * xs * s;
    }
    // Missing glyphs are skipped and the quads packed to the front, so the unused room is one
    // block at the end: 5 characters with 2 missing give back 12 vertices.
    if (written < n) G::FreeGlyphVertices(6 * (n - written));
}

// The colours belong to the corners of the whole text, from top left clockwise, and each glyph
// gets the blend at its own left and right edge. With shifts 10 and 30, the second glyph runs from
// share 0.25 to 1.
void CFontTV::DrawColor(float x, float y, const char16_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                        float alpha) const {
    int32_t n = Length16(text);
    if (n == 0) return;
    int32_t W = TextWidth(text), m = 0;
    CSprite* sp = sprite_ >= 0 ? Sprite_Get(sprite_) : nullptr;
    // A sprite that is gone ends the call, so that a null sp below can mean a page font.
    if (sprite_ >= 0 && !sp) return;
    float px = x;
    for (int32_t i = 0; i < n; ++i) {
        const FontGlyph* g = FindGlyph(uint16_t(text[i]));
        if (!g) continue;
        int32_t h = g->shift;
        int32_t tl = Color_Merge(c1, c2, Share(m, W)), tr = Color_Merge(c1, c2, Share(m + h, W));
        int32_t br = Color_Merge(c4, c3, Share(m + h, W)), bl = Color_Merge(c4, c3, Share(m, W));
        m += h;
        if (sp) {
            if (text[i] != 32)
                sp->DrawGeneral(g->width, 0, 0, float(sp->GetWidth()), float(sp->GetHeight()),
                                px + float(g->offset) * xScale_, y, xScale_, yScale_, 0, tl, tr, br, bl, alpha);
            px += float(h) * xScale_;
            continue;
        }
        if (TexturePageEntry* e = GetTextureEntry())
            G::DrawGeneralTPE(e, g->x, g->y, g->width, g->height, px + g->offset, y, xScale_, yScale_, 0, tl, tr,
                              br, bl, alpha);
        else
            G::DrawGeneral(texture_, g->x, g->y, g->width, g->height, px + g->offset, y, 1, 1, 0, tl, tr, br, bl, alpha);
        px += float(h);
    }
}

void CFontTV::DrawTransformedColor(float x, float y, const char16_t* text, float xs, float ys, float angle, int32_t c1,
                                   int32_t c2, int32_t c3, int32_t c4, float alpha) const {
    int32_t n = Length16(text);
    if (n == 0) return;
    // The unscaled width will do, since only ratios of it are used.
    int32_t W = TextWidth(text), m = 0;
    CSprite* sp = sprite_ >= 0 ? Sprite_Get(sprite_) : nullptr;
    if (sprite_ >= 0 && !sp) return;
    float a = angle * 3.1415927f / 180.0f;
    float c = std::cos(a), s = std::sin(a);
    // Page drawing takes the angle in radians, while the sprite call takes degrees.
    float rad = float(double(angle) * 0.01745329238474369);
    float px = x, py = y;
    for (int32_t i = 0; i < n; ++i) {
        const FontGlyph* g = FindGlyph(uint16_t(text[i]));
        if (!g) continue;
        int32_t h = g->shift;
        int32_t tl = Color_Merge(c1, c2, Share(m, W)), tr = Color_Merge(c1, c2, Share(m + h, W));
        int32_t br = Color_Merge(c4, c3, Share(m + h, W)), bl = Color_Merge(c4, c3, Share(m, W));
        m += h;
        float off = float(g->offset) * xs;
        if (sp) {
            if (text[i] != 32)
                sp->DrawGeneral(g->width, 0, 0, float(sp->GetWidth()), float(sp->GetHeight()), px + c * off,
                                py - s * off, xScale_ * xs, yScale_ * ys, angle, tl, tr, br, bl, alpha);
        } else if (TexturePageEntry* e = GetTextureEntry()) {
            G::DrawGeneralTPE(e, g->x, g->y, g->width, g->height, px + c * off, py - s * off, xs, ys, rad, tl, tr,
                              br, bl, alpha);
        } else {
            G::DrawGeneral(texture_, g->x, g->y, g->width, g->height, px + c * off, py - s * off, xs, ys, rad, tl, tr,
                           br, bl, alpha);
        }
        // The pen moves by the scaled shift along the turned line, for sprite and page glyphs
        // alike.
        px += c * float(h) * xs;
        py -= s * float(h) * xs;
    }
}
