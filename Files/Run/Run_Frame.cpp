// The frame loop and the room-change request (see Run_Frame.h).
#include "Files/Run/Run_Frame.h"

#include <string>

#include "Files/Base/Console.h"
#include "Files/Debug/Win32/Debug_MainM.h"
#include "Files/Graphics/Graphics_Install.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Sound/Sound_Hardware.h"
#include "Platform/MemoryManager.h"
#include "Platform/Platform.h"
#include "Win32/TavelorinM.h"

int32_t room_change_request = kRoomChangeNone;
int32_t fps = 0;
int64_t run_last_step_time = 0;

namespace {

uint8_t g_debuggerPause = 0;
uint8_t g_displaySwitch = 0;
// Set while a game step runs: a dialog of the game's code pumps messages, and a Step clicked
// meanwhile must not start a second step inside the first.
uint8_t g_inStep = 0;
int64_t g_lastFrameTime = 0;  // when the current frame was due to start
int64_t g_fpsStart = 0;       // when the current fps second began
int32_t g_frameCount = 0;
std::string g_loadFile;
bool g_haveLoadFile = false;

int64_t Now() { return static_cast<int64_t>(Timing_GetMicroseconds()); }
bool StepAndChangeRoom();

// The speed field of the current room, null when there is no current room.
int32_t* RoomSpeed() {
    CRoom* room = Room_Current();
    return room ? &room->speed : nullptr;
}

int32_t CurrentSpeed() {
    int32_t* speed = RoomSpeed();
    if (!speed) return 60;
    if (*speed <= 0) *speed = 1;
    return *speed;
}

}  // namespace


int32_t RunFrame() {
    Platform_CountFrame();
    const int64_t now = Now();
    if (now < g_lastFrameTime) g_lastFrameTime = now;

    // A frame needs a room: without one there is nothing to pace, step or draw, so the run ends.
    int32_t* speed = RoomSpeed();
    if (!speed) {
        run_flag = 0;
        return 60;
    }
    if (*speed <= 0) *speed = 1;

    double wait = 1000000.0 / static_cast<double>(*speed) - static_cast<double>(now - g_lastFrameTime);
    if (wait < 0) wait = 0;
    int64_t waitUs = wait >= 1000000.0 ? 1000000 : static_cast<int64_t>(wait);
    Support_Sleep(waitUs);
    g_lastFrameTime = now + waitUs;

    if (g_lastFrameTime < g_fpsStart) g_fpsStart = g_lastFrameTime;
    if (g_lastFrameTime / 1000000 > g_fpsStart / 1000000) {
        fps = g_frameCount;
        g_frameCount = 0;
        g_fpsStart = g_lastFrameTime;
    }
    ++g_frameCount;

    Sound_Tick();

    if (g_debuggerPause) {
        if (debug_flag) Debug_Refresh();
        return CurrentSpeed();
    }

    if (g_displaySwitch) {
        Graphics_ResetDisplay();
        g_displaySwitch = 0;
    }

    if (!StepAndChangeRoom()) return 60;
    return CurrentSpeed();
}

namespace {

// One game step inside its frame, then what the room-change code asks for; false when that
// ended the run.
bool StepAndChangeRoom() {
    GR_D3D_Start_Frame();
    g_inStep = 1;
    RunGameStep();
    g_inStep = 0;
    IO_DrawVirtualButtons();
    GR_D3D_Finish_Frame(room_change_request < 0 && g_RunGlobals.automatic_draw);

    switch (room_change_request) {
    case kRoomChangeNone: break;
    case kRoomChangeEndGame:
    case kRoomChangeFatal: run_flag = 0; return false;
    case kRoomChangeRestart:
        EndGame();
        Game_StartGameForFrameLoop();
        break;
    case kRoomChangeLoadGame: LoadRequestedGame(); break;
    default: {
        const int32_t room = room_change_request;
        LeaveRoom(false);
        EnterRoom(room, false);
        break;
    }
    }
    return true;
}

}  // namespace

void Run_SingleStep() {
    if (!run_flag || !g_debuggerPause || g_inStep) return;
    ProcessMessages();
    if (!run_flag) return;
    StepAndChangeRoom();
    ProcessMessages();
}

void LoadRequestedGame() {
    room_change_request = kRoomChangeNone;
    IO_Clear();
    LoadGame(g_haveLoadFile ? g_loadFile.c_str() : nullptr);
}

void Run_EnterMainLoop() {
    // The clock keeps the origin the game start gave it: starting it again here would send
    // current_time back by the time the first room took to start.
    Platform_BeginMainLoop();
    const int64_t now = Now();
    g_lastFrameTime = now;
    g_fpsStart = now;
    fps = 0;
    g_frameCount = 0;
    ProcessMessages();
    g_pConsole->Output("**********************************.\n");
    g_pConsole->Output("Entering main loop.\n");
    g_pConsole->Output("**********************************.\n");
    run_last_step_time = now;
}

void Run_Start() {
    if (run_flag == 0) {
        run_flag = 1;
        MemoryManager::CountResidentAtStart();
        Game_StartGameForFrameLoop();
    }
    run_flag = 1;
    g_debuggerPause = 0;
    Run_EnterMainLoop();
}

void Run_Stop() {
    run_flag = 0;
    g_debuggerPause = 0;
    // In debug mode the debugger stays open over the stopped game.
    if (debug_flag) return;
    EndGame();
    Debug_ShowForm(false);
    MainWindow_PostQuit();
}

void RequestRoomGoto(int32_t room) { room_change_request = room; }
void RequestGameEnd() { room_change_request = kRoomChangeEndGame; }
void RequestGameRestart() { room_change_request = kRoomChangeRestart; }

void Run_SetGameLoadFile(const char* path) {
    g_haveLoadFile = path != nullptr;
    g_loadFile = path ? path : "";
}
const char* Run_GetGameLoadFile() { return g_haveLoadFile ? g_loadFile.c_str() : nullptr; }

void Run_SetDebuggerPause(bool on) { g_debuggerPause = on ? 1 : 0; }
bool Run_GetDebuggerPause() { return g_debuggerPause != 0; }
void Run_RequestDisplaySwitch() { g_displaySwitch = 1; }
bool Run_DisplaySwitchPending() { return g_displaySwitch != 0; }

void Run_ResetFrameState() {
    room_change_request = kRoomChangeNone;
    fps = 0;
    run_last_step_time = 0;
    g_debuggerPause = 0;
    g_displaySwitch = 0;
    g_inStep = 0;
    g_lastFrameTime = 0;
    g_fpsStart = 0;
    g_frameCount = 0;
    g_haveLoadFile = false;
    g_loadFile.clear();
}
