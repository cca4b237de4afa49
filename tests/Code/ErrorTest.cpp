#include <vector>

#include "CompilerSupport.h"
#include "support/ObjectRoomFixture.h"
#include "Files/Base/Console.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Run/Run_Frame.h"
#include "Port/Dialogs/Dialogs.h"
#include "Port/Window/Window.h"

namespace {
// 1 once a report stopped the game: it leaves the fatal room-change code.
int Stops() { return room_change_request == kRoomChangeFatal ? 1 : 0; }

class Errors : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Error_Reset();
        Code_Error_SetOptions(true, false);
        // Object 2 is obj_player; the report reads the event context the dispatch keeps.
        ASSERT_TRUE(fixture::LoadObjects({fixture::Obj("a"), fixture::Obj("b"), fixture::Obj("obj_player")}));
        Event_Context() = EventContext{2, 3, 0, 0};
        room_change_request = kRoomChangeNone;
        Console_SetCapture(&console);
    }
    void TearDown() override {
        Console_SetCapture(nullptr);
        Dialogs_SetResponder(nullptr);
        Event_Context() = EventContext();
        Object_FreeAll();
        room_change_request = kRoomChangeNone;
        Port::FlushMessages();
        Code_Error_SetOptions(false, false);
        Code_Error_Reset();
    }
    // Answers with the scripted buttons (by label) and records every request.
    void Answer(std::vector<std::string> labels) {
        script = std::move(labels);
        Dialogs_SetResponder([this](const DialogRequest& r) {
            requests.push_back(r);
            std::string want = script.empty() ? "" : script.front();
            if (!script.empty()) script.erase(script.begin());
            if (want == "<close>") return r.escapeButton;
            for (size_t i = 0; i < r.buttons.size(); ++i)
                if (r.buttons[i] == want) return static_cast<int>(i);
            return -1;
        });
    }
    std::string console;
    std::vector<std::string> script;
    std::vector<DialogRequest> requests;
};
}  // namespace

TEST_F(Errors, CompileErrorTextKeepsTheFirst) {
    CCode c("a = 1\r\nb = 2\nccc = 3", false);
    Code_Error_Compile(&c, 17, "first");
    Code_Error_Compile(&c, 0, "second");
    EXPECT_STREQ(Code_Error_PendingText(), "Error in code at line 3:\n   ccc = 3\n\nat position 5: first");
    Code_Error_ClearPending();
    Code_Error_Compile(&c, -5, "low");
    EXPECT_STREQ(Code_Error_PendingText(), "Error in code at line 1:\n   a = 1\r\n\nat position 1: low");
    Code_Error_ClearPending();
    Code_Error_Compile(&c, 9999, "high");
    EXPECT_STREQ(Code_Error_PendingText(), "Error in code at line 3:\n   ccc = 3\n\nat position 8: high");
    Code_Error_ClearPending();
    CCode e("1 +\n 2", true);
    Code_Error_Compile(&e, 5, "m");
    EXPECT_STREQ(Code_Error_PendingText(), "Error in expression: 1 +\n 2\n position 2: m");
}

