// The frame loop against a fake clock and fake modules: pacing, frames per second, the order
// of a frame and what every room-change code calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Platform/Platform.h"
#include "Port/Clock/Clock.h"
#include "Port/Window/Window.h"
#include "Win32/TavelorinM.h"

namespace {

// The fake world: a clock that moves only when told, and a log of every routine called.
uint64_t g_clock = 1000000000;  // far from 0, so origin arithmetic is exercised
std::vector<std::string> g_log;
std::vector<int64_t> g_waits;
int32_t g_roomSpeed = 60;
bool g_haveRoom = true;
int64_t g_stepCost = 0;  // microseconds each game step takes
bool g_automaticDraw = true;
int32_t g_requestAfterStep = kRoomChangeNone;

uint64_t FakeCounter(void*) { return g_clock; }
void FakeSleepMs(void*, uint32_t ms) { g_clock += uint64_t(ms) * 1000; }
// Pacing: the wait asked of the sleep is recorded and passes on the fake clock at once.
void RecordingSleep(int64_t us) {
    g_waits.push_back(us);
    g_clock += static_cast<uint64_t>(us);
}

void Log(std::string s) { g_log.push_back(std::move(s)); }

FrameHooks FakeHooks() {
    FrameHooks h;
    h.roomSpeed = []() -> int32_t* { return g_haveRoom ? &g_roomSpeed : nullptr; };
    h.displayReset = [] { Log("display-reset"); };
    h.startFrame = [] { Log("start-frame"); };
    h.gameStep = [] {
        Log("step");
        g_clock += static_cast<uint64_t>(g_stepCost);
        if (g_requestAfterStep != kRoomChangeNone) room_change_request = g_requestAfterStep;
    };
    h.drawVirtualButtons = [] { Log("virtual-buttons"); };
    h.finishFrame = [](bool present) { Log(present ? "finish(present)" : "finish"); };
    h.automaticDraw = [] { return g_automaticDraw; };
    h.startGame = [] { Log("start-game"); };
    h.endGame = [] { Log("end-game"); };
    h.leaveRoom = [](bool gameEnd) { Log(gameEnd ? "leave(end)" : "leave"); };
    h.enterRoom = [](int32_t room, bool first) {
        Log("enter " + std::to_string(room) + (first ? " first" : ""));
        room_change_request = kRoomChangeNone;
    };
    h.clearInput = [] { Log("io-clear"); };
    h.loadGame = [](const char* file) { Log(std::string("load ") + (file ? file : "(none)")); };
    return h;
}

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        Port::ClockSource src;
        src.counter = FakeCounter;
        src.sleepMs = FakeSleepMs;
        Port::Clock_SetSource(&src);
        Run_ResetFrameState();
        Run_SetFrameHooks(FakeHooks());
        g_log.clear();
        g_waits.clear();
        g_roomSpeed = 60;
        g_haveRoom = true;
        g_stepCost = 0;
        g_automaticDraw = true;
        g_requestAfterStep = kRoomChangeNone;
        debug_flag = 0;
        run_flag = 1;
        Console_SetCapture(&trace_);
        // The game start sets the clock's origin before the loop is entered.
        Timing_Start();
        Run_EnterMainLoop();
        Support_SetSleepHook(RecordingSleep);
        g_log.clear();
    }
    void TearDown() override {
        Console_SetCapture(nullptr);
        Support_SetSleepHook(nullptr);
        Port::Clock_SetSource(nullptr);
        Run_SetFrameHooks(FrameHooks{});
        Run_ResetFrameState();
        Port::FlushMessages();
        run_flag = 0;
    }
    std::string trace_;
};

TEST_F(FrameLoop, EntryTracesAndFrameOrder) {
    EXPECT_EQ(trace_,
              "**********************************.\n"
              "Entering main loop.\n"
              "**********************************.\n");
    EXPECT_EQ(RunFrame(), 60);
    EXPECT_EQ(g_log, (std::vector<std::string>{"start-frame", "step", "virtual-buttons", "finish(present)"}));
}

