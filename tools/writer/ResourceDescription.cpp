// Description sections for texture pages, sprites, backgrounds, fonts and paths:
//
//   [page]              file = image.png   (read relative to the description; pages number 0, 1, ...)
//   [entries]           one item per line: x y width height xoffset yoffset cropw croph fullw fullh page
//   [sprite NAME]       size = W H, origin = X Y, bbox = LEFT TOP RIGHT BOTTOM, mode = M,
//                       transparent / smooth / preload / precise = 0 or 1, frames = entry entry ...,
//                       mask = W x H digits 0 or 1, row after row (one mask a line);
//                       file = strip.png with frames = COUNT: the frames from a PNG strip
//   [background NAME]   entry = N, transparent / smooth / preload = 0 or 1
//   [font NAME]         face = "text", size, bold, italic, first, charset, antialias (stored + 1),
//                       last, entry, scale = XS YS, glyph = code x y width height shift offset
//   [font_codes]        up to 256 numbers: the code table at the end of the font chunk
//   [path NAME]         kind = 0 or 1, closed = 0 or 1, precision = N, point = X Y SPEED (one a
//                       line, in order); [path] without a name is an empty slot
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "writer/Description.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace tavw {

namespace {

bool Ints(const std::string& value, size_t count, std::vector<int32_t>* out, bool atLeast = false) {
    std::vector<std::string> words = Description_Words(value);
    if (atLeast ? words.size() < count : words.size() != count) return false;
    out->clear();
    for (const std::string& w : words) {
        int64_t n = 0;
        if (!Description_Int(w, &n) || n < INT32_MIN || n > INT32_MAX) return false;
        out->push_back(int32_t(n));
    }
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
        w.Section<TexturePagesSection>().pages.push_back(bytes);
    }
    return true;
}

bool EntriesSection(GameWriter& w, const DescriptionSection& s, std::string* error) {
    for (const DescriptionLine& l : s.lines) {
        std::vector<int32_t> v;
        if (!Ints(l.text, 11, &v)) {
            *error = Description_LineError(l, "expected 11 numbers");
            return false;
        }
        PageItem e;
        int16_t* f = &e.x;
        for (int i = 0; i < 11; ++i) f[i] = int16_t(v[size_t(i)]);
        w.Section<TexturePageItemsSection>().Add(e);
    }
    return true;
}

// The width and height a PNG file's header gives, or false when it is no PNG file.
bool PngSize(const Bytes& png, int32_t* width, int32_t* height) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (png.size() < 24 || !std::equal(kSignature, kSignature + 8, png.begin()) ||
        !std::equal(png.begin() + 12, png.begin() + 16, "IHDR"))
        return false;
    auto big = [&](size_t at) {
        return int64_t(png[at]) << 24 | int64_t(png[at + 1]) << 16 | int64_t(png[at + 2]) << 8 | int64_t(png[at + 3]);
    };
    if (big(16) <= 0 || big(16) > INT16_MAX || big(20) <= 0 || big(20) > INT16_MAX) return false;
    *width = int32_t(big(16));
    *height = int32_t(big(20));
    return true;
}

// A sprite whose frames are a strip of equal pictures side by side in one PNG file: the file
// becomes a texture page and each frame an item on it. What the section sets itself stays.
bool SpriteFromStrip(GameWriter& w, const DescriptionLine& fileLine, const Bytes& png,
                     int32_t frames, const std::vector<std::string>& given, SpriteInfo* sp, std::string* error) {
    int32_t width = 0, height = 0;
    if (!PngSize(png, &width, &height)) {
        *error = Description_LineError(fileLine, "not a PNG file");
        return false;
    }
    if (frames <= 0 || width % frames != 0) {
        *error = Description_LineError(fileLine, "a strip " + std::to_string(width) + " pixels wide does not hold " +
                                                     std::to_string(frames) + " frames of one width");
        return false;
    }
    auto& pages = w.Section<TexturePagesSection>().pages;
    int16_t page = int16_t(pages.size());
    pages.push_back(png);
    const int16_t fw = int16_t(width / frames), fh = int16_t(height);
    sp->frames.clear();
    for (int32_t k = 0; k < frames; ++k)
        sp->frames.push_back(w.Section<TexturePageItemsSection>().Add(
            PageItem{int16_t(k * fw), 0, fw, fh, 0, 0, fw, fh, fw, fh, page}));
    auto isGiven = [&](const char* key) { return std::find(given.begin(), given.end(), key) != given.end(); };
    if (!isGiven("size")) sp->width = fw, sp->height = fh;
    if (!isGiven("bbox")) sp->left = 0, sp->top = 0, sp->right = sp->width - 1, sp->bottom = sp->height - 1;
    return true;
}

