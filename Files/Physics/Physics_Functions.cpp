// The physics built-in functions and the physics and display built-in variables.
#include <cmath>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {
// Exposes physics to game scripts as built-in functions and variables. A function handler writes a
// default result, finds the record, body or world it needs, scales pixel lengths to physics units
// and passes the values on; most missing things are reported as errors. Variable accessors report
// nothing and return false when there is no body or world. Scripts must create the world before
// giving a shape its size, bind a fixture before using the instance's body, and have two such
// bodies before making a joint. The two functions at the end register everything by name.
constexpr double kPi = 3.1415927410125732;

const char kNoRoom[] = "No room is available to create a physics world for";
const char kNoWorld[] = "The current room does not have a physics world representation";
const char kNoFixture[] = "The physics fixture does not exist";
const char kNoBody[] = "The instance does not have an associated physics representation";
const char kNoJoint[] = "A joint does not exist";

void Error(const char* text) { Code_Error_ReportRuntime(text, false); }

int32_t Int(const ScriptValue& v) { return Real_ToInt(v.val); }
// Above 0.5 is true, so 1 is true while 0.5, 0, negative numbers and NaN are false.
bool Flag(const ScriptValue& v) { return v.val > 0.5; }
float F(const ScriptValue& v) { return static_cast<float>(v.val); }

// checkRoom changes only the message given when there is no current room. A null result has
// already been reported, so callers just stop.
CPhysicsWorld* WorldOrError(bool checkRoom = true) {
    CRoom* room = Room_Current();
    if (!room) {
        Error(checkRoom ? kNoRoom : kNoWorld);
        return nullptr;
    }
    if (!room->physics_world) Error(kNoWorld);
    return room->physics_world;
}

CPhysicsFixture* FixtureOrError(const ScriptValue& v) {
    CPhysicsFixture* f = PhysicsFixture_Find(Int(v));
    if (!f) Error(kNoFixture);
    return f;
}

// The silent lookup: a missing instance, physics object or body all give null. SelfBody is the
// same test with an error message.
CPhysicsObject* BodyOf(CInstance* inst) {
    return inst && inst->physics_object && inst->physics_object->body ? inst->physics_object : nullptr;
}

CPhysicsObject* SelfBody(CInstance* self) {
    CPhysicsObject* p = BodyOf(self);
    if (!p) Error(kNoBody);
    return p;
}

// Every instance of the object's own list that is not being destroyed (snapshot: binding and
// testing may run game code only through errors, but the lists must not be walked while they change).
template <typename Fn>
void ForObject(int32_t object, Fn fn) {
    CObject* o = Object_Lookup(object);
    if (!o) return;
    // Each entry pairs the pointer with its id, so an instance that has gone can be recognised
    // without reading through the old pointer.
    std::vector<InstanceRef> walk;
    for (auto* n = o->instances.head; n; n = n->next)
        if (n->value) walk.push_back({n->value, n->value->id});
    // The id is looked up again just before each call, as an earlier call may have removed the
    // instance. A true result from fn ends the walk early.
    for (const InstanceRef& e : walk)
        if (Instance_Find(e.id) == e.inst && !e.inst->marked_for_destruction && fn(e.inst)) return;
}

// Walks the room's active instances, so deactivated ones are not visited. The snapshot, the fresh
// check and the early stop work as in ForObject.
template <typename Fn>
void ForRoom(Fn fn) {
    CRoom* room = Room_Current();
    if (!room) return;
    std::vector<InstanceRef> walk;
    InstanceList_Snapshot(&room->active, &walk);
    for (const InstanceRef& e : walk)
        if (InstanceRef_Active(e) && !e.inst->marked_for_destruction && fn(e.inst)) return;
}

// Turns a script value into one instance: -1 is self, -2 is other, 100000 and up is an instance
// id, and the rest is an object index, which gives the first instance in that object's list. The
// result is null when nothing matches.
CInstance* ResolveInstance(int32_t v, CInstance* self, CInstance* other) {
    if (v == -1) return self;
    if (v == -2) return other;
    if (v >= 100000) return Instance_Find(v);
    CObject* o = Object_Lookup(v);
    return o && o->instances.head ? o->instances.head->value : nullptr;
}

// Gives each handler the signature that Code_Function_Add takes. The argument count is left
// unnamed, so handlers index args directly and rely on the count registered for them.
#define BUILTIN(name) void name(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args)
// Keeps the compiler quiet about parameters a handler does not read. Those that it does read can
// still be used after this line.
#define UNUSED_ARGS (void)self, (void)other, (void)args

// ---- World ----------------------------------------------------------------------------------

BUILTIN(F_WorldCreate) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    CRoom* room = Room_Current();
    if (!room) return Error(kNoRoom);
    const float scale = F(args[0]);
    // An existing world is adjusted, not replaced, so its bodies and joints stay. They keep their
    // physics coordinates, and a new scale therefore changes the pixel positions read from them.
    if (room->physics_world) {
        if (!Physics_Check(std::isfinite(scale) && scale > 0.0f, "physics world scale must be positive")) return;
        room->physics_world->scale = scale;
        // The room's speed replaces whatever physics_world_update_speed set before.
        room->physics_world->updateSpeed = room->speed;
        return;
    }
    room->physics_world = Physics_CreateWorld(scale, room->speed);
}

