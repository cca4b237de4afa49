// The physics world on real Box2D: sub-stepping against a bare Box2D world, copy-back, contact
// points across manifolds, fixtures and bodies, the physics variables, joint properties and
// the checking layer that keeps Box2D's assertions from ending the player.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "GameFixture.h"
#include "Port/Dialogs/Dialogs.h"

using namespace gamefix;

namespace {

class Physics : public Game {
public:
    void SetUp() override {
        Game::SetUp();
        Variable_BuiltIn_Clear();
        Variable_BuiltIns_RegisterAll();
        Code_Error_Reset();
        // Answers each dialog with 0, so an error raised on purpose does not wait for a person.
        Dialogs_SetResponder([](const DialogRequest&) { return 0; });
        Console_SetCapture(&console);
        room = MakeRoom(0, true);
        room->speed = 30;
        room->physics_world = Physics_CreateWorld(0.1f, 30);
        world = room->physics_world;
    }
    void TearDown() override {
        // The last test installs the assert handler and leaves it in place, so it is taken out
        // here before another test runs.
        Physics_ResetAssertHandler();
        FreeRooms();
        // Tests do not delete the fixture records they create; they are dropped together here.
        PhysicsFixture_DeleteAll();
        PhysicsJoint_DeleteAll();
        Console_SetCapture(nullptr);
        Dialogs_SetResponder(nullptr);
        Variable_BuiltIn_Clear();
        Game::TearDown();
    }

