// SIGTERM and SIGINT sent to the player program: a running game ends in order on the first;
// a game stuck in an endless loop of its own code ends at once on a second, or on the first
// once no frame has begun for 5 seconds. A reader that leaves the player's console ends
// nothing.
#include <sys/stat.h>

#include "tests/Play/PlaySupport.h"

using game::Ev;

namespace {

class SignalPlay : public play::PlayTest {
protected:
    // Stuck in a step event, or in the first room's create event, before any frame.
    std::string Stuck(int event = 3) {
        game::Game g;
        g.Object("loop", {Ev(event, 0, "show_debug_message(\"stuck\"); while (true) { }")});
        g.Room("r", {{0, 0, 0, ""}});
        return g.Write(dir.path, "stuck" + std::to_string(event) + ".win");
    }
};

double Since(play::Clock::time_point t) { return std::chrono::duration<double>(play::Clock::now() - t).count(); }

TEST_F(SignalPlay, RunningGameEndsInOrderOnTheFirstSignal) {
    game::Game g;
    g.Object("tick", {Ev(3, 0, "if (global.once == 0) { global.once = 1; show_debug_message(\"running\") }")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    for (int sig : {SIGTERM, SIGINT}) {
        play::Player p;
        ASSERT_TRUE(p.Start(file, {}, home.path, dir.path));
        ASSERT_TRUE(p.WaitFor("running", play::kStartSeconds)) << p.Output();
        p.Signal(sig);
        int status = 0;
        EXPECT_EQ(p.Finish(play::kWaitSeconds, &status), 0) << sig;
        EXPECT_TRUE(WIFEXITED(status)) << sig;
    }
}

// Stuck in a loop of its own code, the game reads no quit message: a second signal ends it at
// once, and so does a first one once no frame has begun for 5 seconds, whether that time was
// before the signal or after it.
TEST_F(SignalPlay, StuckGameEndsAtOnceOnASecondSignalOrAfterFiveSeconds) {
    struct Case {
        const char* what;
        int event;   // where the game is stuck
        int waitMs;  // after the game is stuck, before the first signal
        std::vector<int> signals;
        double within;  // seconds from the last signal to the end
    } cases[] = {
        {"a second signal", 3, 0, {SIGTERM, SIGTERM}, 4.0},
        {"one signal after five seconds stuck", 3, 5500, {SIGINT}, 4.0},
        {"one signal three seconds into a hang of the first create event", 0, 3000, {SIGTERM}, 6.0},
        {"one signal three seconds into a hang of a step", 3, 3000, {SIGINT}, 6.0},
    };
    for (const Case& c : cases) {
        const std::string file = Stuck(c.event);
        for (const char* exec : {"", "-oldexec"}) {
            SCOPED_TRACE(std::string(c.what) + " " + exec);
            std::vector<std::string> options;
            if (*exec) options.push_back(exec);
            play::Player p;
            ASSERT_TRUE(p.Start(file, options, home.path, dir.path));
            ASSERT_TRUE(p.WaitFor("stuck", play::kStartSeconds)) << p.Output();
            std::this_thread::sleep_for(std::chrono::milliseconds(c.waitMs));
            for (size_t k = 0; k + 1 < c.signals.size(); ++k) {
                p.Signal(c.signals[k]);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            const auto sent = play::Clock::now();
            p.Signal(c.signals.back());
            int status = 0;
            p.Finish(30, &status);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signals.back()) << "status " << status;
            EXPECT_LT(Since(sent), c.within);
        }
    }
}

// The game-end and room-end events run after the frame loop has ended; stuck in one of them,
// the game still ends on one signal once no frame has begun for 5 seconds.
TEST_F(SignalPlay, GameStuckInItsEndEventsEndsOnOneSignal) {
    for (int event : {3, 5}) {  // game end, room end
        game::Game g;
        g.Object("ender", {Ev(3, 0, "game_end()"),
                           Ev(7, event, "show_debug_message(\"stuck at the end\"); while (true) { }")});
        g.Room("r", {{0, 0, 0, ""}});
        const std::string file = g.Write(dir.path, "end" + std::to_string(event) + ".win");
        for (const char* exec : {"", "-oldexec"}) {
            SCOPED_TRACE(std::to_string(event) + " " + exec);
            std::vector<std::string> options;
            if (*exec) options.push_back(exec);
            play::Player p;
            ASSERT_TRUE(p.Start(file, options, home.path, dir.path));
            ASSERT_TRUE(p.WaitFor("stuck at the end", play::kStartSeconds)) << p.Output();
            const auto sent = play::Clock::now();
            p.Signal(SIGTERM);
            int status = 0;
            p.Finish(30, &status);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
            EXPECT_LT(Since(sent), 6.0);
        }
    }
}

// The console's reader leaves while the game runs: what the game prints after that is lost, the
// player plays on and ends in order, and a program the game starts still ends by the default
// action of SIGPIPE.
TEST_F(SignalPlay, AConsoleWhoseReaderLeftEndsNothing) {
    const std::string child = dir.path + "/piped";
    std::ofstream(child) << "#!/bin/sh\nkill -PIPE $$\necho survived > child.txt\n";
    chmod(child.c_str(), 0755);
    game::Game g;
    g.Object("talker", {Ev(0, 0, "n = 0; show_debug_message(\"started\")"),
                        Ev(3, 0, "if (file_exists(\"closed\")) { n += 1; show_debug_message(\"talking \" + string(n)); "
                                 "if (n == 30) { execute_program(\"./piped\", \"\", 1); game_end() } }")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    play::Player p;
    ASSERT_TRUE(p.Start(file, {}, home.path, dir.path));
    ASSERT_TRUE(p.WaitFor("started", play::kStartSeconds)) << p.Output();
    p.CloseOutput();
    std::ofstream(dir.path + "/closed") << "";
    int status = 0;
    EXPECT_EQ(p.Finish(play::kWaitSeconds, &status), 0) << p.Errors();
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_FALSE(std::ifstream(dir.path + "/child.txt").good()) << "the started program did not end by SIGPIPE";
}

}  // namespace
