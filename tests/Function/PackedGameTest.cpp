// The built-ins as a game reaches them: a description packed by tavpack, played by the player
// program itself on the bytecode VM and on the tree executor, its console lines compared.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs a program with an argument vector and extra environment entries; answers its exit
// status and puts its standard output in *out.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& dir,
        std::string* out) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& x : extraEnv)
            if (std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(*e);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string file = dir + "/stdout.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    *out = s.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The game's "label = value" lines.
std::vector<std::string> Said(const std::string& console) {
    std::vector<std::string> out;
    std::istringstream in(console);
    std::string line;
    while (std::getline(in, line))
        if (line.find(" = ") != std::string::npos && line.rfind("Total memory used", 0) != 0) out.push_back(line);
    return out;
}

const std::vector<std::string> kExpected = {
    "seed before = 0",
    "string(2.5) = 2.50",
    "string(3000000000) = 3000000000.00",
    "string_format(7,10,3) = [  7.000]",
    "string_copy = bc||ab",
    "string_pos = 0 2 1",
    "string_delete = abef|a",
    "string_insert = Xabc|abcX",
    "string_replace_all = ba|Xabc",
    "string_count = 3",
    "chr(233) = 2332",
    "real = 12",
    "string_upper = ABCdefxyxy",
    "string_digits = 12ab",
    "round = -2 -2147483648 -2147483648 -2147483648",
    "sin(pi) = 0",
    "arcsin(1.1) = 0",
    "point_direction = 270 90 0 225",
    "lengthdir_x(10,90) = 0",
    "median = 3000000000.00",
    "random(1) = 0.00164794921875",
    "seed after = 5",
    "caption = 12.50",
    "md5 abc = 900150983cd24fb0d6963f7d28e17f72",
    "sha1 abc = a9993e364706816aba3e25717850c26c9cd0d89d",
    "md5 unicode = 76700ef1f2bf8b888b6c97267f980297",
    "sha1 unicode = 506377672b95c75b0abf90e1c9ad35954d3e2f36",
    "base64 = YWJj ab a",
    // Python: hashlib.md5(b"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm")
    "md5 file = eba2cce0ca8df47e62414a736b3105a2",
    "sha1 file = cf2a63cc308225cf07b498d2309a01dd0df52f67",
    "md5 missing = []",
    "2000-01-01 = 36526.000005787",
    "fields = 2000-1-1 6",
    "plus a month = 02/03/2012 00:00:00",
    "week = 0 1",
    "day of year = 366",
    "second of year = 5184001",
    "day span = 1.50",
    "valid = 100",
    "time = 13:45:30",
    "range end = 25568.999994213",
};

TEST(PackedGame, PrintsWhatTheBuiltinsAnswerOnBothExecutors) {
    char buf[] = "/tmp/tav_builtins_game_XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string dir = buf, game = dir + "/builtins.win";
    std::string out;
    ASSERT_EQ(RunProgram({TAV_BINARY_DIR "/tavpack", TAV_SOURCE_DIR "/tests/Function/builtins_game.txt", "-o", game}, {}, dir, &out), 0)
        << out;
    // md5_file and sha1_file read this from the game's folder.
    std::ofstream(dir + "/data.txt", std::ios::binary) << "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm";
    const std::vector<std::string> env = {"TZ=UTC", "XDG_DATA_HOME=" + dir + "/save",
                                          "LSAN_OPTIONS=suppressions=" TAV_SOURCE_DIR "/tests/lsan.supp:intercept_tls_get_addr=0"};
    for (const char* executor : {"", "-oldexec"}) {
        std::vector<std::string> args = {TAV_BINARY_DIR "/Tavelorin", "-game", game};
        if (*executor) args.push_back(executor);
        std::string console;
        EXPECT_EQ(RunProgram(args, env, dir, &console), 0) << executor << "\n" << console;
        EXPECT_EQ(Said(console), kExpected) << executor << "\n" << console;
        // The error of arcsin reaches the console, and the game goes on.
        EXPECT_NE(console.find("\nError in function arcsin().\n"), std::string::npos) << executor;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
