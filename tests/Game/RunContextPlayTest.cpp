// What a running game gets from its start-up: ids for created instances, the context that
// run-time errors name, long waits, and globals declared in code packed as bytecode.
#include "tests/Game/GameSupport.h"
#include "writer/Description.h"

using game::Ev;
using Lines = std::vector<std::string>;

namespace {

class RunContextPlay : public ::testing::Test {
protected:
    game::TempDir dir;
};

// A file whose last id is below the ids its rooms store: created instances still take ids
// above every stored one, so none shares an id with a placed instance of a later room. Our
// writer never writes such a file: it raises the last id to the highest stored.
TEST_F(RunContextPlay, CreatedInstancesTakeIdsAboveEveryStoredOne) {
    game::Game g;
    const int32_t thing =
        g.Object("thing", {Ev(7, 4, "if (room == 1) { show_debug_message(instance_number(thing)); game_end() }")});
    g.Object("ctl", {Ev(0, 0, "i = instance_create(0, 0, thing); show_debug_message(i > 100050); room_goto(1)")});
    g.Room("first", {{0, 0, 1, ""}});
    g.Room("second", {{0, 0, thing, ""}});
    auto& rooms = g.w.Section<tavw::RoomSection>().rooms;
    rooms[1]->instances[0].id = 100050;

    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(g.w.Build(&bytes, &error)) << error;
    EXPECT_EQ(g.w.General().lastInstanceId, 100050);

    g.w.General().lastInstanceId = 100000;
    g.w.General().lastInstanceIdAsGiven = true;
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // The created one is not carried into the second room, whose placed one is there alone.
    EXPECT_EQ(p.out, (Lines{"1", "1"})) << p.trace;
}

// Thousands of instances: each is still found by its id once the id table has grown many
// times over, and a walk that destroys every other one leaves exactly the rest.
TEST_F(RunContextPlay, ThousandsOfInstancesAreFoundByTheirIds) {
    game::Game g;
    g.Object("thing", {});
    g.Object("ctl", {Ev(0, 0,
                        "n = 3000; for (k = 0; k < n; k += 1) ids[k] = instance_create(0, 0, thing);"
                        "for (k = 0; k < n; k += 1) with (ids[k]) v = other.k;"
                        "ok = 1; for (k = 0; k < n; k += 1) { i = ids[k]; if (i.v != k) ok = 0 }"
                        "show_debug_message(ok);"
                        "with (thing) if (v mod 2 == 0) instance_destroy();"
                        "show_debug_message(instance_number(thing));"
                        "show_debug_message(instance_exists(ids[n - 1]));"
                        "game_end()")});
    g.Room("r", {{0, 0, 1, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"1", "1500", "1"})) << p.trace;
}

// An error raised by code that runs outside any event (here the room's creation code) names
// no event, rather than the last one compiled at start-up.
TEST_F(RunContextPlay, AnErrorOutsideEventsNamesNoEvent) {
    game::Game g;
    g.Object("ender", {Ev(7, 3, "show_debug_message(\"game end\")")});
    g.Room("r", {{0, 0, 0, ""}}, "instance_create(0, 0, 99); game_end()");
    g.Options().showErrors = false;
    for (const Lines& options : {Lines{}, Lines{"-oldexec"}}) {
        game::Played p = game::Play(g.Write(dir.path), options);
        EXPECT_TRUE(p.ended);
        EXPECT_NE(p.trace.find("ERROR!!! :: ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\n"
                               "Creating instance for non-existing object: 99"),
                  std::string::npos)
            << p.trace;
    }
}

// A wait too long for any clock is the longest wait there is (sleep stops at 3 seconds), and
// a negative or impossible one none at all: neither is an undefined conversion.
TEST_F(RunContextPlay, HugeAndNegativeSleeps) {
    game::Game g;
    g.Object("o", {Ev(0, 0,
                      "t = current_time; sleep(-1000000000000000000000000); show_debug_message(current_time - t < 1000);"
                      "t = current_time; sleep(10000000000000000); show_debug_message(current_time - t >= 2500)"),
                   Ev(3, 0, "game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"1", "1"})) << p.trace;
}

// Code packed as bytecode is never compiled by the player, so a globalvar declaration must
// reach the words themselves: the declared name is global in the packed game as it is in
// code the player compiles.
TEST_F(RunContextPlay, GlobalvarInPackedBytecode) {
    const std::string description =
        "[general]\nname = TavelorinGameTest\nroom_order = 0\n"
        "[script-code c]\n"
        "globalvar gq; gq = 5; show_debug_message(global.gq); global.gq += 1; show_debug_message(gq)\n"
        "game_end()\n"
        "[object o]\nevent = 0 0 c\n"
        "[room r]\nspeed = 1000\ninstance = 0 0 0 100001\n";
    tavw::GameWriter w;
    tavw::DescriptionParser parser;
    std::string error;
    ASSERT_TRUE(parser.Parse(description, "game.txt", w, &error)) << error;
    const std::string file = dir.path + "/packed.win";
    ASSERT_TRUE(w.WriteFile(file, &error)) << error;
    game::Played p = game::Play(file);
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"5", "6"})) << p.trace;
}

}  // namespace
