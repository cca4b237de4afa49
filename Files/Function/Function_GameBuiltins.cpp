/*
 * Implements the script functions that move and place instances, query collisions, find, create,
 * copy and switch instances on or off, and ask for room changes. Handlers share one signature:
 * they read script numbers through small converters, leave the main work to the motion, instance
 * and room functions, and write any answer into result. Object arguments follow one numbering: -1
 * is self, -2 is other, -3 is every instance, values above 99999 are instance ids and values from
 * 0 up are object indexes. Handlers become callable only through the table near the end, which
 * InitGameBuiltinFunctions registers.
 */
#include "Files/Function/Function_GameBuiltins.h"

#include <cmath>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Run/Run_Commands.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {
// The parameter list every handler in kFunctions has to share, so that all of them fit the one
// function pointer type the table holds.
#define ARGS ScriptValue *result, CInstance *self, CInstance *other, int argc, ScriptValue *args
// One comma expression of void casts, so handlers can ignore parameters without warnings; it needs
// the semicolon that callers write after it.
#define UNUSED (void)result, (void)self, (void)other, (void)argc, (void)args

// The converters index args without consulting argc and read the number field directly, so a
// handler that must refuse strings has to test for them first, as F_InstanceCreate does.
double A(const ScriptValue* args, int i) { return args[i].val; }
int32_t R(const ScriptValue* args, int i) { return Real_ToInt(args[i].val); }       // rounded
int32_t T(const ScriptValue* args, int i) { return Real_Truncate(args[i].val); }    // truncated
// Script truth starts at one half: 0.5 and 1 are true, while 0.4 and every negative number are
// false.
bool B(const ScriptValue* args, int i) { return args[i].val >= 0.5; }
// A null instance becomes kNoone, which lets the find functions pass on their pointer without
// testing it.
void Id(ScriptValue* result, const CInstance* i) { ScriptValue_SetReal(result, i ? i->id : kNoone); }
void Bool(ScriptValue* result, bool b) { ScriptValue_SetReal(result, b ? 1 : 0); }
// Destroyed instances are only marked at first and can still turn up in lists and id lookups, so
// queries use this test to treat them as gone.
bool Live(const CInstance* i) { return i && !i->marked_for_destruction; }

// An instance with a sprite or a mask has a bounding box.
bool HasShape(const CInstance* i) { return Sprite_Exists(i->sprite_index) || Sprite_Exists(i->mask_index); }

// -1 and -2 as object arguments name self and other.
int32_t SelfOther(int32_t obj, const CInstance* self, const CInstance* other) {
    // Without a self the answer is kNoone rather than -1, so later calls never see the unresolved
    // code. Ids, object indexes and -3 pass through unchanged.
    if (obj == -1) return self ? self->id : kNoone;
    if (obj == -2) return other ? other->id : kNoone;
    return obj;
}

