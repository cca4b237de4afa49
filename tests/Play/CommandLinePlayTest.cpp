// The player program on command lines that cannot be carried out as asked: each says so in one
// console line and ends with the exit code the run deserves, and arguments reach the player
// whole, as they were given.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tests/Play/PlaySupport.h"

using game::Ev;
using play::Lines;

namespace {

// Every dialog answers as closed: a run that waits for one would never end.
class CommandLinePlay : public play::PlayTest {
protected:
    void SetUp() override {
        play::PlayTest::SetUp();
        setenv("TAV_NO_DIALOGS", "1", 1);
    }
    void TearDown() override {
        unsetenv("TAV_NO_DIALOGS");
        play::PlayTest::TearDown();
    }
};

// A game that prints one line in its first step and ends.
std::string EndingGame(const std::string& dir, const std::string& file = "game.win") {
    game::Game g;
    g.Object("ender", {Ev(3, 0, "show_debug_message(\"ran\"); game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    return g.Write(dir, file);
}

// How many whole lines of the output are `line`.
size_t Count(const std::string& output, const std::string& line) {
    const std::string text = "\n" + output, whole = "\n" + line + "\n";
    size_t n = 0;
    for (size_t at = text.find(whole); at != std::string::npos; at = text.find(whole, at + 1)) ++n;
    return n;
}

// While it lives, the programs started get a limit on the size of the files they write (none
// for 0); this program's own limit and SIGXFSZ are back as they were after.
class SizeLimit {
public:
    explicit SizeLimit(rlim_t bytes) : on_(bytes > 0) {
        if (!on_) return;
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
        oldSignal_ = signal(SIGXFSZ, SIG_IGN);
    }
    ~SizeLimit() {
        if (!on_) return;
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldSignal_);
    }
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;

private:
    bool on_;
    rlimit old_{};
    sighandler_t oldSignal_ = SIG_DFL;
};

}  // namespace

// Nothing is played: one line says why, and the exit code is 1. Each run must end by itself
// (a named pipe given as the game would make it wait for a writer for ever).
TEST_F(CommandLinePlay, NothingToPlayIsSaidInOneLineWithExitCodeOne) {
    const std::string game = EndingGame(dir.path);
    const std::string pipe = dir.path + "/pipe.win";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string noGame = "No game file given: name one with -game FILE, or put data.win beside the player";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {"no arguments", {}, noGame},
        {"a file name without -game", {game}, noGame},
        {"-game without its file", {"-noaudio", "-game"}, noGame},
        {"-game of a named pipe", {"-game", pipe},
         "Failed to load the game \"" + pipe + "\": not a game file: it is a named pipe, not a regular file"},
        {"-game of a folder", {"-game", dir.path},
         "Failed to load the game \"" + dir.path + "\": not a game file: it is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        play::Player p;
        ASSERT_TRUE(p.Launch(c.args, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 1) << p.Output() << p.Errors();
        EXPECT_EQ(Count(p.Output(), c.line), 1u) << p.Output();
        EXPECT_EQ(p.Output().find("Init Graphics"), std::string::npos) << p.Output();
    }
}

// The game itself is fine, so it plays (and ends with 0); what became of the record or
// playback file is said once. A recording never overwrites the game file, whatever its name.
TEST_F(CommandLinePlay, RecordAndPlaybackFilesThatCannotServeAreNamedAndTheGamePlays) {
    const std::string game = EndingGame(dir.path);
    const std::string before = play::ReadFile(game);
    std::filesystem::create_directory(dir.path + "/sub");
    ASSERT_EQ(link(game.c_str(), (dir.path + "/alias.win").c_str()), 0);
    std::ofstream(dir.path + "/empty.rec").close();
    const std::string pipe = dir.path + "/pipe.rec";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto cannotRecord = [](const std::string& file, const std::string& why) {
        return "Cannot record to \"" + file + "\": " + why + "; the game plays without recording";
    };
    const auto cannotPlayBack = [](const std::string& file, const std::string& why) {
        return "Cannot play back \"" + file + "\": " + why + "; the game runs without keyboard and mouse input";
    };
    const std::string missing = dir.path + "/missing/run.rec";
    const std::string spelled = dir.path + "/sub/../game.win";
    const std::string alias = dir.path + "/alias.win";
    const std::string empty = dir.path + "/empty.rec";
    const std::string big = dir.path + "/big.rec";
    const std::string notRegular = "it is not a regular file";
    const struct {
        std::vector<std::string> options;
        std::string line;
        rlim_t sizeLimit = 0;  // the largest file the player may write (0: no limit)
    } cases[] = {
        {{"-record", missing}, cannotRecord(missing, "No such file or directory")},
        {{"-record", dir.path}, cannotRecord(dir.path, notRegular)},
        {{"-record", "/proc/tav-record"}, cannotRecord("/proc/tav-record", "No such file or directory")},
        {{"-record"}, "Cannot record: no file name follows -record; the game plays without recording"},
        {{"-record", game}, cannotRecord(game, "it is the game file being played")},
        {{"-record", spelled}, cannotRecord(spelled, "it is the game file being played")},
        {{"-record", alias}, cannotRecord(alias, "it is the game file being played")},
        // A pipe or a device is never written: writes to a pipe block once it is full.
        {{"-record", pipe}, cannotRecord(pipe, notRegular)},
        {{"-record", "/dev/full"}, cannotRecord("/dev/full", notRegular)},
        {{"-record", big}, "Recording to \"" + big + "\" stopped: File too large", 1024},
        {{"-playback", missing}, cannotPlayBack(missing, "No such file or directory")},
        {{"-playback", empty}, cannotPlayBack(empty, "the file is empty")},
        {{"-playback", dir.path}, cannotPlayBack(dir.path, "it is not a regular file")},
        {{"-playback", pipe}, cannotPlayBack(pipe, "it is not a regular file")},
    };
    for (const auto& c : cases) {
        for (const char* executor : {"", "-oldexec"}) {
            SCOPED_TRACE(c.line + " " + executor);
            std::vector<std::string> options = c.options;
            if (*executor) options.insert(options.begin(), executor);
            // Each case starts from the game as it was written, whatever an earlier one did to it.
            std::ofstream(game, std::ios::binary) << before;
            play::Player p;
            {
                // The limit and the ignored SIGXFSZ (a write past it then fails with EFBIG)
                // are the player's from its start: both are inherited.
                SizeLimit limit(c.sizeLimit);
                ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
            }
            EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output() << p.Errors();
            EXPECT_EQ(Count(p.Output(), c.line), 1u) << p.Output();
            EXPECT_EQ(Count(p.Output(), "ran"), 1u) << p.Output();
            EXPECT_EQ(play::ReadFile(game), before);
        }
    }
}

// An argument reaches the player as it was given: a quote is part of the name.
TEST_F(CommandLinePlay, AQuoteInTheGameFileNameIsKept) {
    const std::string game = EndingGame(dir.path, "q\"uote.win");
    EndingGame(dir.path, "quote.win");  // the file the name would become without its quote
    for (const char* executor : {"", "-oldexec"}) {
        SCOPED_TRACE(executor);
        std::vector<std::string> args = {"-game", game};
        if (*executor) args.push_back(executor);
        play::Player p;
        ASSERT_TRUE(p.Launch(args, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output() << p.Errors();
        EXPECT_NE(p.Output().find("TrovikLoadGame() - " + game + "\n"), std::string::npos) << p.Output();
        EXPECT_EQ(p.GameLines(), Lines{"ran"}) << p.Output();
    }
}

// A run-time error that ends the game makes the exit code 255 on both executors, so that a
// script can tell it from a game that ended; errors the game goes past leave it 0.
TEST_F(CommandLinePlay, AFatalRunTimeErrorEndsTheRunWithExitCode255) {
    const std::string soft = "show_error(\"soft\", false); show_debug_message(\"past\"); game_end()";
    const struct {
        const char* what;
        std::string code;
        bool allFatal;  // the game's options make every error fatal
        std::string message;
        int exitCode;
    } cases[] = {
        {"the next room after the last", "room_goto_next()", false, "Moving to next room after the last room.", 255},
        {"show_error that aborts", "show_error(\"boom\", true)", false, "boom", 255},
        {"an error the game's options make fatal", soft, true, "soft", 255},
        {"an error the game goes past", soft, false, "soft", 0},
    };
    for (const auto& c : cases) {
        game::Game g;
        g.Options().errorsFatal = c.allFatal;
        g.Object("failing", {Ev(0, 0, c.code)});
        g.Room("last", {{0, 0, 0, ""}});
        const std::string game = g.Write(dir.path, "fatal" + std::to_string(&c - cases) + ".win");
        for (const char* executor : {"", "-oldexec"}) {
            SCOPED_TRACE(std::string(c.what) + " " + executor);
            play::Player p;
            ASSERT_TRUE(p.Start(game, *executor ? std::vector<std::string>{executor} : std::vector<std::string>{},
                                home.path, dir.path));
            EXPECT_EQ(p.Finish(play::kStartSeconds), c.exitCode) << p.Output() << p.Errors();
            EXPECT_EQ(Count(p.Output(), c.message), 1u) << p.Output();
        }
    }
}
