// One game step: every stage in its fixed order, each a dispatcher that decides which
// instances receive which event. The walks take a snapshot of the list they walk and check
// each instance again before it gets its event, so events that destroy, deactivate, create or
// even delete instances never make a walk reach a freed or wrong node.
#include <cmath>
#include <type_traits>
#include <vector>

#include "Files/Debug/Win32/Debug_MainM.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Http.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Services.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Profiler.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Physics/Physics.h"
#include "Files/Run/Run_Steps.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Port/Input/Input.h"
#include "Win32/TavelorinM.h"

int64_t g_StepDeltaTime = 0;

namespace {
bool (*g_windowActive)() = nullptr;
int32_t g_mouseX = 0, g_mouseY = 0, g_mousePrevX = 0, g_mousePrevY = 0;

bool Pending() { return room_change_request != -1; }

uint64_t TakeStamp() { return g_DispatchSerial++; }

// One entry of a walk: the instance and the id it had when the walk began.
using Entry = InstanceRef;

// Still the same live instance of the current room: found under its id, not destroyed, not
// deactivated.
bool Live(const Entry& e) { return InstanceRef_Active(e) && !e.inst->marked_for_destruction; }

bool Passes(const Entry& e, uint64_t stamp) {
    return Live(e) && static_cast<int64_t>(e.inst->creation_stamp) <= static_cast<int64_t>(stamp);
}

void SnapshotObject(int32_t object, std::vector<Entry>* out) {
    out->clear();
    CObject* o = Object_Lookup(object);
    if (!o) return;
    out->reserve(static_cast<size_t>(o->instances.count));
    for (auto* n = o->instances.head; n; n = n->next)
        if (n->value) out->push_back({n->value, n->value->id});
}

void SnapshotActive(std::vector<Entry>* out) {
    CRoom* room = Room_Current();
    InstanceList_Snapshot(room ? &room->active : nullptr, out);
}

std::vector<int32_t> Listed(int32_t type, int32_t subtype) {
    const int32_t* l = ObjectLists_Get(type, subtype);
    return l ? std::vector<int32_t>(l, l + ObjectLists_Count(type, subtype)) : std::vector<int32_t>();
}

// Every instance of every object listed for (type, subtype), with one stamp for the whole
// dispatch or one per object.
template <typename Fn>
void ForListed(int32_t type, int32_t subtype, bool stampPerObject, Fn fn) {
    InstanceWalk walk;
    uint64_t stamp = stampPerObject ? 0 : TakeStamp();
    for (int32_t object : Listed(type, subtype)) {
        if (stampPerObject) stamp = TakeStamp();
        SnapshotObject(object, walk.get());
        for (const Entry& e : walk)
            if (Passes(e, stamp)) fn(e.inst);
    }
}

void Perform(int32_t type, int32_t subtype, bool stampPerObject = false) {
    ForListed(type, subtype, stampPerObject, [&](CInstance* i) { Event_Perform(i, i, type, subtype); });
}

// The instance's bounding box, when it has a sprite or a mask to take one from.
bool Box(CInstance* i, int32_t* l, int32_t* t, int32_t* r, int32_t* b) {
    if (!Runtime_SpriteExists(i->sprite_index) && !Runtime_SpriteExists(i->mask_index)) return false;
    i->RefreshBoundingBox();
    *l = i->bbox_left;
    *t = i->bbox_top;
    *r = i->bbox_right;
    *b = i->bbox_bottom;
    return true;
}

bool ContainsPoint(CInstance* i, int32_t px, int32_t py) {
    return i->CollisionPoint(static_cast<float>(px), static_cast<float>(py), true);
}

void DispatchMouseLocal(int32_t subtype) {
    ForListed(EVENT_MOUSE, subtype, true, [&](CInstance* i) {
        if (ContainsPoint(i, g_mouseX, g_mouseY)) Event_Perform(i, i, EVENT_MOUSE, subtype);
    });
}
void DispatchMouseGlobal(int32_t subtype) { Perform(EVENT_MOUSE, subtype, true); }

void DispatchMouseEnterLeave() {
    ForListed(EVENT_MOUSE, 10, true, [&](CInstance* i) {
        if (ContainsPoint(i, g_mouseX, g_mouseY) && !ContainsPoint(i, g_mousePrevX, g_mousePrevY))
            Event_Perform(i, i, EVENT_MOUSE, 10);
    });
    ForListed(EVENT_MOUSE, 11, true, [&](CInstance* i) {
        if (ContainsPoint(i, g_mousePrevX, g_mousePrevY) && !ContainsPoint(i, g_mouseX, g_mouseY))
            Event_Perform(i, i, EVENT_MOUSE, 11);
    });
}

void Move(CInstance* i) { i->SetPosition(i->x + i->hspeed, i->y + i->vspeed); }
void GoBack(CInstance* i) {
    i->SetPosition(i->xprevious, i->yprevious);
    i->path_position = i->path_positionprevious;
}
}  // namespace