BUILTIN(F_WorldGravity) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    // Gravity is passed on without the pixel scale, so scripts give it in physics units.
    if (CPhysicsWorld* w = WorldOrError()) w->SetGravity(F(args[0]), F(args[1]));
}

BUILTIN(F_WorldUpdateSpeed) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    if (CPhysicsWorld* w = WorldOrError()) w->updateSpeed = Int(args[0]);
}

BUILTIN(F_WorldUpdateIterations) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    if (CPhysicsWorld* w = WorldOrError()) w->iterations = Int(args[0]);
}

BUILTIN(F_WorldDrawDebug) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    const double d = args[0].val;
    // Converting a double outside the int range is undefined in C++, so such values, infinity and
    // NaN become 0 first: 3000000000 gives 0 flags. The fraction is cut off.
    const int32_t flags = std::isfinite(d) && std::fabs(d) < 2147483648.0 ? static_cast<int32_t>(d) : 0;
    // With false, a missing room is reported as a missing world instead of as a failure to create
    // one.
    if (CPhysicsWorld* w = WorldOrError(false)) w->DrawDebug(flags);
}

// Looks the world up directly instead of through WorldOrError, so that the message can name the
// function.
BUILTIN(F_PauseEnable) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) return Error("physics_pause_enable() The current room does not have a physics world representation");
    w->paused = Flag(args[0]);
}

// ---- Fixtures -------------------------------------------------------------------------------

BUILTIN(F_FixtureCreate) {
    UNUSED_ARGS;
    // The id is at least 1, so a script can treat 0 as no fixture.
    ScriptValue_SetReal(result, PhysicsFixture_Create()->id);
}

// Shared by the fixture setters: the result is 0, an unknown id is reported, and fn runs just on a
// record that exists. The setters change the record alone, so bodies bound earlier keep what they
// were given.
template <typename Fn>
void WithFixture(ScriptValue* result, ScriptValue* args, Fn fn) {
    ScriptValue_SetReal(result, 0.0);
    if (CPhysicsFixture* f = FixtureOrError(args[0])) fn(f);
}

