// The frame loop: pacing at the room speed, frames per second, one game step per frame, and
// the room-change request that every part of the player uses to change room, restart, load a
// saved game or end the game. Room changes happen only here, after the frame was drawn.
#pragma once
#include <cstdint>

// The room-change request: -1 none, a room index, or one of the codes below.
extern int32_t room_change_request;
constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeEndGame = -100;
constexpr int32_t kRoomChangeRestart = -200;
constexpr int32_t kRoomChangeLoadGame = -300;
constexpr int32_t kRoomChangeFatal = -400;

// Frames of the last completed second (the built-in variable `fps`).
extern int32_t fps;
// Microsecond time of the previous game step; the step keeps `delta_time` from it.
extern int64_t run_last_step_time;

// One frame; answers the room speed to use (60 when there is no room). Without a current room
// the run ends (run_flag 0) and nothing else happens.
int32_t RunFrame();
// Resets the pacing state before the first frame.
void Run_EnterMainLoop();
// Starts the game when it is not running, then enters the main loop.
void Run_Start();
// The debugger's Stop.
void Run_Stop();
// The debugger's Step: while running and paused, one game step with its frame and its room
// change, between two pumps of the messages.
void Run_SingleStep();
// Carries out request -300.
void LoadRequestedGame();

void RequestRoomGoto(int32_t room);
void RequestGameEnd();
void RequestGameRestart();
// The file that request -300 loads (game_load keeps it here); null forgets it.
void Run_SetGameLoadFile(const char* path);
const char* Run_GetGameLoadFile();

// While the debugger pauses, frames are paced but no step runs.
void Run_SetDebuggerPause(bool on);
bool Run_GetDebuggerPause();
// Set by the full-screen and window-size functions; the next frame resets the display.
void Run_RequestDisplaySwitch();
bool Run_DisplaySwitchPending();
// Forgets the pacing and counting state (tests).
void Run_ResetFrameState();
