// Decoders for two published block-compressed texture formats (ETC1; PVRTC first generation in
// its 2 and 4 bits-per-pixel forms), the legacy PVR container header and a copy helper for
// tiled, twiddled layouts. Nothing in the player draws from them yet: pages and images go
// through the device layer's own decoder.
//
// Every routine takes the length of its input and refuses data shorter than the image needs;
// width and height must lie in 1..4096. Output pixels are 32-bit words 0xAARRGGBB (in memory
// the bytes B, G, R, A), width x height of them, row by row.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kTextureBlockMaxSide = 4096;

// Blocks of 8 bytes (two big-endian 32-bit words each), row by row of 4 x 4 blocks. Images
// narrower or lower than 4 pixels keep the visible part of their one block row or column.
// False, with nothing written, for a bad size or short data.
bool ETC1_Decompress(const uint8_t* blocks, size_t length, int32_t width, int32_t height, uint32_t* out);
// The bytes ETC1 needs for an image of that size (0 for a bad size).
uint64_t ETC1_DataSize(int32_t width, int32_t height);

// Blocks of 8 bytes (the modulation word, then the colour word, little-endian) in Morton order
// over a grid of at least 2 x 2 blocks (8 x 4 pixels each at 2 bits per pixel, 4 x 4 at 4),
// the block counts rounded up to powers of two. With wrap set, the colours of the blocks at
// the edges blend with those across the opposite edge; without, with the edge blocks again.
bool PVRTC_Decompress(const uint8_t* data, size_t length, bool twoBits, int32_t width, int32_t height, bool wrap,
                      uint32_t* out);
bool PVRTC_Decompress(const uint8_t* data, size_t length, bool twoBits, int32_t width, int32_t height, uint32_t* out);
uint64_t PVRTC_DataSize(bool twoBits, int32_t width, int32_t height);

// Position of (x, y) in Morton order over a width x height grid of powers of two: the bits of y
// and x interleaved, y in the lower place, for as many bits as the smaller side has; the
// remaining bits of the longer side above them.
uint64_t Texture_TwiddledIndex(uint32_t width, uint32_t height, uint32_t x, uint32_t y);

// The legacy 52-byte PVR header (thirteen little-endian words: header size, height, width, mip
// count, flags, data size, bit count, the four masks, tag, surface count) followed by room for
// the data, as a new memory-manager block; *outSize gets its size. The data size is bits per
// pixel x the sum over the levels of max(width, minimum width) x max(height, minimum height) / 8,
// the levels halving down to 1 x 1 with the mip-chain flag, one level without. Null for a bad
// size or when memory runs out.
uint8_t* PVR_AllocHeader(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight, int32_t bitsPerPixel,
                         bool mipChain, uint64_t* outSize);
constexpr uint32_t kPVRHeaderSize = 52;

// Fills width x height elements of elementSize bytes: element (x, y) comes from the tile's
// element (x mod tileWidth, y mod tileHeight), taken in Morton order when twiddled (the tile
// sides must then be powers of two), else row by row. False for bad sizes or a source shorter
// than one tile.
bool Texture_CopyTwiddled(uint8_t* destination, int32_t width, int32_t height, const uint8_t* source,
                          size_t sourceLength, int32_t tileWidth, int32_t tileHeight, int32_t elementSize,
                          bool twiddled);
