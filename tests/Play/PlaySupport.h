// The player run as its own program on the test's X server: a game packed by the writer is
// started with the real command line, real key and mouse events are sent to its window with
// xdotool, and what it prints is read back line by line while it runs.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Window/XServer.h"
#include "tests/Game/GameSupport.h"
#include "writer/ResourceChunks.h"

namespace play {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// Everything here waits for something to happen; on a machine loaded by the whole test suite a
// start-up under the sanitizers can take many seconds, so the limits are generous.
constexpr int kStartSeconds = 120;
constexpr int kWaitSeconds = 60;

// What a game prints when the probe key (F2) is pressed; see Player::Probe.
inline const std::string kProbe = "probe";
inline tavw::ObjectEventDesc ProbeEvent() { return game::Ev(9, 113, "show_debug_message(\"probe\")"); }

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Runs a program (no shell) and answers its exit status and standard output; a program still
// running after the limit is killed and answers -1.
inline int RunCapture(const std::vector<std::string>& args, std::string* out, int seconds = kWaitSeconds) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    bool open = true;
    int status = 0;
    bool exited = false;
    while (true) {
        if (open) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[4096];
                ssize_t n = read(fds[0], buf, sizeof buf);
                if (n > 0) {
                    if (out) out->append(buf, static_cast<size_t>(n));
                } else {
                    open = false;
                }
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        if (exited && !open) break;
        if (Clock::now() > deadline) {
            if (!exited) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            close(fds[0]);
            return -1;
        }
    }
    close(fds[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// xdotool with its arguments; answers true when it succeeded.
inline bool Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunCapture(args, nullptr) == 0;
}

// A window's rectangle as X reports it: x, y, width, height (-1 each when it cannot be read).
inline std::vector<int> WindowGeometry(const std::string& window) {
    std::string out;
    std::vector<int> g(4, -1);
    if (RunCapture({"xdotool", "getwindowgeometry", "--shell", window}, &out) != 0) return g;
    std::istringstream in(out);
    std::string line;
    const char* keys[4] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    while (std::getline(in, line))
        for (int k = 0; k < 4; ++k)
            if (line.rfind(keys[k], 0) == 0) g[size_t(k)] = std::atoi(line.c_str() + std::strlen(keys[k]));
    return g;
}

// One run of the player program.
class Player {
public:
    Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

    // Starts the player on the game file with the options given. The save area is `home`
    // (XDG_DATA_HOME) and the player's error output goes to a file in `dir`.
    bool Start(const std::string& game, const std::vector<std::string>& options, const std::string& home,
               const std::string& dir) {
        std::vector<std::string> args = {"-game", game};
        args.insert(args.end(), options.begin(), options.end());
        return Launch(args, home, dir);
    }

    // The same with the whole command line given (the arguments after the program's name).
    bool Launch(std::vector<std::string> args, const std::string& home, const std::string& dir) {
        args.insert(args.begin(), TAV_BINARY_DIR "/Tavelorin");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env.push_back(*e);
        env.push_back("XDG_DATA_HOME=" + home);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        errors_ = dir + "/player-errors-" + std::to_string(++runs_) + ".txt";
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[1]);
        posix_spawn_file_actions_addopen(&fa, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The player's working folder is the test's folder, so relative names stay inside it.
        posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
        int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = -1;
            return false;
        }
        fd_ = fds[0];
        fcntl(fd_, F_SETFL, O_NONBLOCK);
        return true;
    }

    // Waits until the game has printed `line` (after the lines already waited for) and moves
    // past it; false when the program ended or the limit passed first.
    bool WaitFor(const std::string& line, int seconds = kWaitSeconds) { return WaitForLine(line, false, seconds); }
    // The same for the first line that begins with `prefix`.
    bool WaitForStart(const std::string& prefix, int seconds = kWaitSeconds) { return WaitForLine(prefix, true, seconds); }

    bool WaitForLine(const std::string& line, bool prefix, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (true) {
            Lines lines = GameLines(true);
            for (size_t i = next_; i < lines.size(); ++i)
                if (prefix ? lines[i].rfind(line, 0) == 0 : lines[i] == line) {
                    next_ = i + 1;
                    return true;
                }
            if (!open_ || Clock::now() > deadline) return false;
            Pump(50);
        }
    }

    // Stops reading the program's console: what it prints after this goes to a pipe with no
    // reader.
    void CloseOutput() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        open_ = false;
    }

