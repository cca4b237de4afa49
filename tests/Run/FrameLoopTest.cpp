// The frame loop against a fake clock: pacing, frames per second, the debugger's pause, the
// display switch and the codes that end the run. The frames themselves are the real ones (an
// empty room is stepped and drawn without a device); what the room changes do is played in
// packed games by the play tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Platform/Platform.h"
#include "Port/Clock/Clock.h"
#include "Port/Window/Window.h"
#include "Win32/TavelorinM.h"

namespace {

// A clock that moves only when told.
uint64_t g_clock = 1000000000;  // far from 0, so origin arithmetic is exercised
std::vector<int64_t> g_waits;

uint64_t FakeCounter(void*) { return g_clock; }
void FakeSleepMs(void*, uint32_t ms) { g_clock += uint64_t(ms) * 1000; }
// Pacing: the wait asked of the sleep is recorded and passes on the fake clock at once.
void RecordingSleep(int64_t us) {
    g_waits.push_back(us);
    g_clock += static_cast<uint64_t>(us);
}

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        Port::ClockSource src;
        src.counter = FakeCounter;
        src.sleepMs = FakeSleepMs;
        Port::Clock_SetSource(&src);
        Run_ResetFrameState();
        room_ = new CRoom();
        room_->speed = 60;
        Room_SetCurrent(room_);
        g_waits.clear();
        debug_flag = 0;
        run_flag = 1;
        Console_SetCapture(&trace_);
        // The game start sets the clock's origin before the loop is entered.
        Timing_Start();
        Run_EnterMainLoop();
        Support_SetSleepHook(RecordingSleep);
    }
    void TearDown() override {
        Console_SetCapture(nullptr);
        Support_SetSleepHook(nullptr);
        Port::Clock_SetSource(nullptr);
        Run_ResetFrameState();
        Port::FlushMessages();
        Room_SetCurrent(nullptr);
        delete room_;
        run_flag = 0;
    }
    // Time spent outside the frame (the message pump, a slow step) on the fake clock.
    void Spend(int64_t us) { g_clock += static_cast<uint64_t>(us); }
    CRoom* room_ = nullptr;
    std::string trace_;
};

TEST_F(FrameLoop, EntryTracesAndAFrame) {
    EXPECT_EQ(trace_,
              "**********************************.\n"
              "Entering main loop.\n"
              "**********************************.\n");
    EXPECT_EQ(RunFrame(), 60);
    EXPECT_EQ(run_flag, 1);
}

TEST_F(FrameLoop, PacingFollowsTheMeasuredTime) {
    // A step of 5 ms at speed 60 leaves 16666 - 5000 to wait; the first frame waits a whole
    // period because the loop was entered just now.
    RunFrame();
    Spend(5000);
    RunFrame();
    Spend(5000);
    RunFrame();
    EXPECT_EQ(g_waits, (std::vector<int64_t>{16666, 11666, 11666}));
}

TEST_F(FrameLoop, LateFrameIsNotMadeUp) {
    RunFrame();              // waits 16666, due at 16666
    RunFrame();              // waits 16666
    Spend(50000);            // this frame overruns by far: it ends at 83332
    RunFrame();              // late: no wait, and the due time is the measured time
    Spend(1000);
    RunFrame();              // a whole period again minus the 1 ms spent, not a short frame
    EXPECT_EQ(g_waits, (std::vector<int64_t>{16666, 16666, 0, 15666}));
}

TEST_F(FrameLoop, SpeedZeroRunsOneFramePerSecond) {
    room_->speed = 0;
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(room_->speed, 1);  // raised in the room itself
    EXPECT_EQ(g_waits, (std::vector<int64_t>{1000000}));
    room_->speed = -5;
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(room_->speed, 1);
}

TEST_F(FrameLoop, WaitIsCappedAtOneSecondAndClockGoingBackRestartsThePeriod) {
    room_->speed = 1;
    RunFrame();
    EXPECT_EQ(g_waits.back(), 1000000);
    // The clock jumps back by ten seconds: the next frame is due one period from now, not
    // eleven seconds from now.
    g_clock -= 10000000;
    RunFrame();
    EXPECT_EQ(g_waits.back(), 1000000);
    room_->speed = 4;
    RunFrame();
    EXPECT_EQ(g_waits.back(), 250000);
}

