// Running the player program on a packed game and reading back what it printed.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace packed {

// The argument and environment vectors of a program started with extra environment entries
// (each replacing an entry of the same name); they point into args and into env.
struct ProgramVectors {
    ProgramVectors(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
        for (char** e = environ; *e; ++e) {
            bool replaced = false;
            for (const std::string& x : extraEnv)
                if (std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0) replaced = true;
            if (!replaced) env.push_back(*e);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    std::vector<std::string> env;
    std::vector<char*> argv, envp;
};

// Runs a program with an argument vector and extra environment entries; answers its exit
// status and puts its standard output in *out.
inline int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& dir,
        std::string* out) {
    ProgramVectors v(args, extraEnv);
    std::string file = dir + "/stdout.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid;
    int rc = posix_spawn(&pid, v.argv[0], &fa, nullptr, v.argv.data(), v.envp.data());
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
inline std::vector<std::string> Said(const std::string& console) {
    std::vector<std::string> out;
    std::istringstream in(console);
    std::string line;
    while (std::getline(in, line))
        if (line.find(" = ") != std::string::npos && line.rfind("Total memory used", 0) != 0) out.push_back(line);
    return out;
}

// Plays the game with the player program on the bytecode VM and then on the tree executor
// (-oldexec), in dir with the extra environment entries; each run must exit with 0, and
// check(executor, console) judges what it printed.
inline void PlayOnBothExecutors(const std::string& game, const std::vector<std::string>& env, const std::string& dir,
                                const std::function<void(const std::string&, const std::string&)>& check) {
    for (const char* executor : {"", "-oldexec"}) {
        std::vector<std::string> args = {TAV_BINARY_DIR "/Tavelorin", "-game", game};
        if (*executor) args.push_back(executor);
        std::string console;
        EXPECT_EQ(RunProgram(args, env, dir, &console), 0) << executor << "\n" << console;
        check(executor, console);
    }
}

}  // namespace packed