TEST_F(FrameLoop, PacingFollowsTheMeasuredTime) {
    // A step of 5 ms at speed 60 leaves 16666 - 5000 to wait; the first frame waits a whole
    // period because the loop was entered just now.
    g_stepCost = 5000;
    RunFrame();
    RunFrame();
    RunFrame();
    EXPECT_EQ(g_waits, (std::vector<int64_t>{16666, 11666, 11666}));
}

TEST_F(FrameLoop, LateFrameIsNotMadeUp) {
    RunFrame();              // waits 16666, due at 16666
    g_stepCost = 50000;      // this step overruns by far
    RunFrame();              // waits 16666 first, then the step ends at 83332
    g_stepCost = 1000;
    RunFrame();              // late: no wait, and the due time is the measured time
    RunFrame();              // a whole period again minus the 1 ms step, not a short frame
    EXPECT_EQ(g_waits, (std::vector<int64_t>{16666, 16666, 0, 15666}));
}

TEST_F(FrameLoop, SpeedZeroRunsOneFramePerSecond) {
    g_roomSpeed = 0;
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(g_roomSpeed, 1);  // raised in the room itself
    EXPECT_EQ(g_waits, (std::vector<int64_t>{1000000}));
    g_roomSpeed = -5;
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(g_roomSpeed, 1);
}

TEST_F(FrameLoop, WaitIsCappedAtOneSecondAndClockGoingBackRestartsThePeriod) {
    g_roomSpeed = 1;
    RunFrame();
    EXPECT_EQ(g_waits.back(), 1000000);
    // The clock jumps back by ten seconds: the next frame is due one period from now, not
    // eleven seconds from now.
    g_clock -= 10000000;
    RunFrame();
    EXPECT_EQ(g_waits.back(), 1000000);
    g_roomSpeed = 4;
    RunFrame();
    EXPECT_EQ(g_waits.back(), 250000);
}

TEST_F(FrameLoop, FramesPerSecondCountsCompletedSeconds) {
    for (int i = 0; i < 60; ++i) RunFrame();
    EXPECT_EQ(fps, 0);  // the first second has not ended yet
    RunFrame();
    EXPECT_EQ(fps, 60);
    g_roomSpeed = 30;
    for (int i = 0; i < 31; ++i) RunFrame();
    EXPECT_EQ(fps, 30);
}

TEST_F(FrameLoop, DebuggerPausePacesAndCountsWithoutStepping) {
    Run_SetDebuggerPause(true);
    room_change_request = 4;
    for (int i = 0; i < 61; ++i) RunFrame();
    EXPECT_EQ(fps, 60);
    EXPECT_TRUE(g_log.empty());
    debug_flag = 1;
    g_log.clear();
    RunFrame();  // the debugger's refresh, without a form nothing
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(room_change_request, 4);  // left for the frame after the pause
}

TEST_F(FrameLoop, SingleStepIsOneFramesStepAndRoomChangeOnlyWhilePaused) {
    struct Case {
        bool running, paused;
        int32_t code;
        bool automatic;
        std::vector<std::string> log;
        int runFlag;
    };
    const std::vector<std::string> step = {"start-frame", "step", "virtual-buttons"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = step;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const Case cases[] = {
        {true, false, kRoomChangeNone, true, {}, 1},  // not paused: the frame loop steps
        {false, true, kRoomChangeNone, true, {}, 0},  // not running
        {true, true, kRoomChangeNone, true, with({"finish(present)"}), 1},
        {true, true, kRoomChangeNone, false, with({"finish"}), 1},
        {true, true, 3, true, with({"finish", "leave", "enter 3"}), 1},
        {true, true, kRoomChangeRestart, true, with({"finish(present)", "end-game", "start-game"}), 1},
        {true, true, kRoomChangeEndGame, true, with({"finish(present)"}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << c.paused << " " << c.code);
        run_flag = c.running ? 1 : 0;
        Run_SetDebuggerPause(c.paused);
        room_change_request = kRoomChangeNone;
        g_requestAfterStep = c.code;
        g_automaticDraw = c.automatic;
        g_log.clear();
        Run_SingleStep();
        EXPECT_EQ(g_log, c.log);
        EXPECT_EQ(run_flag, c.runFlag);
        // The step leaves the pause as it was: the next frame steps no further.
        EXPECT_EQ(Run_GetDebuggerPause(), c.paused);
    }
    // A Step given while a step runs (the game's own dialog pumps the messages) is not a
    // second step inside the first.
    FrameHooks h = FakeHooks();
    h.gameStep = [] {
        Log("step");
        Run_SingleStep();
    };
    Run_SetFrameHooks(h);
    run_flag = 1;
    Run_SetDebuggerPause(true);
    room_change_request = kRoomChangeNone;
    g_log.clear();
    Run_SingleStep();
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "step"), 1);
}

