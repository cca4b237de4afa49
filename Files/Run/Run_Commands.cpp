/*
 * Carries out commands on instances: creating, changing and destroying them, moving them against
 * obstacles, and finding them by shape, place or distance. The queries go through FindFirst, which
 * turns the object argument into a set of candidates and offers them to a test. Place tests move
 * the instance, look for collisions and put it back, and the movement commands repeat them through
 * Passes. Walks that may run events go over a copy of the room's active list, while the others
 * follow the lists directly. Destruction here just sets a mark, which FindFirst respects.
 */
#include "Files/Run/Run_Commands.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// Pi in single precision, widened to double. Angles therefore carry its rounding: the sine of 180
// degrees comes out near -0.00000009, not 0.
constexpr double kPi = 3.1415927410125732;

// Calls f on each candidate of the object argument (never one marked for destruction) until
// it answers true; answers that instance. No events run during such a walk.
template <typename F>
CInstance* FindFirst(int32_t o, F&& f) {
    if (o == kObjectAll) {
        CRoom* room = Room_Current();
        if (!room) return nullptr;
        for (CInstance* i = room->active.head; i; i = i->next)
            if (!i->marked_for_destruction && f(i)) return i;
        return nullptr;
    }
    // Numbers above 99999 name a single instance by its id; lower ones are object indices.
    if (o > 99999) {
        CInstance* i = Instance_Find(o);
        return i && !i->marked_for_destruction && f(i) ? i : nullptr;
    }
    CObject* obj = Object_Lookup(o);
    if (!obj) return nullptr;
    for (auto* n = obj->family_instances.head; n; n = n->next)
        if (n->value && !n->value->marked_for_destruction && f(n->value)) return n->value;
    return nullptr;
}

// The active list as it stands, for walks whose events may reorder or extend it.
std::vector<CInstance*> ActiveSnapshot() {
    // Only the pointers are copied, so changes to the list's links cannot disturb the walk.
    std::vector<CInstance*> out;
    if (CRoom* room = Room_Current())
        for (CInstance* i = room->active.head; i; i = i->next) out.push_back(i);
    return out;
}

// Moves the instance to (x, y) for the test and back afterwards.
template <typename F>
auto AtPlace(CInstance* inst, float x, float y, F&& f) {
    const float ox = inst->x, oy = inst->y;
    inst->SetPosition(x, y);
    // The answer has to be taken before the instance moves back, since f tests it where it stands.
    auto answer = f();
    inst->SetPosition(ox, oy);
    return answer;
}

// True means that nothing blocks the place. A null instance answers false, while having no room to
// collide in answers true.
bool PlaceTest(CInstance* inst, float x, float y, bool solidOnly) {
    if (!inst) return false;
    return AtPlace(inst, x, y, [&] {
        CRoom* room = Room_Current();
        if (!room) return true;
        for (CInstance* o = room->active.head; o; o = o->next) {
            if (solidOnly && !o->solid) continue;
            if (inst->CollisionInstance(o, true)) return false;
        }
        return true;
    });
}

// With all set, colliding with non-solid instances blocks too; otherwise just solid ones do.
bool Passes(CInstance* inst, float x, float y, bool all) { return all ? PlaceEmpty(inst, x, y) : PlaceFree(inst, x, y); }

float Radians(double degrees) { return static_cast<float>(degrees * kPi / 180.0); }

// One-pixel steps for a move of at most m pixels: 1000 for m of 0 or less, none for an
// undefined distance, never more than kMaxMoveSteps.
int32_t StepCount(double m) {
    if (m <= 0.0) return 1000;
    // Catches NaN, for which both this comparison and the one above are false.
    if (!(m > 0.0)) return 0;
    // The cap comes before the conversion, so a huge or infinite distance never reaches it.
    if (m >= kMaxMoveSteps) return kMaxMoveSteps;
    return Real_ToInt(m);
}

void UnitStep(double direction, double* dx, double* dy) {
    // The sine is negated because y grows downwards: 90 degrees gives a step of about (0, -1).
    const float r = Radians(direction);
    *dx = std::cos(static_cast<double>(r));
    *dy = -std::sin(static_cast<double>(r));
}

template <typename Test>
CInstance* ShapeFind(CInstance* self, int32_t object, bool notMe, Test test) {
    // An instance that excludes itself and asks for its own id can have no match.
    if (notMe && self && object == self->id) return nullptr;
    return FindFirst(object, [&](CInstance* c) { return !(notMe && c == self) && test(c); });
}