bool SpriteSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    SpriteInfo sp;
    sp.name = s.argument;
    // file = strip.png: frames is then the number of pictures in the strip.
    const DescriptionLine* fileLine = nullptr;
    Bytes strip;
    std::vector<int32_t> frameWords;
    std::vector<std::string> given;
    const DescriptionLine* frameLine = nullptr;
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        std::vector<int32_t> v;
        if (!Description_KeyValueLine(s, l, &key, &value, error)) return false;
        given.push_back(key);
        bool ok = true;
        if (key == "file") {
            std::string name;
            if (!Description_Text(value, &name)) {
                *error = Description_LineError(l, "bad value for file");
                return false;
            }
            if (!Description_ReadFile(s, l, name, &strip, error)) return false;
            fileLine = &l;
            continue;
        }
        if (key == "size" && (ok = Ints(value, 2, &v))) sp.width = v[0], sp.height = v[1];
        else if (key == "origin" && (ok = Ints(value, 2, &v))) sp.xOrigin = v[0], sp.yOrigin = v[1];
        else if (key == "bbox" && (ok = Ints(value, 4, &v))) sp.left = v[0], sp.top = v[1], sp.right = v[2], sp.bottom = v[3];
        else if (key == "mode" && (ok = Ints(value, 1, &v))) sp.bboxMode = v[0];
        else if (key == "transparent" && (ok = Ints(value, 1, &v))) sp.transparent = v[0] != 0;
        else if (key == "smooth" && (ok = Ints(value, 1, &v))) sp.smooth = v[0] != 0;
        else if (key == "preload" && (ok = Ints(value, 1, &v))) sp.preload = v[0] != 0;
        else if (key == "precise" && (ok = Ints(value, 1, &v))) sp.precise = v[0] != 0;
        else if (key == "frames" && (ok = Ints(value, 0, &v, true))) {
            sp.frames = frameWords = v;
            frameLine = &l;
        }
        else if (key == "mask") {
            std::vector<uint8_t> m;
            for (char c : value)
                if (c == '0' || c == '1') m.push_back(uint8_t(c - '0'));
            ok = int64_t(m.size()) == int64_t(sp.width) * sp.height;
            if (ok) sp.masks.push_back(m);
        } else if (ok && key != "size" && key != "origin" && key != "bbox" && key != "mode" && key != "transparent" &&
                   key != "smooth" && key != "preload" && key != "precise" && key != "frames") {
            *error = Description_LineError(l, "unknown key " + key);
            return false;
        }
        if (!ok) {
            *error = Description_BadValue(s, l, key);
            return false;
        }
    }
    if (fileLine) {
        if (frameWords.size() > 1) {
            *error = Description_LineError(*fileLine, "a sprite from a file takes frames = COUNT");
            return false;
        }
        if (!SpriteFromStrip(w, *fileLine, strip, frameWords.empty() ? 1 : frameWords[0], given, &sp, error))
            return false;
    } else if (frameLine) {
        for (int32_t f : frameWords) {
            if (f < 0) {
                *error = Description_LineError(*frameLine, "a frame is a texture-page item, 0 or more");
                return false;
            }
            Description_UseItem(s, *frameLine, f, "sprite " + sp.name + " frames");
        }
    }
    w.Section<SpriteSection>().sprites.push_back(sp);
    return true;
}

bool BackgroundSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    BackgroundInfo b;
    b.name = s.argument;
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        std::vector<int32_t> v;
        if (!Description_KeyValue(l.text, &key, &value) || !Ints(value, 1, &v)) {
            *error = Description_LineError(l, "expected key = number");
            return false;
        }
        if (!Description_GivenOnce(s, l, key, error)) return false;
        if (key == "entry") {
            b.entry = v[0];
            Description_UseItem(s, l, b.entry, "background " + b.name + " entry");
        } else if (key == "transparent") b.transparent = v[0] != 0;
        else if (key == "smooth") b.smooth = v[0] != 0;
        else if (key == "preload") b.preload = v[0] != 0;
        else {
            *error = Description_LineError(l, "unknown key " + key);
            return false;
        }
    }
    w.Section<BackgroundSection>().backgrounds.push_back(b);
    return true;
}

