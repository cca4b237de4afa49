// Two planners that move an instance toward a goal without colliding: the linear one steps
// straight at the goal and stops when blocked, the potential-field one turns away from
// obstacles by ever larger angles. Each moves the instance one step, or builds a whole path by
// stepping the instance and putting it back.
//
// object is kObjectAll for any instance (check all: any instance blocks, else only solid ones),
// or an object whose instances (and its descendants') block.
#pragma once
#include <cstdint>

class CInstance;
class CPath;

// A path planner gives up after this many steps.
constexpr int32_t kMaxPlannerSteps = 100000;

bool Motion_IsFree(CInstance* instance, double x, double y, int32_t object, bool checkAll);
double Motion_PointDirection(double x1, double y1, double x2, double y2);
// True when the instance stands on the goal or the goal lies within one step.
bool Motion_LinearStep(CInstance* instance, double x, double y, double step, int32_t object, bool checkAll);
bool Motion_PotentialStep(CInstance* instance, double x, double y, double step, int32_t object, bool checkAll);
// True when the goal was reached; the instance ends where it began either way.
bool Motion_LinearPath(CInstance* instance, CPath* path, double x, double y, double step, int32_t object, bool checkAll);
bool Motion_PotentialPath(CInstance* instance, CPath* path, double x, double y, double step, double factor,
                          int32_t object, bool checkAll);
void Motion_PotentialSettings(double maxRotation, double rotationStep, double ahead, bool onSpot);

struct PotentialSettings {
    double maxRotation, rotationStep, ahead;
    bool onSpot;
};
PotentialSettings Motion_GetPotentialSettings();
