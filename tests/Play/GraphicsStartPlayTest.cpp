// Graphics start-up that cannot go on says why on the console, once, and the player ends with
// a failure: no display at all, an X server without OpenGL (GLX).
#include <cstdlib>
#include <memory>
#include <optional>

#include "tests/Play/PlaySupport.h"

namespace {

class GraphicsStartPlay : public play::PlayTest {};

constexpr const char* kDescription = R"desc([general]
name = TavelorinStartGame
room_order = 0

[object o]
event_source = 0 0 "game_end()"

[room only]
instance = 0 0 0 100001
)desc";

// Sets an environment variable while it lives and puts the old value back after.
class EnvValue {
public:
    EnvValue(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~EnvValue() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(GraphicsStartPlay, EachFailureSaysWhyOnceAndEndsTheRun) {
    struct Case {
        const char* name;
        const char* display;  // "noglx": a server of the test's own without GLX
        const char* line;     // the start of the console line
        int exitCode;
    };
    const Case cases[] = {
        {"no display", ":98765", "Graphics start failed: no window: the video system did not start: ", 255},
        {"no GLX", "noglx", "Graphics start failed: no window: ", 255},
    };
    // Nobody is there to answer a message box.
    EnvValue noDialogs("TAV_NO_DIALOGS", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = Pack(kDescription, "start" + std::to_string(&c - cases));
        std::unique_ptr<xtest::OwnDisplay> server;
        std::unique_ptr<EnvValue> display;
        if (std::string(c.display) == "noglx") {
            server = std::make_unique<xtest::OwnDisplay>("1280x1024x24", std::vector<std::string>{"-extension", "GLX"});
            ASSERT_TRUE(server->Started());
        } else {
            display = std::make_unique<EnvValue>("DISPLAY", c.display);
        }
        std::string out;
        const int rc = play::RunCapture({TAV_BINARY_DIR "/Tavelorin", "-game", game}, &out, play::kStartSeconds);
        EXPECT_EQ(rc, c.exitCode) << out;
        EXPECT_EQ(Count(out, "Graphics start failed: "), 1u) << out;
        const size_t at = out.find(std::string("\n") + c.line);
        ASSERT_NE(at, std::string::npos) << out;
        // A reason given by the system is said in its words, not left empty.
        const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        const std::string prefix = c.line;
        if (prefix.back() == ' ') {
            EXPECT_GT(line.size(), prefix.size()) << line;
        }
        // Nothing of the device is tried without a window.
        EXPECT_EQ(out.find("Creating D3D device"), std::string::npos) << out;
    }
}

}  // namespace
