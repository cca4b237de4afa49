// Image files written from pixels read back from the screen or a surface: 24-bit BMP images
// built in memory.
#pragma once
#include <cstdint>
#include <cstdio>

// A BMP file image of height rows of width pixels (top row first, rows packed, each pixel
// bytesPerPixel bytes whose first three are blue, green, red), from the memory manager; the
// caller frees it. Null for a size below 1 or too large for the file's 32-bit fields.
uint8_t* GR_Create_BMP_Image(const uint32_t* pixels, int32_t width, int32_t height, int64_t* outSize,
                             int32_t bytesPerPixel);

// Writes the pixels (ARGB words, top row first) as a BMP file in the save area.
bool GR_Save_BMP(const char* name, const uint32_t* pixels, int32_t width, int32_t height);