    // A box of half extents (hw, hh) pixels bound to a new instance at (x, y).
    CInstance* Box(float x, float y, float hw, float hh, float density, bool kinematic = false) {
        // The shape is set in metres, so a half extent of 5 pixels becomes 0.5. Density and the
        // kinematic flag have to be set before the bind, which chooses the body type from them. If
        // the bind is refused, the instance is still returned, with a null physics_object.
        CInstance* i = room->CreateInstance(x, y, 0);
        CPhysicsFixture* f = PhysicsFixture_Create();
        f->SetBoxShape(hw * world->scale, hh * world->scale);
        f->def.density = density;
        f->kinematic = kinematic;
        world->BindFixture(f, i);
        return i;
    }
    // Returns whether the read succeeded, so a test can also check that a read is refused; *out is
    // written in either case and means something only on true.
    bool Get(CInstance* i, const char* name, double* out, int32_t index = 0) {
        ScriptValue sv{};
        const bool ok = Variable_GetValue(i, Variable_BuiltIn_Find(name), index, &sv);
        *out = sv.val;
        ScriptValue_Free(&sv);
        return ok;
    }
    // For reads that have to work: a failure is reported with the variable's name, and the test
    // goes on.
    double Read(CInstance* i, const char* name) {
        double v = -12345;
        EXPECT_TRUE(Get(i, name, &v)) << name;
        return v;
    }
    // The result says whether the write was accepted, not that a value changed: at room speed 0 a
    // write of phy_speed_x returns true and leaves the body alone.
    bool Set(CInstance* i, const char* name, double v) {
        ScriptValue sv{};
        ScriptValue_SetReal(&sv, v);
        return Variable_SetValue(i, Variable_BuiltIn_Find(name), 0, &sv);
    }
    std::string console;
    CRoom* room = nullptr;
    CPhysicsWorld* world = nullptr;
};

// One game step against a bare Box2D world given the sub-steps the step should take.
TEST_F(Physics, GameStepsSubStepLikeTheSameSceneSteppedByHand) {
    struct Case {
        int32_t update, roomSpeed;
        std::vector<float> steps;
    };
    // Each case lists the sub-steps of one game step. The ratio update / roomSpeed gives the whole
    // sub-steps and a shorter last one for the rest: 50 / 30 is 1.667, so one of 1/50 and one of
    // 0.667/50, together 1/30 of a second. At 30 / 60 there is only the half step, and update
    // speed 0 gives none.
    const Case cases[] = {
        {60, 30, {1.0f / 60, 1.0f / 60}},
        {30, 60, {1.0f / 30 * 0.5f}},
        {50, 30, {1.0f / 50, (50.0f / 30 - 1) * (1.0f / 50)}},
        {30, 30, {1.0f / 30}},
        {0, 30, {}},
    };
    for (const Case& c : cases) {
        world->updateSpeed = c.update;
        CInstance* i = Box(100, 100, 5, 5, 1);
        // The damping has to match the twin's below, or the two would fall at different speeds.
        i->physics_object->body->SetLinearDamping(2.0f);
        b2World bare(b2Vec2(0, 10));
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(10, 10);
        bd.linearDamping = 2.0f;
        b2Body* twin = bare.CreateBody(&bd);
        // The twin copies the box in metres: 100 pixels is position 10, 5 pixels is half extent
        // 0.5, with the same density 1.
        b2PolygonShape s;
        s.SetAsBox(0.5f, 0.5f);
        twin->CreateFixture(&s, 1.0f);
        // Two game steps, so the second one starts with a body that is already moving.
        for (int k = 0; k < 2; ++k) {
            world->Step(c.roomSpeed);
            for (float d : c.steps) bare.Step(d, 10, 10);
        }
        EXPECT_FLOAT_EQ(i->physics_object->body->GetPosition().y, twin->GetPosition().y) << c.update << "/" << c.roomSpeed;
        EXPECT_FLOAT_EQ(i->y, twin->GetPosition().y * (1.0f / 0.1f)) << c.update << "/" << c.roomSpeed;
        // Removed so that the next case has its box alone in the shared world.
        room->RemoveInstance(i);
    }
}

TEST_F(Physics, RoomSpeedZeroPauseAndCopyBack) {
    CInstance* i = Box(100, 100, 5, 5, 1);
    b2Body* b = i->physics_object->body;
    world->Step(0);  // nothing at all
    EXPECT_FLOAT_EQ(b->GetPosition().y, 10.0f);
    world->paused = true;
    world->Step(30);
    EXPECT_FLOAT_EQ(b->GetPosition().y, 10.0f);
    world->paused = false;
    // Update speed 0 runs no sub-step but still copies bodies back to their instances.
    world->updateSpeed = 0;
    // Moving the body by hand makes the copy visible without a sub-step: (3, 4) metres becomes
    // (30, 40) pixels. The angle changes sign and goes from radians to degrees, so 0.5 becomes
    // about -28.65.
    b->SetTransform(b2Vec2(3, 4), 0.5f);
    world->Step(30);
    EXPECT_FLOAT_EQ(i->x, 30.0f);
    EXPECT_FLOAT_EQ(i->y, 40.0f);
    EXPECT_FLOAT_EQ(i->image_angle, static_cast<float>(-0.5 * 180.0 / 3.1415927410125732));
    // A body whose user data names no instance is simulated but copied nowhere: it moves, and
    // the instance still shows its own body.
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    b2Body* stray = world->world->CreateBody(&bd);
    stray->SetLinearVelocity(b2Vec2(0, 3));
    world->updateSpeed = 30;
    world->Step(30);
    // One sub-step of 1/30 second at 3 metres per second moves the body 0.1 metres.
    EXPECT_FLOAT_EQ(stray->GetPosition().y, 3.0f / 30);
    EXPECT_FLOAT_EQ(i->x, b->GetPosition().x * 10.0f);
    EXPECT_FLOAT_EQ(i->y, b->GetPosition().y * 10.0f);
    // A huge update speed is capped instead of stalling the step: the step takes as many
    // sub-steps as the cap allows, as a bare world stepped that often by hand.
    // (From rest, so that the sub-steps' tiny gains are not lost in the rounding.)
    b->SetLinearVelocity(b2Vec2(0, 0));
    b2World bare(b2Vec2(0, 10));
    b2Body* twin = bare.CreateBody(&bd);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    twin->CreateFixture(&shape, 1.0f);
    world->updateSpeed = 2000000000;
    // At room speed 1 this asks for two thousand million sub-steps, so the cap decides how many
    // run.
    world->Step(1);
    for (int32_t n = 0; n < kPhysicsMaxSubSteps; ++n) bare.Step(1.0f / 2000000000.0f, 10, 10);
    // Velocities are compared, not positions, since the two bodies stand in different places. The
    // check against 0 keeps a step that did nothing from passing.
    EXPECT_GT(b->GetLinearVelocity().y, 0.0f);
    EXPECT_FLOAT_EQ(b->GetLinearVelocity().y, twin->GetLinearVelocity().y);
}

TEST_F(Physics, CopiedWorldKeepsChangedGravityAndSettings) {
    // A gravity unlike the (0, 10) used by the other scenes shows that the copy takes the current
    // value. Bodies are not copied.
    world->SetGravity(3, -4);
    world->iterations = 7;
    CPhysicsWorld* copy = Physics_CopyWorld(world);
    EXPECT_EQ(copy->world->GetGravity(), b2Vec2(3, -4));
    EXPECT_EQ(copy->iterations, 7);
    EXPECT_EQ(copy->world->GetBodyCount(), 0);
    // The copy belongs to no room, so the test deletes it itself.
    Physics_DeleteWorld(copy);
}

TEST_F(Physics, ContactPointsRunAcrossManifoldsForTheTwoInstancesOnly) {
    CInstance* a = Box(10, 10, 5, 5, 1);
    CInstance* b = Box(30, 10, 5, 5, 1);
    CInstance* third = Box(50, 10, 5, 5, 1);
    // Filled in by hand in place of a real contact: two manifolds of two points each, with
    // opposite normals and different first points so that a mixed-up index shows.
    CPhysicsCollision r;
    r.count = 2;
    r.idA = a->id;
    r.idB = b->id;
    for (int m = 0; m < 2; ++m) {
        r.manifolds[m].pointCount = 2;
        r.world[m].normal.Set(0, m == 0 ? 1.0f : -1.0f);
        r.world[m].points[0].Set(1.0f + m, 2.0f);
        r.world[m].points[1].Set(5.0f, 6.0f);
    }
    // The collision variables read the record that current points to, which the game sets while an
    // event runs.
    world->current = &r;
    EXPECT_EQ(world->GetCollisionPointCount(a), 4);
    EXPECT_EQ(world->GetCollisionPointCount(b), 4);
    EXPECT_EQ(world->GetCollisionPointCount(third), 0);
    double v;
    EXPECT_DOUBLE_EQ(Read(a, "phy_collision_points"), 4);
    // Point indices run on through the manifolds: index 2 is point 0 of manifold 1, whose x of 1 +
    // 1 = 2 metres is 20 pixels. The normal at the same index is -1 and is not scaled.
    ASSERT_TRUE(Get(b, "phy_collision_x", &v, 2));
    EXPECT_FLOAT_EQ(static_cast<float>(v), 20.0f);  // first point of the second manifold, in pixels
    ASSERT_TRUE(Get(b, "phy_col_normal_y", &v, 2));
    EXPECT_DOUBLE_EQ(v, -1.0);
    // With four points the valid indices are 0 to 3; 4 and -1 are refused, as is an instance
    // outside the pair.
    EXPECT_FALSE(Get(a, "phy_collision_x", &v, 4));
    EXPECT_FALSE(Get(a, "phy_collision_x", &v, -1));
    EXPECT_FALSE(Get(third, "phy_collision_y", &v, 0));
    // r is a local, so the world has to let go of its address before the test returns. Without a
    // current collision the count reads 0 and is not an error.
    world->current = nullptr;
    EXPECT_DOUBLE_EQ(Read(a, "phy_collision_points"), 0);

    // A ninth manifold for one pair is dropped with a warning.
    for (int k = r.count; k < 9; ++k) r.AddManifold(r.manifolds[0], r.world[0]);
    EXPECT_EQ(r.count, 8);
    EXPECT_NE(console.find("WARNING: Too many manifolds in collision\n"), std::string::npos);
}

TEST_F(Physics, PolygonPointsMustRunClockwiseOnScreen) {
    CPhysicsFixture* f = PhysicsFixture_Create();
    EXPECT_FALSE(f->AddPoint(0, 0));  // not a polygon yet
    f->SetPolygonShape();
    // With y pointing down, this order goes right, down and left, which is clockwise on screen.
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 10}}) EXPECT_TRUE(f->AddPoint(x, y));
    // Setting the polygon shape again starts an empty point list, so one record serves for several
    // outlines.
    f->SetPolygonShape();
    EXPECT_TRUE(f->AddPoint(0, 10));
    EXPECT_TRUE(f->AddPoint(10, 10));
    // Two points have no turn yet, so the wrong direction shows up at the third: right and then up
    // is anti-clockwise.
    EXPECT_FALSE(f->AddPoint(10, 0));
    EXPECT_NE(std::string(Code_Error_Last()).find("is concave or ordered anti-clockwise"), std::string::npos);
    f->SetPolygonShape();
    // Eight points, 45 degrees apart on a circle of radius 10, fill the list; the results are not
    // checked here because the limit is what counts.
    for (int k = 0; k < 8; ++k) f->AddPoint(std::cos(-k * 0.785398f) * 10, std::sin(-k * 0.785398f) * 10);
    EXPECT_FALSE(f->AddPoint(1, 1));  // a ninth point
    EXPECT_EQ(f->pointCount, 8);
}

