// Description sections for texture pages, sprites, backgrounds, fonts and paths:
//
//   [page]              file = image.png   (read relative to the description; pages number 0, 1, ...)
//   [entries]           one item per line: x y width height xoffset yoffset cropw croph fullw fullh page
//   [sprite NAME]       size = W H, origin = X Y, bbox = LEFT TOP RIGHT BOTTOM, mode = M,
//                       transparent / smooth / preload / precise = 0 or 1, frames = entry entry ...,
//                       mask = W x H digits 0 or 1, row after row (one mask a line);
//                       file = strip.png with frames = COUNT: the frames from a PNG strip
//   [background NAME]   entry = N (needed), transparent / smooth / preload = 0 or 1
//   [font NAME]         face = "text", size, bold, italic, first, charset, antialias (stored + 1),
//                       last, entry (needed), scale = XS YS, glyph = code x y width height shift offset
//   [font_codes]        up to 256 numbers: the code table at the end of the font chunk
//
// Every number goes through Field_Read (FieldWidth.h), which refuses one its field cannot hold;
// pictures and waves read from files are decoded whole by the player's own routines.
//   [path NAME]         kind = 0 or 1, closed = 0 or 1, precision = N, point = X Y SPEED (one a
//                       line, in order); [path] without a name is an empty slot
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "Files/Sprite/Sprite_Class.h"
#include "writer/Description.h"
#include "writer/FieldWidth.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace tavw {