void Game_SetWindowActiveQuery(bool (*query)()) { g_windowActive = query; }

void DispatchStepEvent(int32_t subtype) { Perform(EVENT_STEP, subtype); }

void DispatchTimeLines() {
    uint64_t stamp = TakeStamp();
    InstanceWalk walk;
    SnapshotActive(walk.get());
    for (const Entry& e : walk)
        if (Passes(e, stamp)) TimeLine_Advance(e.inst);
}

void DispatchAlarms() {
    uint64_t stamp = TakeStamp();
    InstanceWalk walk;
    for (int32_t a = 0; a < 12; ++a) {
        for (int32_t object : Listed(EVENT_ALARM, a)) {
            SnapshotObject(object, walk.get());
            for (const Entry& e : walk) {
                if (!Passes(e, stamp)) continue;
                CInstance* i = e.inst;
                if (i->alarm[a] >= 0) {
                    --i->alarm[a];
                    if (i->alarm[a] == 0) Event_Perform(i, i, EVENT_ALARM, a);
                }
            }
        }
    }
}

void DispatchKeyEvent(int32_t key) { Perform(EVENT_KEYBOARD, key); }
void DispatchKeyPressEvent(int32_t key) { Perform(EVENT_KEYPRESS, key); }
void DispatchKeyReleaseEvent(int32_t key) { Perform(EVENT_KEYRELEASE, key); }

void DispatchKeyboard() {
    bool anyKey = false, anyPress = false, anyRelease = false;
    for (int32_t k = 8; k < kIO_KeyCount; ++k) {
        bool down = IO_CheckKeyDown(k), pressed = IO_CheckKeyPressed(k), released = IO_CheckKeyReleased(k);
        if (down || released) {
            DispatchKeyEvent(k);
            anyKey = true;
        }
        if (pressed) {
            DispatchKeyPressEvent(k);
            anyPress = true;
        }
        if (released) {
            DispatchKeyReleaseEvent(k);
            anyRelease = true;
        }
    }
    DispatchKeyEvent(anyKey ? 1 : 0);
    DispatchKeyPressEvent(anyPress ? 1 : 0);
    DispatchKeyReleaseEvent(anyRelease ? 1 : 0);
}

void DispatchJoysticks() {
    for (int32_t j = 0; j < 2; ++j) {
        PortJoystickState s;
        if (!Port_Input_GetJoystick(j, &s)) continue;
        int32_t b = j == 0 ? 16 : 31;
        if (s.x < 20000) Perform(EVENT_MOUSE, b, true);
        if (s.x > 44000) Perform(EVENT_MOUSE, b + 1, true);
        if (s.y < 20000) Perform(EVENT_MOUSE, b + 2, true);
        if (s.y > 44000) Perform(EVENT_MOUSE, b + 3, true);
        for (int32_t n = 1; n <= 8; ++n)
            if (s.buttons & (1u << (n - 1))) Perform(EVENT_MOUSE, b + 4 + n, true);
    }
}

void DispatchMouse() {
    g_mousePrevX = g_mouseX;
    g_mousePrevY = g_mouseY;
    // Instances are hit in room coordinates: the pointer goes through the views.
    g_mouseX = GR_Mouse_Room_X(0);
    g_mouseY = GR_Mouse_Room_Y(0);
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b) {
        if (IO_CheckMouseDown(b, 0) || IO_CheckMousePressed(b, 0)) {
            any = true;
            DispatchMouseLocal(b - 1);
            DispatchMouseGlobal(b + 49);
        }
    }
    if (!any) DispatchMouseLocal(3);
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_CheckMousePressed(b, 0)) continue;
        DispatchMouseLocal(b + 3);
        DispatchMouseGlobal(12);
        DispatchMouseGlobal(b + 52);
    }
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_CheckMouseReleased(b, 0)) continue;
        DispatchMouseLocal(b + 6);
        DispatchMouseGlobal(13);
        DispatchMouseGlobal(b + 55);
    }
    DispatchMouseEnterLeave();
    if (IO_CheckWheelUp(0)) DispatchMouseGlobal(60);
    if (IO_CheckWheelDown(0)) DispatchMouseGlobal(61);
}

