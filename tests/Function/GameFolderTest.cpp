// The game's folder and the save area as the player program reaches them: started from a folder
// above the game's.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Function/PackedGame.h"
#include "tests/Game/GameSupport.h"

namespace {

namespace fs = std::filesystem;

// Started from the folder that holds the game's folder, the player reads "options.ini" beside
// the game, and a name made from working_directory denotes the file of the game's folder, not
// the one of the same path below it.
TEST(GameFolder, FilesBesideTheGameReadFromTheFolderAboveIt) {
    game::TempDir dir;
    const std::string folder = dir.path + "/maze";
    fs::create_directories(folder + "/maze");
    std::ofstream(folder + "/options.ini") << "[DEFAULT]\nTrace=1\n";
    std::ofstream(folder + "/data.txt") << "beside the game\n";
    std::ofstream(folder + "/maze/data.txt") << "below the game\n";
    game::Game g;
    g.Object("reader", {game::Ev(0, 0,
                                 "var f; show_debug_message(\"exists = \" + string(file_exists(working_directory + \"/data.txt\")));"
                                 "f = file_text_open_read(working_directory + \"/data.txt\");"
                                 "show_debug_message(\"read = \" + file_text_read_string(f)); file_text_close(f);"
                                 "show_debug_message(\"relative = \" + string(file_exists(\"data.txt\")));"
                                 "game_end();")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(folder);
    packed::PlayOnBothExecutors(file, {"XDG_DATA_HOME=" + dir.path + "/save"}, dir.path,
                                [](const std::string& executor, const std::string& console) {
        EXPECT_NE(console.find("exists = 1\n"), std::string::npos) << executor << console;
        EXPECT_NE(console.find("read = beside the game\n"), std::string::npos) << executor << console;
        EXPECT_NE(console.find("relative = 1\n"), std::string::npos) << executor << console;
        // Trace=1 of the options file: the VM traces its calls.
        if (executor.empty()) EXPECT_NE(console.find("func call = file_exists\n"), std::string::npos) << console;
    });
}

}  // namespace
