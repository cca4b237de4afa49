// One font: glyphs sorted by character code with a character range, drawn either from one image
// holding every glyph (texture fonts: a texture-page entry, or a texture made from an alpha map)
// or from the frames of a sprite (sprite fonts). Texts to measure and draw are UTF-16.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

struct FontGlyph {
    uint16_t code;
    int16_t x, y, width, height;  // rectangle on the font image; sprite fonts: width = frame
    int16_t shift;                // horizontal advance
    int16_t offset;               // from the pen to the glyph's left edge
};

class CFontTV : public MemoryManager::Managed {
public:
    CFontTV();
    virtual ~CFontTV();
    CFontTV(const CFontTV&) = delete;
    CFontTV& operator=(const CFontTV&) = delete;

    void Reset();
    // The record at recordOffset inside the chunk window; every glyph must lie in the chunk.
    bool LoadFromFONT(FileView& chunk, uint32_t recordOffset, const char** name);
    // Finds a game-file font's entry in the texture-page table by the file offset its record
    // gave; false when the offset names no entry. Run once the texture-page chunk has been read.
    bool ResolveEntry();
    // The built-in font: 4 bytes (x, y, width, height) per character first..last, on a
    // 256 x 128 image held by the texture index.
    void ConstructDebugFont(const uint8_t* glyphTable, int32_t first, int32_t last, int32_t textureIndex);
    // No system fonts are rasterised here: such a font has no glyphs.
    void ConstructFromName(const char* face, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
    void ConstructFromSprite(int32_t sprite, const char* utf8Map, bool proportional, int32_t separation);

    const FontGlyph* FindGlyph(uint16_t code) const;
    // The glyph's shift, else that of the lowest glyph; 0 for a font without glyphs.
    int32_t CharWidth(uint16_t code) const;
    int32_t TextWidth(const char16_t* text) const;
    int32_t TextHeight() const { return lineHeight_; }
    void CreateTexture();
    void FreeTexture();

    void Draw(float x, float y, const char16_t* text, int32_t colour, float alpha) const;
    void DrawTransformed(float x, float y, const char16_t* text, float xs, float ys, float angle, int32_t colour,
                         float alpha) const;
    void DrawColor(float x, float y, const char16_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                   float alpha) const;
    void DrawTransformedColor(float x, float y, const char16_t* text, float xs, float ys, float angle, int32_t c1,
                              int32_t c2, int32_t c3, int32_t c4, float alpha) const;

    const char* GetFaceName() const { return faceName_; }
    int32_t GetSize() const { return size_; }
    bool GetBold() const { return bold_ != 0; }
    bool GetItalic() const { return italic_ != 0; }
    int32_t GetFirst() const { return first_; }
    int32_t GetLast() const { return last_; }
    int32_t GetCharset() const { return charset_; }
    int32_t GetAntialias() const { return antialias_; }
    int32_t GetGlyphCount() const { return glyphCount_; }
    const FontGlyph* GetGlyph(int32_t i) const { return i >= 0 && i < glyphCount_ ? &glyphs_[i] : nullptr; }
    // The font image's entry: a game-file font's once resolved, the built-in font's own; null
    // for every other font.
    TexturePageEntry* GetTextureEntry() const;
    int32_t GetTextureIndex() const { return texture_; }
    float GetYScale() const { return yScale_; }

private:
    void SetGlyphs(int32_t n);
    void SetFaceName(const char* face);
    // The texture the glyph quads use: the entry's page, else the font's own texture.
    int32_t DrawTexture() const;

    char* faceName_ = nullptr;
    int32_t size_ = 12;
    uint8_t bold_ = 0, italic_ = 0;
    int32_t charset_ = 0;
    int32_t antialias_ = 0;
    int32_t first_ = 32, last_ = 128;
    int32_t sprite_ = -1;
    int32_t imageWidth_ = 0, imageHeight_ = 0;  // of the alpha map or the built-in font's sheet
    int32_t lineHeight_ = 0;
    int32_t alphaSize_ = 0;
    uint8_t* alphaMap_ = nullptr;
    int32_t texture_ = -1;
    TexturePageRef entry_;                  // game-file fonts
    TexturePageEntry* ownEntry_ = nullptr;  // the built-in font's own
    int32_t glyphCount_ = 0;
    FontGlyph* glyphs_ = nullptr;  // owned, sorted by code
    float xScale_ = 1.0f, yScale_ = 1.0f;
};
