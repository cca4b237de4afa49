/*
 * Encodes pixels as page images, checks whether an image decodes, and writes the chunks for pages
 * and for the rectangles on them. The encoders return a complete image as bytes, which the page
 * section stores untouched behind its records. The item section shares labels with other chunks:
 * their records take labels through EntryLabel during a build, and Write places those same labels
 * and then drops them. It must therefore be written after the chunks that refer to it, and its
 * item list must stay as it is from the first label taken until then.
 */
#include "writer/TextureChunks.h"

#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_dxt.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"
#include "Port/Image/Image.h"

namespace tavw {

namespace {
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Callback for the PNG writer: ctx is the Bytes being filled, and appending keeps the result right
// however many pieces the data comes in.
void WriteToBytes(void* ctx, void* data, int size) {
    auto* out = static_cast<Bytes*>(ctx);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}
}  // namespace

Bytes MakeRawBlock(int32_t w, int32_t h, int32_t format, const uint32_t* argb) {
    Bytes b = {'R', 'A', 'W', ' '};
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put32(b, uint32_t(format));
    // The count is taken in 64 bits, as w * h could overflow an int32.
    for (int64_t i = 0; i < int64_t(w) * h; ++i) {
        uint32_t c = argb[i];
        uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, bl = c & 255;
        if (format == 0) {
            b.push_back(uint8_t(r));
            b.push_back(uint8_t(g));
            b.push_back(uint8_t(bl));
            b.push_back(uint8_t(a));
        } else {
            // Keeps the top four bits of each channel. Pixel 0x80FF4020 becomes 0x24F8, stored as
            // F8 24. Any format other than 0 comes this way, while the header holds the format as
            // passed.
            uint16_t v = uint16_t(((bl >> 4) << 12) | ((g >> 4) << 8) | ((r >> 4) << 4) | (a >> 4));
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        }
    }
    return b;
}

Bytes MakePng(int32_t w, int32_t h, const uint32_t* argb, bool rgb) {
    int comp = rgb ? 3 : 4;
    std::vector<uint8_t> px(size_t(w) * h * comp);
    for (int64_t i = 0; i < int64_t(w) * h; ++i) {
        uint32_t c = argb[i];
        px[i * comp] = uint8_t(c >> 16);
        px[i * comp + 1] = uint8_t(c >> 8);
        px[i * comp + 2] = uint8_t(c);
        if (!rgb) px[i * comp + 3] = uint8_t(c >> 24);
    }
    Bytes out;
    // The last argument is the row stride; px has no padding between rows, so it is just w * comp.
    stbi_write_png_to_func(WriteToBytes, &out, w, h, comp, px.data(), w * comp);
    return out;
}

// Walks the chunks from behind the 8-byte signature to the first IDAT. A PNG without one, or with
// a chunk that overruns the file, is left unchanged.
void BreakPngChecksum(Bytes& png) {
    // 12 bytes are the least a chunk takes: length, type and checksum around empty data.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t len = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
        // Compared by subtraction, which the loop condition keeps from going below zero; adding a
        // huge len to at could wrap on a 32-bit size.
        if (len > png.size() - at - 12) return;
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
            // The checksum follows 8 bytes of length and type and len bytes of data, and + 3 is
            // its last byte. Flipping all its bits is sure to change it, and a second call would
            // restore it.
            png[at + 8 + len + 3] ^= 0xFF;
            return;
        }
        at += 12 + len;
    }
}

Bytes MakeDds(int32_t w, int32_t h, const uint32_t* argb, bool dxt1) {
    Bytes b = {'D', 'D', 'S', ' '};
    // Sizes round up to whole 4 x 4 blocks: a 5 x 4 picture takes 2 x 1 blocks, which is 32 bytes
    // as DXT5 or 16 as DXT1.
    uint32_t bw = uint32_t(w + 3) / 4, bh = uint32_t(h + 3) / 4, blockBytes = dxt1 ? 8 : 16;
    // 31 words make the 124 bytes that the first word declares; word k lands at file offset 4 +
    // 4k, behind the magic. Words not set below stay zero.
    uint32_t header[31] = {};
    header[0] = 124;
    header[1] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000;  // caps, height, width, pixel format, linear size
    header[2] = uint32_t(h);
    header[3] = uint32_t(w);
    header[4] = bw * bh * blockBytes;
    header[6] = 1;
    header[18] = 32;                                  // pixel format size
    header[19] = 0x4;                                 // four-character code
    std::memcpy(&header[20], dxt1 ? "DXT1" : "DXT5", 4);
    header[26] = 0x1000;                              // texture
    for (uint32_t v : header) Put32(b, v);
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            uint8_t block[64];
            for (int i = 0; i < 16; ++i) {
                uint32_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                // Blocks that hang over the right or bottom edge repeat the last column or row, so
                // no read leaves the picture. At width 5 the second block reads column 4 four
                // times.
                if (x >= uint32_t(w)) x = uint32_t(w) - 1;
                if (y >= uint32_t(h)) y = uint32_t(h) - 1;
                uint32_t c = argb[size_t(y) * w + x];
                // The compressor takes R, G, B, A bytes, so the channels are picked out of the
                // ARGB word one by one.
                block[i * 4] = uint8_t(c >> 16);
                block[i * 4 + 1] = uint8_t(c >> 8);
                block[i * 4 + 2] = uint8_t(c);
                block[i * 4 + 3] = uint8_t(c >> 24);
            }
            // Large enough for either kind; a DXT1 block fills the first 8 bytes, and blockBytes
            // keeps the rest out of the file.
            uint8_t outBlock[16];
            stb_compress_dxt_block(outBlock, block, dxt1 ? 0 : 1, STB_DXT_HIGHQUAL);
            b.insert(b.end(), outBlock, outBlock + blockBytes);
        }
    return b;
}

