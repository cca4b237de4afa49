// One background image: a texture-page entry (game-file backgrounds), a texture made from a
// bitmap, colour or gradient (with the bitmap kept), or a texture loaded from an image file.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

class CBitmap32;
class TBitmap;

class CBackground : public MemoryManager::Managed {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;
    static void Delete(CBackground* b) { delete b; }

    void Reset();
    // The record at recordOffset inside the chunk window; false for one that does not fit or
    // whose entry lies outside the file. The name goes to *name.
    bool LoadFromBGND(FileView& chunk, uint32_t recordOffset, const char** name);
    // Finds a game-file background's entry in the texture-page table by the file offset its
    // record gave, and takes its size from it; false when the offset names no entry. Run once
    // the texture-page chunk has been read.
    bool ResolveEntry();
    // An image file at a path already mapped for reading. The flags are not applied: the image
    // keeps the alpha its file gives.
    bool LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool keepAlpha);
    void CreateTexture();
    void CreateFromBitmap(TBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha);
    void CreateColor(int32_t w, int32_t h, int32_t colour, bool preload);
    void CreateGradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind, bool preload);
    void SetAlphaFromBackground(const CBackground* other);
    void Assign(const CBackground* source);
    // The texture index, or for a game-file background its entry's handle (GR_TPE_Handle).
    int32_t GetTexture() const;
    // A game-file background's entry once resolved, null otherwise.
    TexturePageEntry* GetTextureEntry() const;
    int32_t GetTextureIndex() const { return texture_; }
    const CBitmap32* GetBitmap() const { return bitmap_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    bool GetTransparent() const { return transparent_ != 0; }
    bool GetSmooth() const { return smooth_ != 0; }
    bool GetPreload() const { return preload_ != 0; }
    void FreeTexture();

    // ---- drawing (angles in degrees, colours 0x00BBGGRR)
    void Draw(float x, float y) const;
    void DrawExt(float x, float y, float xs, float ys, float angle, int32_t colour, float alpha) const;
    void DrawStretched(float x, float y, float w, float h, int32_t colour, float alpha) const;
    void DrawPart(float left, float top, float w, float h, float x, float y, float xs, float ys, int32_t colour, float alpha) const;
    void DrawGeneral(float left, float top, float w, float h, float x, float y, float xs, float ys, float angle,
                     int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) const;
    void DrawTiled(float x, float y, float xs, float ys, bool htiled, bool vtiled, float left, float top, float w,
                   float h, int32_t colour, float alpha) const;

private:
    int32_t width_ = 0, height_ = 0;
    uint8_t transparent_ = 0, smooth_ = 0, preload_ = 0;
    int32_t texture_ = -1;
    CBitmap32* bitmap_ = nullptr;
    TexturePageRef entry_;  // game-file backgrounds only
};
