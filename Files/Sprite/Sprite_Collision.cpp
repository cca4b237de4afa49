#include "Files/Sprite/Sprite_Collision.h"

#include <algorithm>
#include <cmath>

#include "Files/Sprite/Sprite_Class.h"

namespace {

// How a mapped frame coordinate becomes a pixel index. The sprite-against-sprite test truncates
// toward zero (so -0.5 still lands in column 0); the shape tests take the floor.
enum class Snap { kTruncate, kFloor };

// One placed frame: maps room pixels into frame pixels and reads the mask there.
class PlacedFrame {
public:
    PlacedFrame(const CSprite* s, const SpritePlacement& p)
        : width_(s->GetWidth()), height_(s->GetHeight()), ox_(s->GetXOrigin()), oy_(s->GetYOrigin()),
          x_(p.x), y_(p.y), xs_(p.xscale), ys_(p.yscale), mask_(s->GetMask(p.frame)) {
        const float t = -p.angle * 3.1415927f / 180.0f;
        c_ = std::cos(t);
        s_ = std::sin(t);
    }

    bool HasMask() const { return mask_ != nullptr; }

    // Integer mapping (scale 1, angle 0): a solid pixel of the frame at room pixel (px, py).
    bool HitIdentity(int64_t px, int64_t py) const {
        return Solid(px - x_ + ox_, py - y_ + oy_);
    }

    // Scaled mapping (angle ignored).
    bool HitScaled(double px, double py, Snap snap) const {
        if (xs_ == 0.0f || ys_ == 0.0f) return false;  // a frame scaled to nothing covers no pixel
        return SolidAt((px - x_) / xs_ + ox_, (py - y_) / ys_ + oy_, snap);
    }

    // Rotated mapping: the room offset is turned back by the angle, then unscaled.
    bool HitRotated(double px, double py, Snap snap) const {
        if (xs_ == 0.0f || ys_ == 0.0f) return false;
        const double dx = px - x_, dy = py - y_;
        const double u = (dx * c_ + dy * s_) / xs_ + ox_;
        const double v = (dy * c_ - dx * s_) / ys_ + oy_;
        return SolidAt(u, v, snap);
    }

private:
    bool SolidAt(double u, double v, Snap snap) const {
        const double fu = snap == Snap::kFloor ? std::floor(u) : std::trunc(u);
        const double fv = snap == Snap::kFloor ? std::floor(v) : std::trunc(v);
        // Compared as reals first: an infinite or undefined coordinate is simply outside.
        if (!(fu >= 0.0 && fu < width_ && fv >= 0.0 && fv < height_)) return false;
        return Solid(static_cast<int64_t>(fu), static_cast<int64_t>(fv));
    }
    bool Solid(int64_t u, int64_t v) const {
        if (u < 0 || u >= width_ || v < 0 || v >= height_) return false;
        return !mask_ || mask_[v * width_ + u] != 0;
    }

    int64_t width_, height_, ox_, oy_, x_, y_;
    float xs_, ys_;
    float c_ = 1.0f, s_ = 0.0f;
    const uint8_t* mask_;
};

// The overlap of two inclusive boxes; false when empty.
bool Overlap(const SpriteBox& a, const SpriteBox& b, int64_t* l, int64_t* t, int64_t* r, int64_t* bo) {
    *l = std::max<int64_t>(a.left, b.left);
    *t = std::max<int64_t>(a.top, b.top);
    *r = std::min<int64_t>(a.right, b.right);
    *bo = std::min<int64_t>(a.bottom, b.bottom);
    return *l <= *r && *t <= *bo;
}

bool Identity(const SpritePlacement& p) { return p.xscale == 1.0f && p.yscale == 1.0f && std::fabs(p.angle) < 0.0001f; }

// One term of the ellipse equation; a zero radius admits only its centre line.
bool EllipseTerm(int64_t d, int64_t r, double* term) {
    if (r == 0) {
        *term = 0.0;
        return d == 0;
    }
    const double q = static_cast<double>(d) / static_cast<double>(r);
    *term = q * q;
    return true;
}

// Walks the overlap of the instance box and the rectangle; `take` filters the pixels.
template <typename Take>
bool AreaTest(const CSprite* s, const SpritePlacement& p, const SpriteBox& rect, Take take) {
    if (!s->HasMasks()) return true;
    if (s->GetFrameCount() < 1) return false;
    int64_t l, t, r, b;
    if (!Overlap(p.box, rect, &l, &t, &r, &b)) return false;
    PlacedFrame f(s, p);
    const bool identity = Identity(p);
    for (int64_t i = l; i <= r; ++i)
        for (int64_t j = t; j <= b; ++j) {
            if (!take(i, j)) continue;
            if (identity ? f.HitIdentity(i, j) : f.HitRotated(double(i), double(j), Snap::kFloor)) return true;
        }
    return false;
}

}  // namespace