TEST_F(Physics, BodyTypeAndBindingFollowTheFixture) {
    struct Case {
        float density;
        bool kinematic;
        b2BodyType type;
    };
    // Density comes first: a body with density 1 is dynamic although it is marked kinematic. The
    // flag matters at density 0, where it decides between static and kinematic.
    for (const Case& c : {Case{0, false, b2_staticBody}, Case{0, true, b2_kinematicBody}, Case{1, true, b2_dynamicBody}}) {
        CInstance* i = Box(100, 100, 5, 5, c.density, c.kinematic);
        EXPECT_EQ(i->physics_object->body->GetType(), c.type) << c.density << c.kinematic;
    }
    // One record bound twice: one body, two fixtures; the record changing later changes neither.
    CInstance* i = room->CreateInstance(0, 0, 0);
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetCircleShape(1);
    world->BindFixture(f, i);
    world->BindFixture(f, i);
    f->SetCircleShape(3);
    b2Body* body = i->physics_object->body;
    int n = 0;
    // Both fixtures keep radius 1 although the record now says 3, as the bind copied the shape.
    for (b2Fixture* x = body->GetFixtureList(); x; x = x->GetNext(), ++n) EXPECT_FLOAT_EQ(x->GetShape()->m_radius, 1.0f);
    EXPECT_EQ(n, 2);
    // Too few polygon points: the fatal error, and no fixture is added.
    CInstance* j = room->CreateInstance(0, 0, 0);
    CPhysicsFixture* few = PhysicsFixture_Create();
    few->SetPolygonShape();
    // Two points pass AddPoint because the outline may still grow; the bind is where fewer than
    // three are refused.
    few->AddPoint(0, 0);
    few->AddPoint(1, 0);
    world->BindFixture(few, j);
    EXPECT_EQ(j->physics_object, nullptr);
    EXPECT_NE(std::string(Code_Error_Last()).find("Too few vertices in polygon shape fixture for objA"), std::string::npos);
}

