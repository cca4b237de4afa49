// Room changes that game code asks for, and the registration of the game family.
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_GameBuiltins.h"
#include "Files/Motion/Motion_Functions.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"

void Game_RequestRoomGoto(int32_t room) {
    g_RunGlobals.transition_kind = 0;
    if (!Room_Exists(room)) {
        // Entering a room that is not there would leave the game in an empty room for good.
        Code_Error_ReportRuntime(String_Format("Unexisting room number: %d", room).c_str(), true);
        room_change_request = -400;
        return;
    }
    RequestRoomGoto(room);
}

void RequestRoomGotoNext() {
    int32_t current = Room_CurrentIndex();
    if (current == Room_GetLast()) {
        Code_Error_ReportRuntime("Moving to next room after the last room.", true);
        room_change_request = -400;
        return;
    }
    Game_RequestRoomGoto(Room_GetNext(current));
}

void RequestRoomGotoPrevious() {
    int32_t current = Room_CurrentIndex();
    if (current == Room_GetFirst()) {
        Code_Error_ReportRuntime("Moving to previous room before the first room.", true);
        room_change_request = -400;
        return;
    }
    Game_RequestRoomGoto(Room_GetPrevious(current));
}

void InitGameFunctions() {
    InitGameBuiltinFunctions();
    InitMotionFunctions();
}
