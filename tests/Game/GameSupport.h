// End-to-end games for the tests: a game written as script source and packed by the writer,
// played by the player's own start-up, frame loop and shut-down, with the console output of
// the game kept for comparison.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Port/Dialogs/Dialogs.h"
#include "Win32/TavelorinM.h"
#include "support/RunInProcess.h"
#include "writer/GameChunksWriter.h"
#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace game {

// Tells the player's own traces from a game's lines, line by line in order: the start-up lines
// and the frame-rate summary of the shut-down (a rule, its heading, the numbers, a rule).
inline bool IsPauseTrace(const std::string& line) {
    return line == "OS has raised a pause event" || line == "Pause event has been registered for this frame" ||
           line == "Pause event has been unregistered";
}

class PlayerTraces {
public:
    bool operator()(const std::string& line) {
        const bool numbers = numbersNext_;
        numbersNext_ = line == "minFPS, maxFPS, avgFPS";
        return numbers || numbersNext_ || line == std::string(63, '-') || line == "StartGame()" ||
               line == "StartGame() - DONE" || line.rfind("Total memory used = ", 0) == 0 ||
               line == "**********************************." || line == "Entering main loop." ||
               IsPauseTrace(line);
    }

private:
    bool numbersNext_ = false;
};

struct TempDir {
    TempDir() {
        char buf[] = "/tmp/tav_game_test_XXXXXX";
        path = mkdtemp(buf);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

inline tavw::ObjectEventDesc Ev(int32_t type, int32_t number, const std::string& source) {
    tavw::ObjectEventDesc e;
    e.type = type;
    e.number = number;
    e.source = source;
    return e;
}

// A test whose games keep their save area in a folder of their own (XDG_DATA_HOME).
class SaveAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        had_ = old != nullptr;
        if (old) previous_ = old;
        setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    }
    void TearDown() override {
        if (had_) setenv("XDG_DATA_HOME", previous_.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }
    TempDir dir, home;

private:
    std::string previous_;
    bool had_ = false;
};

// A game without a code chunk: every piece of code is source text compiled at load.
struct Game {
    tavw::GameWriter w;
    Game() { w.General().gameName = "TavelorinGameTest"; }

    int32_t Object(const std::string& name, std::vector<tavw::ObjectEventDesc> events, int32_t parent = -1,
                   bool persistent = false) {
        tavw::ObjectDesc o;
        o.name = name;
        o.parent = parent;
        o.persistent = persistent;
        o.events = std::move(events);
        return w.Section<tavw::ObjectSection>().Add(o);
    }
    struct Placed {
        int32_t x, y, object;
        std::string code;
    };
    int32_t Room(const std::string& name, std::vector<Placed> instances, const std::string& code = "",
                 bool persistent = false) {
        tavw::RoomDesc r;
        r.name = name;
        r.speed = 1000;  // tests need no pacing
        r.persistent = persistent;
        r.source = code;
        int32_t id = 100001 + static_cast<int32_t>(next_id_);
        for (const Placed& p : instances) {
            tavw::RoomInstanceDesc in;
            in.x = p.x;
            in.y = p.y;
            in.object = p.object;
            in.id = id++;
            in.source = p.code;
            r.instances.push_back(in);
        }
        next_id_ = static_cast<size_t>(id - 100001);
        int32_t index = w.Section<tavw::RoomSection>().Add(r);
        w.General().roomOrder.push_back(index);
        return index;
    }
    int32_t Script(const std::string& name, const std::string& source) {
        tavw::ScriptDesc s;
        s.name = name;
        s.source = source;
        return w.Section<tavw::ScriptSection>().Add(s);
    }
    int32_t TimeLine(const std::string& name, std::vector<tavw::MomentDesc> moments) {
        tavw::TimeLineDesc t;
        t.name = name;
        t.moments = std::move(moments);
        return w.Section<tavw::TimeLineSection>().Add(t);
    }
    tavw::OptionsDesc& Options() { return w.Section<tavw::OptionsSection>().options; }