TEST_F(Errors, RuntimeFormatsAndTheSink) {
    Code_Error_SetOptions(false, false);
    Event_Context().action = 4;
    Code_Error_ReportRuntime("bad thing", false);
    EXPECT_EQ(console, "ERROR!!! :: ERROR in\naction number 5\nof  Step Event0\nfor object obj_player:\n\n\nbad thing\n");
    EXPECT_TRUE(Code_Error_Occurred());
    EXPECT_STREQ(Code_Error_Last(), "ERROR in\naction number 5\nof  Step Event0\nfor object obj_player:\n\n\nbad thing");
    EXPECT_EQ(Stops(), 0);

    console.clear();
    // A time-line moment: the object field holds the time line (here one that does not exist).
    Event_Context() = EventContext{0, 100000, 30, 4};
    Code_Error_SetQuiet(true);
    Code_Error_ReportRuntime(nullptr, true);
    EXPECT_EQ(console, "");
    EXPECT_STREQ(Code_Error_Last(), "FATAL ERROR in\naction number 5\nat time step30\nof time line <undefined>:\n\n\n");
    EXPECT_EQ(Stops(), 1);
    Code_Error_SetQuiet(false);
    // Contained (a debugger watch), even a fatal error is only the pending error of that run,
    // and nothing else: here it is dropped like every error after the fatal one.
    Code_Error_SetContained(true);
    Code_Error_ReportRuntime("in a watch", true);
    Code_Error_SetContained(false);
    EXPECT_FALSE(Code_Error_Pending());
    // After a fatal error every later one is dropped, console line included.
    Code_Error_ReportRuntime("later", false);
    EXPECT_EQ(console, "");
    EXPECT_EQ(Stops(), 1);

    Code_Error_Reset();
    room_change_request = kRoomChangeNone;
    Code_Error_SetContained(true);
    Code_Error_ReportRuntime("in a watch", true);
    Code_Error_SetContained(false);
    EXPECT_EQ(console, "");
    EXPECT_NE(std::string(Code_Error_PendingText()).find("in a watch"), std::string::npos);
    EXPECT_FALSE(Code_Error_Occurred());
    EXPECT_STREQ(Code_Error_Last(), "");
    EXPECT_EQ(Stops(), 0);
    Code_Error_ClearPending();

    std::string huge(40000, 'x');
    Code_Error_Reset();
    Code_Error_ReportRuntime(huge.c_str(), false);
    EXPECT_EQ(std::strlen(Code_Error_Last()), 32767u);
}

TEST_F(Errors, AllFatalOption) {
    Code_Error_SetOptions(false, true);
    Code_Error_Report("one", false);
    Code_Error_Report("two", false);
    EXPECT_EQ(console, "ERROR!!! :: one\n");
    EXPECT_EQ(Stops(), 1);
}

TEST_F(Errors, DialogAnswers) {
    Answer({"Ignore"});
    Code_Error_Report("soft", false);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "Code Error...");
    EXPECT_EQ(requests[0].buttons, (std::vector<std::string>{"Abort", "Ignore", "Copy", "Clear"}));
    EXPECT_EQ(Stops(), 0);

    // Closing the window is Ignore while Ignore is offered.
    Answer({"<close>"});
    Code_Error_Report("soft", false);
    EXPECT_EQ(Stops(), 0);

    // Copy and Clear keep the dialog open; after Clear, Copy has nothing to copy.
    requests.clear();
    Answer({"Copy", "Clear", "Copy", "Abort"});
    ASSERT_TRUE(Port::InitVideo());
    Port::SetClipboardText("before");
    Code_Error_Report("line one\nline two", false);
    EXPECT_EQ(requests.size(), 4u);
    EXPECT_EQ(Port::GetClipboardText(), Code_Error_FormatDialogText("line one\nline two"));
    EXPECT_EQ(requests[2].text, " ");
    EXPECT_EQ(Stops(), 1);  // Abort made it fatal
    EXPECT_TRUE(Code_Error_Aborting());
}

TEST_F(Errors, FatalDialogHasNoIgnoreAndClosingAborts) {
    Answer({"<close>"});
    Code_Error_Report("hard", true);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].buttons, (std::vector<std::string>{"Abort", "Copy", "Clear"}));
    EXPECT_EQ(requests[0].buttons[static_cast<size_t>(requests[0].escapeButton)], "Abort");
    EXPECT_EQ(Stops(), 1);
}

TEST_F(Errors, DialogText) {
    std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
    EXPECT_EQ(Code_Error_FormatDialogText("a\tb\r\nc\n\n\nd"), rule + "a       b\r\nc\r\n\r\nd");
    EXPECT_EQ(Code_Error_FormatDialogText(""), rule);
    // The result is bounded by twice the text plus 256 bytes.
    std::string tabs(100, '\t');
    EXPECT_EQ(Code_Error_FormatDialogText(tabs.c_str()).size(), 2 * 100 + 255u);
}
