// The panels beside the game: clicks on their rows reach the owner as the toolkit reads them,
// however the pointer's events fall between the panel's frames.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Port/Ui/UiPanel.h"

namespace {

SDL_Event Button(const UiPanel* panel, bool down, int x, int y, int clicks = 1) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = UiPanel_WindowId(panel);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.x = x;
    e.button.y = y;
    return e;
}

int Count(const UiPanelModel& m, UiPanelEvent::Kind kind) {
    return static_cast<int>(std::count_if(m.events.begin(), m.events.end(),
                                          [kind](const UiPanelEvent& e) { return e.kind == kind; }));
}

void Frames(UiPanel* panel, int n) {
    for (int i = 0; i < n; ++i) {
        UiPanel_Frame(panel);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A double click whose two presses and releases all come before the next frame, or whose
// frames come slower than the toolkit's own double-click time, is still a double click (a
// busy game draws its panels seldom); a single click selects.
TEST(UiPanel, ClicksBetweenTwoFramesAreEachSeen) {
    // Video stays up until the program ends (its drivers keep memory until then).
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display";
    UiPanelModel model;
    model.title = "Rows";
    model.lists.push_back(UiListColumn{1, "", {"first", "second", "third"}});
    UiPanel* panel = UiPanel_Open(&model, 200, 150);
    if (!panel) GTEST_SKIP() << "no display";
    UiPanel_Show(panel, true);
    Frames(panel, 3);
    model.events.clear();

    const int x = 40, y = 8;  // on the first row
    ASSERT_TRUE(UiPanel_HandleEvent(Button(panel, true, x, y)));
    ASSERT_TRUE(UiPanel_HandleEvent(Button(panel, false, x, y)));
    Frames(panel, 4);
    EXPECT_EQ(Count(model, UiPanelEvent::SelChange), 1);
    EXPECT_EQ(Count(model, UiPanelEvent::DblClk), 0);

    // Past the toolkit's double-click time, then both clicks at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Frames(panel, 2);
    model.events.clear();
    ASSERT_TRUE(UiPanel_HandleEvent(Button(panel, true, x, y)));
    ASSERT_TRUE(UiPanel_HandleEvent(Button(panel, false, x, y)));
    ASSERT_TRUE(UiPanel_HandleEvent(Button(panel, true, x, y, 2)));
    ASSERT_TRUE(UiPanel_HandleEvent(Button(panel, false, x, y, 2)));
    Frames(panel, 6);
    ASSERT_EQ(Count(model, UiPanelEvent::DblClk), 1);
    const auto dbl = std::find_if(model.events.begin(), model.events.end(),
                                  [](const UiPanelEvent& e) { return e.kind == UiPanelEvent::DblClk; });
    EXPECT_EQ(dbl->id, 1);
    EXPECT_EQ(dbl->value, 0);

    // Frames slower than the toolkit's double-click time between the two presses: the
    // system's count still makes it a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Frames(panel, 2);
    model.events.clear();
    ASSERT_TRUE(UiPanel_HandleEvent(Button(panel, true, x, y)));
    ASSERT_TRUE(UiPanel_HandleEvent(Button(panel, false, x, y)));
    UiPanel_Frame(panel);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    UiPanel_Frame(panel);
    ASSERT_TRUE(UiPanel_HandleEvent(Button(panel, true, x, y, 2)));
    ASSERT_TRUE(UiPanel_HandleEvent(Button(panel, false, x, y, 2)));
    Frames(panel, 4);
    EXPECT_EQ(Count(model, UiPanelEvent::DblClk), 1);
    EXPECT_EQ(Count(model, UiPanelEvent::SelChange), 1);
    UiPanel_Close(panel);
}

}  // namespace