// ---- Motion and placement
void F_MoveRandom(ARGS) {
    UNUSED;
    // Gives up after 100 random positions; the instance then stays where it is.
    Game_MoveRandom(self, R(args, 0), R(args, 1), 100);
}
void F_PlaceFree(ARGS) {
    UNUSED;
    // The null test has to come first: the short circuit answers 0 for a call without an instance
    // and keeps PlaceFree from being reached.
    Bool(result, self && PlaceFree(self, A(args, 0), A(args, 1)));
}
void F_PlaceEmpty(ARGS) {
    UNUSED;
    Bool(result, self && PlaceEmpty(self, A(args, 0), A(args, 1)));
}
void F_PlaceMeeting(ARGS) {
    UNUSED;
    Bool(result, self && PlaceMeeting(self, SelfOther(R(args, 2), self, other), A(args, 0), A(args, 1)));
}
// Measures the distance from c to the nearest multiple of snap. With c = 33 and snap = 16, 33 / 16
// rounds to 2, the multiple is 32 and the distance 1, so the answer is false. The tolerance of
// 0.001 absorbs floating-point error, and a snap of 0 or less counts as always aligned, which also
// avoids dividing by zero.
bool Snapped(double c, double snap) {
    if (snap <= 0) return true;
    return std::fabs(c - std::nearbyint(c / snap) * snap) < 0.001;
}
void F_PlaceSnapped(ARGS) {
    UNUSED;
    Bool(result, self && Snapped(self->x, A(args, 0)) && Snapped(self->y, A(args, 1)));
}
void F_MoveSnap(ARGS) {
    UNUSED;
    MoveSnap(self, A(args, 0), A(args, 1));
}
void F_MoveTowardsPoint(ARGS) {
    UNUSED;
    MoveTowardsPoint(self, A(args, 0), A(args, 1), A(args, 2));
}
void F_MoveContact(ARGS) {
    UNUSED;
    if (!self) return;
    // The present position decides the direction of work: a free instance is moved up to contact,
    // one already overlapping is moved out instead. The -1 stands where move_contact_solid passes
    // the script's second argument, and false selects the same mode as the solid variants.
    if (PlaceFree(self, self->x, self->y)) MoveContact(self, A(args, 0), -1, false);
    else MoveOutside(self, A(args, 0), -1, false);
}
void F_MoveContactSolid(ARGS) {
    UNUSED;
    MoveContact(self, A(args, 0), A(args, 1), false);
}
void F_MoveContactAll(ARGS) {
    UNUSED;
    MoveContact(self, A(args, 0), A(args, 1), true);
}
void F_MoveOutsideSolid(ARGS) {
    UNUSED;
    MoveOutside(self, A(args, 0), A(args, 1), false);
}
void F_MoveOutsideAll(ARGS) {
    UNUSED;
    MoveOutside(self, A(args, 0), A(args, 1), true);
}
void F_MoveBounce(ARGS) {
    UNUSED;
    MoveBounce(self, B(args, 0), false);
}
void F_MoveBounceAll(ARGS) {
    UNUSED;
    MoveBounce(self, B(args, 0), true);
}
// Moves an instance that has left the room by more than the margin to the opposite side. In a room
// 640 wide with margin 16, x = -20 becomes 640 - 20 + 32 = 652, and x = 660 becomes 660 - 640 - 32
// = -12. Each axis shifts by one period of width plus two margins per call, and only when its flag
// is set.
void F_MoveWrap(ARGS) {
    UNUSED;
    CRoom* room = Room_Current();
    if (!self || !room) return;
    const double margin = A(args, 2);
    double x = self->x, y = self->y;
    if (B(args, 0)) {
        // The new x stays below width + margin, because x was below -margin, so the next test
        // cannot send it straight back.
        if (x < -margin) x = room->width + x + 2 * margin;
        if (x > room->width + margin) x = x - room->width - 2 * margin;
    }
    if (B(args, 1)) {
        if (y < -margin) y = room->height + y + 2 * margin;
        if (y > room->height + margin) y = y - room->height - 2 * margin;
    }
    self->SetPosition(static_cast<float>(x), static_cast<float>(y));
}
void F_MotionSet(ARGS) {
    UNUSED;
    if (!self) return;
    self->SetDirection(A(args, 0));
    self->SetSpeed(A(args, 1));
}
void F_MotionAdd(ARGS) {
    UNUSED;
    if (self) self->MotionAdd(A(args, 0), A(args, 1));
}
// Distance from the point to the bounding box, not to the instance's origin. Each axis contributes
// 0 while the point lies within the box's span. For a box from 10 to 20 on both axes, the point
// (23, 24) gives dx = 3, dy = 4 and the result 5. Without a self, result is not written.
void F_DistanceToPoint(ARGS) {
    UNUSED;
    if (!self) return;
    // The box fields are cached values, so they are refreshed before being compared.
    self->RefreshBoundingBox();
    const double x = A(args, 0), y = A(args, 1);
    double dx = 0, dy = 0;
    if (x < self->bbox_left) dx = x - self->bbox_left;
    else if (x > self->bbox_right) dx = x - self->bbox_right;
    if (y < self->bbox_top) dy = y - self->bbox_top;
    else if (y > self->bbox_bottom) dy = y - self->bbox_bottom;
    ScriptValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}
