// Stand-in for the frame loop until the window module's lands: paces frames to the room
// speed, runs one game step per frame and acts on the room-change request. The module
// replaces this file.
#include <chrono>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"

int32_t room_change_request = -1;

namespace {
std::chrono::steady_clock::time_point g_due;
}

void Run_Start() {
    if (run_flag == 0) {
        run_flag = 1;
        if (!StartGame()) {
            // Nothing to run without a room: end the run here.
            g_pConsole->Output("Failed to start the game\n");
            run_flag = 0;
            return;
        }
    }
    run_flag = 1;
    g_due = std::chrono::steady_clock::now();
}

void RunFrame() {
    CRoom* room = Room_Current();
    if (!room) {
        run_flag = 0;
        return;
    }
    if (room->speed <= 0) room->speed = 1;
    auto now = std::chrono::steady_clock::now();
    auto frame = std::chrono::microseconds(1000000 / room->speed);
    if (g_due > now) std::this_thread::sleep_until(g_due);
    g_due = std::max(g_due, now) + frame;
    GR_D3D_Start_Frame();
    RunGameStep();
    GR_D3D_Finish_Frame();
    int32_t code = room_change_request;
    if (code == -1) return;
    if (code == -100 || code == -400) {
        run_flag = 0;
        return;
    }
    if (code == -200) {
        EndGame();
        if (!StartGame()) run_flag = 0;
        return;
    }
    if (code == -300) {
        // Saved games are not loaded yet.
        room_change_request = -1;
        return;
    }
    LeaveRoom(false);
    EnterRoom(code, false);
}

void RequestRoomGoto(int32_t room) {
    g_RunGlobals.transition_kind = 0;
    room_change_request = room;
    if (!Room_Exists(room)) {
        Code_Error_ReportRuntime(String_Format("Unexisting room number: %d", room).c_str(), true);
        room_change_request = -400;
    }
}
void RequestGameEnd() { room_change_request = -100; }
void RequestGameRestart() { room_change_request = -200; }
