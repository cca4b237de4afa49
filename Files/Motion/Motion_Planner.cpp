/*
 * Moves an instance toward a goal one step at a time, and builds whole paths by repeating those
 * steps on the real instance. Both kinds of step test places through Motion_IsFree and move only
 * to a free one. The path builders note the places reached, then put the instance's place and
 * heading back. The turning steps read the shared g_settings, so a change there affects later
 * steps and paths alike.
 */
#include "Files/Motion/Motion_Planner.h"

#include <cmath>

#include "Files/Object/Instance.h"
#include "Files/Path/Path_Class.h"
#include "Files/Run/Run_Commands.h"

namespace {

// The single-precision pi, held in a double.
constexpr double kPi = 3.1415927410125732;

// In field order: turn at most 30 degrees per step, try headings 10 degrees apart, look 3 steps
// ahead, turn on the spot when blocked.
PotentialSettings g_settings{30.0, 10.0, 3.0, true};

double Radians(double degrees) { return degrees * kPi / 180.0; }

double Distance(const CInstance* inst, double x, double y) {
    const double dx = x - inst->x, dy = y - inst->y;
    return std::sqrt(dx * dx + dy * dy);
}

// The heading is worked out before the move; afterwards both points would coincide and give 0.
void MoveTo(CInstance* inst, double x, double y) {
    inst->SetDirection(Motion_PointDirection(inst->x, inst->y, x, y));
    inst->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

// 0..360, then the smaller way round.
double AngleApart(double a, double b) {
    // fmod keeps the sign of its first operand, so -30 needs the added 360. For 350 and 10 the
    // difference is 340 and the result 20.
    a = std::fmod(a, 360.0);
    if (a < 0.0) a += 360.0;
    b = std::fmod(b, 360.0);
    if (b < 0.0) b += 360.0;
    const double d = std::fabs(a - b);
    return d > 180.0 ? 360.0 - d : d;
}

// Turns and moves the instance only if the heading lies within maxRotation of its present one and
// both the look-ahead point and the landing place are free. Nothing between those two points is
// tested.
bool TryDirection(double a, CInstance* inst, double s, int32_t object, bool checkAll) {
    if (AngleApart(a, inst->direction) > g_settings.maxRotation) return false;
    const float r = static_cast<float>(Radians(a));
    const double c = std::cos(double(r)), sn = std::sin(double(r));
    const double far = g_settings.ahead * s;
    // Room y grows downward, hence the minus: heading 90 moves up.
    if (!Motion_IsFree(inst, inst->x + c * far, inst->y - sn * far, object, checkAll)) return false;
    const double nx = inst->x + c * s, ny = inst->y - sn * s;
    if (!Motion_IsFree(inst, nx, ny, object, checkAll)) return false;
    inst->SetDirection(a);
    inst->SetPosition(static_cast<float>(nx), static_cast<float>(ny));
    return true;
}

// The instance's place and heading, to put it back after planning.
struct Saved {
    explicit Saved(CInstance* i) : inst(i), x(i->x), y(i->y), direction(i->direction) {}
    void Restore() const {
        inst->SetPosition(x, y);
        inst->SetDirection(direction);
    }
    CInstance* inst;
    float x, y, direction;
};

// Runs after the callers' argument checks, so a refused call leaves the path alone, while a failed
// search leaves the points gathered so far.
void StartPlan(CPath* path) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
}

}  // namespace

bool Motion_IsFree(CInstance* inst, double x, double y, int32_t object, bool checkAll) {
    // The place tested is thus the same float place that SetPosition will store.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (object == kObjectAll) return checkAll ? PlaceEmpty(inst, fx, fy) : PlaceFree(inst, fx, fy);
    return !PlaceMeeting(inst, object, fx, fy);
}

// Degrees run counterclockwise from the right. From (0, 0) to (1, 1) atan2 gives 45 and the result
// is 315; equal points give 0.
double Motion_PointDirection(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    if (dx == 0.0) return dy > 0.0 ? 270.0 : (dy < 0.0 ? 90.0 : 0.0);
    const double a = std::atan2(dy, dx) * 180.0 / kPi;
    return a <= 0.0 ? -a : 360.0 - a;
}

