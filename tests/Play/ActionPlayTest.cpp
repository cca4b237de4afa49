// A game whose objects use only actions (actions_game.txt), packed by tavpack and played by the
// player program on both executors: what it prints is compared, the screen it saves with
// action_snapshot is read back, and action_webpage reaches a stand-in xdg-open placed first on
// PATH, which records the argument vector of every call.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/Play/PlaySupport.h"

namespace {

class ActionPlay : public play::PlayTest {
protected:
    void SetUp() override {
        play::PlayTest::SetUp();
        folder = dir.path + "/game";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir.path + "/bin").c_str(), 0700), 0);
        std::ofstream(folder + "/readme.txt") << "inside\n";
        std::ofstream(dir.path + "/outside.txt") << "outside\n";
        calls = dir.path + "/calls.txt";
        const std::string opener = dir.path + "/bin/xdg-open";
        // The line is written at once: calls made together run side by side, and one write of
        // an appended line is not torn apart by another's.
        std::ofstream(opener) << "#!/bin/sh\nline=$#; for a in \"$@\"; do line=\"$line [$a]\"; done; printf '%s\\n' \"$line\" >> '"
                              << calls << "'\n";
        ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (dir.path + "/bin:" + oldPath).c_str(), 1);
        game = folder + "/actions.win";
        std::string out;
        ASSERT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/tests/Play/actions_game.txt", "-o", game}, &out), 0)
            << out;
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        play::PlayTest::TearDown();
    }
    // The lines of the calls xdg-open recorded, sorted (each call is a process of its own).
    play::Lines Calls(size_t want) {
        play::Lines lines;
        for (int k = 0; k < 200; ++k) {
            lines.clear();
            std::ifstream in(calls);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    std::string folder, calls, game, oldPath;
};

// The game's reports and the action library's own messages, without the error reports' headers.
play::Lines Reported(const play::Lines& lines) {
    play::Lines out;
    for (const std::string& l : lines)
        if (!l.empty() && (l.find(" = ") != std::string::npos || l.back() == '.' || l.rfind("game_load", 0) == 0 ||
                           l.rfind("Creating instance", 0) == 0))
            out.push_back(l);
    return out;
}

const play::Lines kExpected = {
    "start = 0", "score = 15",
    // The lives ran out once: from 1 to 0, not again from 0 to -1.
    "no more lives = 0", "lives = -1",
    // The five arguments in argument0..4, the others 0; the script's result comes back.
    "registers = 1 2 3 4 5 0", "script result = 6",
    "Creating instance for non-existing object: 99", "mover created = 100",
    "blip playing = 1", "blip stopped = 1", "Trying to play non-existing sound.",
    "The particle emitter must first be created.", "particles = 15",
    // A name outside the sandbox loads nothing: the game goes on in its room.
    "game_load - unable to find file /etc/passwd",
    "moment = 2", "moment = 4",
    // Four steps at speed 2 before the alarm of 5; then the path to its end.
    "mover x = 108", "path end x = 240", "path end y = 200", "room done = 0",
    "second room = 1", "has previous = 1", "has next = 0",
    // ftp://x, -x and ../outside.txt never reach the desktop.
    "Failed to open the webpage.", "Failed to open the webpage.", "Failed to open the webpage.",
    "drawer alarm = 0",
};

struct Shot {
    std::vector<uint8_t> bytes;
    int32_t width = 0, height = 0;
    // 0xRRGGBB of screen pixel (x, y); rows are kept bottom-up.
    uint32_t At(int x, int y) const {
        const size_t at = 54 + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 1]) << 8 | bytes[at];
    }
};
TEST_F(ActionPlay, AGameOfActionsPlaysDrawsAndOpensPagesOnBothExecutors) {
    for (const char* executor : {"", "-oldexec"}) {
        std::remove(calls.c_str());
        const std::string home = this->home.path + "/" + (*executor ? "tree" : "vm");
        play::Player p;
        std::vector<std::string> options;
        if (*executor) options.push_back(executor);
        ASSERT_TRUE(p.Start(game, options, home, folder));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << executor << p.Errors();
        EXPECT_EQ(play::Joined(Reported(p.GameLines())), play::Joined(kExpected)) << executor << "\n" << p.Output();

        // One argument vector per call that was let through; the file of the game's folder goes
        // by its whole path, the schemes as written.
        play::Lines opened = {"1 [HTTP://example.com/]", "1 [" + folder + "/readme.txt]", "1 [https://example.com/a?b=1]",
                              "1 [mailto:someone@example.com]"};
        std::sort(opened.begin(), opened.end());
        EXPECT_EQ(Calls(4), opened) << executor;

        std::ifstream in(home + "/TavelorinActions/shot.bmp", std::ios::binary);
        Shot shot;
        shot.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        shot.width = 640;
        shot.height = 480;
        ASSERT_EQ(shot.bytes.size(), 54u + 640u * 480u * 3u) << executor;
        struct Spot {
            const char* what;
            int x, y;
            uint32_t want;
        };
        const Spot spots[] = {
            {"gradient left edge is red", 11, 25, 0xFF0000},
            {"gradient middle", 60, 25, 0x800080},
            {"gradient right edge is blue", 109, 25, 0x0000FF},
            {"health 50 on red-yellow-green is yellow", 30, 70, 0xFFFF00},
            {"back 0 draws no back", 90, 70, 0x000000},
            {"bar 3 is grey", 30, 100, 0x808080},
            {"back 4 is white", 90, 100, 0xFFFFFF},
        };
        for (const Spot& s : spots)
            EXPECT_TRUE(game::NearColour(shot.At(s.x, s.y), s.want, 8)) << executor << " " << s.what << ": " << std::hex << shot.At(s.x, s.y);

        // action_draw_variable(2.5) draws what the text "      2.50" draws, and 3 what "3" draws.
        auto region = [&](int top) {
            std::vector<uint32_t> px;
            for (int y = top; y < top + 20; ++y)
                for (int x = 455; x < 640; ++x) px.push_back(shot.At(x, y));
            return px;
        };
        auto lit = [](const std::vector<uint32_t>& px) { return std::count_if(px.begin(), px.end(), [](uint32_t c) { return c != 0; }); };
        EXPECT_EQ(region(20), region(50)) << executor;
        EXPECT_EQ(region(80), region(110)) << executor;
        EXPECT_GT(lit(region(20)), 0) << executor;
        EXPECT_GT(lit(region(80)), 0) << executor;
        int first = 640;
        for (int y = 20; y < 40; ++y)
            for (int x = 455; x < 640; ++x)
                if (shot.At(x, y)) first = std::min(first, x);
        EXPECT_GE(first, 460 + 6 * 6) << executor << ": six blanks before 2.50";

        // The high-score table fills the box (220, 140, 420, 340) of the 640 x 480 room.
        int left = 640, right = -1, top = 480, bottom = -1;
        for (int y = 132; y < 480; ++y)
            for (int x = 120; x < 450; ++x)
                if (shot.At(x, y)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        EXPECT_TRUE(left >= 220 && left <= 224) << executor << " left " << left;
        EXPECT_TRUE(right <= 420 && right >= 410) << executor << " right " << right;
        EXPECT_TRUE(top >= 140 && top <= 146) << executor << " top " << top;
        EXPECT_TRUE(bottom <= 340 && bottom >= 320) << executor << " bottom " << bottom;
    }
}

// url_open and its aliases hand only http and https addresses to the desktop, unchanged and each
// as the one argument of a call; whatever else a game passes opens nothing.
constexpr const char* kUrls = R"desc([general]
name = TavelorinUrls
width = 160
height = 120
room_order = 0

[options]
show_errors = 0

[object opener]
event_source = 0 0 "url_open(\"https://example.com/a b?c=1;rm -rf ~\"); url_open(\"HTTP://EXAMPLE.COM\"); url_open(\"https:/bad\"); url_open(\"-http://x\"); url_open(\"file:///etc/passwd\"); url_open(\"\"); url_open(5); url_open_ext(\"http://ext.example/\", \"_blank\"); url_open_full(\"http://full.example/\", \"_blank\", \"a=1\"); Zuno_OpenURL(\"https://alias.example/\"); show_debug_message(\"opened \" + string(url_open(\"http://last.example/\"))); game_end()"

[room r]
speed = 30
instance = 0 0 0 100001
)desc";

TEST_F(ActionPlay, UrlOpenHandsOnlyWebAddressesToTheDesktop) {
    const std::string urls = Pack(kUrls, "urls");
    for (const char* executor : {"", "-oldexec"}) {
        std::remove(calls.c_str());
        play::Player p;
        std::vector<std::string> options;
        if (*executor) options.push_back(executor);
        ASSERT_TRUE(p.Start(urls, options, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << executor << p.Errors();
        const play::Lines lines = p.GameLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Illegal argument type"), lines.end()) << p.Output();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "opened 0"), lines.end()) << p.Output();
        play::Lines opened = {"1 [https://example.com/a b?c=1;rm -rf ~]", "1 [HTTP://EXAMPLE.COM]", "1 [http://ext.example/]",
                              "1 [http://full.example/]", "1 [https://alias.example/]", "1 [http://last.example/]"};
        std::sort(opened.begin(), opened.end());
        EXPECT_EQ(Calls(opened.size()), opened) << executor;
    }
}

}  // namespace