TEST_F(Physics, VariablesConvertBetweenRoomAndWorldUnits) {
    CInstance* i = Box(30, 40, 5, 5, 1);
    b2Body* b = i->physics_object->body;
    b->SetLinearVelocity(b2Vec2(3, 0));
    // The body moves at 3 metres per second, which is 30 pixels per second, or 30 / 30 = 1 pixel
    // per step at room speed 30.
    EXPECT_FLOAT_EQ(Read(i, "phy_position_x"), 30);
    EXPECT_FLOAT_EQ(Read(i, "phy_linear_velocity_x"), 30);
    EXPECT_FLOAT_EQ(Read(i, "phy_speed_x"), 1);
    ASSERT_TRUE(Set(i, "phy_position_x", 50));
    // Writing x alone has to leave y where it was.
    EXPECT_FLOAT_EQ(b->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(b->GetPosition().y, 4.0f);
    EXPECT_DOUBLE_EQ(Read(i, "webgl_enabled"), 1);
    EXPECT_DOUBLE_EQ(Read(i, "phy_dynamic"), 1);
    EXPECT_FLOAT_EQ(Read(i, "phy_mass"), b->GetMass());
    // Fixed rotation keeps the spin.
    b->SetAngularVelocity(2);
    ASSERT_TRUE(Set(i, "phy_fixed_rotation", 1));
    EXPECT_FLOAT_EQ(b->GetAngularVelocity(), 2.0f);
    // phy_rotation 90 shows as image_angle -90 after the copy-back.
    ASSERT_TRUE(Set(i, "phy_rotation", 90));
    world->updateSpeed = 0;
    world->Step(30);
    EXPECT_FLOAT_EQ(i->image_angle, -90.0f);
    // At room speed 0 the per-step speed reads 0 and writes nothing.
    room->speed = 0;
    EXPECT_DOUBLE_EQ(Read(i, "phy_speed_x"), 0);
    EXPECT_TRUE(Set(i, "phy_speed_x", 4));
    EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, 3.0f);
    room->speed = 30;

    // Reads without a body, or without a world, fail.
    CInstance* bare = room->CreateInstance(0, 0, 0);
    double v;
    EXPECT_FALSE(Get(bare, "phy_mass", &v));
    // Position needs the world's scale to become pixels and fails without a world; mass comes from
    // the body alone and still works.
    room->physics_world = nullptr;
    EXPECT_FALSE(Get(i, "phy_position_x", &v));
    EXPECT_TRUE(Get(i, "phy_mass", &v));
    // Put back so that the room holds its world again when TearDown frees the rooms.
    room->physics_world = world;
}

