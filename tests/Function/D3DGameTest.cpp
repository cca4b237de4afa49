// A packed game draws in 3D on both executors: a lit scene, the transform stack and a model it
// builds, saves, destroys and loads back; both draws must give the same pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Function/PackedGame.h"

namespace {

std::map<std::string, std::string> Values(const std::string& console) {
    std::map<std::string, std::string> out;
    for (const std::string& line : packed::Said(console)) {
        const size_t eq = line.find(" = ");
        out[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return out;
}

TEST(D3DGame, DrawsTheSameSceneBeforeAndAfterTheModelRoundTrip) {
    char buf[] = "/tmp/tav_d3d_game_XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string dir = buf, game = dir + "/d3d.win";
    std::string out;
    ASSERT_EQ(packed::RunProgram({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/tests/Function/d3d_game.txt", "-o", game}, {}, dir, &out), 0)
        << out;
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + dir + "/save"};
    packed::PlayOnBothExecutors(game, env, dir, [](const std::string& executor, const std::string& console) {
        auto v = Values(console);
        const std::map<std::string, std::string> answers = {
            {"start", "1"}, {"start again", "1"}, {"pop empty", "0"}, {"push", "1"}, {"discard", "1"}, {"empty", "1"},
            {"load missing", "0"}, {"load kinds", "-1"}, {"save", "1"}, {"load", "1"},
            // A folder that is not there is a file that cannot be opened: none is made.
            {"save nodir", "0"}, {"save in folder", "1"},
        };
        for (const auto& [k, want] : answers) EXPECT_EQ(v[k], want) << executor << " " << k << "\n" << console;
        EXPECT_NE(console.find("d3d_model_load - unable to find file nothere.d3d\n"), std::string::npos) << executor;
        ASSERT_FALSE(v["first"].empty()) << executor << "\n" << console;
        EXPECT_EQ(v["first"], v["second"]) << executor;
        // The scene is really there: several colours, not only the background.
        std::set<std::string> colours;
        std::istringstream in(v["first"]);
        for (std::string pair; in >> pair;) {
            colours.insert(pair.substr(0, pair.find(',')));
            colours.insert(pair.substr(pair.find(',') + 1));
        }
        EXPECT_GE(colours.size(), 4u) << executor << " " << v["first"];
    });
    // The saved model is in the save area, whole.
    std::string saved;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/save"))
        if (e.path().filename() == "model.d3d") {
            std::ifstream in(e.path());
            std::stringstream s;
            s << in.rdbuf();
            saved = s.str();
        }
    EXPECT_EQ(saved.substr(0, 7), "100\n7\n1") << saved;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/save"))
        EXPECT_NE(e.path().filename(), "nodir") << e.path();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