TEST_F(FrameLoop, FramesPerSecondCountsCompletedSeconds) {
    for (int i = 0; i < 60; ++i) RunFrame();
    EXPECT_EQ(fps, 0);  // the first second has not ended yet
    RunFrame();
    EXPECT_EQ(fps, 60);
    room_->speed = 30;
    for (int i = 0; i < 31; ++i) RunFrame();
    EXPECT_EQ(fps, 30);
}

TEST_F(FrameLoop, DebuggerPausePacesAndCountsWithoutStepping) {
    Run_SetDebuggerPause(true);
    room_change_request = 4;
    for (int i = 0; i < 61; ++i) RunFrame();
    EXPECT_EQ(fps, 60);
    debug_flag = 1;
    RunFrame();  // the debugger's refresh, without a form nothing
    EXPECT_EQ(room_change_request, 4);  // left for the frame after the pause
}

TEST_F(FrameLoop, SingleStepIsOneFramesStepOnlyWhilePaused) {
    struct Case {
        bool running, paused;
        int32_t code;  // the room-change code pending before the step
        int steps;     // game steps that reached their end
        int runFlag;
    };
    const Case cases[] = {
        {true, false, kRoomChangeNone, 0, 1},  // not paused: the frame loop steps
        {false, true, kRoomChangeNone, 0, 0},  // not running
        {true, true, kRoomChangeNone, 1, 1},
        {true, true, kRoomChangeEndGame, 0, 0},  // the step stops early and the run ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << c.paused << " " << c.code);
        run_flag = c.running ? 1 : 0;
        Run_SetDebuggerPause(c.paused);
        room_change_request = c.code;
        const int64_t before = g_RunGlobals.step_counter;
        Run_SingleStep();
        EXPECT_EQ(g_RunGlobals.step_counter - before, c.steps);
        EXPECT_EQ(run_flag, c.runFlag);
        // The step leaves the pause as it was: the next frame steps no further.
        EXPECT_EQ(Run_GetDebuggerPause(), c.paused);
    }
}

TEST_F(FrameLoop, PendingDisplaySwitchIsAppliedOnceBeforeTheFrame) {
    Run_RequestDisplaySwitch();
    RunFrame();
    RunFrame();
    EXPECT_FALSE(Run_DisplaySwitchPending());
}

TEST_F(FrameLoop, EndAndFatalCodesEndTheRunAfterTheFrame) {
    for (int32_t code : {kRoomChangeEndGame, kRoomChangeFatal}) {
        SCOPED_TRACE(code);
        run_flag = 1;
        room_change_request = code;
        EXPECT_EQ(RunFrame(), 60);
        EXPECT_EQ(run_flag, 0);
        EXPECT_EQ(room_change_request, code);
        EXPECT_EQ(Room_Current(), room_);  // nothing else was done
    }
}

TEST_F(FrameLoop, MissingRoomEndsTheRun) {
    Room_SetCurrent(nullptr);
    EXPECT_EQ(RunFrame(), 60);
    EXPECT_EQ(run_flag, 0);
    EXPECT_TRUE(g_waits.empty());
}

TEST_F(FrameLoop, StopEndsTheGameUnlessTheDebuggerStaysOpen) {
    Run_SetDebuggerPause(true);
    debug_flag = 1;
    Run_Stop();
    EXPECT_EQ(run_flag, 0);
    EXPECT_FALSE(Run_GetDebuggerPause());
    EXPECT_EQ(Room_Current(), room_);  // the stopped game stays under the debugger
    EXPECT_EQ(Port::QueuedMessageCount(), 0u);

    debug_flag = 0;
    run_flag = 1;
    Run_Stop();
    EXPECT_EQ(Room_Current(), nullptr);  // the game ended, and its room went with it
    room_ = nullptr;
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
