// A run recorded with -record keeps one 2,939-byte record per game step, and -playback of that
// file replays the run: the same input on the same steps, so the game prints the same.
#include "tests/Play/PlaySupport.h"

using game::Ev;
using play::Lines;

namespace {

constexpr long kRecordSize = 2939;

class RecordPlay : public play::PlayTest {};

// Counts its steps and reports every key, character and click with the step it came on; the
// last line is the number of steps the run took.
std::string CountingGame(const std::string& folder) {
    game::Game g;
    int32_t o = g.Object(
        "counter",
        {Ev(0, 0, "global.steps = 0; show_debug_message(\"ready\")"), play::ProbeEvent(), Ev(3, 1, "global.steps += 1"),
         Ev(9, 1,
            "show_debug_message(\"pressed:\"); show_debug_message(keyboard_lastkey);"
            "show_debug_message(\"on step:\"); show_debug_message(global.steps)"),
         Ev(10, 1,
            "show_debug_message(\"released:\"); show_debug_message(keyboard_key);"
            "show_debug_message(\"string: \" + keyboard_string)"),
         Ev(6, 53,
            "show_debug_message(\"click at:\"); show_debug_message(mouse_x); show_debug_message(\"and:\");"
            "show_debug_message(mouse_y); show_debug_message(\"on step:\"); show_debug_message(global.steps)"),
         Ev(6, 56, "show_debug_message(\"click released\")"),
         Ev(9, 27, "show_debug_message(\"steps:\"); show_debug_message(global.steps); game_end()")});
    int32_t room = g.Room("r", {{0, 0, o, ""}});
    play::Pace(g, room);
    return g.Write(folder);
}

long StepsOf(const Lines& lines) {
    for (const std::string& l : lines)
        if (l.rfind("steps: ", 0) == 0) return std::stol(l.substr(7));
    return -1;
}

TEST_F(RecordPlay, ARecordedRunIsOneRecordPerStepAndPlaysBackTheSame) {
    const std::string file = CountingGame(dir.path);
    const std::string record = dir.path + "/run.rec";
    Lines recorded;
    {
        play::Player p;
        ASSERT_TRUE(p.Start(file, {"-record", record}, home.path, dir.path));
        ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds)) << p.Output() << p.Errors();
        ASSERT_TRUE(p.Focus(10, 10)) << p.Output();
        ASSERT_TRUE(p.Probe()) << p.Output();
        ASSERT_TRUE(p.SendAndWait({"key", "a"}, "string: a")) << p.Output();
        ASSERT_TRUE(p.SendAndWait({"keydown", "b"}, "pressed: 66")) << p.Output();
        ASSERT_TRUE(p.SendAndWait({"keyup", "b"}, "string: ab")) << p.Output();
        const std::string id = p.Window();
        ASSERT_TRUE(play::Xdo({"mousemove", "--window", id, "300", "200"}));
        ASSERT_TRUE(p.SendAndWait({"mousedown", "1"}, "and: 200")) << p.Output();
        ASSERT_TRUE(p.SendAndWait({"mouseup", "1"}, "click released")) << p.Output();
        ASSERT_TRUE(play::Xdo({"key", "Escape"}));
        ASSERT_TRUE(p.WaitForStart("steps: ")) << p.Output();
        EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
        recorded = p.GameLines(true);
    }
    const long steps = StepsOf(recorded);
    ASSERT_GT(steps, 0) << play::Joined(recorded);
    EXPECT_EQ(play::FileSize(record), steps * kRecordSize);

    // The playback needs no input of its own: the escape key of the record ends it.
    play::Player back;
    ASSERT_TRUE(back.Start(file, {"-playback", record}, home.path, dir.path));
    EXPECT_EQ(back.Finish(play::kStartSeconds), 0) << back.Output() << back.Errors();
    EXPECT_EQ(play::Joined(back.GameLines(true)), play::Joined(recorded)) << back.Output();
    // Reading the record back leaves it as it was.
    EXPECT_EQ(play::FileSize(record), steps * kRecordSize);
}

}  // namespace
