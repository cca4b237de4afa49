// One sprite: frames of equal size with an origin, a bounding box and radius and, for precise
// collisions, one collision mask per frame.
//
// A game-file sprite draws from texture-page entries and keeps the masks stored in its record;
// a run-time sprite keeps one CBitmap32 and one texture per frame and computes its box and masks
// from the bitmaps. A sprite has either entries or frame bitmaps, never both.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"
#include "Platform/MemoryManager.h"

class CBitmap32;
class CStream;
class TBitmap;
class BitmapLoader;
struct TexturePageEntry;
struct TexturePageRef;
struct Bitmap32Box;

struct SpriteMask {
    int32_t size;     // bytes: width x height
    uint8_t* bytes;   // byte x + y x width is 1 for a solid pixel
};

class CSprite : public MemoryManager::Managed {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Largest frame side a game file may give a sprite (the writer refuses more when packing).
    static constexpr int32_t kMaxSide = 16384;

    void Reset();
    // Fills the sprite from its record at recordOffset inside the chunk window. Every count and
    // size is checked against the chunk; false (and a reset sprite) for a record that does not
    // fit. The record's name goes to *name (a text inside the file).
    bool LoadFromSPRT(FileView& chunk, uint32_t recordOffset, const char** name);

    void ComputeBoundingBox();
    void ComputeRadius();
    void SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetBboxMode(int32_t mode);
    void BuildMasks();
    void FreeMasks();
    void SetPrecise(bool flag);
    void CreateTextures();
    void FreeTextures();
    // Finds each frame's entry in the texture-page table by the file offset the record gave;
    // false when one of them names no entry. Run once the texture-page chunk has been read.
    bool ResolveEntries();
    // The frame's texture index, or for a game-file sprite its entry's handle (GR_TPE_Handle);
    // -1 without frames or before the entries are resolved.
    int32_t GetTexture(int32_t frame) const;
    // The frame's entry (game-file sprites, once resolved), null otherwise.
    TexturePageEntry* GetTextureEntry(int32_t frame) const;
    // A new record (MEM_FREE) of the frame's visible area; all 0 for a frame outside the sprite.
    Bitmap32Box* GetFrameBoundingBox(int32_t frame) const;
    const CBitmap32* GetFrameBitmap(int32_t frame) const;
    // The mask a frame uses (frame modulo the mask count), null without masks.
    const uint8_t* GetMask(int32_t frame) const;
    void Assign(const CSprite* source);
    bool ReadFromStream(CStream* stream);
    // Moves the origin; the bounding radius follows.
    void SetOffset(int32_t x, int32_t y);

    // ---- frames from images
    bool LoadFromFile(const char* fileName, int32_t imgnumb, bool precise, bool transparent, bool smooth,
                      bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadFromMemory(const uint8_t* data, int64_t size, int32_t imgnumb, bool precise, bool smooth,
                        int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t imgnumb, bool precise,
                        bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // Takes the decoded image of loader as the frames and deletes the loader; false when the
    // image did not decode.
    bool LoadFromLoader(BitmapLoader* loader, int32_t imgnumb, bool precise, bool transparent, bool smooth,
                        bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    void LoadStrip(BitmapLoader* loader, bool transparent, bool smooth, int32_t imgnumb, bool keepAlpha);
    void LoadAnimated(BitmapLoader* loader, bool transparent, bool smooth);
    void CreateFromBitmap(TBitmap* image, bool precise, bool transparent, bool smooth, bool preload,
                          int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    void AddFrame(TBitmap* image, bool flag);
    void Merge(const CSprite* other);
    void SetAlphaFromSprite(const CSprite* other);

    // ---- drawing (angles in degrees; colours 0x00BBGGRR)
    void Draw(int32_t frame, float x, float y) const;
    void DrawExt(int32_t frame, float x, float y, float xs, float ys, float angle, int32_t colour, float alpha) const;
    void DrawStretched(int32_t frame, float x, float y, float w, float h, int32_t colour, float alpha) const;
    void DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                  int32_t colour, float alpha) const;
    void DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                     float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) const;
    void DrawTiled(int32_t frame, float x, float y, float xs, float ys, int32_t htiled, int32_t vtiled,
                   float left, float top, float w, float h, int32_t colour, float alpha) const;
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 int32_t colour, float alpha) const;

    // ---- fields
    int32_t GetFrameCount() const { return frameCount_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int32_t GetXOrigin() const { return xOrigin_; }
    int32_t GetYOrigin() const { return yOrigin_; }
    int32_t GetRadius() const { return radius_; }
    int32_t GetBboxMode() const { return bboxMode_; }
    int32_t GetBboxLeft() const { return bboxLeft_; }
    int32_t GetBboxTop() const { return bboxTop_; }
    int32_t GetBboxRight() const { return bboxRight_; }
    int32_t GetBboxBottom() const { return bboxBottom_; }
    bool GetPrecise() const { return precise_ != 0; }
    bool HasMasks() const { return hasMasks_ != 0; }
    int32_t GetMaskCount() const { return maskCount_; }
    bool GetTransparent() const { return transparent_ != 0; }
    bool GetSmooth() const { return smooth_ != 0; }
    bool GetPreload() const { return preload_ != 0; }
    bool HasTextureEntries() const { return entries_ != nullptr; }

private:
    // frame modulo the frame count, negative remainders wrapped; -1 without frames.
    int32_t FrameIndex(int32_t frame) const;
    void SetFrames(int32_t n);  // sizes the bitmap list to n (new entries null)
    void Rebuild();             // textures, box and masks
    bool ReadMaskFromStream(CStream* stream);

    int32_t bboxMode_ = 0;
    int32_t bboxLeft_ = 0, bboxTop_ = 0, bboxRight_ = 0, bboxBottom_ = 0;
    int32_t frameCount_ = 0;
    int32_t width_ = 1, height_ = 1;
    int32_t xOrigin_ = 0, yOrigin_ = 0;
    int32_t radius_ = 0;
    uint8_t precise_ = 1;
    uint8_t hasMasks_ = 0;
    uint8_t transparent_ = 1;
    uint8_t smooth_ = 0;
    uint8_t preload_ = 1;
    int32_t maskCount_ = 0;
    SpriteMask* masks_ = nullptr;
    int32_t bitmapCount_ = 0;
    CBitmap32** bitmaps_ = nullptr;
    int32_t textureCount_ = 0;
    int32_t* textures_ = nullptr;
    TexturePageRef* entries_ = nullptr;  // game-file sprites only: one per frame
};