bool FontSectionHandler(GameWriter& w, const DescriptionSection& s, std::string* error) {
    FontInfo f;
    f.name = s.argument;
    for (const DescriptionLine& l : s.lines) {
        std::string key, value;
        std::vector<int32_t> v;
        if (!Description_KeyValueLine(s, l, &key, &value, error)) return false;
        bool ok = true;
        if (key == "face") {
            std::string t;
            ok = Description_Text(value, &t);
            f.face = t;
        } else if (key == "scale") {
            std::vector<std::string> words = Description_Words(value);
            ok = words.size() == 2 && Description_Float(words[0], &f.xScale) && Description_Float(words[1], &f.yScale);
        } else if (key == "glyph") {
            ok = Ints(value, 7, &v);
            if (ok)
                f.glyphs.push_back({uint16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3]), int16_t(v[4]),
                                    int16_t(v[5]), int16_t(v[6])});
        } else if ((ok = Ints(value, 1, &v))) {
            if (key == "size") f.size = v[0];
            else if (key == "bold") f.bold = v[0] != 0;
            else if (key == "italic") f.italic = v[0] != 0;
            else if (key == "first") f.first = uint16_t(v[0]);
            else if (key == "charset") f.charset = uint8_t(v[0]);
            else if (key == "antialias") f.antialiasPlusOne = uint8_t(v[0] + 1);
            else if (key == "last") f.last = v[0];
            else if (key == "entry") {
                f.entry = v[0];
                Description_UseItem(s, l, f.entry, "font " + f.name + " entry");
            }
            else {
                *error = Description_LineError(l, "unknown key " + key);
                return false;
            }
        }
        if (!ok) {
            *error = Description_BadValue(s, l, key);
            return false;
        }
    }
    w.Section<FontSection>().fonts.push_back(f);
    return true;
}

bool FontCodesSection(GameWriter& w, const DescriptionSection& s, std::string* error) {
    auto& table = w.Section<FontSection>().codeTable;
    size_t at = 0;
    for (const DescriptionLine& l : s.lines) {
        std::vector<int32_t> v;
        if (!Ints(l.text, 0, &v, true) || at + v.size() > table.size()) {
            *error = Description_LineError(l, "expected at most 256 numbers");
            return false;
        }
        for (int32_t c : v) table[at++] = uint16_t(c);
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
        if (!Description_KeyValueLine(s, l, &key, &value, error)) return false;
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
            *error = Description_BadValue(s, l, key);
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
    p.Register("sprite", SpriteSectionHandler,
               {{"file", "a PNG file name"},
                {"frames", "a number of pictures (with file) or texture-page items separated by blanks"},
                {"size", "W H"},
                {"origin", "X Y"},
                {"bbox", "LEFT TOP RIGHT BOTTOM"},
                {"mode", "0 (automatic), 1 (full image) or 2 (manual)"},
                {"transparent", kTakesFlag},
                {"smooth", kTakesFlag},
                {"preload", kTakesFlag},
                {"precise", kTakesFlag},
                {"mask", "W x H digits 0 or 1 (W H of size)", true}});
    p.Register("background", BackgroundSectionHandler);
    p.Register("font", FontSectionHandler,
               {{"face", "a text"},
                {"size", "a whole number"},
                {"bold", kTakesFlag},
                {"italic", kTakesFlag},
                {"first", "a character code"},
                {"last", "a character code"},
                {"charset", "a whole number"},
                {"antialias", "a whole number"},
                {"entry", "a texture-page item"},
                {"scale", "XS YS (two real numbers)"},
                {"glyph", "CODE X Y WIDTH HEIGHT SHIFT OFFSET", true}});
    p.Register("font_codes", FontCodesSection);
    p.Register("path", PathSectionHandler,
               {{"kind", "1 (smooth) or 0 (straight)"},
                {"closed", kTakesFlag},
                {"precision", "a whole number"},
                {"point", "X Y SPEED (three real numbers)", true}});
}

}  // namespace tavw