namespace {

// count numbers of field type T on one line (at least count when atLeast is set), each within
// lo..hi as well; form names them for a line with another count ("size needs W H").
template <typename T>
bool Numbers(const DescriptionLine& l, const std::string& key, const std::string& value, const std::string& form,
             size_t count, std::vector<T>* out, std::string* error, int64_t lo = std::numeric_limits<T>::min(),
             int64_t hi = std::numeric_limits<T>::max(), bool atLeast = false) {
    const std::vector<std::string> words = Description_Words(value);
    if (atLeast ? words.size() < count : words.size() != count) {
        *error = Description_LineError(l, key + " needs " + form);
        return false;
    }
    out->assign(words.size(), T());
    for (size_t i = 0; i < words.size(); ++i)
        if (!Field_Read(l, key, words[i], &(*out)[i], error, lo, hi)) return false;
    return true;
}

bool PageSection(GameWriter& w, const DescriptionSection& s, std::string* error) {
    for (const DescriptionLine& l : s.lines) {
        std::string key, value, name;
        if (!Description_KeyValue(l.text, &key, &value) || key != "file" || !Description_Text(value, &name)) {
            *error = Description_LineError(l, "expected file = NAME");
            return false;
        }
        Bytes bytes;
        if (!Description_ReadFile(s, l, name, &bytes, error)) return false;
        uint32_t width = 0, height = 0;
        std::string why;
        if (!Picture_Decodes(bytes, &width, &height, &why)) {
            *error = Description_LineError(l, "cannot draw " + name + ": " + why);
            return false;
        }
        w.Section<TexturePagesSection>().pages.push_back(bytes);
    }
    return true;
}

bool EntriesSection(GameWriter& w, const DescriptionSection& s, std::string* error) {
    static const char* const kFields[11] = {"X",          "Y",          "WIDTH",     "HEIGHT",     "XOFFSET", "YOFFSET",
                                            "CROPWIDTH", "CROPHEIGHT", "FULLWIDTH", "FULLHEIGHT", "PAGE"};
    for (const DescriptionLine& l : s.lines) {
        const std::vector<std::string> words = Description_Words(l.text);
        if (words.size() != 11) {
            *error = Description_LineError(l, "an item needs 11 numbers: X Y WIDTH HEIGHT XOFFSET YOFFSET CROPWIDTH "
                                              "CROPHEIGHT FULLWIDTH FULLHEIGHT PAGE");
            return false;
        }
        PageItem e;
        int16_t* f = &e.x;
        for (size_t i = 0; i < 11; ++i)
            if (!Field_Read(l, std::string("an item's ") + kFields[i], words[i], &f[i], error)) return false;
        w.Section<TexturePageItemsSection>().Add(e);
    }
    return true;
}

// A sprite whose frames are a strip of equal pictures side by side in one PNG file: the file
// becomes a texture page and each frame an item on it. What the section sets itself stays.
bool SpriteFromStrip(GameWriter& w, const DescriptionLine& fileLine, const std::string& name, const Bytes& png,
                     int32_t frames, const std::vector<std::string>& given, SpriteInfo* sp, std::string* error) {
    uint32_t width = 0, height = 0;
    if (!Picture_PngHeader(png, &width, &height)) {
        *error = Description_LineError(fileLine, "file needs a PNG strip: " + name + " is not a PNG file");
        return false;
    }
    if (width % uint32_t(frames) != 0) {
        *error = Description_LineError(fileLine, "a strip " + std::to_string(width) + " pixels wide does not hold " +
                                                     std::to_string(frames) + " frames of one width");
        return false;
    }
    // The sprite reader's own limit, before the picture is decoded.
    const uint32_t fw = width / uint32_t(frames);
    if (fw < 1 || height < 1 || fw > uint32_t(CSprite::kMaxSide) || height > uint32_t(CSprite::kMaxSide)) {
        *error = Description_LineError(fileLine, "a frame of " + std::to_string(fw) + " x " + std::to_string(height) +
                                                     " pixels: a sprite's frames are 1 to " +
                                                     std::to_string(CSprite::kMaxSide) + " pixels a side");
        return false;
    }
    std::string why;
    if (!Picture_Decodes(png, &width, &height, &why)) {
        *error = Description_LineError(fileLine, "cannot draw " + name + ": " + why);
        return false;
    }
    auto& pages = w.Section<TexturePagesSection>().pages;
    const int16_t page = int16_t(pages.size());
    pages.push_back(png);
    const int16_t fw16 = int16_t(fw), fh = int16_t(height);
    sp->frames.clear();
    for (int32_t k = 0; k < frames; ++k)
        sp->frames.push_back(w.Section<TexturePageItemsSection>().Add(
            PageItem{int16_t(k * fw16), 0, fw16, fh, 0, 0, fw16, fh, fw16, fh, page}));
    auto isGiven = [&](const char* key) { return std::find(given.begin(), given.end(), key) != given.end(); };
    if (!isGiven("size")) sp->width = fw16, sp->height = fh;
    if (!isGiven("bbox")) sp->left = 0, sp->top = 0, sp->right = sp->width - 1, sp->bottom = sp->height - 1;
    return true;
}

bool SpriteSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    SpriteInfo sp;
    sp.name = s.argument;
    // file = strip.png: frames is then the number of pictures in the strip.
    const DescriptionLine* fileLine = nullptr;
    std::string fileName;
    Bytes strip;
    std::vector<std::string> given;
    const DescriptionLine* frameLine = nullptr;
    std::string frameValue;
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        std::vector<int32_t> v;
        if (!Description_KeyValueLine(l, &key, &value, error)) return false;
        given.push_back(key);
        auto flag = [&](bool* field) {
            if (!Numbers(l, key, value, "a flag (a number: 0 off, anything else on)", 1, &v, error)) return false;
            *field = v[0] != 0;
            return true;
        };
        bool ok = true;
        if (key == "file") {
            if (!Description_Text(value, &fileName)) {
                *error = Description_LineError(l, "file needs a file name");
                return false;
            }
            if (!Description_ReadFile(s, l, fileName, &strip, error)) return false;
            fileLine = &l;
        } else if (key == "size") {
            // The sprite reader refuses a frame side outside 1..kMaxSide.
            ok = Numbers(l, key, value, "W H", 2, &v, error, 1, CSprite::kMaxSide);
            if (ok) sp.width = v[0], sp.height = v[1];
        } else if (key == "origin") {
            ok = Numbers(l, key, value, "X Y", 2, &v, error);
            if (ok) sp.xOrigin = v[0], sp.yOrigin = v[1];
        } else if (key == "bbox") {
            ok = Numbers(l, key, value, "LEFT TOP RIGHT BOTTOM", 4, &v, error);
            if (ok) sp.left = v[0], sp.top = v[1], sp.right = v[2], sp.bottom = v[3];
        } else if (key == "mode") {
            ok = Numbers(l, key, value, "0 (automatic), 1 (full image) or 2 (manual)", 1, &v, error, 0, 2);
            if (ok) sp.bboxMode = v[0];
        } else if (key == "transparent") ok = flag(&sp.transparent);
        else if (key == "smooth") ok = flag(&sp.smooth);
        else if (key == "preload") ok = flag(&sp.preload);
        else if (key == "precise") ok = flag(&sp.precise);
        else if (key == "frames") {
            frameValue = value;
            frameLine = &l;
        } else if (key == "mask") {
            std::vector<uint8_t> m;
            for (char c : value)
                if (c == '0' || c == '1') m.push_back(uint8_t(c - '0'));
            if (int64_t(m.size()) != int64_t(sp.width) * sp.height) {
                *error = Description_LineError(l, "mask needs W x H digits 0 or 1, row after row (" +
                                                      std::to_string(int64_t(sp.width) * sp.height) + " for a sprite of " +
                                                      std::to_string(sp.width) + " x " + std::to_string(sp.height) + ")");
                return false;
            }
            sp.masks.push_back(m);
        } else {
            *error = Description_LineError(l, "unknown key " + key);
            return false;
        }
        if (!ok) return false;
    }
    if (fileLine) {
        // With a file, frames is the number of pictures in the strip.
        std::vector<int32_t> count{1};
        if (frameLine && !Numbers(*frameLine, "frames", frameValue,
                                  "COUNT for a sprite from a file (the number of pictures in the strip)", 1, &count,
                                  error, 1))
            return false;
        if (!SpriteFromStrip(w, *fileLine, fileName, strip, count[0], given, &sp, error)) return false;
    } else if (frameLine) {
        std::vector<int32_t> items;
        if (!Numbers(*frameLine, "frames", frameValue,
                     "texture-page items, 0 or more", 0, &items, error, 0, INT32_MAX, true))
            return false;
        sp.frames = items;
        for (int32_t f : items) Description_UseItem(s, *frameLine, f, "sprite " + sp.name + " frames");
    }
    w.Section<SpriteSection>().sprites.push_back(sp);
    return true;
}

