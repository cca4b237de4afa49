// The game step and text drawing time their stages as profiler sections: one frame of a game
// that draws text holds them in order, each inside the one that encloses it.
#include <gtest/gtest.h>

#include "Files/Run/Profiler.h"
#include "tests/Game/GameSupport.h"

using game::Ev;

namespace {

class StepSections : public game::SaveAreaTest {};

struct Seen {
    std::string name;
    uint32_t colour;
    int64_t start, end;
};

TEST_F(StepSections, AFrameHoldsTheStagesOfItsStep) {
    game::Game g;
    g.Object("o", {Ev(8, 0, "draw_text(10, 10, \"hi\")")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    for (const char* executor : {"", "-oldexec"}) {
        SCOPED_TRACE(*executor ? executor : "vm");
        std::vector<Seen> frame;
        std::vector<std::string> options;
        if (*executor) options.push_back(executor);
        // Ahead of the fourth frame the profiler still holds the third.
        game::Play(file, options, [&](int n) {
            if (n != 3) return;
            for (int32_t i = 0; i < Profiler_SectionCount(); ++i) {
                const ProfilerSection* s = Profiler_Section(i);
                frame.push_back({s->name, s->colour, s->start, s->end});
            }
        }, 5);
        const std::vector<std::pair<std::string, uint32_t>> want = {
            {"Total", 0xFF000080u}, {"IO&Zuno", 0xFF00FF00u}, {"Update", 0xFF0000FFu},
            {"Draw", 0xFF00FFFFu},  {"Text", 0x00FFFF00u},    {"Scroll", 0xFF008080u}};
        ASSERT_EQ(frame.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(frame[i].name, want[i].first);
            EXPECT_EQ(frame[i].colour, want[i].second) << frame[i].name;
            EXPECT_LE(frame[i].start, frame[i].end) << frame[i].name;
            if (i > 0) EXPECT_GE(frame[i].start, frame[i - 1].start) << frame[i].name;
        }
        // Text inside Draw, every stage inside Total, the stages one after another.
        EXPECT_GE(frame[4].start, frame[3].start);
        EXPECT_LE(frame[4].end, frame[3].end);
        for (size_t i = 1; i < frame.size(); ++i) EXPECT_LE(frame[i].end, frame[0].end) << frame[i].name;
        for (size_t i : {2u, 3u, 5u}) EXPECT_GE(frame[i].start, frame[i == 5 ? 3 : i - 1].end) << frame[i].name;
    }
}

}  // namespace