BUILTIN(F_FixtureSetKinematic) {
    UNUSED_ARGS;
    // Switches the flag on and takes no value. It matters when binding creates the body, and a
    // positive density still makes that body dynamic.
    WithFixture(result, args, [](CPhysicsFixture* f) { f->kinematic = true; });
}
BUILTIN(F_FixtureSetAwake) {
    UNUSED_ARGS;
    // Read when binding creates a new body; adding the fixture to an existing body does not change
    // whether it sleeps.
    WithFixture(result, args, [&](CPhysicsFixture* f) { f->awake = Flag(args[1]); });
}
BUILTIN(F_FixtureSetDensity) {
    UNUSED_ARGS;
    // A negative or non-finite density is stored without complaint here and refused when the
    // fixture is bound.
    WithFixture(result, args, [&](CPhysicsFixture* f) { f->def.density = F(args[1]); });
}
BUILTIN(F_FixtureSetRestitution) {
    UNUSED_ARGS;
    WithFixture(result, args, [&](CPhysicsFixture* f) { f->def.restitution = F(args[1]); });
}
BUILTIN(F_FixtureSetFriction) {
    UNUSED_ARGS;
    WithFixture(result, args, [&](CPhysicsFixture* f) { f->def.friction = F(args[1]); });
}
BUILTIN(F_FixtureSetGroup) {
    UNUSED_ARGS;
    WithFixture(result, args, [&](CPhysicsFixture* f) {
        // Going through unsigned makes the mask well defined for negative numbers: -1 gives 0xFFFF
        // and then -1, while 65537 keeps its low 16 bits and gives 1.
        f->def.filter.groupIndex = static_cast<int16>(static_cast<uint32_t>(Int(args[1])) & 0xFFFFu);
    });
}
BUILTIN(F_FixtureSetSensor) {
    UNUSED_ARGS;
    WithFixture(result, args, [&](CPhysicsFixture* f) { f->def.isSensor = Flag(args[1]); });
}
BUILTIN(F_FixtureSetLinearDamping) {
    UNUSED_ARGS;
    // Belongs to the body, not the shape, so it counts only when binding creates the body. A
    // negative value is refused at that point.
    WithFixture(result, args, [&](CPhysicsFixture* f) { f->linearDamping = F(args[1]); });
}
BUILTIN(F_FixtureSetAngularDamping) {
    UNUSED_ARGS;
    WithFixture(result, args, [&](CPhysicsFixture* f) { f->angularDamping = F(args[1]); });
}
BUILTIN(F_FixtureSetCircle) {
    UNUSED_ARGS;
    WithFixture(result, args, [&](CPhysicsFixture* f) {
        // The radius is scaled now, not at binding: 16 pixels at scale 0.1 are stored as 1.6. The
        // world must therefore exist already, and a later change of scale does not resize the
        // record.
        if (CPhysicsWorld* w = WorldOrError()) f->SetCircleShape(F(args[1]) * w->scale);
    });
}
BUILTIN(F_FixtureSetBox) {
    UNUSED_ARGS;
    WithFixture(result, args, [&](CPhysicsFixture* f) {
        // Both numbers are half sizes, so a 32 by 16 pixel box needs 16 and 8.
        if (CPhysicsWorld* w = WorldOrError()) f->SetBoxShape(F(args[1]) * w->scale, F(args[2]) * w->scale);
    });
}
BUILTIN(F_FixtureSetPolygon) {
    UNUSED_ARGS;
    // Needs no world because it holds no lengths yet; the scale comes in with each added point.
    // Calling it again discards the points gathered so far.
    WithFixture(result, args, [](CPhysicsFixture* f) { f->SetPolygonShape(); });
}
BUILTIN(F_FixtureAddPoint) {
    UNUSED_ARGS;
    WithFixture(result, args, [&](CPhysicsFixture* f) {
        CPhysicsWorld* w = WorldOrError();
        // The second message is for a refused point only, since a missing world has been reported
        // by WorldOrError. For a bad order of points CheckConvex has given its own message as
        // well.
        if (w && !f->AddPoint(F(args[1]) * w->scale, F(args[2]) * w->scale))
            Error("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    });
}
// The target can be self, the whole room, one instance or the instances of an object. The record
// is not used up, so it can be bound again and remains until it is deleted.
BUILTIN(F_FixtureBind) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    CPhysicsFixture* f = FixtureOrError(args[0]);
    if (!f) return;
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) return Error("Cannot bind a fixture if no physics world exists for the current room");
    const int32_t target = Int(args[1]);
    // Returns false so that the walk goes on to the next instance; true would end it after the
    // first.
    auto bind = [&](CInstance* i) {
        w->BindFixture(f, i);
        return false;
    };
    // Here -1 means the calling instance, which may be null when there is none.
    if (target == -1) {
        if (self) w->BindFixture(f, self);
    } else if (target == -3) {
        // -3 covers every active instance in the room that is not being destroyed. Those without a
        // body get one, and the others gain another shape.
        ForRoom(bind);
    } else if (target >= 100000) {
        CInstance* i = Instance_Find(target);
        if (!i) return Error("  is not valid.");
        w->BindFixture(f, i);
    } else {
        ForObject(target, bind);
    }
}
BUILTIN(F_FixtureDelete) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    // An unknown id is ignored without a message. Bodies already bound keep their shape, so a
    // script can delete the fixture right after binding it.
    PhysicsFixture_Delete(Int(args[0]));
}

// ---- Forces and bodies ---------------------------------------------------------------------

template <typename Fn>
void WithBodyAndWorld(ScriptValue* result, CInstance* self, Fn fn) {
    ScriptValue_SetReal(result, 0.0);
    CPhysicsObject* p = SelfBody(self);
    if (!p) return;
    if (CPhysicsWorld* w = WorldOrError()) fn(p, w->scale);
}

BUILTIN(F_ApplyForce) {
    UNUSED_ARGS;
    WithBodyAndWorld(result, self, [&](CPhysicsObject* p, float s) {
        // The point is a room position in pixels and is scaled; the force is not, so its strength
        // does not depend on the world scale.
        p->ApplyForce(F(args[0]) * s, F(args[1]) * s, F(args[2]), F(args[3]));
    });
}
BUILTIN(F_ApplyImpulse) {
    UNUSED_ARGS;
    WithBodyAndWorld(result, self, [&](CPhysicsObject* p, float s) {
        // Same split as for a force: the point is in pixels, the impulse in physics units.
        p->ApplyImpulse(F(args[0]) * s, F(args[1]) * s, F(args[2]), F(args[3]));
    });
}
BUILTIN(F_ApplyLocalForce) {
    UNUSED_ARGS;
    WithBodyAndWorld(result, self, [&](CPhysicsObject* p, float s) {
        // The point is an offset from the body's origin in pixels, and both it and the force turn
        // with the body.
        p->ApplyLocalForce(F(args[0]) * s, F(args[1]) * s, F(args[2]), F(args[3]));
    });
}
BUILTIN(F_ApplyLocalImpulse) {
    UNUSED_ARGS;
    WithBodyAndWorld(result, self, [&](CPhysicsObject* p, float s) {
        p->ApplyLocalImpulse(F(args[0]) * s, F(args[1]) * s, F(args[2]), F(args[3]));
    });
}
BUILTIN(F_ApplyTorque) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    // A torque has no position to scale, so a body is enough and no world is looked up.
    if (CPhysicsObject* p = SelfBody(self)) p->ApplyTorque(F(args[0]));
}
BUILTIN(F_MassProperties) {
    UNUSED_ARGS;
    WithBodyAndWorld(result, self, [&](CPhysicsObject* p, float s) {
        // Only the centre is a pixel position. Mass and inertia go in as physics units, so the
        // inertia must be compared with the scaled centre: at scale 0.1 a centre of (30, 0) counts
        // as 3.
        p->SetMassData(F(args[0]), F(args[1]) * s, F(args[2]) * s, F(args[3]));
    });
}
// Draws nothing, and reports nothing, when the instance has no body or the room no world.
BUILTIN(F_DrawDebug) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    CPhysicsObject* p = BodyOf(self);
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (p && w) p->DrawDebug(w->InverseScale());
}
BUILTIN(F_TestOverlap) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    if (!SelfBody(self)) return;
    CPhysicsWorld* w = WorldOrError();
    if (!w) return;
    const float x = F(args[0]) * w->scale, y = F(args[1]) * w->scale;
    // Degrees become radians without a change of sign, so the angle is measured like phy_rotation
    // and not like image_angle.
    const float angle = static_cast<float>(args[2].val * kPi / 180.0);
    const int32_t target = Int(args[3]);
    bool hit = false;
    // Stores the answer and returns it, so a walk stops at the first overlap and hit still holds
    // true afterwards. Instances without a body answer false.
    auto test = [&](CInstance* i) { return hit = Physics_TestOverlap(self, i, x, y, angle); };
    if (target == -1) {
        // Compares self at the proposed place with self where it stands now.
        test(self);
    } else if (target == -3) {
        ForRoom(test);
    } else if (target < 100000) {
        ForObject(target, test);
    } else {
        CInstance* i = Instance_Find(target);
        // Returns before the final result is written, so the script sees the 0 set at the start.
        if (!i) return Error("physics_test_overlap:   is not valid.");
        test(i);
    }
    ScriptValue_SetReal(result, hit ? 1.0 : 0.0);
}

