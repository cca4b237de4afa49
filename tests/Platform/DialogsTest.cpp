// A box that cannot be shown at all, neither by the system nor drawn by our own toolkit (no
// display): its text goes to the error output and nobody said yes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Port/Dialogs/Dialogs.h"

namespace {

class NoDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* d = std::getenv("DISPLAY")) display_ = d;
        if (const char* v = std::getenv("SDL_VIDEODRIVER")) driver_ = v;
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override {
        if (display_.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", display_.c_str(), 1);
        if (driver_.empty()) unsetenv("SDL_VIDEODRIVER");
        else setenv("SDL_VIDEODRIVER", driver_.c_str(), 1);
    }

private:
    std::string display_, driver_;
};

TEST_F(NoDisplay, AnUnshownBoxPrintsItsTextAndAnswersNoYes) {
    struct Case {
        std::vector<std::string> buttons;
        int defaultButton, escapeButton, answer;
    } cases[] = {
        {{"OK"}, 0, 0, 0},            // only OK: OK
        {{"OK"}, 0, -1, 0},           // only OK, without a close answer: still OK
        {{"Yes", "No"}, 0, 1, 1},     // a question: No, though Yes is the default
        {{"Yes", "No"}, 0, -1, -1},   // no close answer: none, never the default Yes
        {{"Abort", "Ignore", "Copy", "Clear"}, 0, 1, 1},  // the error dialog: Ignore
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons.size());
        DialogRequest req;
        req.caption = "Caption";
        req.text = "Nobody sees\r\nthis";
        req.buttons = c.buttons;
        req.defaultButton = c.defaultButton;
        req.escapeButton = c.escapeButton;
        ::testing::internal::CaptureStderr();
        const int answer = Dialogs_Show(req);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        EXPECT_NE(said.find("Nobody sees"), std::string::npos) << said;
    }
}

}  // namespace