    std::string Write(const std::string& dir, const std::string& file = "game.win") {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(w.Build(&bytes, &error)) << error;
        std::string path = dir + "/" + file;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    size_t next_id_ = 0;
};

struct Played {
    int rc = -1;
    std::string trace;             // everything on the console
    std::vector<std::string> out;  // the game's own lines (after the start-up traces)
    std::vector<std::string> shown;
    bool ended = false;            // the game ended by itself within the frame limit
};

// The platform's pause-notice traces. The tests play many games at once on one X server, whose
// windows take the focus from each other, so these lines come whenever they like: the game's
// own lines are read without them.

// Plays the game file with the command-line options given, calling before(frame) ahead of
// each frame, for at most maxFrames frames. Test built-ins are registered by extra().
inline Played Play(const std::string& file, std::vector<std::string> options = {},
                   std::function<void(int)> before = nullptr, int maxFrames = 200,
                   std::function<void()> extra = nullptr) {
    Played p;
    // Each play is a fresh run of the program: a fatal error of an earlier one is forgotten.
    Code_Error_Reset();
    Dialogs_SetResponder([&](const DialogRequest& q) {
        p.shown.push_back(q.text);
        return 0;
    });
    Console_SetCapture(&p.trace);
    std::string dir = std::filesystem::path(file).parent_path().string();
    Run_SetExecutablePath((dir + "/Tavelorin").c_str());
    std::vector<std::string> args = {"Tavelorin", "-game", file};
    args.insert(args.end(), options.begin(), options.end());
    p.rc = inproc::Run(args, maxFrames, extra, before, &p.ended);
    Console_SetCapture(nullptr);
    Dialogs_SetResponder(nullptr);
    Run_SetExecutablePath(nullptr);

    size_t start = p.trace.find("Run_Start\n");
    std::string rest = start == std::string::npos ? std::string() : p.trace.substr(start + 10);
    size_t at = 0;
    PlayerTraces trace;
    while (at < rest.size()) {
        size_t nl = rest.find('\n', at);
        if (nl == std::string::npos) nl = rest.size();
        std::string line = rest.substr(at, nl - at);
        if (!trace(line)) p.out.push_back(line);
        at = nl + 1;
    }
    return p;
}

// Plays the file once on the bytecode VM and once on the tree executor (-oldexec); both must
// print the same. Answers the VM's run.
inline Played PlayBoth(const std::string& file, std::function<void(int)> before = nullptr,
                       std::function<void()> extra = nullptr) {
    Played vm = Play(file, {}, before, 200, extra);
    Played tree = Play(file, {"-oldexec"}, before, 200, extra);
    EXPECT_EQ(vm.out, tree.out) << "tree executor:\n" << tree.trace;
    EXPECT_EQ(vm.ended, tree.ended);
    return vm;
}

// A table case of game code: the code, the scripts it calls and the lines it prints.
struct CodeCase {
    std::string code;
    std::vector<std::pair<std::string, std::string>> scripts;
    std::vector<std::string> expected;
};

// Each case packed into a game by make(code, scripts) and played on both executors, which must
// print its lines and end.
template <size_t N, typename Make>
void ExpectCasesPrint(const CodeCase (&cases)[N], Make make) {
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.code);
        Played p = PlayBoth(make(c.code, c.scripts));
        EXPECT_TRUE(p.ended);
        EXPECT_EQ(p.out, c.expected) << p.trace;
    }
}

// Game code that prints "T:" and then the value of expr. The value is taken first, so that the
// console lines of its errors come before the tag.
inline std::string Tag(const std::string& expr) {
    return "tv = " + expr + "; show_debug_message(\"T:\"); show_debug_message(tv);";
}

// The game's own lines that follow a line "T:".
inline std::vector<std::string> Tagged(const Played& p) {
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < p.out.size(); ++i)
        if (p.out[i] == "T:") out.push_back(p.out[++i]);
    return out;
}

// Each line appears on the console as a whole line, in this order.
inline void ExpectInOrder(const Played& p, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& m : lines) {
        const size_t found = p.trace.find("\n" + m + "\n", at);
        EXPECT_NE(found, std::string::npos) << m << " (in order)\n" << p.trace;
        if (found != std::string::npos) at = found + 1;
    }
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Game-file sprites of 8 x 8 and backgrounds, by name, each drawn from the texture-page entry
// given.
inline void AddSprites(Game& g, std::initializer_list<const char*> names, int32_t entry) {
    for (const char* name : names) {
        tavw::SpriteInfo s;
        s.name = name;
        s.width = s.height = 8;
        s.right = s.bottom = 7;
        s.precise = false;
        s.frames = {entry};
        g.w.Section<tavw::SpriteSection>().sprites.push_back(s);
    }
}
inline void AddBackgrounds(Game& g, std::initializer_list<const char*> names, int32_t entry) {
    for (const char* name : names) {
        tavw::BackgroundInfo b;
        b.name = name;
        b.entry = entry;
        g.w.Section<tavw::BackgroundSection>().backgrounds.push_back(b);
    }
}

// One 64 x 16 texture page of four 16 x 16 blocks: red, green, blue, white.
inline void ColourBlocksPage(Game& g) {
    std::vector<uint32_t> px(64 * 16);
    const uint32_t kBlocks[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) px[size_t(y * 64 + x)] = kBlocks[x / 16];
    g.w.Section<tavw::TexturePagesSection>().pages = {tavw::MakePng(64, 16, px.data())};
}

// A screen pixel as read back (0x00BBGGRR) in 0xRRGGBB.
inline uint32_t ScreenRgb(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// Each channel of two 0xRRGGBB colours within slack of the other.
inline bool NearColour(uint32_t got, uint32_t want, int slack) {
    for (int s = 0; s < 24; s += 8) {
        const int a = int((got >> s) & 255), b = int((want >> s) & 255);
        if (a - b > slack || b - a > slack) return false;
    }
    return true;
}

}  // namespace game