// Nearest (sign 1) or furthest (sign -1) by the squared distance of the positions.
CInstance* ByDistance(double x, double y, int32_t object, bool nearest) {
    // Distance queries take an object or kObjectAll; an instance id finds nothing.
    if (object != kObjectAll && object > 99999) return nullptr;
    // These are squared distances. Starting at 100000000 leaves out instances 10000 pixels or more
    // away, and starting at -1 lets one at distance 0 count as the furthest.
    float best = nearest ? 100000000.0f : -1.0f;
    CInstance* found = nullptr;
    FindFirst(object, [&](CInstance* c) {
        const double dx = static_cast<double>(c->x) - x, dy = static_cast<double>(c->y) - y;
        const double d = dx * dx + dy * dy;
        if (nearest ? d < best : d > best) {
            best = static_cast<float>(d);
            found = c;
        }
        // Answering false keeps the walk going to the last candidate; the result is left in found.
        return false;
    });
    return found;
}

}  // namespace

const char* FormatMessageNumber(const char* text, int32_t n) {
    // One buffer serves every call, so the text must be used or copied before the next call
    // overwrites it.
    static char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s%d", text ? text : "", n);
    return buffer;
}

// ---- instance commands ------------------------------------------------------------------

namespace {
// speedDirection is null or points to two values, the speed and then the direction. A null answer
// means that the object or the room does not exist, or that the room made no instance; only the
// first is reported.
CInstance* CreateAndPerform(int32_t object, float x, float y, const double* speedDirection) {
    if (!Object_Exists(object)) {
        Code_Error_ReportRuntime(FormatMessageNumber("Creating instance for non-existing object: ", object), false);
        return nullptr;
    }
    CRoom* room = Room_Current();
    if (!room) return nullptr;
    CInstance* inst = room->CreateInstance(x, y, object);
    if (!inst) return nullptr;  // past the memory ceiling
    // Set before the create event, so that the event's code already finds the motion in place and
    // can change it.
    if (speedDirection) {
        inst->SetSpeed(speedDirection[0]);
        inst->SetDirection(speedDirection[1]);
    }
    Event_Perform(inst, inst, EVENT_CREATE, 0);
    inst->created = 1;
    return inst;
}
}  // namespace

CInstance* InstanceCreate(int32_t object, float x, float y) { return CreateAndPerform(object, x, y, nullptr); }

CInstance* InstanceCreateMoving(int32_t object, float x, float y, double speed, double direction) {
    const double motion[2] = {speed, direction};
    return CreateAndPerform(object, x, y, motion);
}

void InstanceDestroy(CInstance* inst) {
    if (!inst) return;
    // The event runs before the mark is set, so searches made by its code can still find the
    // instance. Nothing is freed here.
    Event_Perform(inst, inst, EVENT_DESTROY, 0);
    inst->marked_for_destruction = 1;
}

void InstanceChange(CInstance* inst, int32_t object, bool performEvents) {
    if (!inst) return;
    if (!Object_Exists(object)) {
        Code_Error_ReportRuntime(FormatMessageNumber("Asking to change into non-existing object: ", object), false);
        return;
    }
    inst->ChangeObject(object, performEvents);
}

void InstanceSetSprite(CInstance* inst, int32_t sprite) {
    if (!inst) return;
    if (!Sprite_Exists(sprite)) {
        Code_Error_ReportRuntime(FormatMessageNumber("Setting instance to non-existing sprite: ", sprite), false);
        return;
    }
    inst->SetSpriteIndex(sprite);
}

// ---- movement -----------------------------------------------------------------------------