// ---- Joints ---------------------------------------------------------------------------------

// Resolves the two instances and their bodies in the order the creators check them; null
// (after the message) when one is missing.
CPhysicsWorld* JointSetup(const char* name, CInstance* self, CInstance* other, ScriptValue* args, CPhysicsObject** a,
                          CPhysicsObject** b) {
    CInstance* ia = ResolveInstance(Int(args[0]), self, other);
    // The comma runs the report first and then returns null, since Error itself gives no value to
    // return.
    if (!ia) return Error(String_Format("Unable to find instance: %d", Int(args[0])).c_str()), nullptr;
    CInstance* ib = ResolveInstance(Int(args[1]), self, other);
    if (!ib) return Error(String_Format("Unable to find instance: %d", Int(args[1])).c_str()), nullptr;
    *a = BodyOf(ia);
    *b = BodyOf(ib);
    // Fetched before the bodies are judged because it decides which message to give: without a
    // world, a missing body is reported as the missing world.
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!*a || !*b) {
        if (w) Error(String_Format("%s: An instance does not have an associated physics representation", name).c_str());
        else Error(kNoWorld);
        return nullptr;
    }
    // Both bodies are already stored in a and b by now, even though null is returned. F_JointGear
    // relies on that.
    if (!w) Error(kNoWorld);
    return w;
}

BUILTIN(F_JointDistance) {
    // -1 is what the script gets for any failure. Joint ids start at 1, so the two cannot be
    // confused.
    ScriptValue_SetReal(result, -1.0);
    CPhysicsObject *a = nullptr, *b = nullptr;
    CPhysicsWorld* w = JointSetup("physics_joint_distance_create", self, other, args, &a, &b);
    if (!w) return;
    const float s = w->scale;
    // The four coordinates are room positions in pixels, one anchor on each body. The creator also
    // returns -1 when it refuses them.
    ScriptValue_SetReal(result, w->CreateDistanceJoint(a, b, F(args[2]) * s, F(args[3]) * s, F(args[4]) * s,
                                                       F(args[5]) * s, Flag(args[6])));
}

BUILTIN(F_JointRevolute) {
    ScriptValue_SetReal(result, -1.0);
    CPhysicsObject *a = nullptr, *b = nullptr;
    CPhysicsWorld* w = JointSetup("physics_joint_revolute_create", self, other, args, &a, &b);
    if (!w) return;
    const float s = w->scale;
    // Only the two limits are given in degrees. The motor speed passed on below is not converted,
    // so it is in radians per second.
    const float lower = static_cast<float>(args[4].val * kPi / 180.0), upper = static_cast<float>(args[5].val * kPi / 180.0);
    ScriptValue_SetReal(result, w->CreateRevoluteJoint(a, b, F(args[2]) * s, F(args[3]) * s, lower, upper, Flag(args[6]),
                                                       F(args[7]), F(args[8]), Flag(args[9]), Flag(args[10])));
}