void F_DistanceToObject(ARGS) {
    UNUSED;
    // Doubles as the answer when nothing matches: an unknown object, an empty list or a dead id
    // gives 1000000. An object argument of -1 matches no branch below and ends here too.
    double best = 1000000;
    const int32_t obj = T(args, 0);
    auto take = [&](CInstance* i) {
        double d = InstanceBoxDistance(i, self);
        if (d < best) best = d;
    };
    CRoom* room = Room_Current();
    if (obj == -2) {
        take(other);
    } else if (obj == -3) {
        if (room)
            for (CInstance* i = room->active.head; i; i = i->next) take(i);
    } else if (obj > 99999) {
        CInstance* i = Instance_Find(obj);
        // Looking up an id can return an instance already marked for destruction, hence the test
        // for a live one.
        if (Live(i)) take(i);
    } else if (obj >= 0) {
        if (CObject* o = Object_Lookup(obj))
            for (auto* n = o->family_instances.head; n; n = n->next) take(n->value);
    }
    ScriptValue_SetReal(result, best);
}
void F_PathStart(ARGS) {
    UNUSED;
    // The order differs from the script's: the fourth argument is inverted and goes ahead of the
    // third, which comes last. The constants 1.0 and 0.0 are not open to the script.
    if (self) self->StartPath(R(args, 0), A(args, 1), 1.0, 0.0, !B(args, 3), R(args, 2));
}
void F_PathEnd(ARGS) {
    UNUSED;
    // Ending a path goes through the same entry as starting one, with -1 as the path index.
    if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}

// ---- Collision and instance queries
void F_CollisionPoint(ARGS) {
    UNUSED;
    Id(result, CollisionPointFind(self, A(args, 0), A(args, 1), R(args, 2), B(args, 3), B(args, 4)));
}
void F_CollisionRectangle(ARGS) {
    UNUSED;
    Id(result, CollisionRectangleFind(self, A(args, 0), A(args, 1), A(args, 2), A(args, 3), R(args, 4), B(args, 5), B(args, 6)));
}
void F_CollisionCircle(ARGS) {
    UNUSED;
    const double x = A(args, 0), y = A(args, 1), r = A(args, 2);
    // A circle is passed as an ellipse given by the corners of its enclosing square: centre (50,
    // 40) with radius 10 becomes (40, 30) to (60, 50).
    Id(result, CollisionEllipseFind(self, x - r, y - r, x + r, y + r, R(args, 3), B(args, 4), B(args, 5)));
}
void F_CollisionEllipse(ARGS) {
    UNUSED;
    Id(result, CollisionEllipseFind(self, A(args, 0), A(args, 1), A(args, 2), A(args, 3), R(args, 4), B(args, 5), B(args, 6)));
}
void F_CollisionLine(ARGS) {
    UNUSED;
    Id(result, CollisionLineFind(self, A(args, 0), A(args, 1), A(args, 2), A(args, 3), R(args, 4), B(args, 5), B(args, 6)));
}
// Finds the n-th live instance, counting from 0. The counter advances only for unmarked instances:
// for a list of one marked instance followed by live ones P and Q, n = 1 gives Q. A negative n or
// one past the end gives kNoone.
void F_InstanceFind(ARGS) {
    UNUSED;
    const int32_t obj = T(args, 0), n = T(args, 1);
    CInstance* found = nullptr;
    if (obj == -3) {
        CRoom* room = Room_Current();
        int32_t k = 0;
        for (CInstance* i = room ? room->active.head : nullptr; i && !found; i = i->next)
            if (!i->marked_for_destruction && k++ == n) found = i;
    } else if (obj > 99999) {
        CInstance* i = Instance_Find(obj);
        // An id names a single instance, so only position 0 can find it.
        if (n == 0 && Live(i)) found = i;
    } else if (CObject* o = Object_Lookup(obj)) {
        int32_t k = 0;
        for (auto* node = o->family_instances.head; node && !found; node = node->next)
            if (Live(node->value) && k++ == n) found = node->value;
    }
    Id(result, found);
}
// Truncates its argument where instance_number rounds, so 2.7 asks about object 2 here and object
// 3 there. Negative codes other than -1, -2 and -3 are answered with false before InstanceNumber
// sees them.
void F_InstanceExists(ARGS) {
    UNUSED;
    const int32_t obj = T(args, 0);
    bool exists = false;
    if (obj == -3) exists = InstanceNumber(-3) > 0;
    else if (obj == -1) exists = Live(self);
    else if (obj == -2) exists = Live(other);
    else if (obj < 0) exists = false;
    else exists = InstanceNumber(obj) > 0;
    Bool(result, exists);
}
void F_InstanceNumber(ARGS) {
    UNUSED;
    const int32_t obj = R(args, 0);
    // self and other stand for one instance each, so the count is 1 or 0 depending on whether that
    // instance is live.
    if (obj == -1) ScriptValue_SetReal(result, Live(self) ? 1 : 0);
    else if (obj == -2) ScriptValue_SetReal(result, Live(other) ? 1 : 0);
    else ScriptValue_SetReal(result, InstanceNumber(obj));
}
void F_InstancePosition(ARGS) {
    UNUSED;
    Id(result, InstancePosition(A(args, 0), A(args, 1), T(args, 2)));
}
void F_InstanceNearest(ARGS) {
    UNUSED;
    Id(result, InstanceNearest(A(args, 0), A(args, 1), T(args, 2)));
}
void F_InstanceFurthest(ARGS) {
    UNUSED;
    Id(result, InstanceFurthest(A(args, 0), A(args, 1), T(args, 2)));
}
void F_InstancePlace(ARGS) {
    UNUSED;
    Id(result, InstancePlace(self, A(args, 0), A(args, 1), T(args, 2)));
}
void F_PositionEmpty(ARGS) {
    UNUSED;
    // Empty means that no instance of any object is met at the point, hence the code -3 and the
    // negation.
    Bool(result, !PositionMeeting(A(args, 0), A(args, 1), -3));
}
void F_PositionMeeting(ARGS) {
    UNUSED;
    // -1 and -2 are turned into instance ids first, because PositionMeeting is given neither self
    // nor other.
    Bool(result, PositionMeeting(A(args, 0), A(args, 1), SelfOther(T(args, 2), self, other)));
}
void F_PositionDestroy(ARGS) {
    UNUSED;
    PositionDestroy(A(args, 0), A(args, 1));
}
void F_PositionChange(ARGS) {
    UNUSED;
    PositionChange(A(args, 0), A(args, 1), T(args, 2), B(args, 3));
}

