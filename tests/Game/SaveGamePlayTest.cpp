// A saved game written and loaded back by game code while the player runs.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/Game/GameSupport.h"

namespace {

class SaveGamePlay : public game::SaveAreaTest {};

TEST_F(SaveGamePlay, TheLoadHappensAtTheEndOfTheFrameAndRestoresTheGame) {
    game::Game g;
    g.Object("saver", {game::Ev(0, 0,
                                "score = 10; x = 5; global.g = 7; alarm[2] = 40;"
                                "game_save(\"slot.sav\");"
                                "score = 99; x = 1; global.g = 0;"
                                "show_debug_message(game_load(\"slot.sav\"));"
                                "show_debug_message(game_load(\"nothing.sav\"))"),
                       // With an event for it the alarm counts down each step, so its value
                       // tells which steps it went on counting in.
                       game::Ev(2, 2, ""),
                       game::Ev(3, 0,
                                "show_debug_message(score); show_debug_message(x); show_debug_message(global.g);"
                                "show_debug_message(alarm[2]); show_debug_message(instance_number(saver)); game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // The step of the first frame sees nothing (a load is pending); the next one sees the
    // saved game, whose alarm went on counting only after the load (one step: 40 - 1).
    // The console also carries the trace of the loaded globals between them.
    ASSERT_GE(p.out.size(), 8u) << p.trace;
    EXPECT_EQ(p.out[0], "1");
    EXPECT_EQ(p.out[1], "game_load - unable to find file nothing.sav");
    EXPECT_EQ(p.out[2], "0");
    EXPECT_EQ(std::vector<std::string>(p.out.end() - 5, p.out.end()), (std::vector<std::string>{"10", "5", "7", "39", "1"}))
        << p.trace;
}

// A save whose current room is not in the file (here its index spoilt on disk between the
// save and the load) is refused as damaged: the running game goes on untouched, and the run
// ends only when the game ends it.
TEST_F(SaveGamePlay, ASaveWithoutItsCurrentRoomIsRefusedAndTheGameGoesOn) {
    game::Game g;
    g.Object("saver", {game::Ev(0, 0, "score = 10; game_save(\"slot.sav\"); score = 3; global.t = 0"),
                       game::Ev(3, 0,
                                "global.t += 1; if (global.t == 1) show_debug_message(game_load(\"slot.sav\"));"
                                "if (global.t == 3) { show_debug_message(score); show_debug_message(room); game_end() }")});
    g.Room("r", {{0, 0, 0, ""}});
    g.Options().showErrors = false;  // the message on the console, no dialog to answer
    const std::string file = g.Write(dir.path);
    const std::string save = home.path + "/TavelorinGameTest/slot.sav";
    auto spoil = [&](int frame) {
        if (frame != 0) return;  // after the create event saved, before the load
        std::fstream f(save, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.is_open()) << save;
        const int32_t room = 7;  // the game has one room
        f.seekp(8);
        f.write(reinterpret_cast<const char*>(&room), 4);
    };
    game::Played p = game::PlayBoth(file, spoil);
    EXPECT_TRUE(p.ended);
    EXPECT_NE(p.trace.find("Cannot load game: the saved file is damaged."), std::string::npos) << p.trace;
    ASSERT_GE(p.out.size(), 2u) << p.trace;
    EXPECT_EQ(std::vector<std::string>(p.out.end() - 2, p.out.end()), (std::vector<std::string>{"3", "0"})) << p.trace;
}

}  // namespace

namespace {

class BuiltinsPlay : public ::testing::Test {
protected:
    game::TempDir dir;
};

TEST_F(BuiltinsPlay, VariablesAndFunctionsFromGameCode) {
    game::Game g;
    int ball = g.Object("ball", {game::Ev(7, 6, "show_debug_message(\"no lives\")")});
    (void)ball;
    g.Object("ctl", {game::Ev(0, 0,
                              "lives = 1; image_single = 2; show_debug_message(image_single);"
                              "hspeed = 0; vspeed = 3; show_debug_message(direction);"
                              "var b; b = instance_create(10, 20, ball); show_debug_message(b.x);"
                              "show_debug_message(instance_number(ball)); show_debug_message(instance_count);"
                              "lives = 0; lives = -1;"
                              "instance_deactivate_object(ball); show_debug_message(instance_number(ball));"
                              "instance_activate_all(); show_debug_message(instance_exists(b));"
                              "alarm[13] = 4; show_debug_message(alarm[0]);"
                              // A time line that does not exist is stored, and the time-line
                              // stage of the step passes over it.
                              "timeline_index = 999; timeline_running = 1; show_debug_message(timeline_index)"),
                     game::Ev(3, 0, "show_debug_message(timeline_position); game_end()")});
    g.Room("r", {{0, 0, 1, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (std::vector<std::string>{"2", "270", "10", "1", "2", "no lives", "0", "1", "4", "999", "0"})) << p.trace;
}

}  // namespace