BUILTIN(F_JointPrismatic) {
    ScriptValue_SetReal(result, -1.0);
    CPhysicsObject *a = nullptr, *b = nullptr;
    CPhysicsWorld* w = JointSetup("physics_joint_prismatic_create", self, other, args, &a, &b);
    if (!w) return;
    const float s = w->scale;
    // The axis stays unscaled because only its direction counts, while the limits are lengths and
    // are scaled. Force and motor speed are passed on in physics units.
    ScriptValue_SetReal(result, w->CreatePrismaticJoint(a, b, F(args[2]) * s, F(args[3]) * s, F(args[4]), F(args[5]),
                                                        F(args[6]) * s, F(args[7]) * s, Flag(args[8]), F(args[9]),
                                                        F(args[10]), Flag(args[11]), Flag(args[12])));
}

BUILTIN(F_JointPulley) {
    ScriptValue_SetReal(result, -1.0);
    CPhysicsObject *a = nullptr, *b = nullptr;
    CPhysicsWorld* w = JointSetup("physics_joint_pulley_create", self, other, args, &a, &b);
    if (!w) return;
    const float s = w->scale;
    // The first two anchor pairs are fixed points in the room and the next two are offsets within
    // each body; all are pixels. The ratio is a plain number and is not scaled.
    ScriptValue_SetReal(result, w->CreatePulleyJoint(a, b, F(args[2]) * s, F(args[3]) * s, F(args[4]) * s,
                                                     F(args[5]) * s, F(args[6]) * s, F(args[7]) * s, F(args[8]) * s,
                                                     F(args[9]) * s, F(args[10]), F(args[11]) * s, F(args[12]) * s,
                                                     Flag(args[13])));
}

BUILTIN(F_JointGear) {
    ScriptValue_SetReal(result, -1.0);
    CPhysicsObject *a = nullptr, *b = nullptr;
    CPhysicsWorld* w = JointSetup("physics_joint_gear_create", self, other, args, &a, &b);
    // Tests the bodies, not w: with both bodies present but no world, the joints are still looked
    // up, so an unknown joint is reported too. The missing world stops the call afterwards.
    if (!a || !b) return;
    CPhysicsJoint* j1 = PhysicsJoint_Find(Int(args[2]));
    CPhysicsJoint* j2 = PhysicsJoint_Find(Int(args[3]));
    if (!j1 || !j2) return Error(kNoJoint);
    if (!w) return;
    // Both joints must be revolute or prismatic and belong to this world, otherwise the result is
    // -1.
    ScriptValue_SetReal(result, w->CreateGearJoint(a, b, j1, j2, F(args[4])));
}

BUILTIN(F_JointEnableMotor) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    CPhysicsJoint* j = PhysicsJoint_Find(Int(args[0]));
    if (!j) return Error(kNoJoint);
    // Joints without a motor ignore this silently; just an unknown id is an error.
    j->EnableMotor(Flag(args[1]));
}

BUILTIN(F_JointGetValue) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    CPhysicsJoint* j = PhysicsJoint_Find(Int(args[0]));
    if (!j) return Error(kNoJoint);
    // The value is passed through as it is, so positions come back in physics units and angles in
    // radians, unlike the pixels and degrees of the phy_ variables.
    ScriptValue_SetReal(result, j->GetValue(Int(args[1])));
}

BUILTIN(F_JointSetValue) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    CPhysicsJoint* j = PhysicsJoint_Find(Int(args[0]));
    if (!j) return Error(kNoJoint);
    // No conversion here either: a motor speed for a revolute joint is in radians per second. A
    // property that does not suit the joint is ignored.
    j->SetValue(Int(args[1]), args[2].val);
}

BUILTIN(F_JointDelete) {
    UNUSED_ARGS;
    ScriptValue_SetReal(result, 0.0);
    // Unlike the handlers above, an unknown id or a missing world passes without a message. Gears
    // built on the joint go with it.
    if (CPhysicsWorld* w = Physics_CurrentWorld()) w->DeleteJoint(Int(args[0]));
}

// ---- Variables ------------------------------------------------------------------------------

bool Put(ScriptValue* out, double d) {
    ScriptValue_SetReal(out, d);
    return true;
}

CPhysicsObject* Body(CInstance* s) { return BodyOf(s); }

// Runs fn only when both the body and the current room's world exist. Otherwise the accessor
// returns false, which tells the caller that the variable was not handled.
template <typename Fn>
bool WithScale(CInstance* s, Fn fn) {
    CPhysicsObject* p = Body(s);
    CPhysicsWorld* w = Physics_CurrentWorld();
    return p && w && fn(p, w);
}

// 0 means no room or a stopped one; the per-step accessors test for it before they divide or
// multiply.
float RoomSpeed() {
    CRoom* r = Room_Current();
    return r ? static_cast<float>(r->speed) : 0.0f;
}

