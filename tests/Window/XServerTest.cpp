// A test program that dies, however it dies, takes the X servers it started with it: the test
// runs this program again as a program that starts servers and is then killed, and looks for
// them after.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "XServer.h"

extern char** environ;

namespace {

constexpr const char* kReportFd = "TAV_XSERVER_TEST_REPORT_FD";

// The state letter and parent of a process as /proc has them; false when it is not there.
bool ProcessState(pid_t pid, char* state, pid_t* parent) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 1));
    long ppid = 0;
    if (!(rest >> *state >> ppid)) return false;
    *parent = pid_t(ppid);
    return true;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        char state;
        pid_t ppid;
        if (ProcessState(pid_t(std::stol(name)), &state, &ppid) && ppid == parent) out.push_back(pid_t(std::stol(name)));
    }
    return out;
}

// Ended: gone, or a zombie waiting to be reaped.
bool Ended(pid_t pid) {
    char state;
    pid_t parent;
    return !ProcessState(pid, &state, &parent) || state == 'Z' || state == 'X';
}

}  // namespace

TEST(OwnXServer, EndsWithTheProgramThatStartedIt) {
    if (const char* fd = std::getenv(kReportFd)) {
        // The program that dies: beside this program's own server, one of the test's own; both
        // are named to the test, then the program is killed with no chance to stop them.
        xtest::OwnDisplay display("640x480x24");
        ASSERT_TRUE(display.Started());
        std::string report;
        for (pid_t child : ChildrenOf(getpid())) report += std::to_string(child) + "\n";
        report += "end\n";
        ASSERT_EQ(write(std::atoi(fd), report.data(), report.size()), ssize_t(report.size()));
        kill(getpid(), SIGKILL);
    }
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string var = std::string(kReportFd) + "=" + std::to_string(fds[1]);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("GTEST_", 0) != 0) envp.push_back(*e);
    envp.push_back(const_cast<char*>(var.c_str()));
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=OwnXServer.EndsWithTheProgramThatStartedIt";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t program;
    ASSERT_EQ(posix_spawn(&program, self, nullptr, nullptr, argv, envp.data()), 0);
    close(fds[1]);
    // The servers hold the pipe too, so the report ends with a line of its own, not at the
    // pipe's end.
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (report.find("end\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        report.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status << "\n" << report;
    std::vector<pid_t> servers;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line) && line != "end";) servers.push_back(pid_t(std::stol(line)));
    ASSERT_GE(servers.size(), 2u) << report;  // the program's own server and the test's
    for (pid_t server : servers) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Ended(server) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(Ended(server)) << "server " << server << " outlived the program that started it";
        if (!Ended(server)) kill(server, SIGKILL);  // none is left behind by this test either
    }
}
