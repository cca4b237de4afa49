// Shared by the motion, collision and game-command tests: sprites with hand-drawn masks loaded
// from a game file of our own writer, bare instances, and a path made of straight segments.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Files/Object/Instance.h"
#include "Files/Object/Instance_Path.h"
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

// Path 7: a polyline through the given points, walked at constant speed factor 100 except where
// a factor is given per point.
struct Polyline {
    std::vector<double> xs, ys, factors;
    double Length() const {
        double l = 0;
        for (size_t i = 1; i < xs.size(); ++i) l += std::hypot(xs[i] - xs[i - 1], ys[i] - ys[i - 1]);
        return l;
    }
    void At(double t, double* x, double* y, double* f) const {
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        double want = t * Length(), walked = 0;
        for (size_t i = 1; i < xs.size(); ++i) {
            double seg = std::hypot(xs[i] - xs[i - 1], ys[i] - ys[i - 1]);
            if (walked + seg >= want || i + 1 == xs.size()) {
                double k = seg > 0 ? (want - walked) / seg : 0;
                *x = xs[i - 1] + (xs[i] - xs[i - 1]) * k;
                *y = ys[i - 1] + (ys[i] - ys[i - 1]) * k;
                *f = factors.empty() ? 100 : factors[i - 1];
                return;
            }
            walked += seg;
        }
        *x = xs.empty() ? 0 : xs[0];
        *y = ys.empty() ? 0 : ys[0];
        *f = 100;
    }
};

inline Polyline& ThePath() {
    static Polyline p;
    return p;
}

inline void InstallPath(Polyline p) {
    ThePath() = std::move(p);
    PathFollowService s{};
    s.exists = [](int32_t path) { return path == 7; };
    s.length = [](int32_t) { return ThePath().Length(); };
    s.closed = [](int32_t) { return false; };
    s.position = [](int32_t, double t, double* x, double* y, double* f) { ThePath().At(t, x, y, f); };
    Path_SetFollowService(s);
}

}  // namespace mf
