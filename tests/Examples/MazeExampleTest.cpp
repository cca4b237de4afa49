// The maze example (examples/maze) as `make run` plays it: packed by tavpack, played by the
// player program on an X server of this test program's own, with real key presses sent to its
// window, and judged by its console output, its caption, the pixels of its window and its exit
// code.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/Examples/XWindow.h"
#include "tests/Window/XServer.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kSource = TAV_SOURCE_DIR;
const std::string kBinary = TAV_BINARY_DIR;

// Runs a program (no shell) and answers what it wrote on its standard output.
std::string Output(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    if (rc == 0) waitpid(pid, nullptr, 0);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool WaitFor(const std::function<bool()>& pred, double seconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
    while (Clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// The game's own lines: what it printed after the player entered its main loop, and the line
// its create events printed before.
std::vector<std::string> GameLines(const std::string& console) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(console))
        if (l.rfind("Maze:", 0) == 0 || l.rfind("Score:", 0) == 0 || l.rfind("Player at", 0) == 0 ||
            l.rfind("Final score", 0) == 0 || l.rfind("All treasure", 0) == 0)
            out.push_back(l);
    return out;
}

// Colours of the example's art, told apart by their strongest channel.
bool Reddish(int64_t c) { return c >= 0 && ((c >> 16) & 255) > (c & 255) + 40; }
bool Bluish(int64_t c) { return c >= 0 && (c & 255) > ((c >> 16) & 255) + 60; }

class MazeExample : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[] = "/tmp/tav_maze_test_XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        dir_ = buf;
        game_ = dir_ + "/maze.win";
    }

    // Packs the example; with insertObject, from a copy with one more [object] section before
    // the controller's, which moves every object to the next index: the description names
    // its resources, so the game must play exactly as the example does.
    void Pack(bool insertObject = false) {
        std::string description = kSource + "/examples/maze/game.txt";
        if (insertObject) {
            std::ifstream in(description);
            std::stringstream text;
            text << in.rdbuf();
            std::string edited = text.str();
            size_t at = edited.find("[object controller]");
            ASSERT_NE(at, std::string::npos);
            edited.insert(at, "[object decoy]\nsprite = spr_gem\nevent_source = 0 0 \"score = 100\"\n\n");
            description = dir_ + "/game.txt";
            std::ofstream(description) << edited;
            std::filesystem::copy_file(kSource + "/examples/maze/maze.png", dir_ + "/maze.png");
        }
        ASSERT_EQ(xtest::Run({kBinary + "/tavpack", description, "-o", game_}), 0);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts the player on the packed game, its console going to a file, and waits for its
    // window to show the caption the game sets.
    void Start() {
        std::string player = kBinary + "/Tavelorin";
        std::vector<char*> argv = {player.data(), const_cast<char*>("-game"), game_.data(), nullptr};
        std::string console = dir_ + "/console.txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ASSERT_TRUE(WaitFor([&] {
            window_ = Output({"xdotool", "search", "--name", "^Tavelorin Maze - Score"});
            return !window_.empty();
        }, 60)) << Console();
        window_ = Lines(window_).front();
        ASSERT_EQ(xtest::Xdo({"mousemove", "--window", window_, "5", "5"}), 0);
        ASSERT_EQ(xtest::Xdo({"windowfocus", "--sync", window_}), 0);
    }

    std::string Caption() { return Output({"xdotool", "getwindowname", window_}); }

    // Waits for the player to end; answers its exit code (-1: killed after the wait).
    int Finish(double seconds = 60) {
        int status = 0;
        bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Console() {
        std::ifstream f(dir_ + "/console.txt");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::string dir_, game_, window_;
    pid_t pid_ = -1;
};

class MazeExampleEdits : public MazeExample, public ::testing::WithParamInterface<bool> {};

TEST_P(MazeExampleEdits, ArrowKeysWalkIntoTheWallCollectingACoinAndEscapeEndsTheGame) {
    Pack(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    Start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Caption(), "Tavelorin Maze - Score: 0 - 10 left - arrows move, Esc quits");
    // The room is drawn: brick at the corner, slate floor beside the start, the blue walker
    // in the middle of its first cell (48, 48).
    EXPECT_TRUE(WaitFor([&] { return Bluish(xwin::Pixel(window_, 48, 50)); }, 20)) << std::hex << xwin::Pixel(window_, 48, 50);
    EXPECT_TRUE(Reddish(xwin::Pixel(window_, 4, 4))) << std::hex << xwin::Pixel(window_, 4, 4);
    EXPECT_TRUE(Reddish(xwin::Pixel(window_, 170, 40))) << std::hex << xwin::Pixel(window_, 170, 40);
    EXPECT_FALSE(Reddish(xwin::Pixel(window_, 80, 40))) << std::hex << xwin::Pixel(window_, 80, 40);

    // Held right, the walker takes the coin of the third cell and stops at the wall of the
    // sixth, however long the key stays down.
    ASSERT_EQ(xtest::Xdo({"keydown", "Right"}), 0);
    bool scored = WaitFor([&] { return Caption().find("Score: 5 - 9 left") != std::string::npos; }, 30);
    // The wall is 12 steps on from the coin: time enough for them even on a busy machine.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(xtest::Xdo({"keyup", "Right"}), 0);
    EXPECT_TRUE(scored) << Caption();
    EXPECT_TRUE(WaitFor([&] { return Bluish(xwin::Pixel(window_, 148, 50)); }, 10)) << std::hex << xwin::Pixel(window_, 148, 50);
    EXPECT_FALSE(Bluish(xwin::Pixel(window_, 48, 50))) << std::hex << xwin::Pixel(window_, 48, 50);

    ASSERT_EQ(xtest::Xdo({"key", "Escape"}), 0);
    EXPECT_EQ(Finish(), 0) << Console();
    EXPECT_EQ(GameLines(Console()),
              (std::vector<std::string>{"Maze: 10 treasures", "Score: 5", "Player at 148,48", "Final score: 5"}))
        << Console();
}

INSTANTIATE_TEST_SUITE_P(Maze, MazeExampleEdits, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "WithAnObjectInsertedBeforeTheController" : "AsShipped";
                         });

TEST_F(MazeExample, TheCloseBoxEndsTheGame) {
    Pack();
    ASSERT_FALSE(HasFatalFailure());
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(xwin::SendClose(window_));
    EXPECT_EQ(Finish(), 0) << Console();
    EXPECT_EQ(GameLines(Console()), (std::vector<std::string>{"Maze: 10 treasures"})) << Console();
}

// The committed texture page is what the generator draws.
TEST(MazeExampleArt, TheCommittedPageIsTheGeneratorsOutput) {
    char buf[] = "/tmp/tav_maze_art_XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    std::string out = std::string(buf) + "/maze.png";
    ASSERT_EQ(xtest::Run({kBinary + "/tavart", out}), 0);
    auto read = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    std::string made = read(out), committed = read(kSource + "/examples/maze/maze.png");
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == committed) << "run tavart examples/maze/maze.png and commit the page";
    std::error_code ec;
    std::filesystem::remove_all(buf, ec);
}

}  // namespace
