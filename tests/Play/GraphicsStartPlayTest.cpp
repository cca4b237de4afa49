// Graphics start-up that cannot go on says why on the console, once, and the player ends with
// a failure: no display at all, a display that does not answer, an X server without OpenGL
// (GLX). A driver that shows nothing is used only when the user names it. These runs leave
// out the test program's forced video driver: the player picks its driver as it does for a
// user, unless a case names one.
#include <cstdlib>
#include <memory>
#include <optional>

#include "tests/Play/PlaySupport.h"

namespace {

class GraphicsStartPlay : public play::PlayTest {};

// A message box, then a line and the end: the box answers by itself where nobody can see it.
constexpr const char* kDescription = R"desc([general]
name = TavelorinStartGame
room_order = 0

[object o]
event_source = 0 0 "show_message(\"asked\"); show_debug_message(\"ran\"); game_end()"

[room only]
instance = 0 0 0 100001
)desc";

// Sets (or, with null, unsets) an environment variable while it lives and puts the old value
// back after.
class EnvValue {
public:
    EnvValue(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvValue() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    EnvValue(const EnvValue&) = delete;
    EnvValue& operator=(const EnvValue&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The display a case runs on: a server of the test's own (with extra arguments), or what
// DISPLAY names (null: DISPLAY unset).
struct Screen {
    const char* display;
    bool own = false;
    std::vector<std::string> extra = {};
};
const Screen kUnset{nullptr};
const Screen kEmpty{""};
const Screen kDead{":98765"};
const Screen kServer{nullptr, true};
const Screen kNoGlx{nullptr, true, {"-extension", "GLX"}};
const Screen kFontless{nullptr, true, {"-fp", "built-ins"}};

// Puts the case's display and video driver (null: none named) in place while it lives.
class Setting {
public:
    Setting(const Screen& screen, const char* driver) : driver_("SDL_VIDEODRIVER", driver) {
        if (screen.own) server_ = std::make_unique<xtest::OwnDisplay>("1280x1024x24", screen.extra);
        else display_ = std::make_unique<EnvValue>("DISPLAY", screen.display);
    }
    bool Ready() const { return !server_ || server_->Started(); }

private:
    EnvValue driver_;
    std::unique_ptr<xtest::OwnDisplay> server_;
    std::unique_ptr<EnvValue> display_;
};

TEST_F(GraphicsStartPlay, EachFailureSaysWhyOnceAndEndsTheRun) {
    struct Case {
        const char* name;
        Screen screen;
        const char* driver;  // SDL_VIDEODRIVER, null: not set
        const char* line;    // the line, or its start when it ends with a blank; null: none
        int exitCode;
    };
    const Case cases[] = {
        {"DISPLAY unset", kUnset, nullptr, "Graphics start failed: no display (DISPLAY is not set)", 255},
        {"DISPLAY empty", kEmpty, nullptr, "Graphics start failed: no display (DISPLAY is not set)", 255},
        {"a display nobody serves", kDead, nullptr, "Graphics start failed: cannot open display :98765", 255},
        {"a display nobody serves, x11 named", kDead, "x11",
         "Graphics start failed: no window: the video system did not start: ", 255},
        {"no GLX", kNoGlx, nullptr, "Graphics start failed: no window: ", 255},
        // The user's own choice plays where nobody sees it, and its box answers by itself.
        {"no display, offscreen named", kUnset, "offscreen", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = Pack(kDescription, "start" + std::to_string(&c - cases));
        Setting setting(c.screen, c.driver);
        ASSERT_TRUE(setting.Ready());
        // Dialogs are asked for: where nobody can see them they answer by themselves.
        EnvValue dialogs("TAV_NO_DIALOGS", nullptr);
        std::string out;
        const int rc = play::RunCapture({TAV_BINARY_DIR "/Tavelorin", "-game", game}, &out, play::kStartSeconds);
        EXPECT_EQ(rc, c.exitCode) << out;
        if (!c.line) {
            EXPECT_EQ(Count(out, "Graphics start failed: "), 0u) << out;
            EXPECT_EQ(Count(out, "\nran\n"), 1u) << out;
            continue;
        }
        EXPECT_EQ(Count(out, "Graphics start failed: "), 1u) << out;
        const size_t at = out.find(std::string("\n") + c.line);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no line " << c.line << "\n" << out;
            continue;
        }
        const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        const std::string prefix = c.line;
        // A reason given by the system is said in its words, not left empty.
        if (prefix.back() == ' ') EXPECT_GT(line.size(), prefix.size()) << line;
        else EXPECT_EQ(line, prefix);
        // Nothing of the device is tried without a window.
        EXPECT_EQ(out.find("Creating D3D device"), std::string::npos) << out;
    }
}

// Whether a window is shown on the display DISPLAY names.
bool AWindowIsShown() {
    std::string out;
    if (play::RunCapture({"xwininfo", "-root", "-children"}, &out) != 0) return false;
    std::istringstream in(out);
    std::string id;
    // The children are listed one a line, each starting with its id.
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        if (!(words >> id) || id.rfind("0x", 0) != 0) continue;
        std::string state;
        if (play::RunCapture({"xwininfo", "-id", id}, &state) == 0 && state.find("IsViewable") != std::string::npos)
            return true;
    }
    return false;
}

// Waits until a window is shown (or, with false, until none is); false when the limit passed.
bool WaitUntilShown(bool shown, int seconds) {
    const auto deadline = play::Clock::now() + std::chrono::seconds(seconds);
    while (AWindowIsShown() != shown) {
        if (play::Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The load-failure box of a game file that is not there: with no display it answers by
// itself, so the run ends by itself; on a display it waits, and SIGTERM still ends the player,
// whichever box it is (the system's, or our own drawn one where the system's cannot be shown).
TEST_F(GraphicsStartPlay, TheBoxOfAFailedLoadNeverHoldsTheRun) {
    const std::string missing = dir.path + "/missing.win";
    const std::string line = "Failed to load the game \"" + missing + "\": no such file";
    EnvValue dialogs("TAV_NO_DIALOGS", nullptr);
    const struct {
        const char* name;
        Screen screen;
        bool shown;  // the box waits on the display
    } cases[] = {
        {"DISPLAY unset", kUnset, false},
        {"a display nobody serves", kDead, false},
        {"the system's box", kServer, true},
        {"the drawn box", kFontless, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Setting setting(c.screen, nullptr);
        ASSERT_TRUE(setting.Ready());
        play::Player p;
        ASSERT_TRUE(p.Start(missing, {}, home.path, dir.path));
        if (!c.shown) {
            EXPECT_EQ(p.Finish(play::kStartSeconds), 1) << p.Output() << p.Errors();
            EXPECT_EQ(Count(p.Output(), line + "\n"), 1u) << p.Output();
            continue;
        }
        ASSERT_TRUE(WaitUntilShown(true, play::kStartSeconds)) << p.Errors();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        p.Signal(SIGTERM);
        const auto since = play::Clock::now();
        // The console is let go: a helper of the box that outlived the player would hold it.
        p.CloseOutput();
        p.Finish(30);
        // Ended by the signal (or by itself once the box was closed), not killed at the limit,
        // and the box went with it.
        EXPECT_LT(std::chrono::duration<double>(play::Clock::now() - since).count(), 10.0);
        EXPECT_TRUE(WaitUntilShown(false, 5)) << "the box outlived the player";
    }
}

}  // namespace