TEST_F(Physics, StaticBodiesTurnKinematicWhenGivenASpeedAndForcesLeaveThemAsleep) {
    CInstance* s = Box(10, 10, 5, 5, 0);
    CInstance* k = Box(30, 10, 5, 5, 0, true);
    // The kinematic body is put to sleep by hand; the static one reads as asleep without that. The
    // forces below must wake neither.
    k->physics_object->body->SetAwake(false);
    for (CInstance* i : {s, k}) {
        i->physics_object->ApplyForce(0, 0, 100, 100);
        i->physics_object->ApplyTorque(5);
        i->physics_object->ApplyImpulse(0, 0, 1, 1);
        EXPECT_DOUBLE_EQ(Read(i, "phy_sleeping"), 1);
        EXPECT_EQ(i->physics_object->body->GetLinearVelocity(), b2Vec2(0, 0));
    }
    // 2 pixels per step at room speed 30 is 60 pixels or 6 metres per second. A static body cannot
    // move, so the write turns it kinematic, and one step of 1/30 second takes it from x 10 to 12.
    ASSERT_TRUE(Set(s, "phy_speed_x", 2));
    EXPECT_DOUBLE_EQ(Read(s, "phy_kinematic"), 1);
    world->Step(30);
    EXPECT_NEAR(s->x, 12.0f, 1e-4);
}