// ---- Instances
void F_InstanceCreate(ARGS) {
    UNUSED;
    // Set ahead of the checks, so that a refused argument and a failed creation both answer -1.
    ScriptValue_SetReal(result, -1);
    for (int k = 0; k < 3; ++k) {
        if (ScriptValue_IsString(&args[k])) {
            Code_Error_ReportRuntime("instance_create( ) error: Illegal type", false);
            return;
        }
    }
    CInstance* i = InstanceCreate(T(args, 2), static_cast<float>(A(args, 0)), static_cast<float>(A(args, 1)));
    if (i) ScriptValue_SetReal(result, i->id);
}
void F_InstanceCopy(ARGS) {
    UNUSED;
    CRoom* room = Room_Current();
    if (!self || !room) return;
    // Creating a normal instance first gives the copy its own id and its place in the room; the
    // remaining state is then written over it.
    CInstance* copy = room->CreateInstance(self->x, self->y, self->object_index);
    if (!copy) return;
    // Has to be kept before CopyFrom overwrites it. The table entry is removed while the copy
    // still carries this id and added again once the id is restored, so the table never holds it
    // under the source's id.
    const int32_t id = copy->id;
    // CopyFrom takes the source's id; the copy keeps its own, under which the table holds it.
    InstanceTable_Remove(copy);
    copy->CopyFrom(self, true);
    copy->id = id;
    // The copy lives in the active list, whatever state its source is in.
    copy->deactivated = 0;
    InstanceTable_Add(copy);
    if (B(args, 0)) {
        Event_Perform(copy, copy, EVENT_CREATE, 0);
        // The create event runs game code that may destroy the copy, so the flag is written only
        // if the id still leads to this same instance.
        if (Instance_Find(id) == copy) copy->created = 1;
    }
    // Uses the saved id rather than reading copy->id, since the copy may no longer exist after its
    // create event.
    ScriptValue_SetReal(result, id);
}
void F_InstanceDestroy(ARGS) {
    UNUSED;
    InstanceDestroy(self);
}
void F_InstanceChange(ARGS) {
    UNUSED;
    InstanceChange(self, T(args, 0), B(args, 1));
}
void F_InstanceSprite(ARGS) {
    UNUSED;
    InstanceSetSprite(self, T(args, 0));
}

