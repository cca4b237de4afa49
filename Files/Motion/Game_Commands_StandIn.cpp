// Stand-in for the game commands and spatial queries until the motion module provides them;
// it replaces this file.
#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Motion/Game_Commands.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Game.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {
// This is pi rounded to single precision, slightly above the true value. A direction of 180
// therefore gives a cosine of -1 but a sine of about -8.7e-8 instead of exactly 0.
constexpr double kPi = 3.1415927410125732;

// Resolves an object argument into a copy of the matching pointers. Callers walk the copy, so
// events that add to or reorder the instance lists do not disturb their loop. Instances marked for
// destruction are still in the result, and each caller has to skip them itself. Without a current
// room, or for an unknown id or object, the result is empty.
std::vector<CInstance*> Targets(int32_t object) {
    std::vector<CInstance*> out;
    if (object == -3) {
        CRoom* room = Room_Current();
        if (room)
            for (CInstance* i = room->active.head; i; i = i->next) out.push_back(i);
    } else if (object > 99999) {
        if (CInstance* i = Instance_Find(object)) out.push_back(i);
    } else if (CObject* o = Object_Lookup(object)) {
        for (auto* n = o->family_instances.head; n; n = n->next) out.push_back(n->value);
    }
    return out;
}

// Answers the first live instance in list order that passes the test, so the order of the room's
// or object's list decides between several hits.
template <typename F>
CInstance* FindFirst(int32_t object, F test) {
    for (CInstance* i : Targets(object))
        if (!i->marked_for_destruction && test(i)) return i;
    return nullptr;
}

std::string WithNumber(const char* text, int32_t n) { return std::string(text) + std::to_string(n); }

bool PlaceTest(CInstance* i, double x, double y, bool all) { return all ? PlaceEmpty(i, x, y) : PlaceFree(i, x, y); }

// Moves the instance to the tested position for real, because CollisionInstance works from the
// instance's own position, and puts it back before answering. The position passes through float on
// the way. With no instance or no current room nothing can be in the way, so the place counts as
// clear.
bool PlaceClear(CInstance* i, double x, double y, bool solidOnly) {
    CRoom* room = Room_Current();
    if (!i || !room) return true;
    const float ox = i->x, oy = i->y;
    i->SetPosition(static_cast<float>(x), static_cast<float>(y));
    bool clear = true;
    for (CInstance* o = room->active.head; o && clear; o = o->next) {
        if (solidOnly && !o->solid) continue;
        if (i->CollisionInstance(o, true)) clear = false;
    }
    i->SetPosition(ox, oy);
    return clear;
}

// Compares squared distances, which order the instances the same way without a square root. The
// nearest search starts at 100000000, so only instances less than 10000 away can be found. The
// furthest search starts at -1, so that an instance exactly on the point, at distance 0, still
// counts.
CInstance* Extreme(double x, double y, int32_t object, bool nearest) {
    if (object > 99999) return nullptr;
    float best = nearest ? 100000000.0f : -1.0f;
    CInstance* found = nullptr;
    for (CInstance* i : Targets(object)) {
        if (i->marked_for_destruction) continue;
        double dx = i->x - x, dy = i->y - y;
        double d = dx * dx + dy * dy;
        if (nearest ? d < best : d > best) {
            best = static_cast<float>(d);
            found = i;
        }
    }
    return found;
}
}  // namespace

void RequestRoomRestart() { Game_RequestRoomGoto(Room_CurrentIndex()); }

CInstance* InstanceCreate(int32_t object, float x, float y) {
    CRoom* room = Room_Current();
    // The object is checked before the room, so an unknown object is reported even when there is
    // no current room, while a missing room gives null without an error.
    if (!Object_Exists(object)) {
        Code_Error_ReportRuntime(WithNumber("Creating instance for non-existing object: ", object).c_str(), false);
        return nullptr;
    }
    if (!room) return nullptr;
    CInstance* i = room->CreateInstance(x, y, object);
    if (!i) return nullptr;
    // The id is read before the create event runs, so the lookup afterwards needs nothing from the
    // instance. The created flag is written only if that id still leads to this same instance.
    const int32_t id = i->id;
    Event_Perform(i, i, EVENT_CREATE, 0);
    if (Instance_Find(id) == i) i->created = 1;
    return i;
}

// The mark is set after the destroy event, so during the event the queries here still find the
// instance. Nothing is unlinked or freed at this point; the mark alone hides it from later
// queries.
void InstanceDestroy(CInstance* i) {
    if (!i) return;
    Event_Perform(i, i, EVENT_DESTROY, 0);
    i->marked_for_destruction = 1;
}

void InstanceChange(CInstance* i, int32_t object, bool perform) {
    if (!i) return;
    if (!Object_Exists(object)) {
        Code_Error_ReportRuntime(WithNumber("Asking to change into non-existing object: ", object).c_str(), false);
        return;
    }
    // The destroy event has to run before SetObject and the create event after it, so that the
    // first belongs to the old object and the second to the new one. Without events the created
    // flag keeps its value.
    if (perform) Event_Perform(i, i, EVENT_DESTROY, 0);
    i->SetObject(object, true);
    i->creation_stamp = g_DispatchSerial;
    if (perform) {
        Event_Perform(i, i, EVENT_CREATE, 0);
        i->created = 1;
    }
}

