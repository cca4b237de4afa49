// Stand-in for instance motion: keeps the two velocity forms in step and asks the sprite
// module for the bounding box; no path exists yet. The motion module replaces this file.
#include <cmath>

#include "Files/Object/Instance.h"
#include "Files/Object/Object_Services.h"

namespace {
constexpr double kPi = 3.1415927410125732;
// Rounds to the nearest whole number when v lies within 0.0001 of it, so that trigonometry leaves
// no dust: speed 4 at direction 90 gives an hspeed near -0.0000002, which becomes 0 and so takes
// the vertical branch of UpdateDirectionSpeed.
float Snap(double v) {
    double r = std::nearbyint(v);
    return std::fabs(v - r) < static_cast<double>(0.0001f) ? static_cast<float>(r) : static_cast<float>(v);
}
}  // namespace

// Screen y grows downward while directions run counter-clockwise, so the angle is negated: hspeed
// 3 and vspeed 3 give atan2 45, direction 315 and speed about 4.243.
void CInstance::UpdateDirectionSpeed() {
    double d;
    if (hspeed == 0.0f) {
        d = vspeed > 0 ? 270.0 : (vspeed < 0 ? 90.0 : 0.0);
    } else {
        double a = std::atan2(static_cast<double>(vspeed), static_cast<double>(hspeed)) * 180.0 / kPi;
        d = a > 0 ? 360.0 - a : -a;
    }
    // Snap may lift 359.99999 to 360; fmod then brings it to 0, keeping direction below 360.
    direction = static_cast<float>(std::fmod(static_cast<double>(Snap(d)), 360.0));
    speed = Snap(std::sqrt(static_cast<double>(vspeed) * vspeed + static_cast<double>(hspeed) * hspeed));
    bbox_dirty = 1;
}

void CInstance::UpdateHVSpeed() {
    float r = static_cast<float>(direction * kPi / 180.0);
    hspeed = Snap(std::cos(static_cast<double>(r)) * speed);
    vspeed = Snap(std::sin(static_cast<double>(r)) * -static_cast<double>(speed));
    bbox_dirty = 1;
}

void CInstance::SetDirection(double d) {
    // With an infinity the loops below would never end.
    if (!std::isfinite(d)) return;
    while (d < 0) d += 360;
    while (d > 360) d -= 360;
    direction = static_cast<float>(std::fmod(d, 360.0));
    UpdateHVSpeed();
}

void CInstance::SetSpeed(double s) {
    if (static_cast<float>(s) == speed) return;
    speed = static_cast<float>(s);
    UpdateHVSpeed();
}

void CInstance::SetHSpeed(double h) {
    // The test is made in float, the precision stored; an unchanged value leaves direction and
    // bbox_dirty alone.
    if (static_cast<float>(h) == hspeed) return;
    hspeed = static_cast<float>(h);
    UpdateDirectionSpeed();
}

void CInstance::SetVSpeed(double v) {
    if (static_cast<float>(v) == vspeed) return;
    vspeed = static_cast<float>(v);
    UpdateDirectionSpeed();
}

void CInstance::MotionAdd(double dir, double spd) {
    double r = dir * kPi / 180.0;
    hspeed = static_cast<float>(hspeed + std::cos(r) * spd);
    vspeed = static_cast<float>(vspeed - std::sin(r) * spd);
    UpdateDirectionSpeed();
}

void CInstance::ComputeBoundingBox() {
    const RuntimeServiceHooks& h = Runtime_GetServiceHooks();
    // Without a hook the four edges share one point far outside and precise is cleared.
    if (h.computeBoundingBox) {
        h.computeBoundingBox(this);
    } else {
        bbox_left = bbox_top = bbox_right = bbox_bottom = -100000;
        precise = 0;
    }
    bbox_dirty = 0;
}

bool CInstance::StartPath(int32_t path, double, double, double, bool, int32_t) {
    path_index = path;
    if (path < 0) return false;
    path_index = -1;  // no path exists yet
    return false;
}