// ---- Activation: instances are marked, then the room moves them between its two lists.
void Sync() {
    // Called after the marking loops have ended, never inside them: it moves instances between the
    // very lists those loops are walking through their next pointers.
    if (CRoom* room = Room_Current()) room->SyncActivation();
}
// With a shape, any overlap of the bounding box counts, touching edges included: a box spanning 90
// to 110 is inside a region from 0 to 100 if the other axis overlaps too. Without a shape the
// origin alone is tested, borders again included.
bool Inside(CInstance* i, double left, double top, double width, double height) {
    if (HasShape(i)) {
        i->RefreshBoundingBox();
        return !(left > i->bbox_right || i->bbox_left > left + width || top > i->bbox_bottom || i->bbox_top > top + height);
    }
    return !(i->x < left || i->x > left + width || i->y < top || i->y > top + height);
}
void F_InstanceDeactivateAll(ARGS) {
    UNUSED;
    CRoom* room = Room_Current();
    if (!room) return;
    const bool notMe = B(args, 0);
    // With the flag set, the calling instance is spared; other instances in the active list are
    // marked.
    for (CInstance* i = room->active.head; i; i = i->next)
        if (!(notMe && i == self)) i->deactivated = 1;
    Sync();
}
void F_InstanceDeactivateObject(ARGS) {
    UNUSED;
    CRoom* room = Room_Current();
    if (!room) return;
    const int32_t obj = R(args, 0);
    if (obj == -1) {
        if (self) self->deactivated = 1;
    } else if (obj == -2) {
        if (other) other->deactivated = 1;
    } else if (obj == -3) {
        for (CInstance* i = room->active.head; i; i = i->next) i->deactivated = 1;
    } else if (obj > 99999) {
        CInstance* i = Instance_Find(obj);
        if (Live(i)) i->deactivated = 1;
    } else if (CObject* o = Object_Lookup(obj)) {
        for (auto* n = o->family_instances.head; n; n = n->next) n->value->deactivated = 1;
    }
    // Runs for every branch, also when nothing was marked, so a self or other marked above is
    // moved in the same call.
    Sync();
}
void F_InstanceDeactivateRegion(ARGS) {
    UNUSED;
    CRoom* room = Room_Current();
    if (!room) return;
    const bool inside = B(args, 4), notMe = B(args, 5);
    for (CInstance* i = room->active.head; i; i = i->next) {
        if (notMe && i == self) continue;
        // Comparing with the flag serves both modes: true picks instances that touch the region,
        // false those wholly outside it. An instance partly over the border therefore counts as
        // inside and survives a call that deactivates the outside.
        if (Inside(i, A(args, 0), A(args, 1), A(args, 2), A(args, 3)) == inside) i->deactivated = 1;
    }
    Sync();
}
void F_InstanceActivateAll(ARGS) {
    UNUSED;
    CRoom* room = Room_Current();
    if (!room) return;
    // The mirror of deactivation: only the deactivated list needs walking, since clearing the mark
    // matters to those instances alone.
    for (CInstance* i = room->deactivated.head; i; i = i->next) i->deactivated = 0;
    Sync();
}
void F_InstanceActivateObject(ARGS) {
    UNUSED;
    CRoom* room = Room_Current();
    if (!room) return;
    const int32_t obj = R(args, 0);
    if (obj == -1) {
        if (self) self->deactivated = 0;
    } else if (obj == -2) {
        if (other) other->deactivated = 0;
    } else if (obj == -3) {
        for (CInstance* i = room->deactivated.head; i; i = i->next) i->deactivated = 0;
    } else if (obj > 99999) {
        // Relies on the id table still answering for deactivated instances; being outside the
        // active list is no obstacle to this lookup.
        CInstance* i = Instance_Find(obj);
        if (Live(i)) i->deactivated = 0;
    } else {
        // Unlike deactivation, this does not use the object's own instance list but searches the
        // room's deactivated list, taking instances of the object itself and of its descendants.
        // The direct index comparison comes first, so a match does not depend on the object
        // lookup.
        for (CInstance* i = room->deactivated.head; i; i = i->next) {
            CObject* o = Object_Lookup(i->object_index);
            if (i->object_index == obj || (o && o->IsDescendantOf(obj))) i->deactivated = 0;
        }
    }
    Sync();
}
void F_InstanceActivateRegion(ARGS) {
    UNUSED;
    CRoom* room = Room_Current();
    if (!room) return;
    const bool inside = B(args, 4);
    // Has no option to exempt the caller, unlike the deactivating counterpart; the region flag
    // works the same way in both.
    for (CInstance* i = room->deactivated.head; i; i = i->next)
        if (Inside(i, A(args, 0), A(args, 1), A(args, 2), A(args, 3)) == inside) i->deactivated = 0;
    Sync();
}