namespace {
// PNG stores its numbers high byte first, unlike the RAW and DDS words written above.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
bool IsPng(const Bytes& b) { return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0; }

// Why a PNG the decoder refused does not decode: its chunks are walked up to the end chunk.
std::string PngFault(const Bytes& png) {
    // The order of the tests matters: a good header proves at least 24 bytes, which the chunk walk
    // needs to start at 8, and a bad size is reported before any fault in the data.
    uint32_t w = 0, h = 0;
    if (!Picture_PngHeader(png, &w, &h)) return "the PNG's header is cut short or damaged";
    if (w == 0 || h == 0 || w > Image::MaxSide() || h > Image::MaxSide())
        return "the PNG is " + std::to_string(w) + " x " + std::to_string(h) + " pixels: the player draws pictures of 1 to " +
               std::to_string(Image::MaxSide()) + " pixels a side";
    bool data = false;
    for (size_t at = 8;;) {
        // Each chunk is proved to fit before at moves past it, so at never exceeds the size and
        // the subtraction cannot wrap. A file that ends without IEND runs down to fewer than 12
        // bytes and is reported as cut short.
        if (png.size() - at < 12 || Big32(&png[at]) > png.size() - at - 12) return "the PNG's data is cut short";
        const uint8_t* tag = &png[at + 4];
        if (std::memcmp(tag, "IDAT", 4) == 0) data = true;
        if (std::memcmp(tag, "IEND", 4) == 0) break;
        at += 12 + Big32(&png[at]);
    }
    // The chunks are whole up to IEND by now, so what the decoder refused lies inside them or is
    // the lack of any IDAT.
    return data ? "the PNG's data is damaged" : "the PNG has no image data";
}
}  // namespace

bool Picture_PngHeader(const Bytes& png, uint32_t* w, uint32_t* h) {
    // 24 bytes reach just past the height: signature 8, chunk length 4, IHDR 4, width 4, height 4.
    // Zero or huge sizes are passed on as they stand, and on false *w and *h are not touched.
    if (!IsPng(png) || png.size() < 24 || std::memcmp(&png[12], "IHDR", 4) != 0) return false;
    *w = Big32(&png[16]);
    *h = Big32(&png[20]);
    return true;
}

bool Picture_Decodes(const Bytes& image, uint32_t* w, uint32_t* h, std::string* why) {
    *w = *h = 0;
    if (image.size() >= 4 && std::memcmp(image.data(), "RAW ", 4) == 0) {
        // A size of 0 means the block was refused; this has to come before the header words are
        // copied out below.
        if (GR_Raw_Block_Size(image.data(), image.size()) == 0) {
            *why = "the RAW block is damaged or cut short (the player takes 1 to 4096 pixels a side, format 0 or 1)";
            return false;
        }
        std::memcpy(w, &image[4], 4);
        std::memcpy(h, &image[8], 4);
        return true;
    }
    // The whole picture is decoded, as the player decodes a page it cannot take faster.
    if (uint32_t* pixels = Image::DecodeMemory(image.data(), image.size(), w, h)) {
        // The decoded pixels served only as proof, and the caller gets just the size, so they are
        // released here.
        MEM_FREE(pixels);
        return true;
    }
    *why = IsPng(image) ? PngFault(image) : "it is no picture the player decodes (PNG, JPEG, BMP, GIF or DDS)";
    return false;
}

bool TexturePagesSection::Write(GameWriter&, ChunkBuilder& c, std::string*) {
    std::vector<Label> records = c.List(pages.size());
    std::vector<size_t> imageWord;
    for (size_t i = 0; i < pages.size(); ++i) {
        c.Place(records[i]);
        c.U32(0);
        // Notes where the record's second word stands; it is written as zero because the image's
        // place is not known until the records are all out.
        imageWord.push_back(c.Size());
        c.U32(0);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        while (c.Size() % 4) c.U8(0);
        // Taken after the padding, so the offset points at the image's first byte and not at
        // filler.
        c.OffsetAt(imageWord[i], c.Here());
        c.Raw(pages[i].data(), pages[i].size());
    }
    while (c.Size() % 4) c.U8(0);
    return true;
}

Label TexturePageItemsSection::EntryLabel(GameWriter& w, int32_t i) {
    if (i < 0 || size_t(i) >= items.size()) return -1;
    // The first call of a build makes labels for all items at once. A change in the item count
    // would replace them all, and records that already took the old ones would point at labels
    // Write does not place.
    if (labels_.size() != items.size()) {
        labels_.clear();
        for (size_t k = 0; k < items.size(); ++k) labels_.push_back(w.NewLabel());
    }
    return labels_[size_t(i)];
}

bool TexturePageItemsSection::Write(GameWriter& w, ChunkBuilder& c, std::string*) {
    std::vector<Label> records = c.List(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        c.Place(records[i]);
        // Two labels mark the same spot: one for this chunk's own list, one for the records
        // elsewhere that name the item.
        c.Place(EntryLabel(w, int32_t(i)));
        const PageItem& e = items[i];
        // The order is the stored layout, 11 words of 2 bytes. Records are packed without padding
        // between them, and a negative value keeps its bits: -1 is written as 0xFFFF.
        for (int16_t v : {e.x, e.y, e.width, e.height, e.xOffset, e.yOffset, e.cropWidth, e.cropHeight, e.fullWidth,
                          e.fullHeight, e.page})
            c.U16(static_cast<uint16_t>(v));
    }
    labels_.clear();  // the next build makes new labels
    while (c.Size() % 4) c.U8(0);
    return true;
}

}  // namespace tavw