bool RunMotion() {
    CRoom* room = Room_Current();
    if (!room) return false;
    if (room->physics_world) {
        room->physics_world->Step(room->speed);
        return true;
    }
    uint64_t stamp = TakeStamp();
    InstanceWalk walk;
    SnapshotActive(walk.get());
    for (const Entry& e : walk) {
        CInstance* found = Instance_Find(e.id);
        if (found != e.inst || e.inst->deactivated) continue;
        CInstance* i = e.inst;
        i->ApplyFrictionGravity();
        if (i->AdvancePath() && Passes(e, stamp)) Event_Perform(i, i, EVENT_OTHER, 8);
        // The end-of-path event may have removed the instance.
        if (Instance_Find(e.id) != i) continue;
        Move(i);
    }
    return false;
}

void DispatchBoundaryEvents() {
    CRoom* room = Room_Current();
    if (!room) return;
    const int32_t W = room->width, H = room->height;
    auto outside = [&](CInstance* i, int32_t xv, int32_t yv, int32_t wv, int32_t hv, bool within) {
        int32_t l, t, r, b;
        if (Box(i, &l, &t, &r, &b)) {
            if (within) return !(l >= xv && xv + wv >= r && t >= yv && yv + hv >= b);
            return !(r >= xv && xv + wv >= l && b >= yv && yv + hv >= t);
        }
        return i->x < xv || i->x > xv + wv || i->y < yv || i->y > yv + hv;
    };
    ForListed(EVENT_OTHER, 0, false, [&](CInstance* i) {
        if (outside(i, 0, 0, W, H, false)) Event_Perform(i, i, EVENT_OTHER, 0);
    });
    ForListed(EVENT_OTHER, 1, false, [&](CInstance* i) {
        if (outside(i, 0, 0, W, H, true)) Event_Perform(i, i, EVENT_OTHER, 1);
    });
    for (int pass = 0; room->views_enabled && pass < 2; ++pass) {
        uint64_t stamp = TakeStamp();
        InstanceWalk walk;
        for (int32_t v = 0; v < kRoomLayers; ++v) {
            RoomView* view = room->views[v];
            if (!view || !view->visible) continue;
            int32_t subtype = (pass == 0 ? 40 : 50) + v;
            for (int32_t object : Listed(EVENT_OTHER, subtype)) {
                SnapshotObject(object, walk.get());
                for (const Entry& e : walk)
                    if (Passes(e, stamp) &&
                        outside(e.inst, view->xview, view->yview, view->wview, view->hview, pass == 1))
                        Event_Perform(e.inst, e.inst, EVENT_OTHER, subtype);
            }
        }
    }
    // Finished requests reach game code every step, with views or without.
    AsyncEvents_Dispatch();
}

void DispatchOtherEvent(int32_t subtype) {
    if (subtype < 60 || subtype > 63) return;
    Perform(EVENT_OTHER, subtype);
}

void DispatchCollisions() {
    std::vector<ObjectPair> pairs(ObjectLists_Pairs(), ObjectLists_Pairs() + ObjectLists_PairCount());
    InstanceWalk as, bs;
    for (const ObjectPair& p : pairs) {
        uint64_t stamp = TakeStamp();
        SnapshotObject(p.first, as.get());
        SnapshotObject(p.second, bs.get());
        for (const Entry& ea : as) {
            for (const Entry& eb : bs) {
                if (!Passes(ea, stamp) || !Passes(eb, stamp)) continue;
                CInstance* r = ea.inst;
                CInstance* s = eb.inst;
                if (!r->CollisionInstance(s, true)) continue;
                if (r->solid || s->solid) {
                    GoBack(r);
                    GoBack(s);
                }
                Event_Perform(r, s, EVENT_COLLISION, s->object_index);
                Event_Perform(s, r, EVENT_COLLISION, r->object_index);
                if (!Live(ea) || !Live(eb)) continue;
                if (r->solid || s->solid) {
                    r->AdvancePath();
                    s->AdvancePath();
                    Move(r);
                    Move(s);
                    if (r->CollisionInstance(s, true)) {
                        GoBack(r);
                        GoBack(s);
                    }
                }
            }
        }
    }
}

namespace {
void GameStepBody();
}

void RunGameStep() {
    GameStepBody();
    // In debug mode the debugger shows what the step left behind.
    if (debug_flag) Debug_Refresh();
}

