// Instance motion: the two velocity forms kept in step, friction and gravity, the bounding box
// from the collision sprite, and path following.
//
// Fields are single precision; sums and products are formed in double precision and stored
// back. Angles are degrees with y growing downwards, so direction 90 points up the screen.
#include <algorithm>
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Object/Instance.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// The single-precision pi, held in a double: every degree-radian conversion uses it.
constexpr double kPi = 3.1415927410125732;
// The single-precision 0.0001, as a double.
constexpr double kSnap = 9.999999747378752e-05;

// A value within kSnap of an integer becomes that integer, so that 90 degrees gives an hspeed
// of exactly 0.
double Snap(double v) {
    const double r = std::nearbyint(v);
    return std::fabs(v - r) < kSnap ? r : v;
}

float Radians(double degrees) { return static_cast<float>(degrees * kPi / 180.0); }

// The path an instance can follow: one that exists and has a length to walk.
const CPath* Followable(int32_t path) {
    const CPath* p = Path_Get(path);
    return p && p->GetLength() > 0.0f ? p : nullptr;
}

void PointAt(const CPath* path, double t, double* x, double* y, double* factor) {
    float px, py, f;
    path->GetPosition(static_cast<float>(t), &px, &py, &f);
    *x = px;
    *y = py;
    if (factor) *factor = f;
}

}  // namespace

void CInstance::UpdateDirectionSpeed() {
    double d;
    if (hspeed == 0.0f) {
        d = vspeed > 0.0f ? 270.0 : (vspeed < 0.0f ? 90.0 : 0.0);
    } else {
        const double a = std::atan2(static_cast<double>(vspeed), static_cast<double>(hspeed)) * 180.0 / kPi;
        d = a > 0.0 ? 360.0 - a : -a;
    }
    direction = static_cast<float>(Snap(d));
    direction = static_cast<float>(std::fmod(static_cast<double>(direction), 360.0));
    const double h = hspeed, v = vspeed;
    speed = static_cast<float>(Snap(std::sqrt(v * v + h * h)));
    bbox_dirty = 1;
}

void CInstance::UpdateHVSpeed() {
    const float r = Radians(direction);
    hspeed = static_cast<float>(Snap(std::cos(static_cast<double>(r)) * speed));
    vspeed = static_cast<float>(Snap(std::sin(static_cast<double>(r)) * -static_cast<double>(speed)));
    bbox_dirty = 1;
}

void CInstance::SetDirection(double d) {
    // Adding or subtracting 360 one turn at a time never ends for an infinite or very large
    // angle; the remainder gives the same result for every finite one.
    if (d < 0.0) {
        d = std::fmod(d, 360.0);
        if (d < 0.0) d += 360.0;
    } else if (d > 360.0) {
        d = std::fmod(d, 360.0);
    }
    direction = static_cast<float>(std::fmod(d, 360.0) + 0.0);
    UpdateHVSpeed();
}

void CInstance::SetSpeed(double s) {
    const float v = static_cast<float>(s);
    if (v == speed) return;
    speed = v;
    UpdateHVSpeed();
}

void CInstance::SetHSpeed(double h) {
    const float v = static_cast<float>(h);
    if (v == hspeed) return;
    hspeed = v;
    UpdateDirectionSpeed();
}

void CInstance::SetVSpeed(double v) {
    const float f = static_cast<float>(v);
    if (f == vspeed) return;
    vspeed = f;
    UpdateDirectionSpeed();
}

void CInstance::MotionAdd(double dir, double spd) {
    const float r = Radians(dir);
    hspeed = static_cast<float>(hspeed + std::cos(static_cast<double>(r)) * spd);
    vspeed = static_cast<float>(vspeed - std::sin(static_cast<double>(r)) * spd);
    UpdateDirectionSpeed();
}

void CInstance::ApplyFrictionGravity() {
    if (friction != 0.0f && speed != 0.0f) {
        const double n = speed > 0.0f ? static_cast<double>(speed) - friction : static_cast<double>(speed) + friction;
        if ((speed > 0.0f && n < 0.0) || (speed < 0.0f && n > 0.0)) speed = 0.0f;
        else if (static_cast<float>(n) != speed) speed = static_cast<float>(n);
        UpdateHVSpeed();
    }
    if (gravity != 0.0f) MotionAdd(gravity_direction, gravity);
}

