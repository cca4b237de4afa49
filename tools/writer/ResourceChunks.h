// Writers of the sprite, background, font and path chunks.
//
// Images refer to texture-page items by their index in the TexturePageItemsSection, whose
// chunk is built after the chunks that point into it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writer/GameWriter.h"
#include "writer/TextureChunks.h"

namespace tavw {

// The list of a resource chunk: one offset per present record, 0 for an empty slot.
template <typename T>
std::vector<Label> ResourceList(ChunkBuilder& chunk, const std::vector<T>& items) {
    std::vector<Label> labels;
    chunk.U32(uint32_t(items.size()));
    for (const T& item : items) {
        labels.push_back(item.present ? chunk.Here() : -1);
        if (item.present) chunk.Offset(labels.back());
        else chunk.U32(0);
    }
    return labels;
}

struct SpriteInfo {
    bool present = true;  // false: an empty slot (offset 0)
    std::string name = "sprite";
    int32_t width = 1, height = 1;
    int32_t left = 0, right = 0, bottom = 0, top = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;
    bool precise = true;
    int32_t xOrigin = 0, yOrigin = 0;
    std::vector<int32_t> frames;              // texture-page item indices
    std::vector<std::vector<uint8_t>> masks;  // width x height bytes each, 1 = solid
    // Hostile fixtures: counts written in place of the real ones.
    std::optional<int32_t> frameCountWord, maskCountWord;
};

class SpriteSection : public ChunkSection {
public:
    std::string Tag() const override { return "SPRT"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    std::vector<SpriteInfo> sprites;
};

struct BackgroundInfo {
    bool present = true;
    std::string name = "background";
    bool transparent = false, smooth = false, preload = false;
    int32_t entry = -1;
};

class BackgroundSection : public ChunkSection {
public:
    std::string Tag() const override { return "BGND"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    std::vector<BackgroundInfo> backgrounds;
};

struct GlyphInfo {
    uint16_t code = 0;
    int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
};

struct FontInfo {
    bool present = true;
    std::string name = "font";
    std::optional<std::string> face = std::string("Arial");
    int32_t size = 12;
    bool bold = false, italic = false;
    uint16_t first = 32;
    uint8_t charset = 0;
    uint8_t antialiasPlusOne = 0;  // 0: not stored
    int32_t last = 127;
    int32_t entry = -1;
    float xScale = 1.0f, yScale = 1.0f;
    std::vector<GlyphInfo> glyphs;  // ascending codes
    std::optional<int32_t> glyphCountWord;
};

class FontSection : public ChunkSection {
    static constexpr std::array<uint16_t, 256> IdentityCodes() {
        std::array<uint16_t, 256> codes{};
        for (size_t i = 0; i < codes.size(); ++i) codes[i] = uint16_t(i);
        return codes;
    }


public:
    std::string Tag() const override { return "FONT"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    std::vector<FontInfo> fonts;
    // The chunk's last 512 bytes: font_add_sprite maps a sprite's frames to the codes from
    // position first on. Position i holds code i unless [font_codes] says otherwise.
    std::array<uint16_t, 256> codeTable = IdentityCodes();
    bool writeCodeTable = true;
};

struct PathPointInfo {
    float x = 0.0f, y = 0.0f, speed = 100.0f;
};

struct PathInfo {
    bool present = true;
    std::string name = "path";
    int32_t kind = 0;  // 1 smooth, anything else straight
    bool closed = false;
    int32_t precision = 4;
    std::vector<PathPointInfo> points;
    // Hostile fixtures: a point count written in place of the real one.
    std::optional<int32_t> pointCountWord;
};

class PathSection : public ChunkSection {
public:
    std::string Tag() const override { return "PATH"; }
    bool Write(GameWriter& w, ChunkBuilder& chunk, std::string* error) override;
    std::vector<PathInfo> paths;
};

class DescriptionParser;
// The description sections [page], [entries], [sprite NAME], [background NAME], [font NAME],
// [font_codes] and [path NAME] (see ResourceDescription.cpp).
void RegisterResourceSections(DescriptionParser& p);

}  // namespace tavw