void MoveSnap(CInstance* inst, double hsnap, double vsnap) {
    if (!inst) return;
    double x = inst->x, y = inst->y;
    // Under the default rounding mode, halves go to the even multiple: with a step of 16, 40
    // becomes 32 and 56 becomes 64. A step of 0 or less leaves the axis alone, which also avoids
    // dividing by zero.
    if (hsnap > 0.0) x = std::nearbyint(x / hsnap) * hsnap;
    if (vsnap > 0.0) y = std::nearbyint(y / vsnap) * vsnap;
    inst->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

void MoveWrapByMotion(CInstance* inst, bool horizontal, bool vertical) {
    CRoom* room = Room_Current();
    if (!inst || !room) return;
    double w = 0.0, h = 0.0;
    // Without a sprite the extra size stays 0 and the wrap covers the room's size alone.
    if (Sprite_Exists(inst->sprite_index)) {
        const CSprite* s = Sprite_Get(inst->sprite_index);
        w = static_cast<double>(s->GetWidth()) * inst->image_xscale;
        h = static_cast<double>(s->GetHeight()) * inst->image_yscale;
    }
    double x = inst->x, y = inst->y;
    if (horizontal) {
        // With a room 640 wide and a sprite of 32, moving left at x = -2 leads to 670. That is
        // past the right edge, but the other branch needs rightward motion, so the instance is not
        // sent straight back.
        if (inst->hspeed < 0.0f && x < 0.0) x += room->width + w;
        else if (inst->hspeed > 0.0f && x >= room->width) x -= room->width + w;
    }
    if (vertical) {
        if (inst->vspeed < 0.0f && y < 0.0) y += room->height + h;
        else if (inst->vspeed > 0.0f && y >= room->height) y -= room->height + h;
    }
    inst->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

void MoveTowardsPoint(CInstance* inst, double x, double y, double speed) {
    if (!inst) return;
    // The offset to the point serves as a velocity to give the direction; SetSpeed has to come
    // last, to replace its length.
    inst->SetHSpeed(x - inst->x);
    inst->SetVSpeed(y - inst->y);
    inst->SetSpeed(speed);
}

void MoveContact(CInstance* inst, double direction, double maxDistance, bool all) {
    if (!inst) return;
    double dx, dy;
    UnitStep(direction, &dx, &dy);
    const int32_t steps = StepCount(maxDistance);
    // An instance that is blocked where it stands does not move at all.
    if (!Passes(inst, inst->x, inst->y, all)) return;
    for (int32_t k = 0; k < steps; ++k) {
        const float nx = static_cast<float>(inst->x + dx), ny = static_cast<float>(inst->y + dy);
        // Each step is tested before it is taken, so the instance ends on the last place that
        // passed.
        if (!Passes(inst, nx, ny, all)) break;
        inst->SetPosition(nx, ny);
    }
}

bool MoveOutside(CInstance* inst, double direction, double maxDistance, bool all) {
    if (!inst) return false;
    double dx, dy;
    UnitStep(direction, &dx, &dy);
    const int32_t steps = StepCount(maxDistance);
    // The reverse of MoveContact: it steps while the place is blocked, so an instance that starts
    // free stays put.
    for (int32_t k = 0; k < steps && !Passes(inst, inst->x, inst->y, all); ++k)
        inst->SetPosition(static_cast<float>(inst->x + dx), static_cast<float>(inst->y + dy));
    // Tested again because the loop also ends when the steps run out with the place still blocked.
    return Passes(inst, inst->x, inst->y, all);
}

void MoveBounce(CInstance* inst, bool advanced, bool all) {
    if (!inst) return;
    bool stuck = false;
    // Already inside an obstacle: go back to the previous position and remember it, so that the
    // advanced search below does not return without turning.
    if (!Passes(inst, inst->x, inst->y, all)) {
        inst->SetPosition(inst->xprevious, inst->yprevious);
        stuck = true;
    }
    const float x = inst->x, y = inst->y;
    if (!advanced) {
        const float hs = inst->hspeed, vs = inst->vspeed;
        // Each axis is tried alone with one step of motion, and just the blocked one is reversed.
        const bool h = Passes(inst, static_cast<float>(x + hs), y, all);
        const bool v = Passes(inst, x, static_cast<float>(y + vs), all);
        if (!h) inst->SetHSpeed(-hs);
        if (!v) inst->SetVSpeed(-vs);
        // Both axes are free alone but the diagonal step is not, as when meeting a corner head on,
        // so both are reversed.
        if (h && v && !Passes(inst, static_cast<float>(x + hs), static_cast<float>(y + vs), all)) {
            inst->SetHSpeed(-hs);
            inst->SetVSpeed(-vs);
        }
        return;
    }
    // Search both ways round from the direction rounded to tens for the first free direction;
    // the new direction mirrors the motion about the middle of the blocked arc.
    const double speed = inst->speed;
    // Tests the place one step of the current speed away in direction a.
    auto freeAt = [&](double a) {
        const float r = Radians(a);
        return Passes(inst, static_cast<float>(x + std::cos(static_cast<double>(r)) * speed),
                      static_cast<float>(y - std::sin(static_cast<double>(r)) * speed), all);
    };
    const double t = std::nearbyint(inst->direction / 10.0) * 10.0;
    double a = t;
    for (int k = 0; k < 35; ++k) {
        a -= 10.0;
        if (freeAt(a)) break;
        stuck = true;
    }
    double b = t;
    for (int k = 0; k < 35; ++k) {
        b += 10.0;
        if (freeAt(b)) {
            // The first try on either side was free and nothing was blocked before, so the
            // direction is kept.
            if (!stuck) return;
            break;
        }
        stuck = true;
    }
    // Take t = 40 with everything from -80 to 80 blocked: a ends at -90 and b at 90, which gives
    // 140, the mirror image at an upright wall. If no direction is free, a and b end at t - 350
    // and t + 350, which turns the motion right round.
    inst->SetDirection(a + b + 180.0 - t);
}

// ---- place and position tests -------------------------------------------------------------

bool PlaceEmpty(CInstance* inst, float x, float y) { return PlaceTest(inst, x, y, false); }
bool PlaceFree(CInstance* inst, float x, float y) { return PlaceTest(inst, x, y, true); }
bool PlaceMeeting(CInstance* inst, int32_t object, float x, float y) { return InstancePlace(inst, x, y, object) != nullptr; }
bool PositionMeeting(double x, double y, int32_t object) { return InstancePosition(x, y, object) != nullptr; }

void PositionDestroy(double x, double y) {
    // Destroy events may create instances or change depths; the walk covers the instances that
    // were there when it began, each tested when its turn comes.
    for (CInstance* inst : ActiveSnapshot())
        if (inst->CollisionPoint(x, y, true)) InstanceDestroy(inst);
}

void PositionChange(double x, double y, int32_t object, bool performEvents) {
    // Checked once here, so a bad object gives one error and not one for each instance at the
    // point.
    if (!Object_Exists(object)) {
        Code_Error_ReportRuntime(FormatMessageNumber("Asking to change into non-existing object: ", object), false);
        return;
    }
    for (CInstance* inst : ActiveSnapshot())
        if (inst->CollisionPoint(x, y, true)) InstanceChange(inst, object, performEvents);
}

// ---- queries -----------------------------------------------------------------------------

CInstance* CollisionPointFind(CInstance* self, double x, double y, int32_t object, bool precise, bool notMe) {
    // Like the three searches below, this answers the first match in list order, which need not be
    // the nearest.
    return ShapeFind(self, object, notMe, [&](CInstance* c) { return c->CollisionPoint(x, y, precise); });
}

CInstance* CollisionRectangleFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object,
                                  bool precise, bool notMe) {
    return ShapeFind(self, object, notMe, [&](CInstance* c) { return c->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CInstance* CollisionEllipseFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise,
                                bool notMe) {
    return ShapeFind(self, object, notMe, [&](CInstance* c) { return c->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* CollisionLineFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise,
                             bool notMe) {
    return ShapeFind(self, object, notMe, [&](CInstance* c) { return c->CollisionLine(x1, y1, x2, y2, precise); });
}

CInstance* InstancePosition(double x, double y, int32_t object) {
    return FindFirst(object, [&](CInstance* c) { return c->CollisionPoint(x, y, true); });
}

CInstance* InstancePlace(CInstance* inst, float x, float y, int32_t object) {
    if (!inst) return nullptr;
    // The instance stays at (x, y) for the whole search and is back in its old place before the
    // result is returned.
    return AtPlace(inst, x, y, [&] { return FindFirst(object, [&](CInstance* c) { return inst->CollisionInstance(c, true); }); });
}

CInstance* InstanceNearest(double x, double y, int32_t object) { return ByDistance(x, y, object, true); }
CInstance* InstanceFurthest(double x, double y, int32_t object) { return ByDistance(x, y, object, false); }

int32_t InstanceNumber(int32_t object) {
    int32_t n = 0;
    // The test never answers true, so the walk visits every candidate. Instances marked for
    // destruction are not counted, and an instance id gives 1 or 0.
    FindFirst(object, [&](CInstance*) {
        ++n;
        return false;
    });
    return n;
}

float InstanceBoxDistance(CInstance* inst, CInstance* self) {
    // A large distance stands for having no pair to measure, so such a call never looks close.
    if (!inst || !self || inst == self || inst->marked_for_destruction) return 1000000.0f;
    inst->RefreshBoundingBox();
    self->RefreshBoundingBox();
    double dx = 0.0, dy = 0.0;
    // An axis on which the boxes overlap keeps a gap of 0. The sign does not matter, as the gaps
    // are squared: -3 across and 4 down give 5.
    if (inst->bbox_right < self->bbox_left) dx = double(inst->bbox_right) - self->bbox_left;
    else if (self->bbox_right < inst->bbox_left) dx = double(inst->bbox_left) - self->bbox_right;
    if (inst->bbox_bottom < self->bbox_top) dy = double(inst->bbox_bottom) - self->bbox_top;
    else if (self->bbox_bottom < inst->bbox_top) dy = double(inst->bbox_top) - self->bbox_bottom;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
