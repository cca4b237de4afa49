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

// Every visible window of the player but its main one.
std::string DialogWindow(play::Player& p, int pid) {
    const auto deadline = play::Clock::now() + std::chrono::seconds(play::kWaitSeconds);
    const std::string main = p.Window();
    while (play::Clock::now() < deadline) {
        std::string out;
        if (play::RunCapture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &out) == 0) {
            std::istringstream in(out);
            std::string id;
            while (in >> id)
                if (id != main) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

TEST_F(InteractionPlay, TextTypedIntoThePromptComesBackAndTheLoginDialogAnswers) {
    game::Game g;
    g.Object("o", {
        Ev(0, 0, "show_debug_message(\"ready\")"),
        play::ProbeEvent(),
        Ev(9, 114, "show_debug_message(\"got [\" + get_string(\"Your name?\", \"x\") + \"]\")"),  // F3
        Ev(9, 115, "show_debug_message(\"login \" + string(get_login_async(\"ann\", \"pw\")));"
                   "show_debug_message(\"again \" + string(get_login_async(\"bob\", \"\")))"),  // F4
        Ev(9, 27, "game_end()"),
    });
    int32_t room = g.Room("r", {{0, 0, 0, ""}});
    play::Pace(g, room);
    const std::string file = g.Write(dir.path);
    play::Player p;
    ASSERT_TRUE(p.Start(file, {}, home.path, dir.path));
    ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds)) << p.Output() << p.Errors();
    ASSERT_TRUE(p.Focus(1, 1)) << p.Output();
    ASSERT_TRUE(p.Probe()) << p.Output();

    // The prompt proposes "x", selected in the field that has the focus: typing replaces it.
    ASSERT_TRUE(play::Xdo({"key", "F3"}));
    std::string prompt = DialogWindow(p, p.Pid());
    ASSERT_FALSE(prompt.empty()) << p.Output();
    ASSERT_TRUE(play::Xdo({"windowfocus", "--sync", prompt}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(play::Xdo({"type", "--delay", "50", "Ann 1"}));
    ASSERT_TRUE(play::Xdo({"key", "Return"}));
    ASSERT_TRUE(p.WaitFor("got [Ann 1]")) << p.Output() << p.Errors();

    // The login dialog stays open while the game runs; a second request meanwhile answers 0.
    ASSERT_TRUE(p.Focus(1, 1));
    ASSERT_TRUE(p.SendAndWait({"key", "F4"}, "login 1")) << p.Output();
    ASSERT_TRUE(p.WaitFor("again 0")) << p.Output();
    std::string login = DialogWindow(p, p.Pid());
    ASSERT_FALSE(login.empty()) << p.Output();
    ASSERT_TRUE(play::Xdo({"windowfocus", "--sync", login}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(play::Xdo({"key", "Escape"}));
    ASSERT_TRUE(p.Focus(1, 1));
    ASSERT_TRUE(play::Xdo({"key", "Escape"}));
    EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
}

}  // namespace
