// Image files written from pixels read back from the screen or a surface: 24-bit BMP images
// built in memory, and files that replace their target only once wholly written.
#pragma once
#include <cstdint>
#include <cstdio>

// A BMP file image of height rows of width pixels (top row first, rows packed, each pixel
// bytesPerPixel bytes whose first three are blue, green, red), from the memory manager; the
// caller frees it. Null for a size below 1 or too large for the file's 32-bit fields.
uint8_t* GR_Create_BMP_Image(const uint32_t* pixels, int32_t width, int32_t height, int64_t* outSize,
                             int32_t bytesPerPixel);

// Opens a new file beside path for writing; its name goes to temp. Null
// when it cannot be made, or when path names something other than a regular file.
FILE* GR_Open_Replacement(const char* path, char* temp, size_t tempSize);
// Closes the file, then puts it in the place of path when ok and everything reached the disk,
// else removes it: a failed write never leaves a cut file. Answers whether path now holds it.
bool GR_Finish_Replacement(FILE* f, const char* temp, const char* path, bool ok);

// Writes the pixels (ARGB words, top row first) as a BMP file in the save area.
bool GR_Save_BMP(const char* name, const uint32_t* pixels, int32_t width, int32_t height);
