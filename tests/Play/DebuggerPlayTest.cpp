// A -debug run of a game packed by tavpack: the debugger's toolbar is clicked with xdotool and
// the game's console output shows what Pause, Step and Run did; Ctrl+C in the Messages window
// puts the lines on the clipboard, read back with xclip; a double-click in the Globals window
// adds a watch; the "Display FPS" box switches the fps line in the game's window.
#include "tests/Examples/XWindow.h"
#include "tests/Play/PlaySupport.h"

#include <filesystem>

namespace {

constexpr const char* kDescription = R"desc(# One instance that counts its steps aloud.
[general]
name = TavelorinDebugGame
display_name = "Debug Game"
config_name = Default
game_id = 4244
width = 160
height = 120
window_flags = 0x20
room_order = 0

[object ticker]
event_source = 0 0 "n = 0; show_debug_message(\"ready\")"
event_source = 3 0 "n += 1; show_debug_message(\"tick \" + string(n))"

[room main]
speed = 30
instance = 20 20 0 100001
)desc";

// Where the toolbar's buttons are in the form: below the menu bar, 24 pixels apart.
constexpr int kButtonRun = 0, kButtonPause = 1, kButtonStep = 2, kButtonStop = 4;
int ButtonX(int button) { return 19 + 24 * button; }
constexpr int kButtonY = 37;
// The "Display FPS" box, the last line of the form.
constexpr int kFpsBoxX = 17, kFpsBoxY = 343;

// The fps line in the top-left corner of the game's window: white glyphs with their black
// outline when shown, the room's grey alone when not.
bool FpsLineIs(const std::string& window, bool shown) {
    int white = 0, black = 0, grey = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 48; ++x) {
            const int64_t px = xwin::Pixel(window, x, y);
            if (px == 0xFFFFFF) ++white;
            else if (px == 0) ++black;
            else if (px == 0xC0C0C0) ++grey;
        }
    return shown ? white > 30 && black > 30 : grey == 8 * 48;
}