TEST_F(Physics, JointPropertiesAndRecordsThatFollowTheirJoints) {
    CInstance* ground = Box(100, 200, 50, 5, 0);
    CInstance* a = Box(100, 100, 5, 5, 1);
    CInstance* b = Box(150, 100, 5, 5, 1);
    CPhysicsObject *pg = ground->physics_object, *pa = a->physics_object, *pb = b->physics_object;
    // The creating calls return the record's id, above 0 and rising, or -1 when refused. Here the
    // revolute joint ties a to the ground, the prismatic one ties b to the ground and the distance
    // joint links a and b.
    const int32_t rev = world->CreateRevoluteJoint(pg, pa, 10, 10, -1, 1, true, 50, 2, true, false);
    const int32_t pri = world->CreatePrismaticJoint(pg, pb, 15, 10, 0, 1, -1, 1, true, 10, 1, true, false);
    const int32_t dist = world->CreateDistanceJoint(pa, pb, 10, 10, 15, 10, false);
    ASSERT_GT(rev, 0);
    ASSERT_GT(pri, rev);
    CPhysicsJoint* r = PhysicsJoint_Find(rev);
    CPhysicsJoint* p = PhysicsJoint_Find(pri);
    r->SetValue(10, 99);
    EXPECT_EQ(r->GetValue(10), 0);  // the maximum is written, never read
    // The write has to be checked on the Box2D joint itself, since reading the same property back
    // gives 0.
    EXPECT_FLOAT_EQ(static_cast<b2RevoluteJoint*>(r->joint)->GetMaxMotorTorque(), 99.0f);
    EXPECT_EQ(p->GetValue(8), 0);
    EXPECT_EQ(r->GetValue(11), 0);
    EXPECT_EQ(r->GetValue(20), 0);
    EXPECT_DOUBLE_EQ(r->GetValue(7), 2);
    EXPECT_DOUBLE_EQ(r->GetValue(0), 10);
    // A gear needs two revolute or prismatic joints.
    EXPECT_EQ(world->CreateGearJoint(pa, pb, r, PhysicsJoint_Find(dist), 1), -1);
    // The gear leans on the revolute and the prismatic joint, so it must go before either of them.
    const int32_t gear = world->CreateGearJoint(pa, pb, r, p, 1);
    ASSERT_GT(gear, 0);
    world->Step(30);
    // Destroying a body takes its joints and their records, the gear first.
    const int32_t before = PhysicsJoint_Count();
    // Removing a takes three records: its revolute and distance joints, and the gear that uses the
    // revolute one. The prismatic joint does not touch a and stays.
    room->RemoveInstance(a);
    EXPECT_EQ(PhysicsJoint_Find(rev), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(dist), nullptr);
    EXPECT_NE(PhysicsJoint_Find(pri), nullptr);
    EXPECT_EQ(PhysicsJoint_Count(), before - 3);
    // Stepping after the removal shows that the world holds no joint that refers to the destroyed
    // body.
    world->Step(30);
    world->Step(30);
    // Deleting a joint that a gear leans on takes the gear too.
    const int32_t rev2 = world->CreateRevoluteJoint(pg, pb, 15, 10, 0, 0, false, 0, 0, false, false);
    // The new gear reuses p, the prismatic joint that outlived a.
    const int32_t gear2 = world->CreateGearJoint(pg, pb, PhysicsJoint_Find(rev2), p, 2);
    ASSERT_GT(gear2, 0);
    EXPECT_TRUE(world->DeleteJoint(pri));
    EXPECT_EQ(PhysicsJoint_Find(gear2), nullptr);
    world->Step(30);
    // A world going away drops its joint records and detaches its bodies.
    Physics_DeleteWorld(world);
    // Both pointers are cleared, because the world they named is deleted and TearDown still goes
    // through the room.
    room->physics_world = world = nullptr;
    EXPECT_EQ(PhysicsJoint_Count(), 0);
    EXPECT_EQ(b->physics_object, nullptr);
}

