// The fps line of a -debug run, read from the player's window: white glyphs with their black
// outline in the top-left corner, and the bar graph's white ticks below them. Without -debug
// the corner shows the room's colour only.
#include "tests/Examples/XWindow.h"
#include "tests/Play/PlaySupport.h"

using game::Ev;

namespace {

class ProfilerPlay : public play::PlayTest {};

struct Corner {
    int white = 0, black = 0, other = 0;
};

Corner ReadCorner(const std::string& id) {
    Corner c;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 48; ++x) {
            const int64_t p = xwin::Pixel(id, x, y);
            if (p == 0xFFFFFF) ++c.white;
            else if (p == 0) ++c.black;
            else ++c.other;
        }
    return c;
}

TEST_F(ProfilerPlay, DebugRunsDrawTheFpsLine) {
    game::Game g;
    g.Object("o", {Ev(0, 0, "show_debug_message(\"ready\")")});
    const int32_t room = g.Room("r", {{0, 0, 0, ""}});
    play::Pace(g, room, 30);
    const std::string file = g.Write(dir.path);
    struct Run {
        std::vector<std::string> options;
        bool fpsLine;
    } runs[] = {{{}, false}, {{"-debug"}, true}, {{"-debug", "-oldexec"}, true}};
    for (const Run& r : runs) {
        const std::string how = r.options.empty() ? "plain" : r.options.back();
        play::Player p;
        ASSERT_TRUE(p.Start(file, r.options, home.path, dir.path)) << how;
        ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds)) << how << p.Output() << p.Errors();
        const std::string id = p.Window();
        ASSERT_FALSE(id.empty()) << how;
        // A few frames, so the window shows a frame drawn after the game started.
        Corner c;
        const auto deadline = play::Clock::now() + std::chrono::seconds(play::kWaitSeconds);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            c = ReadCorner(id);
        } while (r.fpsLine && c.white == 0 && play::Clock::now() < deadline);
        if (r.fpsLine) {
            EXPECT_GT(c.white, 40) << how << ": the digits and \"fps\"";
            EXPECT_GT(c.black, 40) << how << ": their outline";
            bool tick = false;
            for (int x = 159; x <= 161; ++x) tick = tick || xwin::Pixel(id, x, 16) == 0xFFFFFF;
            EXPECT_TRUE(tick) << how << ": the bar graph's tick at a quarter of the width";
        } else {
            EXPECT_EQ(c.white + c.black, 0) << how;
            EXPECT_EQ(xwin::Pixel(id, 20, 5), 0xC0C0C0) << how;
        }
        ASSERT_TRUE(xwin::SendClose(id)) << how;
        EXPECT_EQ(p.Finish(), 0) << how << p.Output() << p.Errors();
        // The shut-down summary of the statistics.
        EXPECT_NE(p.Output().find("minFPS, maxFPS, avgFPS\n"), std::string::npos) << how;
    }
}

}  // namespace