class DebuggerPlay : public play::PlayTest {
protected:
    std::string Pack() {
        const std::string text = dir.path + "/debug.txt", out = dir.path + "/debug.win";
        std::ofstream(text) << kDescription;
        std::string said;
        EXPECT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", text, "-o", out}, &said), 0) << said;
        return out;
    }
    static std::string FindWindow(const std::string& name) {
        for (int i = 0; i < 200; ++i) {
            std::string out;
            if (play::RunCapture({"xdotool", "search", "--onlyvisible", "--name", name}, &out) == 0) {
                std::istringstream in(out);
                std::string id;
                if (in >> id) return id;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }
    // The window's rectangle on the screen: left, top, right, bottom.
    static std::vector<int> Rect(const std::string& window) {
        std::string out;
        if (play::RunCapture({"xdotool", "getwindowgeometry", "--shell", window}, &out) != 0) return {};
        std::istringstream in(out);
        std::string line;
        int x = 0, y = 0, w = 0, h = 0;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int v = std::atoi(line.c_str() + eq + 1);
            if (key == "X") x = v;
            else if (key == "Y") y = v;
            else if (key == "WIDTH") w = v;
            else if (key == "HEIGHT") h = v;
        }
        return {x, y, x + w, y + h};
    }
    static bool ClickAt(const std::string& window, int x, int y) {
        return play::Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}) && play::Xdo({"click", "1"});
    }
    static bool Click(const std::string& window, int button) { return ClickAt(window, ButtonX(button), kButtonY); }
    // True once the game's window shows the fps line (or, with shown false, shows it no more).
    static bool FpsLineBecomes(const std::string& window, bool shown) {
        const auto deadline = play::Clock::now() + std::chrono::seconds(play::kWaitSeconds);
        while (play::Clock::now() < deadline) {
            if (FpsLineIs(window, shown)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    static int Ticks(const play::Player& p) {
        int n = 0;
        for (const std::string& l : p.GameLines())
            if (l.rfind("tick ", 0) == 0) ++n;
        return n;
    }
    // The game steps at its room speed for two seconds, then Stop ends the player.
    static void KeepsPaceThenStops(play::Player& p, const std::string& form) {
        const int before = Ticks(p);
        p.WaitFor("never printed", 2);
        EXPECT_GE(Ticks(p) - before, 30) << "about 60 steps in two seconds at speed 30";
        ASSERT_TRUE(Click(form, kButtonStop));
        EXPECT_EQ(p.Finish(), 0) << p.Errors();
    }
    // The tick count once it has held still for a second.
    static int SettledTicks(play::Player& p) {
        int last = -1;
        for (int i = 0; i < 30; ++i) {
            p.WaitFor("never printed", 1);
            const int now = Ticks(p);
            if (now == last) return now;
            last = now;
        }
        return -1;
    }
};

TEST_F(DebuggerPlay, PauseStepAndRunClickedOnTheToolbarActOnTheGame) {
    const std::string game = Pack();
    // The Messages window opens where "Debug.ini" in the save area puts it.
    std::filesystem::create_directories(home.path + "/TavelorinDebugGame");
    std::ofstream(home.path + "/TavelorinDebugGame/Debug.ini", std::ios::binary)
        << "[MessagesWindow]\r\nVisible=true\r\nbottom=500\r\ntop=100\r\nleft=700\r\nright=1100\r\n"
        << "[GlobalsWindow]\r\nVisible=true\r\nbottom=1000\r\ntop=600\r\nleft=1200\r\nright=1520\r\n";
    play::Player p;
    ASSERT_TRUE(p.Start(game, {"-debug"}, home.path, dir.path));
    ASSERT_TRUE(p.WaitFor("tick 3", play::kStartSeconds)) << p.Output() << p.Errors();
    const std::string form = FindWindow("Tavelorin Debugger");
    ASSERT_FALSE(form.empty());

    ASSERT_TRUE(Click(form, kButtonPause));
    const int paused = SettledTicks(p);
    ASSERT_GT(paused, 0) << p.Output();
    // Each Step is one step of the game, no more.
    for (int step = 1; step <= 2; ++step) {
        ASSERT_TRUE(Click(form, kButtonStep));
        ASSERT_TRUE(p.WaitFor("tick " + std::to_string(paused + step))) << p.Output();
        EXPECT_EQ(SettledTicks(p), paused + step) << p.Output();
    }

    // Ctrl+C in the Messages window: every line, newest first.
    const std::string messages = FindWindow("^Messages$");
    ASSERT_FALSE(messages.empty());
    ASSERT_TRUE(play::Xdo({"windowfocus", "--sync", messages}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(play::Xdo({"key", "ctrl+c"}));
    std::string clip;
    for (int i = 0; i < 50 && clip.rfind("tick ", 0) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        clip.clear();
        play::RunCapture({"xclip", "-o", "-selection", "clipboard"}, &clip, 10);
    }
    std::string expected;
    for (int n = paused + 2; n >= 1; --n) expected += "tick " + std::to_string(n) + "\n";
    EXPECT_EQ(clip.substr(0, expected.size()), expected);

    // Double-clicking the first row of the Globals window ("mouse_x") adds it as a watch.
    const std::string globals = FindWindow("^Globals$");
    ASSERT_FALSE(globals.empty());
    ASSERT_TRUE(play::Xdo({"mousemove", "--window", globals, "60", "17"}));
    ASSERT_TRUE(play::Xdo({"click", "--repeat", "2", "--delay", "80", "1"}));

    // Run: the game steps again at its room speed while the form answers.
    ASSERT_TRUE(Click(form, kButtonRun));
    ASSERT_TRUE(p.WaitFor("tick " + std::to_string(paused + 3))) << p.Output();
    KeepsPaceThenStops(p, form);
    const std::string ini = play::ReadFile(home.path + "/TavelorinDebugGame/Debug.ini");
    EXPECT_NE(ini.find("[MessagesWindow]\r\nVisible=true\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[DebugForm]\r\nFPSVisible=true\r\nWatch0=mouse_x\r\nNumWatches=1\r\n"), std::string::npos) << ini;
}

TEST_F(DebuggerPlay, TheDisplayFpsBoxSwitchesTheFpsLineInTheGameWindow) {
    const std::string game = Pack();
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-debug"}, {"-debug", "-oldexec"}}) {
        SCOPED_TRACE(options.back());
        std::filesystem::remove(home.path + "/TavelorinDebugGame/Debug.ini");
        {
            play::Player p;
            ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
            ASSERT_TRUE(p.WaitFor("tick 3", play::kStartSeconds)) << p.Output() << p.Errors();
            const std::string form = FindWindow("Tavelorin Debugger"), main = FindWindow("^Tavelorin$");
            ASSERT_FALSE(form.empty());
            ASSERT_FALSE(main.empty());
            // The form stands beside the game's window, not over it.
            const std::vector<int> f = Rect(form), m = Rect(main);
            ASSERT_EQ(f.size(), 4u);
            ASSERT_EQ(m.size(), 4u);
            EXPECT_TRUE(f[2] <= m[0] || m[2] <= f[0] || f[3] <= m[1] || m[3] <= f[1])
                << f[0] << "," << f[1] << " " << f[2] << "," << f[3] << " over " << m[0] << "," << m[1];
            // A -debug run starts with the box ticked and the line shown.
            EXPECT_TRUE(FpsLineBecomes(main, true));
            ASSERT_TRUE(ClickAt(form, kFpsBoxX, kFpsBoxY));
            EXPECT_TRUE(FpsLineBecomes(main, false)) << "the box cleared";
            ASSERT_TRUE(ClickAt(form, kFpsBoxX, kFpsBoxY));
            EXPECT_TRUE(FpsLineBecomes(main, true)) << "the box ticked again";
            ASSERT_TRUE(ClickAt(form, kFpsBoxX, kFpsBoxY));
            EXPECT_TRUE(FpsLineBecomes(main, false));
            // The game kept its pace throughout.
            KeepsPaceThenStops(p, form);
        }
        const std::string ini = play::ReadFile(home.path + "/TavelorinDebugGame/Debug.ini");
        EXPECT_NE(ini.find("[DebugForm]\r\nFPSVisible=false\r\n"), std::string::npos) << ini;
        // The next run keeps the line off from its first frame.
        play::Player again;
        ASSERT_TRUE(again.Start(game, options, home.path, dir.path));
        ASSERT_TRUE(again.WaitFor("tick 3", play::kStartSeconds)) << again.Output() << again.Errors();
        const std::string main = FindWindow("^Tavelorin$");
        ASSERT_FALSE(main.empty());
        ASSERT_TRUE(again.WaitFor("tick 10"));
        EXPECT_TRUE(FpsLineBecomes(main, false));
        ASSERT_TRUE(xwin::SendClose(main));
        EXPECT_EQ(again.Finish(), 0) << again.Errors();
    }
}

}  // namespace
