// Image decoding into 32-bit BGRA pixels (bytes B, G, R, A; the words read 0xAARRGGBB).
// PNG, JPEG, BMP and GIF go through stb_image (no other format is decoded); DDS files (uncompressed 32-bit or DXT1 to DXT5) are read
// by our own reader, since stb_image reads no DDS.
#pragma once
#include <cstdint>

namespace Image {

// Largest width or height accepted from any image.
constexpr uint32_t kMaxSize = 16384;

// Lowers the largest side accepted to what the graphics device can hold as one texture (the
// device sets it when it is made); 0 or more than kMaxSize gives kMaxSize.
void SetMaxSide(uint32_t side);
uint32_t MaxSide();

struct DDSInfo {
    uint32_t width = 0, height = 0, mipLevels = 1;
    uint32_t format = 0;   // 1-5 for DXT1-DXT5, 6 for uncompressed 32-bit BGRA
    const uint8_t* data = nullptr;  // level 0 onwards
    uint64_t dataSize = 0;          // bytes available from data to the end of the file
    uint64_t level0Size = 0;        // bytes of level 0
};

// True when the bytes start a DDS file whose header and level 0 fit in size.
bool ParseDDS(const uint8_t* bytes, uint64_t size, DDSInfo* out);

// Bytes of a w x h image of DXT kind 1-5 (8 bytes a 4x4 block for DXT1, 16 for the others).
uint64_t DXTSize(int kind, uint32_t w, uint32_t h);

// Decodes w x h pixels of DXT kind 1-5 from blocks (at least DXTSize bytes) into out (w x h
// words). DXT2 and DXT4 hold premultiplied colour and are decoded as DXT3 and DXT5.
void DecodeDXT(int kind, const uint8_t* blocks, uint32_t w, uint32_t h, uint32_t* out);

// Decodes an image file held in memory; answers a memory-manager block of w x h BGRA words
// (free with MEM_FREE) or null. Animated formats give their first frame.
uint32_t* DecodeMemory(const uint8_t* bytes, uint64_t size, uint32_t* w, uint32_t* h);

// Decodes every frame of an image in memory: an animated GIF gives all its frames, each
// composed onto the full canvas; any other image gives one frame. Answers one block of
// frames x w x h BGRA words (free with MEM_FREE), frame after frame, or null.
uint32_t* DecodeMemoryFrames(const uint8_t* bytes, uint64_t size, uint32_t* w, uint32_t* h, uint32_t* frames);

// The width and height an image file held in memory gives in its header (any format above),
// whatever their size and without decoding; false for anything else. Callers name an image
// too large for them before the decoder refuses it.
bool HeaderSize(const uint8_t* bytes, uint64_t size, uint32_t* w, uint32_t* h);

// The size of a PNG held in memory, read from its header with the same checks as DecodeMemory
// (side limit, pixels the bytes can hold); false for anything else.
bool PngSize(const uint8_t* bytes, uint64_t size, uint32_t* w, uint32_t* h);
// Decodes a PNG of w x h (as PngSize answered) straight into out, rows pitch bytes apart, as
// R, G, B, A bytes; false when the data is damaged (out is then partly written). room is what
// may be written from out on: with h bytes more than the pixels and rows packed, an 8-bit RGBA
// image inflates in place. Needs no graphics device and no memory-manager block, so pages
// decode on worker threads.
bool DecodePngInto(const uint8_t* bytes, uint64_t size, uint32_t w, uint32_t h, uint8_t* out, uint32_t pitch, uint64_t room);

// Reads and decodes a file the same way.
uint32_t* DecodeFile(const char* path, uint32_t* w, uint32_t* h);

}  // namespace Image
