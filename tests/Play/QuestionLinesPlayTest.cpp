// The question dialog of a game whose objects use only actions, seen on the test's X server: a
// '#' in the question is a line break there, as the game's author wrote it, so the text takes two
// lines and the buttons sit one line lower than under a question of one line.
#include "Port/Dialogs/Dialogs.h"
#include "tests/Examples/XWindow.h"
#include "tests/Play/PlaySupport.h"

namespace {

using QuestionLinesPlay = play::PlayTest;

constexpr const char* kQuestions = R"desc([general]
name = TavelorinQuestions
width = 320
height = 240
room_order = 0

[script say]
show_debug_message(argument0);

[object asker]
event_source = 0 0 "action_set_alarm(2, 0)"
event_source = 2 0 "action_execute_script(say, \"asking one\", 0, 0, 0, 0); if (action_if_question(\"One line only\")) { action_execute_script(say, \"asking two\", 0, 0, 0, 0); if (action_if_question(\"Top line#Bottom line\")) action_execute_script(say, \"both yes\", 0, 0, 0, 0); } action_end_game()"

[room r]
speed = 30
instance = 0 0 0 100001
)desc";

// The first row of the dialog's Yes button (the first bluish pixel down a column through it),
// -1 when none shows.
int ButtonTop(const std::string& dialog) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        for (int y = 0; y < 130; ++y) {
            const int64_t c = xwin::Pixel(dialog, 40, y);
            if (c < 0) break;
            const int r = static_cast<int>(c >> 16 & 0xFF), b = static_cast<int>(c & 0xFF);
            if (b - r > 40) return y;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

// Measures the button of the dialog that is open now, then presses Yes with Enter.
int MeasureAndAnswer(play::Player& p) {
    const std::string dialog = play::DialogWindow(p, p.Pid());
    if (dialog.empty()) return -1;
    const int top = ButtonTop(dialog);
    if (!play::Xdo({"windowfocus", "--sync", dialog})) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return play::Xdo({"key", "Return"}) ? top : -1;
}

TEST_F(QuestionLinesPlay, AHashInTheQuestionBreaksItsLine) {
    play::Player p;
    ASSERT_TRUE(p.Start(Pack(kQuestions, "questions"), {}, home.path, dir.path));
    ASSERT_TRUE(p.WaitFor("asking one", play::kStartSeconds)) << p.Output() << p.Errors();
    const int oneLine = MeasureAndAnswer(p);
    ASSERT_TRUE(p.WaitFor("asking two")) << p.Output();
    const int twoLines = MeasureAndAnswer(p);
    ASSERT_TRUE(p.WaitFor("both yes")) << p.Output();
    EXPECT_EQ(p.Finish(), 0) << p.Errors();
    ASSERT_GT(oneLine, 0);
    // One more line of the dialog's text: about 13 pixels or more.
    EXPECT_GE(twoLines - oneLine, 10) << oneLine << " " << twoLines;
}

// The message boxes take the same line ends.
TEST(DialogLineBreaks, WindowsLineEndsBecomeLineFeeds) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\rb", "a\nb"}, {"a\r\nb", "a\nb"}, {"a\n\rb", "a\n\nb"}, {"\r\r", "\n\n"}, {"a\nb", "a\nb"}, {"", ""},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(Dialogs_LineBreaks(text), shown) << text;
}

}  // namespace