bool GV_Rotation(CInstance* s, int32_t, ScriptValue* o) {
    CPhysicsObject* p = Body(s);
    // Has the sign Box2D uses, opposite to image_angle: an instance bound at image_angle 90 reads
    // -90 here.
    return p && Put(o, p->AngleDegrees());
}
bool SV_Rotation(CInstance* s, int32_t, ScriptValue* v) {
    CPhysicsObject* p = Body(s);
    if (!p) return false;
    // A number that is not finite is dropped inside, yet the write still counts as handled.
    p->SetRotation(v->val);
    return true;
}
bool GV_PosX(CInstance* s, int32_t, ScriptValue* o) {
    return WithScale(s, [&](CPhysicsObject* p, CPhysicsWorld* w) {
        // Turns physics units back into pixels: at scale 0.1 a body at 10 reads as 100.
        return Put(o, p->body->GetPosition().x * w->InverseScale());
    });
}
bool GV_PosY(CInstance* s, int32_t, ScriptValue* o) {
    return WithScale(s, [&](CPhysicsObject* p, CPhysicsWorld* w) {
        return Put(o, p->body->GetPosition().y * w->InverseScale());
    });
}
bool SV_PosX(CInstance* s, int32_t, ScriptValue* v) {
    return WithScale(s, [&](CPhysicsObject* p, CPhysicsWorld* w) {
        // A script sets one axis at a time, so the other is read from the body and written back in
        // physics units, without a trip through pixels.
        p->SetPosition(static_cast<float>(v->val) * w->scale, p->body->GetPosition().y);
        return true;
    });
}
bool SV_PosY(CInstance* s, int32_t, ScriptValue* v) {
    return WithScale(s, [&](CPhysicsObject* p, CPhysicsWorld* w) {
        p->SetPosition(p->body->GetPosition().x, static_cast<float>(v->val) * w->scale);
        return true;
    });
}
bool GV_AngularVelocity(CInstance* s, int32_t, ScriptValue* o) {
    CPhysicsObject* p = Body(s);
    return p && Put(o, p->AngularVelocityDegrees());
}
bool SV_AngularVelocity(CInstance* s, int32_t, ScriptValue* v) {
    CPhysicsObject* p = Body(s);
    if (!p) return false;
    // Takes degrees per second. On a static body it has no effect, though the setter still returns
    // true.
    p->SetAngularVelocity(v->val);
    return true;
}
// Velocity in pixels per second (per = 1) or per step (per = room speed).
template <int Axis, bool PerStep>
bool GV_Velocity(CInstance* s, int32_t, ScriptValue* o) {
    return WithScale(s, [&](CPhysicsObject* p, CPhysicsWorld* w) {
        const b2Vec2 v = p->body->GetLinearVelocity();
        // Axis is fixed when the template is compiled, so each variable gets its own small
        // function and no lookup at run time.
        float value = (Axis == 0 ? v.x : v.y) * w->InverseScale();
        if (PerStep) {
            const float speed = RoomSpeed();
            // At room speed 0 there is no step to measure against.
            value = speed > 0.0f ? value / speed : 0.0f;
        }
        return Put(o, value);
    });
}
// The reverse of GV_Velocity. At scale 0.1 and room speed 60, a phy_speed_x of 4 becomes 0.4 and
// then 24 units per second; reading it gives 24 * 10 / 60 = 4 again.
template <int Axis, bool PerStep>
bool SV_Velocity(CInstance* s, int32_t, ScriptValue* v) {
    return WithScale(s, [&](CPhysicsObject* p, CPhysicsWorld* w) {
        float value = static_cast<float>(v->val) * w->scale;
        if (PerStep) {
            const float speed = RoomSpeed();
            // Without steps there is no per-step speed to convert, so the old velocity stays and
            // the write counts as handled.
            if (speed <= 0.0f) return true;
            value *= speed;
        }
        const b2Vec2 cur = p->body->GetLinearVelocity();
        // Goes through the physics object and not straight to Box2D, so a static body given a
        // nonzero velocity turns kinematic.
        if (Axis == 0) p->SetLinearVelocity(value, cur.y);
        else p->SetLinearVelocity(cur.x, value);
        return true;
    });
}
// The b2Body query is a template argument, so one getter serves the bullet, fixed rotation and
// active variables. Inside it, Flag is that query and hides the Flag function above.
template <bool (b2Body::*Flag)() const>
bool GV_BodyFlag(CInstance* s, int32_t, ScriptValue* o) {
    CPhysicsObject* p = Body(s);
    return p && Put(o, (p->body->*Flag)() ? 1.0 : 0.0);
}
bool SV_Bullet(CInstance* s, int32_t, ScriptValue* v) {
    CPhysicsObject* p = Body(s);
    if (!p) return false;
    // A bullet body gets continuous collision checks against other moving bodies too, which keeps
    // fast ones from passing through.
    p->body->SetBullet(v->val > 0.5);
    return true;
}
bool SV_FixedRotation(CInstance* s, int32_t, ScriptValue* v) {
    CPhysicsObject* p = Body(s);
    if (!p) return false;
    // Calls the physics object's own setter, which restores the spin that Box2D clears; b2Body's
    // version alone would lose it.
    p->SetFixedRotation(v->val > 0.5);
    return true;
}
bool SV_Active(CInstance* s, int32_t, ScriptValue* v) {
    CPhysicsObject* p = Body(s);
    if (!p) return false;
    // A disabled body stays in the world but neither moves nor collides until it is enabled again.
    p->body->SetEnabled(v->val > 0.5);
    return true;
}
bool GV_Mass(CInstance* s, int32_t, ScriptValue* o) {
    CPhysicsObject* p = Body(s);
    return p && Put(o, p->body->GetMass());
}
bool GV_Inertia(CInstance* s, int32_t, ScriptValue* o) {
    CPhysicsObject* p = Body(s);
    return p && Put(o, p->Inertia());
}
template <int Axis>
bool GV_Com(CInstance* s, int32_t, ScriptValue* o) {
    return WithScale(s, [&](CPhysicsObject* p, CPhysicsWorld* w) {
        // The centre of mass in the room, not the body's origin, so it differs from phy_position_x
        // and phy_position_y when the mass lies off the origin.
        const b2Vec2 c = p->body->GetWorldCenter();
        return Put(o, (Axis == 0 ? c.x : c.y) * w->InverseScale());
    });
}
// The type is compared live, so the answer changes when a velocity turns a static body kinematic.
template <b2BodyType Type>
bool GV_Type(CInstance* s, int32_t, ScriptValue* o) {
    CPhysicsObject* p = Body(s);
    return p && Put(o, p->body->GetType() == Type ? 1.0 : 0.0);
}
bool GV_Sleeping(CInstance* s, int32_t, ScriptValue* o) {
    CPhysicsObject* p = Body(s);
    // Box2D tells whether the body is awake, so the answer is turned round.
    return p && Put(o, p->body->IsAwake() ? 0.0 : 1.0);
}
bool GV_CollisionPoints(CInstance* s, int32_t, ScriptValue* o) {
    CPhysicsWorld* w = Physics_CurrentWorld();
    // Asks the world about the instance without testing for a body first.
    return w && Put(o, w->GetCollisionPointCount(s));
}
// One template covers the point and normal variables on both axes. n is the index the script
// gives, and a negative or unknown one returns false instead of a value.
template <bool Normal, int Axis>
bool GV_CollisionValue(CInstance* s, int32_t n, ScriptValue* o) {
    CPhysicsWorld* w = Physics_CurrentWorld();
    float x = 0.0f, y = 0.0f;
    if (!w || n < 0) return false;
    // Both calls fill x and y together, and Axis then picks one; the other is dropped.
    const bool ok = Normal ? w->GetCollisionNormal(s, n, &x, &y) : w->GetCollisionPoint(s, n, &x, &y);
    return ok && Put(o, Axis == 0 ? x : y);
}
bool GV_DisplayAA(CInstance*, int32_t, ScriptValue* o) { return Put(o, g_Graphics.antialiasMask); }
// The step time is converted to double because script numbers are doubles.
bool GV_DeltaTime(CInstance*, int32_t, ScriptValue* o) { return Put(o, static_cast<double>(g_StepDeltaTime)); }
bool GV_WebGL(CInstance*, int32_t, ScriptValue* o) { return Put(o, 1.0); }
}  // namespace

