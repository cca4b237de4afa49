// Shared by the motion, collision and game-command tests: sprites with hand-drawn masks loaded
// from a game file of our own writer, bare instances, and a path made of straight segments.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Files/Object/Instance.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "writer/GameWriter.h"
#include "writer/TextureChunks.h"
#include "writer/ResourceChunks.h"

namespace mf {

// A sprite as the tests draw it: mask rows of '#' (solid) and '.' (empty); no rows means
// no masks. The box defaults to the whole frame.
struct Spr {
    int w = 1, h = 1, ox = 0, oy = 0;
    std::vector<std::string> rows;
    bool precise = true;
    int frames = 1;
    int left = 0, top = 0, right = -1, bottom = -1;
};

inline Spr Solid(int w, int h, int ox = 0, int oy = 0, bool precise = true) {
    Spr s;
    s.w = w, s.h = h, s.ox = ox, s.oy = oy, s.precise = precise;
    s.rows.assign(size_t(h), std::string(size_t(w), '#'));
    return s;
}

inline Spr Drawn(std::vector<std::string> rows, int ox = 0, int oy = 0) {
    Spr s;
    s.h = int(rows.size());
    s.w = int(rows[0].size());
    s.ox = ox, s.oy = oy;
    s.rows = std::move(rows);
    return s;
}

// Loads the sprites as indices 0, 1, ... of the sprite table. The file stays alive in `bytes`.
inline bool LoadSprites(const std::vector<Spr>& list, std::vector<uint8_t>* bytes) {
    Sprite_Clear();
    tavw::GameWriter w;
    auto& pages = w.Section<tavw::TexturePageItemsSection>();
    auto& section = w.Section<tavw::SpriteSection>();
    for (const Spr& s : list) {
        tavw::SpriteInfo info;
        info.name = "spr" + std::to_string(section.sprites.size());
        info.width = s.w, info.height = s.h;
        info.xOrigin = s.ox, info.yOrigin = s.oy;
        info.left = s.left, info.top = s.top;
        info.right = s.right < 0 ? s.w - 1 : s.right;
        info.bottom = s.bottom < 0 ? s.h - 1 : s.bottom;
        info.precise = s.precise;
        for (int f = 0; f < s.frames; ++f) {
            tavw::PageItem e;
            e.width = int16_t(s.w), e.height = int16_t(s.h);
            e.fullWidth = int16_t(s.w), e.fullHeight = int16_t(s.h);
            info.frames.push_back(pages.Add(e));
        }
        if (!s.rows.empty()) {
            std::vector<uint8_t> m;
            for (const std::string& row : s.rows)
                for (char c : row) m.push_back(c == '#' ? 1 : 0);
            info.masks.push_back(m);
        }
        section.sprites.push_back(info);
    }
    std::string err;
    if (!w.Build(bytes, &err)) {
        ADD_FAILURE() << err;
        return false;
    }
    FileView f(bytes->data(), bytes->size());
    if (!Sprite_Load(f.Window(uint64_t(w.ChunkDataOffset("SPRT")), uint64_t(w.ChunkLength("SPRT")))))
        return false;
    // As the loader does after its chunk loop: read the items, then resolve the sprites' entries.
    return GR_TPAG_Load(f, uint64_t(w.ChunkDataOffset("TPAG")), uint64_t(w.ChunkLength("TPAG"))) &&
           Resources_Finish_Texture_Pages();
}

// A bare instance (no object) with a sprite, placed at (x, y).
inline std::unique_ptr<CInstance> Inst(int sprite, float x, float y, float xs = 1, float ys = 1, float angle = 0) {
    auto i = std::make_unique<CInstance>(x, y, 100001, -1, false);
    i->sprite_index = sprite;
    i->image_xscale = xs;
    i->image_yscale = ys;
    i->image_angle = angle;
    i->bbox_dirty = 1;
    return i;
}

// Path 7 of the path table: an open straight path through the given points, each with the
// speed factor given for it (the last factor repeats; none gives 100). Paths 0 to 6 exist
// empty, path 8 does not.
struct Polyline {
    std::vector<float> xs, ys, factors;
};

inline void InstallPath(const Polyline& p) {
    Path_Clear();
    for (int i = 0; i < 8; ++i) Path_Add();
    CPath* path = Path_Get(7);
    path->SetClosed(false);
    for (size_t i = 0; i < p.xs.size(); ++i) {
        float f = p.factors.empty() ? 100.0f : p.factors[std::min(i, p.factors.size() - 1)];
        path->AddPoint(p.xs[i], p.ys[i], f);
    }
}

}  // namespace mf
