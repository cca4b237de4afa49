// Games with a physics room played by the player's own loop on both executors: collision
// events from contacts (sensors, resting bodies, sub-steps and their manifolds), categories
// from the collision events, and events that destroy instances, bodies and the room itself.
#include <algorithm>

#include "GameSupport.h"

namespace {

using game::Ev;

// Writes small games whose events are script text, plays them with PlayBoth and compares the lines
// they print. PhysicsRoom needs the index that g.Room returns and has to run before g.Write, while
// Bind supplies the create event that gives an instance its body. Object indices follow the order
// of the g.Object calls, and both the room lists and the collision events use them, so moving an
// object changes what they name. The scripts count steps or set an alarm to reach game_end by
// themselves.
class PhysicsGame : public game::SaveAreaTest {
protected:
    // Makes the room a physics room of the given speed (scale 0.1, gravity 10 down).
    static void PhysicsRoom(game::Game& g, int32_t room, int32_t speed) {
        // Taken by reference, so the settings land in the game that is written out later.
        auto& r = *g.w.Section<tavw::RoomSection>().rooms[static_cast<size_t>(room)];
        r.physics = true;
        r.speed = speed;
        r.pixelsToMetres = 0.1f;
        r.gravityY = 10;
    }
    // The extra calls (density, sensor) go to the same fixture f and have to come before the bind,
    // as a later change to f does not reach what was bound. The target -1 is the script's self,
    // the instance whose create event is running. For the same reason f can be deleted at once.
    static std::string Bind(const std::string& shape, const std::string& extra = "") {
        return "var f; f = physics_fixture_create(); " + shape + " " + extra +
               " physics_fixture_bind(f, -1); physics_fixture_delete(f);";
    }
    static int Count(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

// The ground has half height 10 at y 200, so its top is at 190; the crate at y 185 with half
// height 5 touches it from the start.
TEST_F(PhysicsGame, SensorsTouchOnceAndRestingBodiesReportEveryStepUntilAsleep) {
    game::Game g;
    const int32_t ground = g.Object("ground", {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 100, 10);"))});
    g.Object("crate", {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 5, 5);", "physics_fixture_set_density(f, 1);")),
                       Ev(4, ground, "global.hits += 1;")});
    // The sensor is the third object, index 2, and its event 4/2 names itself. The number is
    // written out because g.Object has not returned the index yet.
    const int32_t sensor = g.Object(
        "sensor", {Ev(0, 0, Bind("physics_fixture_set_circle_shape(f, 10);",
                                 "physics_fixture_set_density(f, 1); physics_fixture_set_sensor(f, 1);")),
                   Ev(4, 2, "global.sensed += 1;")});
    (void)sensor;
    // The hits are noted at step 3 and compared at step 6, so one event per step for the single
    // resting pair gives 3. Between steps 100 and 120 the crate is asleep and the difference has
    // to be 0.
    g.Object("counter",
             {Ev(0, 0, "global.hits = 0; global.sensed = 0; steps = 0;"),
              Ev(3, 0,
                 "steps += 1; if (steps == 3) a = global.hits; if (steps == 6) show_debug_message(\"resting pair per step \" + "
                 "string(global.hits - a)); if (steps == 100) a = global.hits; if (steps == 120) { show_debug_message(\"asleep \" "
                 "+ string(crate.phy_sleeping) + \" events while asleep \" + string(global.hits - a)); show_debug_message(\"sensor "
                 "events \" + string(global.sensed)); show_debug_message(\"ground asleep \" + string(ground.phy_sleeping)); "
                 "game_end(); }")});
    // The two sensors stand 5 pixels apart with radius 10, so they overlap at once and fall side
    // by side. Their one contact runs the event for both instances, which makes 2 in total.
    const int32_t room = g.Room("rm", {{160, 200, 0, ""}, {100, 185, 1, ""}, {250, 50, 2, ""}, {255, 50, 2, ""}, {0, 0, 3, ""}});
    PhysicsRoom(g, room, 60);
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(game::Joined(p.out), "resting pair per step 3\nasleep 1 events while asleep 0\nsensor events 2\nground asleep 1\n")
        << p.trace;
}

TEST_F(PhysicsGame, SubStepsGiveOneManifoldEachAndTooManyAreDropped) {
    game::Game g;
    const int32_t ground = g.Object("ground", {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 100, 10);"))});
    // A box lying flat on another touches it at two points per manifold. With 90 updates in a room
    // of speed 30 there are three sub-steps, so the event in step 3 sees 3 * 2 = 6 points from
    // either side of the pair. The marker is not part of the pair and reads 0.
    g.Object("crate",
             {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 5, 5);", "physics_fixture_set_density(f, 1);")),
              Ev(4, ground,
                 "if (global.step == 3) show_debug_message(\"points \" + string(phy_collision_points) + \" other \" + "
                 "string(other.phy_collision_points) + \" third \" + string(marker.phy_collision_points));")});
    // Three sub-steps from step 2 on, ten from step 5 on.
    g.Object("marker", {Ev(0, 0, "global.step = 0;"),
                        Ev(3, 0,
                           "global.step += 1; if (global.step == 2) physics_world_update_speed(90); if (global.step == 5) "
                           "physics_world_update_speed(300); if (global.step == 7) game_end();")});
    const int32_t room = g.Room("rm", {{160, 200, 0, ""}, {100, 185, 1, ""}, {0, 0, 2, ""}});
    PhysicsRoom(g, room, 30);
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    ASSERT_FALSE(p.out.empty()) << p.trace;
    EXPECT_EQ(p.out[0], "points 6 other 6 third 0") << p.trace;
    // 300 updates at room speed 30 make ten sub-steps, more manifolds than one pair can hold. The
    // test asks for at least one warning and leaves the exact number open.
    EXPECT_GE(Count(p.out, "WARNING: Too many manifolds in collision"), 1) << p.trace;
}

TEST_F(PhysicsGame, CategoriesComeFromCollisionEventsAndParents) {
    game::Game g;
    const int32_t ground = g.Object("ground", {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 150, 10);"))});
    g.Object("stone", {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 5, 5);", "physics_fixture_set_density(f, 1);")),
                       Ev(4, ground, "")});
    // The child's event names its parent: their bodies collide.
    const int32_t parent = g.Object("parent_obj", {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 150, 10);"))});
    g.Object("child", {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 5, 5);", "physics_fixture_set_density(f, 1);")),
                       Ev(4, parent, "")},
             parent);
    // No collision event at all: falls through everything.
    g.Object("ghost", {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 5, 5);", "physics_fixture_set_density(f, 1);"))});
    // Objects with a collision event of their own each take a category: ground, stone, parent and
    // child (whose pairs differ from its parent's, as it is a parent_obj too) take four, so the
    // thirteenth of these is the seventeenth object and finds none.
    std::string makeMany;
    for (int k = 0; k < 13; ++k) {
        const int32_t o = g.Object("many" + std::to_string(k), {Ev(0, 0, Bind("physics_fixture_set_circle_shape(f, 3);"))});
        // The event names the object's own index, which is known once g.Object has returned, so it
        // is appended to the stored object.
        g.w.Section<tavw::ObjectSection>().objects[static_cast<size_t>(o)]->events.push_back(Ev(4, o, ""));
        // With radius 3 and 15 pixels between centres, the circles do not touch one another.
        makeMany += "instance_create(" + std::to_string(10 + k * 15) + ", 20, many" + std::to_string(k) + "); ";
    }
    // The category message is looked up in the trace below, with error display switched off for
    // this game.
    g.Options().showErrors = false;
    g.Object("judge", {Ev(0, 0, "steps = 0;"),
                       Ev(3, 0,
                          "steps += 1; if (steps == 1) { " + makeMany +
                              " } if (steps == 90) { show_debug_message(\"stone \" + string(round(stone.y))); "
                              "show_debug_message(\"child \" + string(round(child.y))); show_debug_message(\"ghost below \" + "
                              "string(ghost.y > 150)); game_end(); }")});
    // The judge has index 18: five objects come first, then the thirteen of the loop at 5 to 17.
    // Another object added before it shifts this number.
    const int32_t room = g.Room("rm", {{160, 100, 0, ""}, {60, 80, 1, ""}, {160, 200, 2, ""}, {100, 180, 3, ""},
                                       {250, 80, 4, ""}, {0, 0, 18, ""}});
    PhysicsRoom(g, room, 60);
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    const std::string out = game::Joined(p.out);
    // The stone rests at 100 - 10 - 5 = 85 and the child at 200 - 10 - 5 = 185. The ghost starts
    // above the stone's ground too, which spans x 10 to 310, but has to drop through it and end
    // below 150.
    EXPECT_NE(out.find("stone 85\nchild 185\nghost below 1\n"), std::string::npos) << p.trace;
    EXPECT_NE(p.trace.find("Unable to assign a collision category for object many12.\nConsider using parenting to reduce "
                           "collision overheads where possible."),
              std::string::npos)
        << p.trace;
}

// Events that take away instances, bodies, joints or the room while later contact records of
// the same step wait; and a persistent physics room left behind when the game ends.
TEST_F(PhysicsGame, EventsThatDestroyWhatLaterRecordsNameAreSafe) {
    game::Game g;
    const int32_t ground = g.Object("ground", {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 150, 10);"))});
    // The crates start 5 pixels above the ground's top at 190 and land in the same step, so
    // several contact records wait together. The first event destroys its own crate; the second
    // destroys the ground and asks for room 1, which leaves later records naming a ground that is
    // gone.
    g.Object("crate",
             {Ev(0, 0, Bind("physics_fixture_set_box_shape(f, 5, 5);", "physics_fixture_set_density(f, 1);")),
              Ev(4, ground,
                 "global.n += 1; if (global.n == 1) instance_destroy(); if (global.n == 2) { with (other) instance_destroy(); "
                 "room_goto(1); }")});
    g.Object("wheel", {Ev(0, 0, Bind("physics_fixture_set_circle_shape(f, 5);", "physics_fixture_set_density(f, 1);"))});
    // The wheel is a body of both revolute joints and of the gear built on them, so destroying it
    // in step 1, before the crates land, takes a body from three joints at once.
    g.Object("setup", {Ev(0, 0, "global.n = 0; steps = 0;"),
                       Ev(3, 0,
                          "steps += 1; if (steps == 1) { var r1, r2; r1 = physics_joint_revolute_create(ground, wheel, 40, 40, 0, "
                          "0, 0, 0, 0, 0, 0); r2 = physics_joint_revolute_create(crate, wheel, 40, 40, 0, 0, 0, 0, 0, 0, 0); "
                          "physics_joint_gear_create(crate, wheel, r1, r2, 1); with (wheel) instance_destroy(); }")});
    // The alarm lets the second room run a few steps before the game ends, so the first room's
    // leftovers have time to cause trouble.
    g.Object("ender", {Ev(0, 0, "show_debug_message(\"second room\"); alarm[0] = 3;"), Ev(2, 0, "game_end();")});
    const int32_t first = g.Room("rm0", {{160, 200, 0, ""}, {60, 180, 1, ""}, {90, 180, 1, ""}, {120, 180, 1, ""},
                                         {150, 180, 1, ""}, {40, 40, 2, ""}, {0, 0, 3, ""}},
                                 "", true);
    const int32_t second = g.Room("rm1", {{0, 0, 4, ""}});
    PhysicsRoom(g, first, 60);
    PhysicsRoom(g, second, 60);
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended) << p.trace;
    EXPECT_EQ(Count(p.out, "second room"), 1) << p.trace;
}

// Debug drawing into a surface read back by the game: flags 0 and 16 draw nothing, an
// instance's own drawing puts its circle around the body origin.
TEST_F(PhysicsGame, DebugDrawingLandsWhereTheShapesAre) {
    game::Game g;
    g.Object("ball", {Ev(0, 0, Bind("physics_fixture_set_circle_shape(f, 10);"))});
    // Looks at the 3 by 3 pixels around (px, py) and sets k to 1 if one of them is not black. It
    // clears k first, so it can be pasted before each message, and the one-pixel margin absorbs
    // rounding at the circle's edge.
    const std::string near =
        "k = 0; for (i = -1; i <= 1; i += 1) for (j = -1; j <= 1; j += 1) if (surface_getpixel(s, px + i, py + j) != 0) k = 1; ";
    // The surface target is reset before each reading, and draw_clear(0) makes non-zero pixels
    // mean that something was drawn.
    g.Object("painter",
             {Ev(0, 0, "steps = 0;"),
              Ev(3, 0,
                 "steps += 1; if (steps == 2) { var s, k, i, j, px, py; s = surface_create(200, 200); px = 110; py = 100; "
                 "surface_set_target(s); draw_clear(0); physics_world_draw_debug(0); physics_world_draw_debug(16); "
                 "surface_reset_target(); " + near + "show_debug_message(\"nothing drawn \" + string(1 - k)); "
                 "surface_set_target(s); draw_set_color(c_white); with (ball) physics_draw_debug(); surface_reset_target(); " +
                 near + "show_debug_message(\"edge \" + string(k)); px = 100; " + near +
                 "show_debug_message(\"centre \" + string(k)); surface_free(s); game_end(); }")});
    const int32_t room = g.Room("rm", {{100, 100, 0, ""}, {0, 0, 1, ""}});
    PhysicsRoom(g, room, 60);
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // The ball is at (100, 100) with radius 10, so (110, 100) lies on its outline. The centre
    // stays black because the circle is not filled.
    EXPECT_EQ(game::Joined(p.out), "nothing drawn 1\nedge 1\ncentre 0\n") << p.trace;
}

}  // namespace
