// A test that drives X runs on an X server of its own, never on the desktop's nor on one shared
// with the tests running beside it: the key and mouse events it sends cannot reach them, their
// windows cannot cover the pixels it reads, and their comings and goings cannot drop its
// connection. Xvfb picks a free display itself (-displayfd).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace xtest {

// Runs a program with an argument vector (no shell) and answers its exit status.
inline int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// xdotool with its arguments.
inline int Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return Run(args);
}

// The full path of a program found on PATH, "" when there is none.
inline std::string OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string file = dir + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return file;
        at = end + 1;
    }
    return std::string();
}

// Starts an Xvfb with the screen (width x height x depth) and the extra arguments given, and
// answers its display number ("" when it did not start); *server is its process. The server
// ends with the thread that started it, however that ends (a crash, a sanitizer's exit, a
// kill): a test program that dies leaves no server behind. The kernel sends that signal when
// the starting thread ends, so a server is started from a thread that lives as long as it
// does (the test program's main thread).
inline std::string StartXvfb(const std::string& screen, const std::vector<std::string>& extra, pid_t* server) {
    *server = -1;
    const std::string program = OnPath("Xvfb");
    if (program.empty()) return std::string();
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec: the parent has other threads.
        // SIGKILL, not SIGTERM: the server can miss a SIGTERM while it starts (see Stop).
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return std::string();
    }
    *server = child;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Generous: a loaded machine can take long to start a server, and one that fails closes the pipe.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 100) > 0) {
            char c;
            ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number += c;
        }
    }
    close(fds[0]);
    return number;
}

// An X server of the caller's own while this lives: DISPLAY names it, and the display that was
// named before (the desktop's, or the one the test run was started on) is named again after.
// The server never resets, so a client connecting just as the last one leaves is not dropped.
class OwnDisplay {
public:
    // The screen as Xvfb takes it: width x height x depth; extra arguments go to Xvfb.
    explicit OwnDisplay(const std::string& screen = "1920x1080x24", const std::vector<std::string>& extra = {})
        : had_(std::getenv("DISPLAY") != nullptr), old_(had_ ? std::getenv("DISPLAY") : "") {
        number_ = StartXvfb(screen, extra, &server_);
        if (!number_.empty()) setenv("DISPLAY", (":" + number_).c_str(), 1);
    }
    ~OwnDisplay() {
        if (had_) setenv("DISPLAY", old_.c_str(), 1);
        else unsetenv("DISPLAY");
        if (server_ > 0) Stop(server_);
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    bool Started() const { return server_ > 0 && !number_.empty(); }
    // Whether Xvfb could be run at all (it is installed).
    bool Spawned() const { return server_ > 0; }

private:
    // The server can miss a SIGTERM that comes just before it starts to wait (it then sleeps
    // for its ten-minute poll), so the signal is sent again until it ends, and after ten
    // seconds it is killed.
    static void Stop(pid_t server) {
        for (int tick = 0; tick < 100; ++tick) {
            if (tick % 5 == 0) kill(server, SIGTERM);
            if (waitpid(server, nullptr, WNOHANG) == server) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }

    bool had_;
    std::string old_;
    std::string number_;
    pid_t server_ = -1;
};

// The X server of a whole test program, whatever DISPLAY said; SDL is told to use it.
class XServer : public ::testing::Environment {
public:
    explicit XServer(std::string screen = "1920x1080x24") : screen_(std::move(screen)) {}
    void SetUp() override {
        display_ = std::make_unique<OwnDisplay>(screen_);
        if (!display_->Spawned()) GTEST_SKIP() << "no X server of this program's own: Xvfb cannot be run";
        ASSERT_TRUE(display_->Started()) << "Xvfb was started but did not name its display";
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override { display_.reset(); }

private:
    std::string screen_;
    std::unique_ptr<OwnDisplay> display_;
};

}  // namespace xtest