void InstanceSetSprite(CInstance* i, int32_t sprite) {
    if (!i) return;
    if (Sprite_Exists(sprite)) i->SetSpriteIndex(sprite);
    else Code_Error_ReportRuntime(WithNumber("Setting instance to non-existing sprite: ", sprite).c_str(), false);
}

// Rounds each axis to the nearest multiple of its step, and a step of zero or less leaves that
// axis alone. In the default rounding mode halves go to the even multiple: with a step of 16, both
// 24 (1.5 steps) and 40 (2.5 steps) end at 32.
void MoveSnap(CInstance* i, double hsnap, double vsnap) {
    if (!i) return;
    double x = i->x, y = i->y;
    if (hsnap > 0) x = std::nearbyint(x / hsnap) * hsnap;
    if (vsnap > 0) y = std::nearbyint(y / vsnap) * vsnap;
    i->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

void MoveTowardsPoint(CInstance* i, double x, double y, double speed) {
    if (!i) return;
    // The offsets to the point go in as speed components to give the direction, and SetSpeed then
    // sets the length, so it has to come last.
    i->SetHSpeed(x - i->x);
    i->SetVSpeed(y - i->y);
    i->SetSpeed(speed);
}

// Advances one unit at a time and stops before the first blocked position; an instance that is
// blocked where it stands does not move. The distance is rounded to whole steps, so 0.4 gives no
// step at all, while zero or less means up to 1000 steps. The sine is negated because y grows
// downwards.
void MoveContact(CInstance* i, double direction, double maxDistance, bool all) {
    if (!i) return;
    const float r = static_cast<float>(direction * kPi / 180.0);
    const double dx = std::cos(static_cast<double>(r)), dy = -std::sin(static_cast<double>(r));
    const int64_t steps = maxDistance <= 0 ? 1000 : static_cast<int64_t>(std::nearbyint(maxDistance));
    if (!PlaceTest(i, i->x, i->y, all)) return;
    for (int64_t k = 0; k < steps; ++k) {
        const double nx = i->x + dx, ny = i->y + dy;
        if (!PlaceTest(i, nx, ny, all)) break;
        i->SetPosition(static_cast<float>(nx), static_cast<float>(ny));
    }
}

bool MoveOutside(CInstance* i, double direction, double maxDistance, bool all) {
    if (!i) return false;
    const float r = static_cast<float>(direction * kPi / 180.0);
    const double dx = std::cos(static_cast<double>(r)), dy = -std::sin(static_cast<double>(r));
    const int64_t steps = maxDistance <= 0 ? 1000 : static_cast<int64_t>(std::nearbyint(maxDistance));
    int64_t k = 0;
    // The place is tested before each step, so an instance that is already free never moves. When
    // the steps run out it stays where it got to, and the test after the loop tells the caller
    // whether that place is free.
    while (!PlaceTest(i, i->x, i->y, all) && k < steps) {
        i->SetPosition(static_cast<float>(i->x + dx), static_cast<float>(i->y + dy));
        ++k;
    }
    return PlaceTest(i, i->x, i->y, all);
}

void MoveBounce(CInstance* i, bool advanced, bool all) {
    if (!i) return;
    bool stuck = false;
    if (!PlaceTest(i, i->x, i->y, all)) {
        // A blocked instance is first taken back to its previous position, so that the probes
        // below start from there. The flag also rules out the early return of the advanced bounce.
        i->SetPosition(i->xprevious, i->yprevious);
        stuck = true;
    }
    if (!advanced) {
        // Both axes are probed before either speed changes. A blocked axis is reversed alone; when
        // each axis is free but the combined move is blocked, the instance is heading into a
        // corner and both are reversed.
        const bool h = PlaceTest(i, i->x + i->hspeed, i->y, all);
        const bool v = PlaceTest(i, i->x, i->y + i->vspeed, all);
        if (!h) i->SetHSpeed(-i->hspeed);
        if (!v) i->SetVSpeed(-i->vspeed);
        if (h && v && !PlaceTest(i, i->x + i->hspeed, i->y + i->vspeed, all)) {
            i->SetHSpeed(-i->hspeed);
            i->SetVSpeed(-i->vspeed);
        }
        return;
    }
    // The advanced bounce turns away from the direction, rounded to tens, in steps of 10 degrees
    // both ways until a move at the current speed is free. If the first probe on each side is free
    // and the start was not blocked, the direction is kept.
    const double t = std::nearbyint(i->direction / 10.0) * 10.0;
    auto freeAt = [&](double a) {
        const double rr = a * kPi / 180.0;
        return PlaceTest(i, i->x + std::cos(rr) * i->speed, i->y - std::sin(rr) * i->speed, all);
    };
    double a = t;
    for (int k = 0; k < 35; ++k) {
        a -= 10;
        if (freeAt(a)) break;
        stuck = true;
    }
    double b = t;
    for (int k = 0; k < 35; ++k) {
        b += 10;
        if (freeAt(b)) {
            if (!stuck) return;
            break;
        }
        stuck = true;
    }
    // Mirrors the direction about the surface between the two free angles. Moving at 30 towards a
    // vertical wall that leaves -90 and 90 free gives -90 + 90 + 180 - 30 = 150.
    i->SetDirection(a + b + 180 - t);
}

bool PlaceEmpty(CInstance* i, double x, double y) { return PlaceClear(i, x, y, false); }
bool PlaceFree(CInstance* i, double x, double y) { return PlaceClear(i, x, y, true); }
bool PlaceMeeting(CInstance* i, int32_t object, double x, double y) { return InstancePlace(i, x, y, object) != nullptr; }
bool PositionMeeting(double x, double y, int32_t object) { return InstancePosition(x, y, object) != nullptr; }

void PositionDestroy(double x, double y) {
    // The mark is read again at each turn, so an instance marked by an earlier destroy event of
    // this loop is passed over.
    for (CInstance* i : Targets(-3))
        if (!i->marked_for_destruction && i->CollisionPoint(x, y, true)) InstanceDestroy(i);
}

void PositionChange(double x, double y, int32_t object, bool perform) {
    // Checked once before the loop, so a missing object gives one error instead of one for each
    // instance hit.
    if (!Object_Exists(object)) {
        Code_Error_ReportRuntime(WithNumber("Asking to change into non-existing object: ", object).c_str(), false);
        return;
    }
    for (CInstance* i : Targets(-3))
        if (!i->marked_for_destruction && i->CollisionPoint(x, y, true)) InstanceChange(i, object, perform);
}

CInstance* CollisionPointFind(CInstance* self, double x, double y, int32_t object, bool precise, bool notMe) {
    // With notMe set, the caller's own id could only match the caller, so the answer is known
    // without a search. For wider arguments the test leaves the caller out one by one.
    if (notMe && self && object == self->id) return nullptr;
    return FindFirst(object, [&](CInstance* i) { return !(notMe && i == self) && i->CollisionPoint(x, y, precise); });
}
CInstance* CollisionRectangleFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise, bool notMe) {
    if (notMe && self && object == self->id) return nullptr;
    return FindFirst(object, [&](CInstance* i) { return !(notMe && i == self) && i->CollisionRectangle(x1, y1, x2, y2, precise); });
}
CInstance* CollisionEllipseFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise, bool notMe) {
    if (notMe && self && object == self->id) return nullptr;
    return FindFirst(object, [&](CInstance* i) { return !(notMe && i == self) && i->CollisionEllipse(x1, y1, x2, y2, precise); });
}
CInstance* CollisionLineFind(CInstance* self, double x1, double y1, double x2, double y2, int32_t object, bool precise, bool notMe) {
    if (notMe && self && object == self->id) return nullptr;
    return FindFirst(object, [&](CInstance* i) { return !(notMe && i == self) && i->CollisionLine(x1, y1, x2, y2, precise); });
}
CInstance* InstancePosition(double x, double y, int32_t object) {
    return FindFirst(object, [&](CInstance* i) { return i->CollisionPoint(x, y, true); });
}
// The whole search runs while the instance stands at the tested position, so the old position is
// put back only after FindFirst has answered.
CInstance* InstancePlace(CInstance* self, double x, double y, int32_t object) {
    if (!self) return nullptr;
    const float ox = self->x, oy = self->y;
    self->SetPosition(static_cast<float>(x), static_cast<float>(y));
    CInstance* found = FindFirst(object, [&](CInstance* i) { return self->CollisionInstance(i, true); });
    self->SetPosition(ox, oy);
    return found;
}
CInstance* InstanceNearest(double x, double y, int32_t object) { return Extreme(x, y, object, true); }
CInstance* InstanceFurthest(double x, double y, int32_t object) { return Extreme(x, y, object, false); }

int32_t InstanceNumber(int32_t object) {
    int32_t n = 0;
    for (CInstance* i : Targets(object))
        if (!i->marked_for_destruction) ++n;
    return n;
}

// Measures the gap between the two bounding boxes. An axis on which they overlap adds 0, and the
// sign of a gap vanishes in the square: gaps of -3 and 4 give 5. A missing or marked instance, or
// the instance itself, answers 1000000, which reads as far away. Both boxes are refreshed first
// because the edges are read directly.
float InstanceBoxDistance(CInstance* i, CInstance* self) {
    if (!i || !self || i == self || i->marked_for_destruction) return 1000000.0f;
    i->RefreshBoundingBox();
    self->RefreshBoundingBox();
    double dx = 0, dy = 0;
    if (i->bbox_right < self->bbox_left) dx = i->bbox_right - self->bbox_left;
    else if (self->bbox_right < i->bbox_left) dx = i->bbox_left - self->bbox_right;
    if (i->bbox_bottom < self->bbox_top) dy = i->bbox_bottom - self->bbox_top;
    else if (self->bbox_bottom < i->bbox_top) dy = i->bbox_top - self->bbox_bottom;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
