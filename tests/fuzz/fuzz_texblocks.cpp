// The compressed-block decoders on any bytes: the first four bytes choose the image width and
// height (1 to 64 each), the fifth the format (ETC1, PVRTC at 4 or 2 bits, with or without
// wrapping edges), the rest is the block data. The Morton copy and the PVR header get sizes from
// the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_TextureBlocks.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int32_t w = 1 + data[0] % 64, h = 1 + data[2] % 64;
    const uint8_t kind = data[4];
    const uint8_t* blocks = data + 5;
    const size_t length = size - 5;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    switch (kind % 5) {
        case 0: ETC1_Decompress(blocks, length, w, h, out.data()); break;
        case 1: PVRTC_Decompress(blocks, length, false, w, h, out.data()); break;
        case 2: PVRTC_Decompress(blocks, length, true, w, h, out.data()); break;
        case 3: PVRTC_Decompress(blocks, length, false, w, h, false, out.data()); break;
        default: PVRTC_Decompress(blocks, length, true, w, h, false, out.data()); break;
    }
    // Tiles of 1 to 8 elements a side, elements of 1 to 4 bytes, from the block data.
    const int32_t tw = 1 + data[1] % 8, th = 1 + data[3] % 8, element = 1 + (kind >> 4) % 4;
    std::vector<uint8_t> copy(size_t(w) * size_t(h) * size_t(element));
    Texture_CopyTwiddled(copy.data(), w, h, blocks, length, tw, th, element, (kind & 8) != 0);
    uint64_t headerSize = 0;
    MEM_FREE(PVR_AllocHeader(w, h, data[1] % 16, data[3] % 16, 1 + (kind >> 3) % 32, (kind & 4) != 0, &headerSize));
    return 0;
}