bool SpriteCollision_Sprite(const CSprite* a, const SpritePlacement& pa, const CSprite* b, const SpritePlacement& pb) {
    if (!a || !b || a->GetFrameCount() < 1 || b->GetFrameCount() < 1) return false;
    int64_t l, t, r, bo;
    if (!Overlap(pa.box, pb.box, &l, &t, &r, &bo)) return false;
    PlacedFrame fa(a, pa), fb(b, pb);
    const bool identity = pa.xscale == 1.0f && pa.yscale == 1.0f && pa.angle == 0.0f && pb.xscale == 1.0f &&
                          pb.yscale == 1.0f && pb.angle == 0.0f;
    const bool unrotated = pa.angle == 0.0f && pb.angle == 0.0f;
    for (int64_t i = l; i <= r; ++i)
        for (int64_t j = t; j <= bo; ++j) {
            if (identity) {
                if (fa.HitIdentity(i, j) && fb.HitIdentity(i, j)) return true;
            } else if (unrotated) {
                if (fa.HitScaled(double(i), double(j), Snap::kTruncate) && fb.HitScaled(double(i), double(j), Snap::kTruncate))
                    return true;
            } else if (fa.HitRotated(double(i), double(j), Snap::kTruncate) &&
                       fb.HitRotated(double(i), double(j), Snap::kTruncate)) {
                return true;
            }
        }
    return false;
}

bool SpriteCollision_Point(const CSprite* s, const SpritePlacement& p, int32_t px, int32_t py) {
    if (!s->HasMasks()) return true;
    if (s->GetFrameCount() < 1) return false;
    PlacedFrame f(s, p);
    if (std::fabs(p.angle) < 0.0001f) return f.HitScaled(px, py, Snap::kFloor);
    return f.HitRotated(px, py, Snap::kFloor);
}

bool SpriteCollision_Rectangle(const CSprite* s, const SpritePlacement& p, const SpriteBox& rect) {
    return AreaTest(s, p, rect, [](int64_t, int64_t) { return true; });
}

bool SpriteCollision_Ellipse(const CSprite* s, const SpritePlacement& p, const SpriteBox& rect) {
    const int64_t cx = (int64_t(rect.left) + rect.right) / 2, cy = (int64_t(rect.top) + rect.bottom) / 2;
    const int64_t rx = (int64_t(rect.right) - rect.left) / 2, ry = (int64_t(rect.bottom) - rect.top) / 2;
    return AreaTest(s, p, rect, [=](int64_t i, int64_t j) {
        double tx, ty;
        if (!EllipseTerm(i - cx, rx, &tx) || !EllipseTerm(j - cy, ry, &ty)) return false;
        return tx + ty <= 1.0;
    });
}

bool SpriteCollision_Line(const CSprite* s, const SpritePlacement& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!s->HasMasks()) return true;
    if (s->GetFrameCount() < 1) return false;
    if (x1 == x2 || y1 == y2)
        return SpriteCollision_Rectangle(s, p, SpriteBox{x1, std::min(y1, y2), x2, std::max(y1, y2)});
    PlacedFrame f(s, p);
    const double dxl = double(x2) - x1, dyl = double(y2) - y1;
    if (std::fabs(dxl) < std::fabs(dyl)) {
        // Steep: one point per row, from the lower end.
        const int32_t xl = y1 < y2 ? x1 : x2, yl = std::min(y1, y2), yh = std::max(y1, y2);
        const double slope = (y1 < y2 ? dxl : -dxl) / std::fabs(dyl);
        const int64_t from = std::max<int64_t>(yl, p.box.top), to = std::min<int64_t>(p.box.bottom, yh);
        for (int64_t y = from; y <= to; ++y) {
            const double x = xl + double(y - yl) * slope;
            if (f.HitRotated(x, double(y), Snap::kFloor)) return true;
        }
        return false;
    }
    const int64_t from = std::max<int64_t>(x1, p.box.left), to = std::min<int64_t>(p.box.right, x2);
    for (int64_t x = from; x <= to; ++x) {
        const double y = y1 + double(x - x1) * dyl / dxl;
        if (f.HitRotated(double(x), y, Snap::kFloor)) return true;
    }
    return false;
}