// ---- Rooms and the game
void F_RoomGoto(ARGS) {
    UNUSED;
    // Goes through the checked request, which resets the transition kind and reports a room that
    // does not exist instead of entering it.
    Game_RequestRoomGoto(R(args, 0));
}
void F_RoomGotoPrevious(ARGS) {
    UNUSED;
    // Asking for a room before the first is a reported error here, whereas room_previous only
    // computes an index and requests nothing.
    RequestRoomGotoPrevious();
}
void F_RoomGotoNext(ARGS) {
    UNUSED;
    RequestRoomGotoNext();
}
void F_RoomPrevious(ARGS) {
    UNUSED;
    const int32_t n = R(args, 0);
    // The index is checked first, so an unknown room answers -1 and never reaches
    // Room_GetPrevious.
    ScriptValue_SetReal(result, Room_Exists(n) ? Room_GetPrevious(n) : -1);
}
void F_RoomNext(ARGS) {
    UNUSED;
    const int32_t n = R(args, 0);
    ScriptValue_SetReal(result, Room_Exists(n) ? Room_GetNext(n) : -1);
}
void F_RoomRestart(ARGS) {
    UNUSED;
    // The current room again; a room that is not there is a fatal error.
    Game_RequestRoomGoto(Room_CurrentIndex());
}
void F_GameEnd(ARGS) {
    UNUSED;
    RequestGameEnd();
}
void F_GameRestart(ARGS) {
    UNUSED;
    RequestGameRestart();
}
void F_TransitionDefine(ARGS) {
    UNUSED;
    const char* name = ScriptValue_IsString(&args[1]) ? ScriptValue_Text(&args[1]) : "";
    Bool(result, GR_Transition_Define(R(args, 0), name));
}
void F_TransitionExists(ARGS) {
    UNUSED;
    Bool(result, TransFunctionExists(R(args, 0)));
}
void F_Sleep(ARGS) {
    UNUSED;
    // A huge wait is the longest one, never an undefined conversion.
    Timing_Sleep(Real_RoundSaturated(A(args, 0) * 1000));
}

// Each entry gives the script name, the handler and its argument count. Because handlers do not
// check argc, the count has to cover the highest index they read: F_MoveWrap reads args[2] and is
// listed with 3. Two names may share a handler, as move_bounce and move_bounce_solid do.
const BuiltinEntry kFunctions[] = {
    {"move_random", F_MoveRandom, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact", F_MoveContact, 1},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_bounce", F_MoveBounce, 1},
    {"move_bounce_solid", F_MoveBounce, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_line", F_CollisionLine, 7},
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_position", F_InstancePosition, 3},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_place", F_InstancePlace, 3},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_create", F_InstanceCreate, 3},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_destroy", F_InstanceDestroy, 0},
    {"instance_change", F_InstanceChange, 2},
    {"instance_sprite", F_InstanceSprite, 1},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"transition_define", F_TransitionDefine, 2},
    {"transition_exists", F_TransitionExists, 1},
    {"sleep", F_Sleep, 1},
};
}  // namespace

// Tries random positions until one is free and moves the instance there; if all tries fail it is
// left untouched. Without a shape the origin ranges over the whole room; with one, the range is
// narrowed so that the bounding box fits.
void Game_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries) {
    CRoom* room = Room_Current();
    if (!self || !room) return;
    double lowX = 0, highX = room->width, lowY = 0, highY = room->height;
    if (HasShape(self)) {
        self->RefreshBoundingBox();
        // The offset from the box's left edge to the origin is the smallest x that keeps the box
        // in the room. For a room 640 wide, x = 100 and a box from 84 to 115, lowX is 16 and highX
        // is 640 + 100 - 115 = 625.
        lowX = std::nearbyint(self->x - self->bbox_left);
        highX = std::nearbyint(room->width + self->x - self->bbox_right);
        lowY = std::nearbyint(self->y - self->bbox_top);
        highY = std::nearbyint(room->height + self->y - self->bbox_bottom);
    }
    for (int32_t k = 0; k < tries; ++k) {
        double x = lowX + Random_Below(static_cast<int32_t>(highX - lowX));
        double y = lowY + Random_Below(static_cast<int32_t>(highY - lowY));
        // Rounds down to the grid, so 70 with a snap of 32 becomes 64; a snap of 0 or less leaves
        // the axis free. This comes before PlaceFree so that the position tested is the one
        // finally used.
        if (hsnap > 0) x = hsnap * std::floor(x / hsnap);
        if (vsnap > 0) y = vsnap * std::floor(y / vsnap);
        if (PlaceFree(self, x, y)) {
            self->SetPosition(static_cast<float>(x), static_cast<float>(y));
            return;
        }
    }
}

// InitGameFunctions calls this ahead of InitMotionFunctions; a new handler needs only a row in
// kFunctions to be registered here.
void InitGameBuiltinFunctions() {
    Code_Function_AddAll(kFunctions);
}

