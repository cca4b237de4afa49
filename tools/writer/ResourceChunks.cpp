/*
 * Serialises sprites, backgrounds, fonts and paths, one Write per chunk, all with the same shape:
 * ResourceList puts out the slot offsets, then each present record is placed under its label.
 * Image data is not stored here: the first three sections point to entries of the shared
 * TexturePageItemsSection through labels. Names go through the GameWriter, which gives the strings
 * to point at. None of these methods reports an error.
 */
#include "writer/ResourceChunks.h"

namespace tavw {

bool SpriteSection::Write(GameWriter& w, ChunkBuilder& chunk, std::string*) {
    auto& pages = w.Section<TexturePageItemsSection>();
    std::vector<Label> labels = ResourceList(chunk, sprites);
    for (size_t i = 0; i < sprites.size(); ++i) {
        const SpriteInfo& s = sprites[i];
        if (!s.present) continue;
        chunk.Place(labels[i]);
        chunk.StringOffset(w.String(s.name));
        // The bounds go out as left, right, bottom, top. The casts give the braced list the single
        // element type it needs.
        for (int32_t v : {s.width, s.height, s.left, s.right, s.bottom, s.top, int32_t(s.transparent),
                          int32_t(s.smooth), int32_t(s.preload), s.bboxMode, int32_t(s.precise), s.xOrigin,
                          s.yOrigin})
            chunk.I32(v);
        // A count word replaces only the number; the real frames still follow. The mask count
        // below works the same way.
        chunk.I32(s.frameCountWord ? *s.frameCountWord : int32_t(s.frames.size()));
        for (int32_t f : s.frames) chunk.Offset(pages.EntryLabel(w, f));
        chunk.I32(s.maskCountWord ? *s.maskCountWord : int32_t(s.masks.size()));
        // Rows are padded to whole bytes: width 10 gives (10 + 7) / 8 = 2 bytes, with the last six
        // bits left 0.
        int32_t rowBytes = (s.width + 7) / 8;
        for (const auto& m : s.masks) {
            for (int32_t y = 0; y < s.height; ++y)
                for (int32_t b = 0; b < rowBytes; ++b) {
                    uint8_t byte = 0;
                    for (int32_t k = 0; k < 8; ++k) {
                        size_t at = size_t(y) * size_t(s.width) + size_t(b * 8 + k);
                        // The leftmost pixel is the highest bit: x = 9 has b = 1 and k = 1, and
                        // sets 0x40. The width test keeps padding bits from picking up the next
                        // row's pixels, and a mask shorter than width x height reads as clear past
                        // its end.
                        if (b * 8 + k < s.width && at < m.size() && m[at]) byte |= uint8_t(0x80 >> k);
                    }
                    chunk.U8(byte);
                }
        }
    }
    return true;
}

bool BackgroundSection::Write(GameWriter& w, ChunkBuilder& chunk, std::string*) {
    auto& pages = w.Section<TexturePageItemsSection>();
    std::vector<Label> labels = ResourceList(chunk, backgrounds);
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        const BackgroundInfo& b = backgrounds[i];
        if (!b.present) continue;
        chunk.Place(labels[i]);
        chunk.StringOffset(w.String(b.name));
        chunk.I32(b.transparent);
        chunk.I32(b.smooth);
        chunk.I32(b.preload);
        chunk.Offset(pages.EntryLabel(w, b.entry));
    }
    return true;
}

bool FontSection::Write(GameWriter& w, ChunkBuilder& chunk, std::string*) {
    auto& pages = w.Section<TexturePageItemsSection>();
    std::vector<Label> labels = ResourceList(chunk, fonts);
    for (size_t i = 0; i < fonts.size(); ++i) {
        const FontInfo& f = fonts[i];
        if (!f.present) continue;
        chunk.Place(labels[i]);
        chunk.StringOffset(w.String(f.name));
        if (f.face) chunk.StringOffset(w.String(*f.face));
        else chunk.U32(0);
        chunk.I32(f.size);
        chunk.I32(f.bold);
        chunk.I32(f.italic);
        // A first of 32, charset 1 and antialiasPlusOne 2 pack to 0x02010020.
        chunk.U32(uint32_t(f.first) | (uint32_t(f.charset) << 16) | (uint32_t(f.antialiasPlusOne) << 24));
        chunk.I32(f.last);
        chunk.Offset(pages.EntryLabel(w, f.entry));
        chunk.F32(f.xScale);
        chunk.F32(f.yScale);
        chunk.I32(f.glyphCountWord ? *f.glyphCountWord : int32_t(f.glyphs.size()));
        std::vector<Label> glyphLabels;
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            glyphLabels.push_back(w.NewLabel());
            chunk.Offset(glyphLabels.back());
        }
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            chunk.Place(glyphLabels[g]);
            const GlyphInfo& gl = f.glyphs[g];
            chunk.U16(gl.code);
            // Negative values keep their two's complement bits, so -1 is stored as 0xFFFF.
            for (int16_t v : {gl.x, gl.y, gl.width, gl.height, gl.shift, gl.offset}) chunk.U16(uint16_t(v));
        }
    }
    // Comes after the last font record, and is written even when there are no fonts.
    if (writeCodeTable)
        for (uint16_t c : codeTable) chunk.U16(c);
    return true;
}

bool PathSection::Write(GameWriter& w, ChunkBuilder& chunk, std::string*) {
    std::vector<Label> labels = ResourceList(chunk, paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        const PathInfo& p = paths[i];
        if (!p.present) continue;
        chunk.Place(labels[i]);
        chunk.StringOffset(w.String(p.name));
        chunk.I32(p.kind);
        chunk.I32(p.closed);
        chunk.I32(p.precision);
        chunk.I32(p.pointCountWord ? *p.pointCountWord : int32_t(p.points.size()));
        // Points lie inline, 12 bytes each, without the offset table that glyphs have.
        for (const PathPointInfo& q : p.points) {
            chunk.F32(q.x);
            chunk.F32(q.y);
            chunk.F32(q.speed);
        }
    }
    return true;
}

}  // namespace tavw
