// Paths and motion planning as a game reaches them: a description packed by tavpack, played by
// the player program on the bytecode VM and on the tree executor, its console lines compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Function/PackedGame.h"

namespace {

std::vector<std::string> Expected() {
    std::vector<std::string> out = {"grid path = 1", "points = 22"};
    // Down the first column, along row 6 past the wall, up column 5, along the top to the goal.
    const int points[22][2] = {{16, 16},  {16, 48},  {16, 80},  {16, 112}, {16, 144},  {16, 176},  {16, 208}, {48, 208},
                               {80, 208}, {112, 208}, {144, 208}, {176, 208}, {176, 176}, {176, 144}, {176, 112},
                               {176, 80}, {176, 48}, {176, 16}, {208, 16}, {240, 16}, {272, 16}, {300, 16}};
    for (int i = 0; i < 22; ++i)
        out.push_back("point " + std::to_string(i) + " = " + std::to_string(points[i][0]) + " " + std::to_string(points[i][1]));
    for (const char* line : {"kinds = 0 0 1 0", "round length = 1", "missing path = 0", "walker arrived = 250 100 1",
                             "path end = 300 16"})
        out.push_back(line);
    return out;
}

TEST(MotionGame, PlansFollowsAndWalksRoundAWallOnBothExecutors) {
    char buf[] = "/tmp/tav_motion_game_XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string dir = buf, game = dir + "/motion.win";
    std::string out;
    ASSERT_EQ(packed::RunProgram({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/tests/Function/motion_game.txt", "-o", game}, {},
                                 dir, &out),
              0)
        << out;
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + dir + "/save"};
    packed::PlayOnBothExecutors(game, env, dir, [](const std::string& executor, const std::string& console) {
        EXPECT_EQ(packed::Said(console), Expected()) << executor << "\n" << console;
        EXPECT_NE(console.find("\nTrying to assign to a non-existing path.\n"), std::string::npos) << executor;
    });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