void CInstance::ComputeBoundingBox() {
    const int32_t index = CollisionSpriteIndex();
    const CSprite* s = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
    bbox_dirty = 0;
    if (!s) {
        bbox_left = bbox_top = bbox_right = bbox_bottom = -100000;
        precise = 0;
        return;
    }
    const double sl = s->GetBboxLeft(), st = s->GetBboxTop(), sr = s->GetBboxRight(), sb = s->GetBboxBottom();
    const double ox = s->GetXOrigin(), oy = s->GetYOrigin();
    const double sx = image_xscale, sy = image_yscale;
    if (image_angle == 0.0f) {
        // Unrotated boxes round to nearest.
        bbox_left = Real_ToInt((sl - ox) * sx + x);
        bbox_right = Real_ToInt((sr - ox + 1.0) * sx + x - 1.0);
        if (bbox_left > bbox_right) std::swap(bbox_left, bbox_right);
        bbox_top = Real_ToInt((st - oy) * sy + y);
        bbox_bottom = Real_ToInt((sb - oy + 1.0) * sy + y - 1.0);
        if (bbox_top > bbox_bottom) std::swap(bbox_top, bbox_bottom);
    } else {
        // The axis-aligned box of the frame rectangle turned about the origin: a frame point
        // (px, py) lands at (x + c*px + s*py, y - s*px + c*py). Rotated boxes truncate.
        const double xa = static_cast<float>((std::min(sl, sr) - ox) * sx);
        const double xb = static_cast<float>((std::max(sl, sr) - ox + 1.0) * sx - 1.0);
        const double ya = static_cast<float>((std::min(st, sb) - oy) * sy);
        const double yb = static_cast<float>((std::max(st, sb) - oy + 1.0) * sy - 1.0);
        const float r = Radians(image_angle);
        const double c = static_cast<float>(std::cos(static_cast<double>(r)));
        const double n = static_cast<float>(std::sin(static_cast<double>(r)));
        bbox_left = Real_Truncate(x + std::min(c * xa, c * xb) + std::min(n * ya, n * yb));
        bbox_right = Real_Truncate(x + std::max(c * xa, c * xb) + std::max(n * ya, n * yb));
        bbox_top = Real_Truncate(y + std::min(c * ya, c * yb) - std::max(n * xa, n * xb));
        bbox_bottom = Real_Truncate(y + std::max(c * ya, c * yb) - std::min(n * xa, n * xb));
    }
    precise = s->GetPrecise() ? 1 : 0;
}

bool CInstance::StartPath(int32_t path, double spd, double scale, double orientation, bool relative, int32_t endAction) {
    path_index = path;
    if (path < 0) return false;
    const CPath* p = Followable(path);
    if (!p) {
        path_index = -1;
        return false;
    }
    path_speed = static_cast<float>(spd);
    path_position = path_positionprevious = spd >= 0.0 ? 0.0f : 1.0f;
    path_scale = static_cast<float>(scale);
    if (scale < 0.0) {
        path_index = -1;
        return false;
    }
    path_orientation = static_cast<float>(orientation);
    path_endaction = endAction;
    path_xstart = x;
    path_ystart = y;
    if (!relative) {
        double px, py;
        PointAt(p, path_position, &px, &py, nullptr);
        SetPosition(static_cast<float>(px), static_cast<float>(py));
        // An absolute path is followed where it lies: its first point is the anchor, also when
        // the walk begins at the far end.
        PointAt(p, 0.0, &px, &py, nullptr);
        path_xstart = static_cast<float>(px);
        path_ystart = static_cast<float>(py);
    }
    return true;
}

bool CInstance::AdvancePath() {
    const CPath* path = Followable(path_index);
    if (!path) return false;
    // A path scaled to nothing has no length to walk: the step would divide by zero.
    if (path_scale == 0.0f) return false;
    const double length = path->GetLength();
    const float o = Radians(path_orientation);
    const double c = std::cos(o), s = std::sin(o);

    double factor;
    double px, py;
    PointAt(path, path_position, &px, &py, &factor);
    path_position = static_cast<float>(path_position + path_speed * (factor / (path_scale * 100.0)) / length);

    double x0, y0, x1, y1;
    PointAt(path, 0.0, &x0, &y0, nullptr);
    bool ended = false;
    if (path_position >= 1.0f || path_position <= 0.0f) {
        ended = true;
        switch (path_endaction) {
            case 1:  // restart
                path_position = path_position < 0.0f ? path_position + 1.0f : path_position - 1.0f;
                break;
            case 2: {  // continue from where this lap ended
                PointAt(path, 1.0, &x1, &y1, nullptr);
                const double ex = x1 - x0, ey = y1 - y0;
                const double dx = (c * ex + s * ey) * path_scale, dy = (c * ey - s * ex) * path_scale;
                if (path_position < 0.0f) {
                    path_xstart = static_cast<float>(path_xstart - dx);
                    path_ystart = static_cast<float>(path_ystart - dy);
                    path_position += 1.0f;
                } else {
                    path_xstart = static_cast<float>(path_xstart + dx);
                    path_ystart = static_cast<float>(path_ystart + dy);
                    path_position -= 1.0f;
                }
                break;
            }
            case 3:  // reverse
                if (path_position < 0.0f) {
                    path_position = -path_position;
                    path_speed = std::fabs(path_speed);
                } else {
                    path_position = 2.0f - path_position;
                    path_speed = -std::fabs(path_speed);
                }
                break;
            default:  // stop
                path_index = -1;
                path_position = 1.0f;
                break;
        }
    }

    PointAt(path, path_position, &px, &py, nullptr);
    const double rx = px - x0, ry = py - y0;
    const float nx = static_cast<float>((c * rx + s * ry) * path_scale + path_xstart);
    const float ny = static_cast<float>((c * ry - s * rx) * path_scale + path_ystart);
    const float dh = static_cast<float>(static_cast<double>(nx) - x);
    if (dh != hspeed) {
        hspeed = dh;
        UpdateDirectionSpeed();
    }
    const float dv = static_cast<float>(static_cast<double>(ny) - y);
    if (dv != vspeed) {
        vspeed = dv;
        UpdateDirectionSpeed();
    }
    if (speed != 0.0f) {
        speed = 0.0f;
        UpdateHVSpeed();
    }
    if (nx != x || ny != y) {
        x = nx;
        y = ny;
        bbox_dirty = 1;
    }
    return ended;
}
