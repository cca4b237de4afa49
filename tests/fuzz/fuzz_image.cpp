// Image files decoded from memory: still images, every GIF frame and DDS, and PNG texture pages
// decoded straight into a page's memory as the page loader does.
#include <vector>

#include "Platform/MemoryManager.h"
#include "Port/Image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t w = 0, h = 0, frames = 0;
    MEM_FREE(Image::DecodeMemory(data, size, &w, &h));
    MEM_FREE(Image::DecodeMemoryFrames(data, size, &w, &h, &frames));
    if (Image::PngSize(data, size, &w, &h)) {
        // Rows a little apart, as a texture's pitch may leave them, and packed with room to
        // inflate in place, as a page's memory is.
        const uint32_t pitch = w * 4 + 4;
        std::vector<uint8_t> page(size_t(pitch) * h);
        Image::DecodePngInto(data, size, w, h, page.data(), pitch, page.size());
        Image::DecodePngInto(data, size, w, h, page.data(), w * 4, page.size());
    }
    return 0;
}
