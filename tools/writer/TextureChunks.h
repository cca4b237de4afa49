// Texture-page (TXTR) and texture-page item (TPAG) chunks of a game data file, and the page
// images they hold: "RAW " blocks, PNG files and DDS files of DXT5 blocks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writer/GameWriter.h"

namespace tavw {

using Bytes = std::vector<uint8_t>;

// One image's rectangle on a page, as the TPAG item stores it.
struct PageItem {
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t xOffset = 0, yOffset = 0, cropWidth = 0, cropHeight = 0;
    int16_t fullWidth = 0, fullHeight = 0;
    int16_t page = 0;
};

// Pixels are 0xAARRGGBB words, rows top-down.
// A "RAW " block: format 0 stores R, G, B, A bytes; format 1 16-bit words with blue in bits
// 12-15, green 8-11, red 4-7 and alpha 0-3.
Bytes MakeRawBlock(int32_t w, int32_t h, int32_t format, const uint32_t* argb);
// A PNG file (8-bit RGBA, or RGB when rgb is set).
Bytes MakePng(int32_t w, int32_t h, const uint32_t* argb, bool rgb = false);
// Hostile fixtures: flips the last byte of the first image-data chunk's checksum of a PNG.
void BreakPngChecksum(Bytes& png);
// A DDS file of DXT5 blocks (or DXT1 when dxt1 is set), one mip level.
Bytes MakeDds(int32_t w, int32_t h, const uint32_t* argb, bool dxt1 = false);

// Whether the player can draw a page image (a "RAW " block or a picture file), decoded whole
// by the player's own page rules and decoder: its size in *w and *h, or false with *why saying
// what is wrong ("the PNG's data is cut short", ...).
bool Picture_Decodes(const Bytes& image, uint32_t* w, uint32_t* h, std::string* why);

// The size a PNG file's header gives (whatever it is), or false when it is no PNG file.
bool Picture_PngHeader(const Bytes& png, uint32_t* w, uint32_t* h);

// The texture-page chunk: one record per page (a word the player does not read, then the
// offset of the page image), the images after the records. Add with
// writer.Section<TexturePagesSection>().pages.push_back(image).
class TexturePagesSection : public ChunkSection {
public:
    std::string Tag() const override { return "TXTR"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    std::vector<Bytes> pages;
};

// The texture-page item chunk: a list of 22-byte items. Sprite, background and font records
// name their items by index (EntryLabel); the chunk is built after theirs, so the labels they
// took are the ones it places.
class TexturePageItemsSection : public ChunkSection {
public:
    std::string Tag() const override { return "TPAG"; }
    int BuildPass() const override { return 1; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    // Appends an item; answers its index.
    int32_t Add(const PageItem& e) {
        items.push_back(e);
        return int32_t(items.size()) - 1;
    }
    // The label of item i in the build under way (-1 for an index without an item).
    Label EntryLabel(GameWriter& w, int32_t i);
    std::vector<PageItem> items;

private:
    std::vector<Label> labels_;
};

}  // namespace tavw