TEST_F(FrameLoop, PendingDisplaySwitchIsAppliedOnceBeforeTheFrame) {
    Run_RequestDisplaySwitch();
    RunFrame();
    RunFrame();
    EXPECT_EQ(g_log[0], "display-reset");
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "display-reset"), 1);
    EXPECT_FALSE(Run_DisplaySwitchPending());
}

TEST_F(FrameLoop, EveryRoomChangeCodeCallsItsRoutine) {
    struct Case {
        int32_t code;
        bool automatic;
        std::vector<std::string> after;  // what follows the game step and the buttons
        int runFlag;
        int32_t requestAfter;
    };
    const Case cases[] = {
        {kRoomChangeNone, true, {"finish(present)"}, 1, kRoomChangeNone},
        {kRoomChangeNone, false, {"finish"}, 1, kRoomChangeNone},
        {kRoomChangeEndGame, true, {"finish(present)"}, 0, kRoomChangeEndGame},
        {kRoomChangeFatal, true, {"finish(present)"}, 0, kRoomChangeFatal},
        {kRoomChangeRestart, true, {"finish(present)", "end-game", "start-game"}, 1, kRoomChangeRestart},
        {kRoomChangeLoadGame, true, {"finish(present)", "io-clear", "load saves/slot1.sav"}, 1, kRoomChangeNone},
        // A change to a room index leaves the frame unpresented.
        {3, true, {"finish", "leave", "enter 3"}, 1, kRoomChangeNone},
        {0, true, {"finish", "leave", "enter 0"}, 1, kRoomChangeNone},
    };
    Run_SetGameLoadFile("saves/slot1.sav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        run_flag = 1;
        room_change_request = kRoomChangeNone;
        g_requestAfterStep = c.code;
        g_automaticDraw = c.automatic;
        g_log.clear();
        int32_t speed = RunFrame();
        std::vector<std::string> expect = {"start-frame", "step", "virtual-buttons"};
        expect.insert(expect.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(g_log, expect);
        EXPECT_EQ(run_flag, c.runFlag);
        EXPECT_EQ(speed, 60);
        EXPECT_EQ(room_change_request, c.requestAfter);
    }
}

TEST_F(FrameLoop, MissingRoomEndsTheRun) {
    g_haveRoom = false;
    EXPECT_EQ(RunFrame(), 60);
    EXPECT_EQ(run_flag, 0);
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(g_waits.empty());
}

TEST_F(FrameLoop, StartAndStop) {
    run_flag = 0;
    Run_SetDebuggerPause(true);
    Run_Start();
    EXPECT_EQ(g_log, (std::vector<std::string>{"start-game"}));
    EXPECT_EQ(run_flag, 1);
    EXPECT_FALSE(Run_GetDebuggerPause());
    g_log.clear();
    Run_Start();  // already running: only the loop is entered again
    EXPECT_TRUE(g_log.empty());

    debug_flag = 1;
    Run_Stop();
    EXPECT_EQ(run_flag, 0);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(Port::QueuedMessageCount(), 0u);

    debug_flag = 0;
    run_flag = 1;
    Run_Stop();
    EXPECT_EQ(g_log, (std::vector<std::string>{"end-game"}));
    Port::Message m;
    ASSERT_TRUE(Port::PeekMessage(&m, true));
    EXPECT_EQ(m.message, Port::WM_QUIT);
}

TEST_F(FrameLoop, RequestsSetTheCode) {
    RequestRoomGoto(7);
    EXPECT_EQ(room_change_request, 7);
    RequestGameEnd();
    EXPECT_EQ(room_change_request, kRoomChangeEndGame);
    RequestGameRestart();
    EXPECT_EQ(room_change_request, kRoomChangeRestart);
}

}  // namespace
