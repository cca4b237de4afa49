// Deactivated instances in packed games: what game code does to one while it is deactivated,
// and deactivation in the middle of the walks that hand out room start and the draw events.
// Each fault here left a freed or wrong node in a list, so the sanitizers are half the check.
#include "tests/Game/GameSupport.h"

using game::Ev;
using Lines = std::vector<std::string>;

namespace {

class DeactivatedPlay : public ::testing::Test {
protected:
    game::TempDir dir;
};

// An instance deactivates itself and then changes object, copies itself and is destroyed:
// activated again it is listed once, runs its events once, and its destroy leaves nothing
// behind; the copy is an ordinary active instance that can be destroyed.
TEST_F(DeactivatedPlay, ChangeCopyDestroyAndActivate) {
    game::Game g;
    const int32_t b = g.Object("b", {Ev(3, 0, "global.bsteps += 1")});
    g.Object("a", {Ev(0, 0,
                      "instance_deactivate_object(id); instance_change(b, false);"
                      "global.copy = instance_copy(false)")});
    g.Object("ctl", {Ev(0, 0, "global.bsteps = 0; global.t = 0; instance_create(0, 0, 1)"),
                     Ev(3, 0,
                        "global.t += 1;"
                        "if (global.t == 1) {"
                        "  show_debug_message(instance_number(b));"  // the copy alone
                        "  with (global.copy) instance_destroy();"
                        "}"
                        "if (global.t == 2) {"
                        "  show_debug_message(instance_number(b)); instance_activate_all();"
                        "  show_debug_message(instance_number(b)); global.bsteps = 0;"
                        "}"
                        "if (global.t == 3) {"
                        "  show_debug_message(global.bsteps); with (b) instance_destroy();"
                        "}"
                        "if (global.t == 4) {"
                        "  show_debug_message(instance_number(b)); with (b) show_debug_message(\"left\");"
                        "  instance_create(0, 0, b); show_debug_message(instance_number(b)); game_end();"
                        "}")});
    g.Room("r", {{0, 0, 2, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // Frame 1: the copy (deactivated source); 2: none, then the changed one; 3: one step
    // event per step; 4: none left, and a new one counts as one.
    EXPECT_EQ(p.out, (Lines{"1", "0", "1", "1", "0", "1"})) << p.trace;
    (void)b;
}

// Room start and the draw walks (the room's draw from the tail, and the GUI layer's) go on
// past an instance that deactivates the next one: that one gets nothing, those after it do.
TEST_F(DeactivatedPlay, DeactivatingTheNextInstanceDuringRoomStartAndDraw) {
    game::Game g;
    const std::string start = "show_debug_message(n); if (n == 1) instance_deactivate_object(100002)";
    g.Object("s", {Ev(7, 4, start)});
    const std::string draw =
        "if (!done) { done = 1; show_debug_message(n);"
        "if (n == 6) instance_deactivate_object(100005); global.drawn += 1 }";
    g.Object("d", {Ev(0, 0, "done = 0"), Ev(8, 0, draw)});
    const std::string gui =
        "if (!done) { done = 1; show_debug_message(n);"
        "if (n == 9) instance_deactivate_object(100008); global.drawn += 1 }";
    g.Object("u", {Ev(0, 0, "done = 0"), Ev(8, 64, gui)});
    g.Object("ctl", {Ev(0, 0, "global.drawn = 0"), Ev(3, 0, "if (global.drawn >= 4) game_end()")});
    std::vector<game::Game::Placed> placed;
    for (int n = 1; n <= 9; ++n) placed.push_back({0, 0, (n - 1) / 3, "n = " + std::to_string(n)});
    placed.push_back({0, 0, 3, ""});
    g.Room("r", placed);
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // Each prints its n: room start 1 and 3, the draws 6 and 4 (equal depths draw from the
    // last placed to the first), the GUI layer 9 and 7.
    EXPECT_EQ(p.out, (Lines{"1", "3", "6", "4", "9", "7"})) << p.trace;
}

// A kept room's deactivated instance is out of reach from the room the game went to, and
// back there it is the room's again; an instance destroyed by the room-end event is gone for
// good, not listed again on the return.
TEST_F(DeactivatedPlay, KeptRoomsDeactivatedAndDestroyedInstances) {
    game::Game g;
    const int32_t keep = g.Object("keep", {Ev(7, 5, "if (n == 2) instance_destroy()")});
    g.Object("home", {Ev(7, 4,
                         "if (global.back == 0) { instance_deactivate_object(100001); room_goto(1) }"
                         "else { show_debug_message(instance_number(keep)); instance_activate_all();"
                         "show_debug_message(instance_number(keep)); global.t = 1 }"),
                      Ev(3, 0,
                         "if (global.t > 0) { global.t += 1; if (global.t == 3) {"
                         "with (keep) show_debug_message(n); game_end() } }")});
    g.Object("away", {Ev(7, 4,
                         "show_debug_message(instance_exists(100001)); with (100001) show_debug_message(\"reached\");"
                         "show_debug_message(instance_number(keep)); global.back = 1; room_goto(0)")});
    g.Room("kept", {{0, 0, keep, "n = 1"}, {0, 0, keep, "n = 2"}, {0, 0, 1, "global.back = 0; global.t = 0"}}, "", true);
    g.Room("other", {{0, 0, 2, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"0", "0", "0", "1", "1"})) << p.trace;
}

}  // namespace