bool Motion_LinearStep(CInstance* inst, double x, double y, double s, int32_t object, bool checkAll) {
    if (!inst) return false;
    if (inst->x == x && inst->y == y) return true;
    const double d = Distance(inst, x, y);
    // Within reach the goal itself is taken, so a step doesn't overshoot. From 0 to 10 with s at
    // 4, the stops are 4, 8 and 10.
    const bool arrives = s >= d;
    const double tx = arrives ? x : inst->x + (x - inst->x) * s / d;
    const double ty = arrives ? y : inst->y + (y - inst->y) * s / d;
    if (Motion_IsFree(inst, tx, ty, object, checkAll)) MoveTo(inst, tx, ty);
    return arrives;
}

bool Motion_PotentialStep(CInstance* inst, double x, double y, double s, int32_t object, bool checkAll) {
    if (!inst) return false;
    if (inst->x == x && inst->y == y) return true;
    if (s >= Distance(inst, x, y)) {
        if (Motion_IsFree(inst, x, y, object, checkAll)) MoveTo(inst, x, y);
        return true;
    }
    const double g = Motion_PointDirection(inst->x, inst->y, x, y);
    // Headings fan out from the goal direction. Facing 0 with g at 90 and the starting settings,
    // nothing passes until k is 60, when 30 is just within the allowed turn.
    for (double k = 0.0; k < 180.0; k += g_settings.rotationStep) {
        if (TryDirection(g - k, inst, s, object, checkAll)) return false;
        if (TryDirection(g + k, inst, s, object, checkAll)) return false;
    }
    if (g_settings.onSpot) inst->SetDirection(double(inst->direction) + g_settings.maxRotation);
    return false;
}

bool Motion_LinearPath(CInstance* inst, CPath* path, double x, double y, double s, int32_t object, bool checkAll) {
    if (!inst || !path || !(s > 0.0)) return false;
    const Saved saved(inst);
    StartPlan(path);
    for (int32_t n = 0; n < kMaxPlannerSteps; ++n) {
        path->AddPoint(inst->x, inst->y, 100.0f);
        const float bx = inst->x, by = inst->y;
        if (Motion_LinearStep(inst, x, y, s, object, checkAll)) {
            path->AddPoint(static_cast<float>(x), static_cast<float>(y), 100.0f);
            saved.Restore();
            return true;
        }
        // A blocked step changes nothing, so repeating it would be blocked again.
        if (inst->x == bx && inst->y == by) break;
    }
    saved.Restore();
    return false;
}

bool Motion_PotentialPath(CInstance* inst, CPath* path, double x, double y, double s, double f, int32_t object,
                          bool checkAll) {
    if (!inst || !path || !(f >= 1.0) || !(s > 0.0)) return false;
    const Saved saved(inst);
    StartPlan(path);
    path->AddPoint(inst->x, inst->y, 100.0f);
    // A goal 100 away with f at 4 allows a length of 400 before the search gives up.
    const double limit = f * Distance(inst, x, y);
    // The length is summed here as the path sums it, so that the loop needs no recomputation.
    float length = 0.0f, lastX = inst->x, lastY = inst->y;
    // Boxed in: once every heading has been tried in place without moving, no step will move.
    const int32_t stuckLimit = static_cast<int32_t>(std::ceil(360.0 / g_settings.maxRotation));
    // Counts steps in a row without movement; at 30 degrees per turn the limit is 12.
    int32_t stuck = 0;
    for (int32_t n = 0; n < kMaxPlannerSteps && length <= limit; ++n) {
        if (Motion_PotentialStep(inst, x, y, s, object, checkAll)) {
            path->AddPoint(static_cast<float>(x), static_cast<float>(y), 100.0f);
            saved.Restore();
            return true;
        }
        path->AddPoint(inst->x, inst->y, 100.0f);
        const bool moved = inst->x != lastX || inst->y != lastY;
        length = static_cast<float>(double(length) + CPath::SegmentLength(lastX, lastY, inst->x, inst->y));
        lastX = inst->x, lastY = inst->y;
        stuck = moved ? 0 : stuck + 1;
        if (stuck >= stuckLimit) break;
    }
    saved.Restore();
    return false;
}

void Motion_PotentialSettings(double maxRotation, double rotationStep, double ahead, bool onSpot) {
    // Not a number counts as below 1.
    g_settings.maxRotation = maxRotation >= 1.0 ? maxRotation : 1.0;
    // At least 1, so that the heading loop in Motion_PotentialStep ends, after 180 rounds at most.
    g_settings.rotationStep = rotationStep >= 1.0 ? rotationStep : 1.0;
    g_settings.ahead = ahead >= 1.0 ? ahead : 1.0;
    g_settings.onSpot = onSpot;
}

PotentialSettings Motion_GetPotentialSettings() { return g_settings; }