// Every input Box2D asserts on is refused: with the handler installed the reason is a run-time
// error, without it nothing is said; the player goes on either way.
TEST_F(Physics, InputsBox2DWouldAbortOnAreRefused) {
    using Call = std::function<void(Physics&)>;
    // Writes the points straight into the record, past the checks of AddPoint, so the bind itself
    // has to refuse them. The points are captured by value because the returned function outlives
    // this call, and the break keeps the writes inside the array.
    auto polygon = [](std::vector<b2Vec2> pts) {
        return [pts](Physics& t) {
            CPhysicsFixture* f = PhysicsFixture_Create();
            f->SetPolygonShape();
            for (const b2Vec2& p : pts) {
                f->points[f->pointCount++] = p;
                if (f->pointCount == kPhysicsMaxPoints) break;
            }
            CInstance* i = t.room->CreateInstance(0, 0, 0);
            t.world->BindFixture(f, i);
            EXPECT_EQ(i->physics_object, nullptr);
        };
    };
    // Each call makes a new box, so body(t), body(t) gives two different bodies.
    auto body = [](Physics& t) { return t.Box(10, 10, 5, 5, 1)->physics_object; };
    // A refused bind leaves physics_object null and a refused joint returns -1. The mass and force
    // entries have no such result and are judged by the error text alone. For the mass data, Box2D
    // moves the inertia to the centre (1, 1) by taking off mass * distance squared: 3 - 2 * 2 =
    // -1, which it does not accept.
    const std::pair<const char*, Call> cases[] = {
        {"collinear polygon", polygon({{0, 0}, {1, 0}, {2, 0}})},
        {"tiny polygon", polygon({{0, 0}, {0.001f, 0}, {0.001f, 0.001f}})},
        {"zero-area box with density", [](Physics& t) { EXPECT_EQ(t.Box(10, 10, 0, 0, 1)->physics_object, nullptr); }},
        {"negative damping",
         [](Physics& t) {
             CPhysicsFixture* f = PhysicsFixture_Create();
             f->SetCircleShape(1);
             f->linearDamping = -1;
             CInstance* i = t.room->CreateInstance(0, 0, 0);
             t.world->BindFixture(f, i);
             EXPECT_EQ(i->physics_object, nullptr);
         }},
        {"NaN position",
         [](Physics& t) {
             CInstance* i = t.room->CreateInstance(0, 0, 0);
             // The position goes into the new body's definition, so the refusal has to come before
             // Box2D creates the body.
             i->x = NAN;
             CPhysicsFixture* f = PhysicsFixture_Create();
             f->SetCircleShape(1);
             t.world->BindFixture(f, i);
             EXPECT_EQ(i->physics_object, nullptr);
         }},
        {"joint of a body with itself",
         [&](Physics& t) {
             CPhysicsObject* a = body(t);
             EXPECT_EQ(t.world->CreateDistanceJoint(a, a, 0, 0, 1, 1, false), -1);
         }},
        {"prismatic lower above upper",
         [&](Physics& t) {
             EXPECT_EQ(t.world->CreatePrismaticJoint(body(t), body(t), 0, 0, 1, 0, 2, 1, true, 0, 0, false, false), -1);
         }},
        {"revolute lower above upper",
         [&](Physics& t) {
             EXPECT_EQ(t.world->CreateRevoluteJoint(body(t), body(t), 0, 0, 1, -1, true, 0, 0, false, false), -1);
         }},
        {"pulley ratio 0",
         [&](Physics& t) {
             EXPECT_EQ(t.world->CreatePulleyJoint(body(t), body(t), 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, false), -1);
         }},
        {"mass data with too little inertia", [&](Physics& t) { body(t)->SetMassData(2, 1, 1, 3); }},
        {"non-finite force", [&](Physics& t) { body(t)->ApplyForce(0, 0, INFINITY, 0); }},
    };
    // The round without the handler has to come first, as the handler stays installed until
    // TearDown.
    for (bool debug : {false, true}) {
        if (debug) Physics_InstallAssertHandler();
        for (const auto& [name, call] : cases) {
            // Cleared before each call so that the text read afterwards belongs to this case.
            Code_Error_Reset();
            call(*this);
            const std::string last = Code_Error_Last();
            if (debug) EXPECT_FALSE(last.empty()) << name;
            else EXPECT_TRUE(last.empty()) << name << ": " << last;
        }
        // The world has to be able to step after a whole round of refused calls, with the boxes
        // that body() left in it.
        world->Step(30);
    }
}

}  // namespace