// A background's or font's entry line: the texture-page item it draws from. The player's readers
// refuse a record without one, so the line is needed.
bool ItemLine(const DescriptionSection& s, const DescriptionLine& l, const std::string& value, const std::string& what,
              int32_t* entry, std::string* error) {
    int64_t n = 0;
    if (!Description_Int(value, &n) || n < 0 || n > INT32_MAX) {
        *error = Description_LineError(l, "entry needs a texture-page item, 0 or more: the " + what + " draws from it");
        return false;
    }
    *entry = int32_t(n);
    Description_UseItem(s, l, *entry, what + " " + s.argument + " entry");
    return true;
}

bool NeedsItem(const DescriptionSection& s, int32_t entry, const std::string& what, const std::string& why,
               std::string* error) {
    if (entry >= 0) return true;
    *error = "line " + std::to_string(s.line) + ": " + what + " " + s.argument +
             " needs an entry line (entry = ITEM): " + why;
    return false;
}

bool BackgroundSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    BackgroundInfo b;
    b.name = s.argument;
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        std::vector<int32_t> v;
        if (!Description_KeyValueLine(l, &key, &value, error)) return false;
        if (key == "entry") {
            if (!ItemLine(s, l, value, "background", &b.entry, error)) return false;
            continue;
        }
        bool* flag = key == "transparent" ? &b.transparent : key == "smooth" ? &b.smooth : key == "preload" ? &b.preload : nullptr;
        if (!flag) {
            *error = Description_LineError(l, "unknown key " + key);
            return false;
        }
        if (!Numbers(l, key, value, "a flag (a number: 0 off, anything else on)", 1, &v, error)) return false;
        *flag = v[0] != 0;
    }
    if (!NeedsItem(s, b.entry, "background", "a background draws from its texture-page item", error)) return false;
    w.Section<BackgroundSection>().backgrounds.push_back(b);
    return true;
}

