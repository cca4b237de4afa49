// The five collision tests of an instance: against a point, a rectangle, an ellipse, a line and
// another instance. Each rejects by the bounding box first (right and bottom inclusive, so a
// point is inside while left <= px < right + 1); only then, with precise checking asked for and a
// precise collision sprite, do the sprite's masks decide.
//
// The order matters: the point and instance tests look for a usable collision sprite before
// answering, while a non-precise rectangle, ellipse or line test answers from the box alone.
#include "Files/Object/Instance_Collision.h"

#include <algorithm>
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Object/Instance.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Collision.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// A usable collision sprite exists and has at least one frame.
const CSprite* UsableSprite(const CInstance* inst) {
    const int32_t index = inst->CollisionSpriteIndex();
    if (!Sprite_Exists(index)) return nullptr;
    const CSprite* s = Sprite_Get(index);
    return s && s->GetFrameCount() >= 1 ? s : nullptr;
}

// Rounded to nearest (ties to even); a value beyond the 32-bit range stays at its end of it
// instead of wrapping to the lowest integer.
int32_t RoundCoord(double v) {
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483647.0) return -2147483647;
    return Real_ToInt(v);
}

SpritePlacement Placement(const CInstance* inst) {
    SpritePlacement p;
    p.frame = Real_Truncate(inst->image_index);
    p.box = SpriteBox{inst->bbox_left, inst->bbox_top, inst->bbox_right, inst->bbox_bottom};
    p.x = RoundCoord(inst->x);
    p.y = RoundCoord(inst->y);
    p.xscale = inst->image_xscale;
    p.yscale = inst->image_yscale;
    p.angle = inst->image_angle;
    return p;
}

// The box against the extent of a shape given by two corners in any order.
bool BoxMeetsExtent(const CInstance* inst, double x1, double y1, double x2, double y2) {
    if (inst->marked_for_destruction) return false;
    const double minx = std::min(x1, x2), maxx = std::max(x1, x2);
    const double miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (static_cast<double>(inst->bbox_right) + 1.0 <= minx) return false;
    if (inst->bbox_left > maxx) return false;
    if (static_cast<double>(inst->bbox_bottom) + 1.0 <= miny) return false;
    if (inst->bbox_top > maxy) return false;
    return true;
}

SpriteBox RoundedExtent(double x1, double y1, double x2, double y2) {
    return SpriteBox{RoundCoord(std::min(x1, x2)), RoundCoord(std::min(y1, y2)), RoundCoord(std::max(x1, x2)),
                     RoundCoord(std::max(y1, y2))};
}

}  // namespace

bool Ellipse_ContainsPoint(const SpriteBox& r, int32_t px, int32_t py) {
    const int64_t cx = (int64_t(r.left) + r.right) / 2, cy = (int64_t(r.top) + r.bottom) / 2;
    const int64_t rx = (int64_t(r.right) - r.left) / 2, ry = (int64_t(r.bottom) - r.top) / 2;
    if (rx == 0 || ry == 0) return false;
    const double dx = double(px - cx) / double(rx), dy = double(py - cy) / double(ry);
    return dx * dx + dy * dy <= 1.0;
}

bool CInstance::CollisionPoint(double px, double py, bool wantPrecise) {
    RefreshBoundingBox();
    if (px >= static_cast<double>(bbox_right) + 1.0 || px < bbox_left) return false;
    if (py >= static_cast<double>(bbox_bottom) + 1.0 || py < bbox_top) return false;
    if (marked_for_destruction) return false;
    const CSprite* s = UsableSprite(this);
    if (!s) return false;
    if (wantPrecise && s->GetPrecise()) return SpriteCollision_Point(s, Placement(this), RoundCoord(px), RoundCoord(py));
    return true;
}

bool CInstance::CollisionRectangle(double x1, double y1, double x2, double y2, bool wantPrecise) {
    RefreshBoundingBox();
    if (!BoxMeetsExtent(this, x1, y1, x2, y2)) return false;
    if (!wantPrecise || !precise) return true;
    const CSprite* s = UsableSprite(this);
    if (!s) return false;
    return SpriteCollision_Rectangle(s, Placement(this), RoundedExtent(x1, y1, x2, y2));
}

bool CInstance::CollisionEllipse(double x1, double y1, double x2, double y2, bool wantPrecise) {
    RefreshBoundingBox();
    if (!BoxMeetsExtent(this, x1, y1, x2, y2)) return false;
    // An ellipse one column or one row thin is its rectangle.
    if (RoundCoord(x1) == RoundCoord(x2) || RoundCoord(y1) == RoundCoord(y2))
        return CollisionRectangle(x1, y1, x2, y2, wantPrecise);
    const SpriteBox e = RoundedExtent(x1, y1, x2, y2);
    const double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
    const bool meets = (cx >= bbox_left && cx <= bbox_right) || (cy >= bbox_top && cy <= bbox_bottom) ||
                       Ellipse_ContainsPoint(e, bbox_left, bbox_top) || Ellipse_ContainsPoint(e, bbox_left, bbox_bottom) ||
                       Ellipse_ContainsPoint(e, bbox_right, bbox_top) || Ellipse_ContainsPoint(e, bbox_right, bbox_bottom);
    if (!meets) return false;
    if (!wantPrecise || !precise) return true;
    const CSprite* s = UsableSprite(this);
    if (!s) return false;
    return SpriteCollision_Ellipse(s, Placement(this), e);
}

bool CInstance::CollisionLine(double x1, double y1, double x2, double y2, bool wantPrecise) {
    RefreshBoundingBox();
    if (!BoxMeetsExtent(this, x1, y1, x2, y2)) return false;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clip to the box's columns; the rejection above keeps x2 - x1 above 0 wherever we divide.
    const double left = bbox_left, right1 = static_cast<double>(bbox_right) + 1.0;
    if (x1 < left) {
        y1 = y1 + (left - x1) * (y2 - y1) / (x2 - x1);
        x1 = left;
    }
    if (x2 > right1) {
        y2 = y2 + (right1 - x2) * (y2 - y1) / (x2 - x1);
        x2 = right1;
    }
    if (y1 < bbox_top && y2 < bbox_top) return false;
    const double bottom1 = static_cast<double>(bbox_bottom) + 1.0;
    if (y1 >= bottom1 && y2 >= bottom1) return false;
    if (!wantPrecise || !precise) return true;
    const CSprite* s = UsableSprite(this);
    if (!s) return false;
    return SpriteCollision_Line(s, Placement(this), RoundCoord(x1), RoundCoord(y1), RoundCoord(x2), RoundCoord(y2));
}

bool CInstance::CollisionInstance(CInstance* other, bool wantPrecise) {
    if (!other || other == this || marked_for_destruction || other->marked_for_destruction) return false;
    RefreshBoundingBox();
    other->RefreshBoundingBox();
    if (int64_t(other->bbox_left) >= int64_t(bbox_right) + 1 || int64_t(bbox_left) >= int64_t(other->bbox_right) + 1)
        return false;
    if (int64_t(other->bbox_top) >= int64_t(bbox_bottom) + 1 || int64_t(bbox_top) >= int64_t(other->bbox_bottom) + 1)
        return false;
    const CSprite* a = UsableSprite(this);
    const CSprite* b = UsableSprite(other);
    if (!a || !b) return false;
    if (!wantPrecise || (!a->GetPrecise() && !b->GetPrecise())) return true;
    return SpriteCollision_Sprite(a, Placement(this), b, Placement(other));
}