    // Sends the program a signal.
    void Signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }

    // Waits for the program to end by itself and answers its exit code; a program still
    // running after the limit is killed and answers -1. The wait status goes to *status.
    int Finish(int seconds = kWaitSeconds, int* waitStatus = nullptr) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (pid_ > 0) {
            Pump(20);
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return -1;
            }
        }
        while (open_) Pump(20);
        if (waitStatus) *waitStatus = status;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The player's own window, found by its process once the game has started.
    std::string Window(int seconds = kWaitSeconds) {
        if (!window_.empty()) return window_;
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            std::string out;
            if (RunCapture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &out) == 0) {
                std::istringstream in(out);
                std::string id;
                if (in >> id) return window_ = id;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::string();
    }

    // Puts the pointer over the window at (x, y) and the keyboard focus on it.
    bool Focus(int x = 1, int y = 1) {
        const std::string id = Window();
        return !id.empty() && Xdo({"mousemove", "--window", id, std::to_string(x), std::to_string(y)}) &&
               Xdo({"windowfocus", "--sync", id});
    }

    // Waits until the window takes keys: a key typed before the player's toolkit has given the
    // window the keyboard focus is lost, so the probe key is sent again until the game reports
    // it (the game prints kProbe when F2 is pressed).
    bool Probe(int seconds = kStartSeconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            if (!Xdo({"key", "F2"})) return false;
            if (WaitFor(kProbe, 5)) return true;
            if (!open_) return false;
        }
        return false;
    }

    // Sends one xdotool command and waits for the line the game prints about it.
    bool SendAndWait(const std::vector<std::string>& command, const std::string& line) {
        return Xdo(command) && WaitFor(line);
    }

    int Pid() const { return pid_; }

    // Everything printed on the console so far.
    const std::string& Output() const { return out_; }
    std::string Errors() const { return ReadFile(errors_); }

    // The game's own lines: what follows the start-up traces, without the loader's traces. A
    // line that ends with ':' is a label and is joined with the value printed after it. The
    // probe's lines are left out unless asked for.
    Lines GameLines(bool probes = false) const {
        Lines out;
        size_t start = out_.find("Run_Start\n");
        if (start == std::string::npos) return out;
        std::istringstream in(out_.substr(start + 10));
        std::string line;
        bool label = false;
        game::PlayerTraces traces;
        while (std::getline(in, line)) {
            if (in.eof() && !out_.empty() && out_.back() != '\n') break;  // not whole yet
            if (traces(line) || (!probes && line == kProbe)) continue;
            if (label) {
                out.back() += " " + line;
                label = false;
                continue;
            }
            out.push_back(line);
            label = !line.empty() && line.back() == ':';
        }
        if (label) out.pop_back();  // its value is still to come
        return out;
    }

private:
    void Pump(int ms) {
        if (!open_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buf[8192];
        while (true) {
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0) {
                out_.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) open_ = false;
            break;
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool open_ = true;
    std::string out_;
    std::string errors_;
    std::string window_;
    size_t next_ = 0;
    int runs_ = 0;
};

// Every visible window of the player (process pid) but its main one: its dialogs.
inline std::string DialogWindow(Player& p, int pid) {
    const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
    const std::string main = p.Window();
    while (Clock::now() < deadline) {
        std::string out;
        if (RunCapture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &out) == 0) {
            std::istringstream in(out);
            std::string id;
            while (in >> id)
                if (id != main) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

// A 16 x 16 sprite whose box is its whole frame, for instances that collide and take clicks.
inline int32_t BoxSprite(game::Game& g, const std::string& name = "box") {
    tavw::SpriteInfo box;
    box.name = name;
    box.width = box.height = 16;
    box.right = box.bottom = 15;
    box.precise = false;
    tavw::PageItem frame;
    frame.width = frame.height = frame.cropWidth = frame.cropHeight = frame.fullWidth = frame.fullHeight = 16;
    box.frames = {g.w.Section<tavw::TexturePageItemsSection>().Add(frame)};
    auto& sprites = g.w.Section<tavw::SpriteSection>().sprites;
    sprites.push_back(box);
    return static_cast<int32_t>(sprites.size() - 1);
}

// Rooms of these games run at a real pace: the player waits for input sent from outside.
inline void Pace(game::Game& g, int32_t room, int32_t speed = 60) {
    g.w.Section<tavw::RoomSection>().rooms[static_cast<size_t>(room)]->speed = speed;
}

inline std::string Joined(const Lines& lines) { return game::Joined(lines); }

// Game code as the quoted value of a tavpack description line.
inline std::string Quoted(const std::string& code) {
    std::string q = "\"";
    for (char c : code) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// Plays the game with the player program on the VM and then on the tree executor (-oldexec):
// each run ends by itself with exit code 0 and prints the expected lines.
inline void ExpectLinesOnBothExecutors(const std::string& game, const Lines& expected, const std::string& home,
                                       const std::string& dir) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        Player p;
        ASSERT_TRUE(p.Start(game, options, home, dir));
        EXPECT_EQ(p.Finish(kStartSeconds), 0) << p.Errors();
        EXPECT_EQ(Joined(p.GameLines()), Joined(expected)) << (options.empty() ? "VM" : "-oldexec") << "\n" << p.Output();
    }
}

// Each test program runs its own X server; the player programs it starts use it too. A game
// played inside the test program keeps its save area in `home` as well.
class PlayTest : public game::SaveAreaTest {
protected:
    // Plays the game on the VM and on the tree executor (-oldexec) with this test's folders.
    void ExpectLinesOnBothExecutors(const std::string& game, const Lines& expected) {
        play::ExpectLinesOnBothExecutors(game, expected, home.path, dir.path);
    }
    // The same for the lines that keep picks out of all the game prints (console lines of the
    // player's own among them).
    void ExpectPickedLinesOnBothExecutors(const std::string& game, const Lines& expected,
                                          const std::function<bool(const std::string&)>& keep) {
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
            SCOPED_TRACE(options.empty() ? "VM" : "-oldexec");
            Player p;
            ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
            EXPECT_EQ(p.Finish(kStartSeconds), 0) << p.Errors();
            Lines got;
            for (const std::string& line : p.GameLines())
                if (keep(line)) got.push_back(line);
            EXPECT_EQ(Joined(got), Joined(expected)) << p.Output() << p.Errors();
        }
    }
    // Packs a tavpack description into name.win in the test's folder and answers its path.
    std::string Pack(const std::string& description, const std::string& name) {
        const std::string text = dir.path + "/" + name + ".txt", out = dir.path + "/" + name + ".win";
        std::ofstream(text) << description;
        std::string said;
        EXPECT_EQ(RunCapture({TAV_BINARY_DIR "/tavpack", text, "-o", out}, &said), 0) << said;
        return out;
    }
};

}  // namespace play
