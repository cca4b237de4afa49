// The platform-service family as a packed game reaches it: a tavpack description played by the
// player program on the bytecode VM and on the tree executor, its console lines compared. The
// file digests must agree with md5sum and sha1sum of the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Function/PackedGame.h"

namespace {

// The first word md5sum or sha1sum prints for the file.
std::string Sum(const char* tool, const std::string& file, const std::string& dir) {
    std::string out;
    EXPECT_EQ(packed::RunProgram({std::string("/usr/bin/") + tool, file}, {}, dir, &out), 0) << tool;
    return out.substr(0, out.find(' '));
}

TEST(PlatformGame, TouchKeysGuiSizeDigestsAndQueriesOnBothExecutors) {
    char buf[] = "/tmp/tav_platform_game_XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string dir = buf, game = dir + "/platform.win", save = dir + "/save/TavelorinPlatform";
    std::string out;
    ASSERT_EQ(packed::RunProgram({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/tests/Function/platform_game.txt", "-o", game}, {}, dir,
                                 &out),
              0)
        << out;
    // A file beside the game, longer than one read and holding zero bytes, and one in the save
    // area.
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 7) % 256);
    std::ofstream(dir + "/game.bin", std::ios::binary) << bytes;
    std::filesystem::create_directories(save);
    std::ofstream(save + "/saved.bin", std::ios::binary) << "kept between runs";

    const std::vector<std::string> expected = {
        "first key = 1",
        "second key = 2",
        "after delete = 1",
        "after a bad one = 3",
        "gui before = 160x120",
        "gui after = 320x240",
        "md5 game file = " + Sum("md5sum", dir + "/game.bin", dir),
        "sha1 game file = " + Sum("sha1sum", dir + "/game.bin", dir),
        "md5 saved file = " + Sum("md5sum", save + "/saved.bin", dir),
        "sha1 saved file = " + Sum("sha1sum", save + "/saved.bin", dir),
        "md5 missing = []",
        "base64 = VGF2ZWxvcmlu Zuno",
        "md5 text = d41d8cd98f00b204e9800998ecf8427e",
        "config = Release",
        "language = da",
        "platform = 0 -1 -1 160x120",
        "device = -1 0 -1",
        "facebook = IDLE",
        "domain = localhost",
        "achievements = 1",
        "paused = 0",
        "rating = 0",
        "store before = -1",
        "store = App Store is available...",
        "products = 3",
        "second product = Additional levels (2) for the demo game",
        "its status = Purchased",
        "gui in step = 320",
    };
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + dir + "/save", "LC_ALL=da_DK.UTF-8"};
    packed::PlayOnBothExecutors(game, env, dir, [&](const std::string& executor, const std::string& console) {
        EXPECT_EQ(packed::Said(console), expected) << executor << "\n" << console;
        // The argument faults reach the console as run-time errors, and the game goes on.
        for (const char* message : {"\nIllegal virtual key handle\n", "\nIllegal argument type\n",
                                    "\nWindows8 functionality not supported on this platform\n"})
            EXPECT_NE(console.find(message), std::string::npos) << executor << ": " << message;
    });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
