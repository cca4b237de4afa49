// What mp_grid_draw and draw_path put on the screen: a packed game drawing a grid with one
// forbidden cell and a path across it, played by the player program on both executors, its
// window's pixels read back through X.
#include <gtest/gtest.h>

#include <string>

#include "tests/Examples/XWindow.h"
#include "tests/Play/PlaySupport.h"

namespace {

constexpr int64_t kRed = 0xFF0000, kGreen = 0x008000, kWhite = 0xFFFFFF;

bool Near(int64_t c, int64_t want) {
    if (c < 0) return false;
    for (int shift : {0, 8, 16})
        if (std::abs(int((c >> shift) & 255) - int((want >> shift) & 255)) > 8) return false;
    return true;
}

bool WaitForPixel(const std::string& window, int x, int y, int64_t want) {
    const auto deadline = play::Clock::now() + std::chrono::seconds(play::kWaitSeconds);
    while (play::Clock::now() < deadline) {
        if (Near(xwin::Pixel(window, x, y), want)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class MotionDraw : public play::PlayTest {};

TEST_F(MotionDraw, GridCellsShowRedWhereForbiddenAndGreenWhereFreeUnderThePath) {
    const std::string game = dir.path + "/draw.win";
    ASSERT_EQ(play::RunCapture({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/tests/Examples/motion_draw.txt", "-o", game}, nullptr), 0);
    for (const char* executor : {"", "-oldexec"}) {
        play::Player p;
        std::vector<std::string> options;
        if (*executor) options.push_back(executor);
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path)) << executor;
        ASSERT_TRUE(p.WaitFor("drawn", play::kStartSeconds)) << executor << "\n" << p.Output();
        const std::string window = p.Window();
        ASSERT_FALSE(window.empty()) << executor;
        // Cell (2, 1) spans 64..95 x 32..63; the rest of the grid is free.
        EXPECT_TRUE(WaitForPixel(window, 80, 48, kRed)) << executor << std::hex << " " << xwin::Pixel(window, 80, 48);
        EXPECT_TRUE(Near(xwin::Pixel(window, 176, 176), kGreen)) << executor << std::hex << " " << xwin::Pixel(window, 176, 176);
        EXPECT_TRUE(Near(xwin::Pixel(window, 16, 16), kGreen)) << executor;
        // The path runs along y = 200 over the whole width; a line may land on either row.
        for (int x : {8, 160, 312})
            EXPECT_TRUE(Near(xwin::Pixel(window, x, 200), kWhite) || Near(xwin::Pixel(window, x, 199), kWhite))
                << executor << " x " << x << std::hex << " " << xwin::Pixel(window, x, 200);
        ASSERT_TRUE(xwin::SendClose(window));
        EXPECT_EQ(p.Finish(), 0) << executor;
    }
}

}  // namespace
