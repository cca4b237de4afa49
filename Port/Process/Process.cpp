/*
 * Splits Windows-style command lines and starts child programs without waiting for them. A caller
 * either polls Process_HasEnded or hands the pid to Process_Detach; detached children remain
 * zombies until Process_ReapFinished, which has to be called from time to time, collects them.
 */
#include "Port/Process/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {
std::vector<pid_t> g_detached;
}

std::vector<std::string> Process_SplitCommandLine(const char* line) {
    std::vector<std::string> out;
    if (!line) return out;
    const char* p = line;
    while (true) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                // What backslashes mean depends on what follows the run, so they are counted
                // first. Three before a quote give one backslash and a literal quote; three before
                // a letter stay three.
                size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                if (*p == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg.push_back('"');
                        ++p;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    arg.push_back('"');
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg.push_back(*p++);
            }
        }
        // An empty pair of quotes reaches this line too and gives an empty argument.
        out.push_back(std::move(arg));
    }
    return out;
}

bool Process_Start(const std::vector<std::string>& argv, const char* folder, pid_t* pid) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow from argv, which outlives the call, and the list must end with a null.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (folder && *folder) posix_spawn_file_actions_addchdir_np(&actions, folder);
    pid_t child = -1;
    const int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    if (pid) *pid = child;
    return true;
}

bool Process_HasEnded(pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, so it counts as ended; otherwise its
    // pid would stay listed forever.
    return r == pid || (r < 0 && errno == ECHILD);
}

void Process_Detach(pid_t pid) {
    if (pid > 0) g_detached.push_back(pid);
}

void Process_ReapFinished() {
    size_t kept = 0;
    for (pid_t pid : g_detached)
        if (!Process_HasEnded(pid)) g_detached[kept++] = pid;
    g_detached.resize(kept);
}
