// The player's in-memory 32-bit image: sprite frames, background images and images added at run
// time. Pixels are width x height words 0xAARRGGBB (bytes B, G, R, A), top row first.
//
// The Construct* functions answer a new bitmap (never null); when the source cannot be used the
// bitmap is invalid: width, height and byte size 0 and no pixels. Every operation ignores an
// invalid bitmap.
#pragma once
#include <cstdint>

class CStream;
class IBitmap;
class TBitmap;

struct Bitmap32Box {
    int32_t left, top, right, bottom;
};

struct Bitmap32Pixels {
    int32_t byteSize;
    uint32_t* pixels;
};

// round(c1 x (1 - t) + c2 x t) for each of the three low bytes (halves to even); top byte 0.
uint32_t Bitmap32_MergeColor(uint32_t c1, uint32_t c2, float t);

class CBitmap32 {
public:
    // Largest pixel block: the byte size is kept in 32 bits.
    static constexpr int64_t kMaxBytes = 0x7FFFFFF0;

    CBitmap32() = default;
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    // Forms 540 (compressed pixels) and 800 (plain pixels).
    static CBitmap32* ConstructFromStream(CStream* stream);
    static CBitmap32* ConstructCopy(const CBitmap32* source);
    static CBitmap32* ConstructRegion(const CBitmap32* source, int32_t x, int32_t y, int32_t w, int32_t h);
    static CBitmap32* ConstructFilled(int32_t w, int32_t h, int32_t colour);
    static CBitmap32* ConstructGradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind);
    static CBitmap32* ConstructOpaque(IBitmap* bitmap, bool removeBackground, bool smooth);
    static CBitmap32* ConstructWithAlpha(TBitmap* bitmap, bool removeBackground, bool smooth, int32_t unused = 0);
    static CBitmap32* ConstructFromBitmap(TBitmap* bitmap, bool removeBackground, bool smooth);
    static CBitmap32* ConstructFromLoaded(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // A valid bitmap of w x h copied words (test and loader helper).
    static CBitmap32* ConstructFromPixels(const uint32_t* pixels, int32_t w, int32_t h);

    void Assign(const CBitmap32* other);
    void RemoveBackground();
    void FillTransparentColors();
    void SmoothEdges();
    void SetAlphaFromBitmap(const CBitmap32* other);
    void Resize(int32_t w, int32_t h);
    // A new memory-manager record that the caller frees (MEM_FREE).
    Bitmap32Box* GetBoundingBox() const;
    bool WriteToStream(CStream* stream) const;
    // Writes an 8-bit RGBA PNG; the name is mapped into the save area first.
    bool write_png_file(const char* name) const;

    bool IsValid() const { return valid_ != 0; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    Bitmap32Pixels GetPixels() const { return {byteSize_, pixels_}; }
    uint32_t* Pixels() const { return pixels_; }

private:
    // Makes this a valid, cleared w x h bitmap; false (and invalid) when the size is unusable.
    bool Allocate(int32_t w, int32_t h);
    void Clear();

    uint8_t valid_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t byteSize_ = 0;
    uint32_t* pixels_ = nullptr;
};

// Writes rows (each width x 4 bytes R, G, B, A) as an 8-bit RGBA PNG at a path that is already
// mapped. Failures print a line starting "[write_png_file]" and answer false.
bool write_png_file_at(const char* path, uint8_t* const* rows, int32_t width, int32_t height);
// The same with the name mapped into the save area first.
bool write_png_file(const char* name, uint8_t* const* rows, int32_t width, int32_t height);

// A new texture index holding the bitmap's pixels; -1 for none or an invalid bitmap.
int32_t GR_Texture_Create_From_Bitmap32(CBitmap32* bitmap);
