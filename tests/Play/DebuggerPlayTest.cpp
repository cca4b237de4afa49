// A -debug run of a game packed by tavpack: the debugger's toolbar is clicked with xdotool and
// the game's console output shows what Pause, Step and Run did; Ctrl+C in the Messages window
// puts the lines on the clipboard, read back with xclip; a double-click in the Globals window
// adds a watch; the "Display FPS" box switches the fps line in the game's window.
#include "tests/Examples/XWindow.h"
#include "tests/Play/PlaySupport.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>

namespace {

constexpr const char* kDescription = R"desc(# One instance that counts its steps aloud.
[general]
name = TavelorinDebugGame
display_name = "Debug Game"
config_name = Default
game_id = 4244
width = %WIDTH%
height = %HEIGHT%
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

// The lines of a section of an INI text, up to the next section.
std::string Section(const std::string& ini, const std::string& name) {
    const std::string header = "[" + name + "]\r\n";
    const size_t at = ini.find(header);
    if (at == std::string::npos) return "(none)";
    const size_t from = at + header.size();
    const size_t to = ini.find('[', from);
    return ini.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

class DebuggerPlay : public play::PlayTest {
protected:
    std::string Pack(int width = 640, int height = 480) {
        const std::string text = dir.path + "/debug.txt", out = dir.path + "/debug.win";
        std::string description = kDescription;
        description.replace(description.find("%WIDTH%"), 7, std::to_string(width));
        description.replace(description.find("%HEIGHT%"), 8, std::to_string(height));
        std::ofstream(text) << description;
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
        const std::vector<int> g = play::WindowGeometry(window);
        if (g[0] == -1) return {};
        return {g[0], g[1], g[0] + g[2], g[1] + g[3]};
    }
    static int Overlap(const std::vector<int>& a, const std::vector<int>& b) {
        const int w = std::min(a[2], b[2]) - std::max(a[0], b[0]), h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
        return w > 0 && h > 0 ? w * h : 0;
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
    // The game steps on by itself (30 steps take a second at its room speed; a loaded machine
    // is given longer), then Stop ends the player.
    static void KeepsPaceThenStops(play::Player& p, const std::string& form) {
        const int before = Ticks(p);
        const auto deadline = play::Clock::now() + std::chrono::seconds(play::kWaitSeconds);
        while (Ticks(p) - before < 30 && play::Clock::now() < deadline) p.WaitFor("never printed", 1);
        EXPECT_GE(Ticks(p) - before, 30) << "the game runs on after Run";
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
    EXPECT_NE(Section(ini, "MessagesWindow").find("Visible=true\r\n"), std::string::npos) << ini;
    EXPECT_EQ(Section(ini, "DebugForm"), "NumWatches=1\r\nWatch0=mouse_x\r\nFPSVisible=true\r\n") << ini;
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
            EXPECT_EQ(m[2] - m[0], 640);
            EXPECT_EQ(Overlap(f, m), 0) << f[0] << "," << f[1] << " " << f[2] << "," << f[3] << " over " << m[0] << ","
                                        << m[1] << " " << m[2] << "," << m[3];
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
        // Written by the INI writer, newest section and key first: the form's section, made
        // first, comes last.
        const std::string form = "[DebugForm]\r\nNumWatches=0\r\nFPSVisible=false\r\n";
        ASSERT_GE(ini.size(), form.size());
        EXPECT_EQ(ini.substr(ini.size() - form.size()), form) << ini;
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
        // Read and written back, the file turns round.
        const std::string turned = play::ReadFile(home.path + "/TavelorinDebugGame/Debug.ini");
        EXPECT_EQ(turned.rfind("[DebugForm]\r\nFPSVisible=false\r\nNumWatches=0\r\n[GlobalsWindow]\r\nVisible=false\r\n", 0), 0u)
            << turned;
        EXPECT_EQ(turned.size(), ini.size());
    }
}

// The form and the information windows open beside the game and clear of each other where the
// screen has room; where it has not, each covers as little of the game as the screen allows:
// a 640 x 480 game, one that leaves room beside it for the form alone, and one that leaves
// room for nothing.
TEST_F(DebuggerPlay, WindowsOpenBesideTheGameOrOverAsLittleOfItAsTheScreenAllows) {
    std::string screen;
    ASSERT_EQ(play::RunCapture({"xdotool", "getdisplaygeometry"}, &screen), 0);
    int sw = 0, sh = 0;
    std::istringstream(screen) >> sw >> sh;
    ASSERT_GT(sw, 1000);
    ASSERT_GT(sh, 800);
    // The least that any place on the screen covers of the game.
    auto least = [&](const std::vector<int>& w, const std::vector<int>& game) {
        const int gapX = std::max(game[0], sw - game[2]), gapY = std::max(game[1], sh - game[3]);
        return std::max(0, w[2] - w[0] - gapX) * std::max(0, w[3] - w[1] - gapY);
    };
    std::filesystem::create_directories(home.path + "/TavelorinDebugGame");
    const struct {
        int width, height;
        bool formBeside, windowsBeside;
    } cases[] = {
        {640, 480, true, true},
        {sw - 2 * 310, sh - 2 * 200, true, false},  // 310 pixels each side: the form's 300 fit
        {sw - 80, sh - 80, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string game = Pack(c.width, c.height);
        std::ofstream(home.path + "/TavelorinDebugGame/Debug.ini", std::ios::binary)
            << "[GlobalsWindow]\r\nVisible=true\r\n[InstancesWindow]\r\nVisible=true\r\n"
            << "[MessagesWindow]\r\nVisible=true\r\n";
        play::Player p;
        ASSERT_TRUE(p.Start(game, {"-debug"}, home.path, dir.path));
        ASSERT_TRUE(p.WaitFor("tick 3", play::kStartSeconds)) << p.Output() << p.Errors();
        const std::string form = FindWindow("Tavelorin Debugger"), main = FindWindow("^Tavelorin$");
        const std::string globals = FindWindow("^Globals$"), instances = FindWindow("^Instances$");
        const std::string messages = FindWindow("^Messages$");
        ASSERT_FALSE(form.empty() || main.empty() || globals.empty() || instances.empty() || messages.empty());
        const std::vector<int> f = Rect(form), m = Rect(main), g = Rect(globals), i = Rect(instances),
                               msg = Rect(messages);
        for (const auto& r : {f, m, g, i, msg}) ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(m[2] - m[0], c.width);
        auto at = [](const std::vector<int>& r) {
            return std::to_string(r[0]) + "," + std::to_string(r[1]) + " " + std::to_string(r[2]) + "," +
                   std::to_string(r[3]);
        };
        for (const auto& w : {f, g, i, msg}) {
            EXPECT_EQ(Overlap(w, m), least(w, m)) << at(w) << " over the game at " << at(m);
            EXPECT_GE(w[0], 0);
            EXPECT_GE(w[1], 0);
            EXPECT_LE(w[2], sw);
            EXPECT_LE(w[3], sh);
        }
        EXPECT_EQ(Overlap(f, m) == 0, c.formBeside) << at(f);
        EXPECT_EQ(Overlap(g, m) == 0 && Overlap(i, m) == 0, c.windowsBeside) << at(g) << " " << at(i);
        if (c.windowsBeside) {
            // Clear of the form's toolbar and of each other too.
            EXPECT_EQ(Overlap(g, f) + Overlap(i, f) + Overlap(msg, f), 0) << at(g) << " " << at(i) << " " << at(msg);
            EXPECT_EQ(Overlap(g, i) + Overlap(g, msg) + Overlap(i, msg), 0) << at(g) << " " << at(i) << " " << at(msg);
        }
        ASSERT_TRUE(Click(form, kButtonStop));
        EXPECT_EQ(p.Finish(), 0) << p.Errors();
    }
}

}  // namespace