// Links names to accessors. The last number is 1 where a setter is given and 0 where it is null,
// and the two should be kept in step when a line changes.
void Physics_RegisterVariables() {
    Variable_BuiltIn_Add("phy_rotation", GV_Rotation, SV_Rotation, 1);
    Variable_BuiltIn_Add("phy_position_x", GV_PosX, SV_PosX, 1);
    Variable_BuiltIn_Add("phy_position_y", GV_PosY, SV_PosY, 1);
    Variable_BuiltIn_Add("phy_angular_velocity", GV_AngularVelocity, SV_AngularVelocity, 1);
    // The template arguments are the axis, 0 for x and 1 for y, and whether the speed is per step.
    // The phy_speed pair differs from this one only in that second argument.
    Variable_BuiltIn_Add("phy_linear_velocity_x", GV_Velocity<0, false>, SV_Velocity<0, false>, 1);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GV_Velocity<1, false>, SV_Velocity<1, false>, 1);
    Variable_BuiltIn_Add("phy_speed_x", GV_Velocity<0, true>, SV_Velocity<0, true>, 1);
    Variable_BuiltIn_Add("phy_speed_y", GV_Velocity<1, true>, SV_Velocity<1, true>, 1);
    Variable_BuiltIn_Add("phy_bullet", GV_BodyFlag<&b2Body::IsBullet>, SV_Bullet, 1);
    Variable_BuiltIn_Add("phy_fixed_rotation", GV_BodyFlag<&b2Body::IsFixedRotation>, SV_FixedRotation, 1);
    Variable_BuiltIn_Add("phy_active", GV_BodyFlag<&b2Body::IsEnabled>, SV_Active, 1);
    // From here on the setters are null, so these values can only be read.
    Variable_BuiltIn_Add("phy_mass", GV_Mass, nullptr, 0);
    Variable_BuiltIn_Add("phy_inertia", GV_Inertia, nullptr, 0);
    Variable_BuiltIn_Add("phy_com_x", GV_Com<0>, nullptr, 0);
    Variable_BuiltIn_Add("phy_com_y", GV_Com<1>, nullptr, 0);
    Variable_BuiltIn_Add("phy_dynamic", GV_Type<b2_dynamicBody>, nullptr, 0);
    Variable_BuiltIn_Add("phy_kinematic", GV_Type<b2_kinematicBody>, nullptr, 0);
    Variable_BuiltIn_Add("phy_sleeping", GV_Sleeping, nullptr, 0);
    Variable_BuiltIn_Add("phy_collision_points", GV_CollisionPoints, nullptr, 0);
    Variable_BuiltIn_Add("phy_collision_x", GV_CollisionValue<false, 0>, nullptr, 0);
    Variable_BuiltIn_Add("phy_collision_y", GV_CollisionValue<false, 1>, nullptr, 0);
    Variable_BuiltIn_Add("phy_col_normal_x", GV_CollisionValue<true, 0>, nullptr, 0);
    Variable_BuiltIn_Add("phy_col_normal_y", GV_CollisionValue<true, 1>, nullptr, 0);
    // The last three have nothing to do with bodies; their getters ignore the instance and answer
    // even without a world.
    Variable_BuiltIn_Add("display_aa", GV_DisplayAA, nullptr, 0);
    Variable_BuiltIn_Add("delta_time", GV_DeltaTime, nullptr, 0);
    Variable_BuiltIn_Add("webgl_enabled", GV_WebGL, nullptr, 0);
}

