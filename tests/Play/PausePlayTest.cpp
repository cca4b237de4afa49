// The operating system's pause notice in the real player: focus moving from the game's window
// to another program's X window makes os_is_paused 1 for exactly one step; focus moving to one
// of the player's own dialog windows is no pause.
#include <algorithm>

#include "tests/Play/OtherWindow.h"
#include "tests/Play/PlaySupport.h"

using game::Ev;

namespace {

class PausePlay : public play::PlayTest {};

TEST_F(PausePlay, FocusLostToAnotherProgramPausesOneStep) {
    game::Game g;
    g.Object("o", {
        Ev(0, 0, "show_debug_message(\"ready\"); global.t = 0; global.pt = -1"),
        play::ProbeEvent(),
        Ev(3, 0,
           "global.t += 1;"
           "if (os_is_paused()) { show_debug_message(\"paused\"); global.pt = global.t }"
           "else if (global.pt >= 0 && global.t == global.pt + 1) show_debug_message(\"not paused after it\")"),
        Ev(9, 115, "show_debug_message(\"login \" + string(get_login_async(\"ann\", \"pw\")))"),  // F4
        Ev(9, 27, "game_end()"),
    });
    int32_t room = g.Room("r", {{0, 0, 0, ""}});
    play::Pace(g, room);
    const std::string file = g.Write(dir.path);

    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        SCOPED_TRACE(options.empty() ? "VM" : "-oldexec");
        play::Player p;
        ASSERT_TRUE(p.Start(file, options, home.path, dir.path));
        ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds)) << p.Output() << p.Errors();
        ASSERT_TRUE(p.Focus(1, 1)) << p.Output();
        ASSERT_TRUE(p.Probe()) << p.Output();

        // The focus goes to the player's own login dialog and comes back: no pause.
        ASSERT_TRUE(p.SendAndWait({"key", "F4"}, "login 1")) << p.Output();
        const std::string dialog = play::DialogWindow(p, p.Pid());
        ASSERT_FALSE(dialog.empty()) << p.Output();
        ASSERT_TRUE(play::Xdo({"windowfocus", "--sync", dialog}));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ASSERT_TRUE(p.Focus(1, 1));
        ASSERT_TRUE(p.Probe()) << p.Output();
        EXPECT_EQ(p.Output().find("OS has raised a pause event"), std::string::npos) << p.Output();

        // Another program's window takes the focus: the next step is paused, the one after is not.
        {
            xwin::OtherWindow other;
            ASSERT_FALSE(other.Id().empty());
            ASSERT_TRUE(play::Xdo({"windowfocus", "--sync", other.Id()}));
            ASSERT_TRUE(p.WaitFor("paused")) << p.Output();
            ASSERT_TRUE(p.WaitFor("not paused after it")) << p.Output();
            ASSERT_TRUE(p.Focus(1, 1));
        }
        ASSERT_TRUE(p.Probe()) << p.Output();
        ASSERT_TRUE(play::Xdo({"key", "Escape"}));
        EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();

        const play::Lines lines = p.GameLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "paused"), 1) << p.Output();
        const std::string& out = p.Output();
        const size_t raised = out.find("OS has raised a pause event\n");
        const size_t on = out.find("Pause event has been registered for this frame\n");
        const size_t off = out.find("Pause event has been unregistered\n");
        ASSERT_NE(raised, std::string::npos) << out;
        EXPECT_LT(raised, on);
        EXPECT_LT(on, off);
        EXPECT_NE(off, std::string::npos);
    }
}

}  // namespace
