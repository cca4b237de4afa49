// The window as game code sees it, in the player program on the test's bare X server (no
// window manager): window_get_width/height, window_get_x/y and the mouse agree with what the
// X server says the window is, borderless or framed, on both executors.
#include "tests/Play/PlaySupport.h"

namespace {

class WindowPlay : public play::PlayTest {};

std::string Description(const std::string& flags) {
    return R"desc([general]
name = TavelorinWindowGame
width = 640
height = 480
window_flags = )desc" + flags + R"desc(
room_order = 0

[object reporter]
event_source = 0 0 "show_debug_message(\"ready\")"
event_source = 9 113 "show_debug_message(\"probe\")"
event_source = 9 114 "show_debug_message(\"window \" + string(window_get_width()) + \" \" + string(window_get_height()) + \" at \" + string(window_get_x()) + \" \" + string(window_get_y()) + \" mouse \" + string(mouse_x) + \" \" + string(mouse_y))"
event_source = 9 27 "game_end()"

[room only]
speed = 60
instance = 0 0 0 100001
)desc";
}

// The window's client rectangle as the X server has it: "W H at X Y".
std::string XGeometry(const std::string& window) {
    const std::vector<int> g = play::WindowGeometry(window);
    return std::to_string(g[2]) + " " + std::to_string(g[3]) + " at " + std::to_string(g[0]) + " " + std::to_string(g[1]);
}

TEST_F(WindowPlay, SizePositionAndMouseAreThoseOfTheRealWindow) {
    // 0x1: borderless; 0x20: framed (by a window manager there is none of) with the cursor.
    for (const char* flags : {"0x1", "0x20"}) {
        const std::string game = Pack(Description(flags), std::string("window") + flags);
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
            SCOPED_TRACE(std::string(flags) + (options.empty() ? " VM" : " -oldexec"));
            play::Player p;
            ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
            ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds)) << p.Output() << p.Errors();
            ASSERT_TRUE(p.Focus(320, 240)) << p.Output();
            ASSERT_TRUE(p.Probe()) << p.Output();
            const std::string geometry = XGeometry(p.Window());
            // The game's size, centred on the test's 1920 x 1080 screen.
            ASSERT_EQ(geometry, "640 480 at 640 300");
            ASSERT_TRUE(play::Xdo({"mousemove", "--window", p.Window(), "320", "240"}));
            EXPECT_TRUE(p.SendAndWait({"key", "F3"}, "window " + geometry + " mouse 320 240")) << p.Output();
            ASSERT_TRUE(play::Xdo({"key", "Escape"}));
            EXPECT_EQ(p.Finish(), 0) << p.Errors();
        }
    }
}

}  // namespace