namespace {
// The stages of a step from the first event to the particle update; false when a room change
// is pending and the rest of the step is skipped.
bool UpdateStages(CRoom* room) {
    for (CInstance* i = room->active.head; i; i = i->next) {
        i->xprevious = i->x;
        i->yprevious = i->y;
        i->path_positionprevious = i->path_position;
    }
    DispatchStepEvent(1);
    if (Pending()) return false;
    DispatchTimeLines();
    if (Pending()) return false;
    DispatchAlarms();
    if (Pending()) return false;
    DispatchKeyboard();
    if (Pending()) return false;
    DispatchJoysticks();
    if (Pending()) return false;
    DispatchMouse();
    if (Pending()) return false;
    DispatchStepEvent(0);
    if (Pending()) return false;
    bool physics = RunMotion();
    if (Pending()) return false;
    DispatchBoundaryEvents();
    if (Pending()) return false;
    if (!physics) {
        DispatchCollisions();
        if (Pending()) return false;
    }
    DispatchStepEvent(2);
    if (Pending()) return false;
    PartSystem_AutoUpdateAll();
    return true;
}

void AnimateAndCount() {
    InstanceWalk walk;
    SnapshotActive(walk.get());
    for (const Entry& e : walk) {
        if (!InstanceRef_Active(e)) continue;
        CInstance* i = e.inst;
        i->image_index = static_cast<float>(static_cast<double>(i->image_index) + static_cast<double>(i->image_speed));
        int32_t frames = i->GetImageNumber();
        // The whole frames passed, truncated; game code and saved games can put any real here
        // (NaN, the infinities, values past 64 bits), which never ends the animation.
        const double index = i->image_index;
        if (index < 9223372036854775808.0 && std::trunc(index) >= frames) {
            i->image_index = static_cast<float>(static_cast<double>(i->image_index) - frames);
            Event_Perform(i, i, EVENT_OTHER, 7);
        }
    }
    ++g_RunGlobals.step_counter;
}
}  // namespace

namespace {
void GameStepBody() {
    int64_t now = static_cast<int64_t>(Timing_GetMicroseconds());
    g_StepDeltaTime = now - run_last_step_time;
    run_last_step_time = now;
    Profiler_Begin(0xFF00FF00u, "IO&Zuno");
    IO_StartStep();
    Zuno_Step();
    Profiler_End();
    if (g_Options.freezeWhenInactive && g_windowActive && !g_windowActive()) return;
    CRoom* room = Room_Current();
    if (!room) return;
    // Every section is closed on every way out, so the frame's sections stay paired.
    Profiler_Begin(0xFF0000FFu, "Update");
    const bool whole = UpdateStages(room);
    Profiler_End();
    if (!whole) return;
    room = Room_Current();
    if (!room) return;
    Profiler_Begin(0xFF00FFFFu, "Draw");
    room->RemoveDestroyed();
    if (g_RunGlobals.automatic_draw) Room_Draw();
    Profiler_End();
    Profiler_Begin(0xFF008080u, "Scroll");
    room->ScrollBackgrounds();
    AnimateAndCount();
    Profiler_End();
}
}  // namespace

bool Event_IsDispatched(int32_t type, int32_t number) {
    const auto in = [number](int32_t lo, int32_t hi) { return number >= lo && number <= hi; };
    constexpr int32_t kAlarms = static_cast<int32_t>(std::extent_v<decltype(CInstance::alarm)>);
    switch (type) {
        case EVENT_CREATE:
        case EVENT_DESTROY: return number == 0;
        case EVENT_ALARM: return in(0, kAlarms - 1);
        case EVENT_STEP: return in(0, 2);  // step, begin step, end step
        // The other object's index: every object of the game has its pairs.
        case EVENT_COLLISION: return number >= 0;
        case EVENT_KEYBOARD:
        case EVENT_KEYPRESS:
        case EVENT_KEYRELEASE: return in(0, 1) || in(8, kIO_KeyCount - 1);  // no key, any key, the keys
        case EVENT_MOUSE:
            // Buttons, presses and releases under the pointer, enter and leave, the global ones,
            // the wheel, and each joystick's four directions and eight buttons.
            return in(0, 13) || in(50, 58) || in(60, 61) || in(16, 19) || in(21, 28) || in(31, 34) || in(36, 43);
        case EVENT_OTHER:
            // Outside and boundary, game and room start and end, lives, animation and path end,
            // health; the 16 user events of event_user; outside and boundary of each view; the
            // finished requests.
            return in(0, 9) || in(10, 25) || in(40, 40 + kRoomLayers - 1) || in(50, 50 + kRoomLayers - 1) || in(60, 63);
        case EVENT_DRAW: return number == kDrawSubtypeNormal || number == kDrawSubtypeGui;
        default: return false;
    }
}
