// The game's folder and the save area as the player program reaches them: started from a folder
// above the game's, and started where the descriptors' names cannot be read.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Function/PackedGame.h"
#include "tests/Game/GameSupport.h"

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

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

// Runs the player in a mount namespace of its own in which the player's /proc/self/fd is an
// empty folder, so that the names the kernel keeps for its descriptors cannot be read; in dir,
// with the extra environment entries. Answers the exit status and the standard output, or -2
// with why set where this machine cannot make such a namespace.
int RunWithoutDescriptorNames(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                              const std::string& dir, std::string* out, std::string* why) {
    packed::ProgramVectors v(args, extraEnv);
    const std::string file = dir + "/stdout.txt";
    const int output = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) return -1;
    // Only system calls between the fork and the exec.
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0) _exit(90);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(91);
        if (mount("none", "/proc/self/fd", "tmpfs", 0, nullptr) != 0) _exit(92);
        if (chdir(dir.c_str()) != 0 || dup2(output, 1) < 0) _exit(93);
        execve(v.argv[0], v.argv.data(), v.envp.data());
        _exit(94);
    }
    close(output);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (rc >= 90 && rc <= 92) {
        *why = rc == 90 ? "no mount namespace of its own can be made here (unshare refused; not root?)"
                        : "mounts cannot be changed in a mount namespace of its own here";
        return -2;
    }
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    *out = s.str();
    return rc;
}

// Where the descriptors' names cannot be read, nothing of the save area or the game's folder can
// be checked: every access there is refused, and the first refusal says why, once for the run.
TEST(GameFolder, WithoutProcTheFirstRefusalSaysWhyOnce) {
    game::TempDir dir;
    std::ofstream(dir.path + "/data.txt") << "beside the game\n";
    game::Game g;
    g.Object("saver", {game::Ev(0, 0,
                                "show_debug_message(\"first = \" + string(file_text_open_write(\"a.txt\")));"
                                "show_debug_message(\"second = \" + string(file_text_open_write(\"b.txt\")));"
                                "show_debug_message(\"bundle = \" + string(file_exists(\"data.txt\")));"
                                "game_end();")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    for (const char* executor : {"", "-oldexec"}) {
        std::vector<std::string> args = {TAV_BINARY_DIR "/Tavelorin", "-game", file};
        if (*executor) args.push_back(executor);
        std::string console, why;
        const int rc = RunWithoutDescriptorNames(args, {"XDG_DATA_HOME=" + dir.path + "/save"}, dir.path, &console, &why);
        if (rc == -2) GTEST_SKIP() << why;
        EXPECT_EQ(rc, 0) << executor << console;
        EXPECT_EQ(Count(console, "cannot be checked without /proc (/proc/self/fd: "), 1u) << executor << console;
        EXPECT_NE(console.find("first = -1\n"), std::string::npos) << executor << console;
        EXPECT_NE(console.find("second = -1\n"), std::string::npos) << executor << console;
        EXPECT_NE(console.find("bundle = 0\n"), std::string::npos) << executor << console;
        EXPECT_FALSE(fs::exists(dir.path + "/save/TavelorinGameTest/a.txt")) << executor;
    }
}

}  // namespace