bool FontSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    FontInfo f;
    f.name = s.argument;
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        if (!Description_KeyValueLine(l, &key, &value, error)) return false;
        bool ok = true;
        if (key == "face") {
            std::string t;
            if (!Description_Text(value, &t)) {
                *error = Description_LineError(l, "face needs a text");
                return false;
            }
            f.face = t;
        } else if (key == "scale") {
            std::vector<std::string> words = Description_Words(value);
            if (words.size() != 2 || !Description_Float(words[0], &f.xScale) || !Description_Float(words[1], &f.yScale)) {
                *error = Description_LineError(l, "scale needs XS YS, two reals");
                return false;
            }
        } else if (key == "glyph") {
            std::vector<std::string> words = Description_Words(value);
            if (words.size() != 7) {
                *error = Description_LineError(l, "glyph needs CODE X Y WIDTH HEIGHT SHIFT OFFSET");
                return false;
            }
            GlyphInfo g;
            ok = Field_Read(l, "glyph CODE", words[0], &g.code, error) && Field_Read(l, "glyph X", words[1], &g.x, error) &&
                 Field_Read(l, "glyph Y", words[2], &g.y, error) && Field_Read(l, "glyph WIDTH", words[3], &g.width, error) &&
                 Field_Read(l, "glyph HEIGHT", words[4], &g.height, error) &&
                 Field_Read(l, "glyph SHIFT", words[5], &g.shift, error) &&
                 Field_Read(l, "glyph OFFSET", words[6], &g.offset, error);
            if (ok) f.glyphs.push_back(g);
        } else if (key == "entry") {
            ok = ItemLine(s, l, value, "font", &f.entry, error);
        } else if (key == "size") ok = Field_Read(l, key, value, &f.size, error);
        else if (key == "bold" || key == "italic") {
            int32_t flag = 0;
            ok = Field_Read(l, key, value, &flag, error);
            (key == "bold" ? f.bold : f.italic) = flag != 0;
        } else if (key == "first") ok = Field_Read(l, key, value, &f.first, error);
        else if (key == "charset") ok = Field_Read(l, key, value, &f.charset, error);
        else if (key == "antialias") {
            // Stored plus one in a byte, where 0 means "not stored".
            uint8_t level = 0;
            ok = Field_Read(l, key, value, &level, error, 0, UINT8_MAX - 1);
            f.antialiasPlusOne = uint8_t(level + 1);
        } else if (key == "last") ok = Field_Read(l, key, value, &f.last, error);
        else {
            *error = Description_LineError(l, "unknown key " + key);
            return false;
        }
        if (!ok) return false;
    }
    if (!NeedsItem(s, f.entry, "font", "the font's picture is a texture-page item (its size is the image's size)", error))
        return false;
    w.Section<FontSection>().fonts.push_back(f);
    return true;
}

bool FontCodesSection(GameWriter& w, const DescriptionSection& s, std::string* error) {
    auto& table = w.Section<FontSection>().codeTable;
    size_t at = 0;
    for (const DescriptionLine& l : s.lines) {
        const std::vector<std::string> words = Description_Words(l.text);
        if (at + words.size() > table.size()) {
            *error = Description_LineError(l, "the code table holds at most 256 codes");
            return false;
        }
        for (const std::string& word : words)
            if (!Field_Read(l, "a character code", word, &table[at++], error)) return false;
    }
    return true;
}

// Whole 32-bit numbers, for the path keys.
bool Ints(const std::string& value, size_t count, std::vector<int32_t>* out) {
    std::vector<std::string> words = Description_Words(value);
    if (words.size() != count) return false;
    out->clear();
    for (const std::string& w : words) {
        int64_t n = 0;
        if (!Description_Int(w, &n) || n < INT32_MIN || n > INT32_MAX) return false;
        out->push_back(int32_t(n));
    }
    return true;
}

bool PathSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    PathInfo p;
    p.name = s.argument;
    p.present = !s.argument.empty();
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        std::vector<int32_t> v;
        if (!Description_KeyValueLine(l, &key, &value, error)) return false;
        bool ok = true;
        if (key == "point") {
            std::vector<std::string> words = Description_Words(value);
            PathPointInfo q;
            ok = words.size() == 3 && Description_Float(words[0], &q.x) && Description_Float(words[1], &q.y) &&
                 Description_Float(words[2], &q.speed);
            if (ok) p.points.push_back(q);
        } else if ((ok = Ints(value, 1, &v))) {
            if (key == "kind") p.kind = v[0];
            else if (key == "closed") p.closed = v[0] != 0;
            else if (key == "precision") p.precision = v[0];
            else {
                *error = Description_LineError(l, "unknown key " + key);
                return false;
            }
        }
        if (!ok) {
            *error = Description_LineError(l, "bad value for " + key);
            return false;
        }
    }
    w.Section<PathSection>().paths.push_back(p);
    return true;
}

}  // namespace

void RegisterResourceSections(DescriptionParser& p) {
    p.Register("page", PageSection);
    p.Register("entries", EntriesSection);
    p.Register("sprite", SpriteSectionHandler);
    p.Register("background", BackgroundSectionHandler);
    p.Register("font", FontSectionHandler);
    p.Register("font_codes", FontCodesSection);
    p.Register("path", PathSectionHandler);
}

}  // namespace tavw
