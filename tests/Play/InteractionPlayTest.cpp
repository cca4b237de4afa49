// The keyboard and mouse built-ins in the player program, driven by real X events: the checks
// of a step, the wheel, keys the game itself presses, and the waits, which end on a key, a click
// or the window closing.
#include "tests/Examples/XWindow.h"
#include "tests/Play/PlaySupport.h"

using game::Ev;

namespace {

class InteractionPlay : public play::PlayTest {};

const std::string kIdle = "k0=1 k1=0 kA=0 k256=0 dA=0 m-1=0 m0=1 m3=0 m4=0";

std::string InteractionGame(const std::string& folder) {
    game::Game g;
    g.Object("o", {
        Ev(0, 0, "global.last = \"\"; show_debug_message(\"ready\")"),
        play::ProbeEvent(),
        Ev(3, 0,
           "var s; s = \"k0=\" + string(keyboard_check(0)) + \" k1=\" + string(keyboard_check(1))"
           " + \" kA=\" + string(keyboard_check(65)) + \" k256=\" + string(keyboard_check(256))"
           " + \" dA=\" + string(keyboard_check_direct(65)) + \" m-1=\" + string(mouse_check_button(-1))"
           " + \" m0=\" + string(mouse_check_button(0)) + \" m3=\" + string(mouse_check_button(3))"
           " + \" m4=\" + string(mouse_check_button(4));"
           "if (s != global.last) { show_debug_message(s); global.last = s }"
           "if (mouse_wheel_up()) show_debug_message(\"wheel up\");"
           "if (mouse_wheel_down()) show_debug_message(\"wheel down\")"),
        Ev(9, 116, "keyboard_key_press(75); keyboard_key_release(75)"),  // F5
        Ev(9, 75, "show_debug_message(\"K pressed\")"),
        Ev(10, 75, "show_debug_message(\"K released\")"),
        Ev(9, 114, "show_debug_message(\"waiting\"); keyboard_wait(); show_debug_message(\"waited\")"),  // F3
        Ev(9, 117, "show_debug_message(\"mouse waiting\"); mouse_wait(); show_debug_message(\"mouse waited\")"),  // F6
    });
    int32_t room = g.Room("r", {{0, 0, 0, ""}});
    play::Pace(g, room);
    return g.Write(folder);
}

TEST_F(InteractionPlay, ChecksWheelSimulatedKeysAndWaitsSeeTheRealDevices) {
    const std::string file = InteractionGame(dir.path);
    play::Player p;
    ASSERT_TRUE(p.Start(file, {}, home.path, dir.path));
    ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds)) << p.Output() << p.Errors();
    ASSERT_TRUE(p.Focus(1, 1)) << p.Output();
    ASSERT_TRUE(p.Probe()) << p.Output();
    ASSERT_TRUE(p.WaitFor(kIdle)) << p.Output();

    // A held key, then the middle button alone: the group codes 0 and 1 (keys) and -1 and 0
    // (buttons) follow them, and codes outside the range never hold.
    ASSERT_TRUE(p.SendAndWait({"keydown", "a"}, "k0=0 k1=1 kA=1 k256=0 dA=1 m-1=0 m0=1 m3=0 m4=0")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"keyup", "a"}, kIdle)) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"mousedown", "2"}, "k0=1 k1=0 kA=0 k256=0 dA=0 m-1=1 m0=0 m3=1 m4=0")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"mouseup", "2"}, kIdle)) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"click", "4"}, "wheel up")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"click", "5"}, "wheel down")) << p.Output();

    // Keys the game presses itself come back through its own queue.
    ASSERT_TRUE(p.SendAndWait({"key", "F5"}, "K pressed")) << p.Output();
    ASSERT_TRUE(p.WaitFor("K released")) << p.Output();

    // The waits: a key ends keyboard_wait; mouse_wait wants a click made after it began.
    ASSERT_TRUE(p.SendAndWait({"key", "F3"}, "waiting")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"key", "b"}, "waited")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"key", "F6"}, "mouse waiting")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"click", "1"}, "mouse waited")) << p.Output();

    // Closing the window ends a wait and the game.
    ASSERT_TRUE(p.SendAndWait({"key", "F3"}, "waiting")) << p.Output();
    ASSERT_TRUE(xwin::SendClose(p.Window()));
    ASSERT_TRUE(p.WaitFor("waited")) << p.Output();
    EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
}

}  // namespace