// The number after each handler is its argument count. Handlers index args without checking, so it
// must cover the highest index they read: the pulley reads up to args[13] and needs 14.
void InitPhysicsFunctions() {
    Code_Function_Add("physics_world_create", F_WorldCreate, 1);
    Code_Function_Add("physics_world_gravity", F_WorldGravity, 2);
    Code_Function_Add("physics_world_update_speed", F_WorldUpdateSpeed, 1);
    Code_Function_Add("physics_world_update_iterations", F_WorldUpdateIterations, 1);
    Code_Function_Add("physics_world_draw_debug", F_WorldDrawDebug, 1);
    Code_Function_Add("physics_pause_enable", F_PauseEnable, 1);
    Code_Function_Add("physics_fixture_create", F_FixtureCreate, 0);
    Code_Function_Add("physics_fixture_set_kinematic", F_FixtureSetKinematic, 1);
    Code_Function_Add("physics_fixture_set_awake", F_FixtureSetAwake, 2);
    Code_Function_Add("physics_fixture_set_density", F_FixtureSetDensity, 2);
    Code_Function_Add("physics_fixture_set_restitution", F_FixtureSetRestitution, 2);
    Code_Function_Add("physics_fixture_set_friction", F_FixtureSetFriction, 2);
    Code_Function_Add("physics_fixture_set_collision_group", F_FixtureSetGroup, 2);
    Code_Function_Add("physics_fixture_set_sensor", F_FixtureSetSensor, 2);
    Code_Function_Add("physics_fixture_set_linear_damping", F_FixtureSetLinearDamping, 2);
    Code_Function_Add("physics_fixture_set_angular_damping", F_FixtureSetAngularDamping, 2);
    Code_Function_Add("physics_fixture_set_circle_shape", F_FixtureSetCircle, 2);
    Code_Function_Add("physics_fixture_set_box_shape", F_FixtureSetBox, 3);
    Code_Function_Add("physics_fixture_set_polygon_shape", F_FixtureSetPolygon, 1);
    Code_Function_Add("physics_fixture_add_point", F_FixtureAddPoint, 3);
    Code_Function_Add("physics_fixture_bind", F_FixtureBind, 2);
    Code_Function_Add("physics_fixture_delete", F_FixtureDelete, 1);
    Code_Function_Add("physics_apply_force", F_ApplyForce, 4);
    Code_Function_Add("physics_apply_impulse", F_ApplyImpulse, 4);
    Code_Function_Add("physics_apply_local_force", F_ApplyLocalForce, 4);
    Code_Function_Add("physics_apply_local_impulse", F_ApplyLocalImpulse, 4);
    Code_Function_Add("physics_apply_torque", F_ApplyTorque, 1);
    Code_Function_Add("physics_mass_properties", F_MassProperties, 4);
    Code_Function_Add("physics_draw_debug", F_DrawDebug, 0);
    Code_Function_Add("physics_test_overlap", F_TestOverlap, 4);
    Code_Function_Add("physics_joint_distance_create", F_JointDistance, 7);
    Code_Function_Add("physics_joint_revolute_create", F_JointRevolute, 11);
    Code_Function_Add("physics_joint_prismatic_create", F_JointPrismatic, 13);
    Code_Function_Add("physics_joint_pulley_create", F_JointPulley, 14);
    Code_Function_Add("physics_joint_gear_create", F_JointGear, 5);
    Code_Function_Add("physics_joint_enable_motor", F_JointEnableMotor, 2);
    Code_Function_Add("physics_joint_get_value", F_JointGetValue, 2);
    Code_Function_Add("physics_joint_set_value", F_JointSetValue, 3);
    Code_Function_Add("physics_joint_delete", F_JointDelete, 1);
}
