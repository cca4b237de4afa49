// In-memory bitmaps and image decoding.
//
// A TBitmap keeps its pixels in the layout of a BMP file without its two tag bytes: a 52-byte
// header (file size, reserved, pixel-data offset counted in the file, then the 40-byte
// information header) followed by the rows, top row first, each exactly stride bytes long.
// BitmapLoader decodes image files (PNG, JPEG, BMP, GIF with every frame, ...) into such
// bitmaps, 32 bits a pixel (bytes B, G, R, A).
#pragma once
#include <cstdint>

class CStream;
struct Texture;

// Pixel-format codes: 1, 4, 8, 15, 16, 24 and 32 bits a pixel give 1 to 7.
int32_t TBitmap_FormatFromBits(int32_t bits);
int32_t TBitmap_BitsFromFormat(int32_t format);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual bool LoadFromFile(const char* name) = 0;
    virtual bool LoadFromResource(int32_t id, const char* type) = 0;
    virtual bool LoadFromStream(CStream* stream) = 0;
    virtual bool IsCompressed(const char* name) = 0;
    virtual void SetWidth(int32_t w) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t h) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetPixelFormat(int32_t format) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    virtual intptr_t Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
    virtual void Unlock(intptr_t token) = 0;
    virtual void Assign(IBitmap* other) = 0;
    virtual void ReleaseBuffer() = 0;
    virtual void Draw() = 0;
    virtual void* GetPalette() = 0;
    virtual void* GetImage() = 0;
    virtual bool AttachPixels(uint8_t* block, int32_t size) = 0;
};

class TBitmap : public IBitmap {
public:
    // Largest width or height a bitmap takes.
    static constexpr int32_t kMaxSide = 16384;
    // Bytes of the header in front of the rows in the blocks the bitmap makes itself.
    static constexpr int32_t kHeaderSize = 52;

    static TBitmap* Create();
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Reads a whole BMP file (names are used as given).
    bool LoadFromFile(const char* name) override;
    // There are no executable resources on this platform: always false.
    bool LoadFromResource(int32_t id, const char* type) override;
    // Reads a BMP file image at the stream's position when it starts with "BM".
    bool LoadFromStream(CStream* stream) override;
    // A BMP file image held in memory; false (and an empty bitmap) when it is not a sound one.
    bool LoadFromMemory(const uint8_t* data, int64_t size);
    bool IsCompressed(const char*) override { return false; }
    void SetWidth(int32_t w) override;
    int32_t GetWidth() const override { return width_; }
    void SetHeight(int32_t h) override;
    int32_t GetHeight() const override { return height_; }
    void SetPixelFormat(int32_t format) override;
    int32_t GetPixelFormat() const override { return format_; }
    // The address of a row and the stride; both 0 without pixels or for a row outside the
    // bitmap. The token is 0.
    intptr_t Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
    void Unlock(intptr_t) override {}
    void Assign(IBitmap* other) override;
    void ReleaseBuffer() override;
    void Draw() override {}
    void* GetPalette() override { return nullptr; }
    // A new 32-bit device texture of the pixels (24-bit layouts opaque, 32-bit with their
    // alpha); null without pixels or a device.
    Texture* CreateTexture();
    void* GetImage() override { return nullptr; }
    // Adopts a memory-manager block of the layout above (32 bits a pixel) without copying;
    // false, and the block freed, when its header does not describe rows that fit in size.
    bool AttachPixels(uint8_t* block, int32_t size) override;

    int32_t GetStride() const { return stride_; }
    int32_t GetBlockSize() const { return blockSize_; }
    const uint8_t* GetBlock() const { return block_; }
    // A new 32-bit bitmap holding a copy of w x h words (0xAARRGGBB), top row first.
    static TBitmap* FromPixels32(const uint32_t* pixels, int32_t w, int32_t h);

private:
    void UpdateLayout();
    bool ReadBMP(const uint8_t* file, int64_t size);

    uint8_t* block_ = nullptr;
    uint8_t* pixels_ = nullptr;
    int32_t blockSize_ = 0;
    int32_t format_ = 7;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
    int32_t builtVersion_ = -1;
    int32_t layoutVersion_ = -1;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsAnimated() = 0;
    virtual int32_t GetFrameCount() = 0;
    virtual TBitmap* GetFrame(int32_t i) = 0;
};

// Decodes an image once and hands out its frames. A loader whose image could not be decoded
// has no frames: GetFrame answers null.
class BitmapLoader : public IBitmapLoader {
public:
    static BitmapLoader* CreateFromFile(const char* name);
    static BitmapLoader* CreateFromMemory(const uint8_t* data, int64_t size);
    static BitmapLoader* CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    // True when the image has more than one frame; must run before the two below.
    bool IsAnimated() override;
    int32_t GetFrameCount() override { return frameCount_; }
    // A new 32-bit TBitmap of frame i, null for i outside the frames counted by IsAnimated.
    TBitmap* GetFrame(int32_t i) override;
    // True when something was decoded.
    bool Decoded() const { return frames_ != nullptr; }
    // The size of each decoded frame.
    int32_t Width() const { return int32_t(width_); }
    int32_t Height() const { return int32_t(height_); }

private:
    BitmapLoader() = default;
    uint32_t* frames_ = nullptr;   // decoded frames, each width x height words
    uint32_t decodedFrames_ = 0;
    uint32_t width_ = 0, height_ = 0;
    int32_t frameCount_ = 0;
    uint8_t fromPixels_ = 0;
};
