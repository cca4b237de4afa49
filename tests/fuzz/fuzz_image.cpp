// Image files decoded from memory: still images, every GIF frame and DDS.
#include "Platform/MemoryManager.h"
#include "Port/Image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t w = 0, h = 0, frames = 0;
    MEM_FREE(Image::DecodeMemory(data, size, &w, &h));
    MEM_FREE(Image::DecodeMemoryFrames(data, size, &w, &h, &frames));
    return 0;
}
