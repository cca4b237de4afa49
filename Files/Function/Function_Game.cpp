// The room and game built-ins that move between rooms and end the game.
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

namespace {
void F_RoomGoto(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    Game_RequestRoomGoto(Real_ToInt(args[0].val));
}
void F_RoomGotoNext(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    ScriptValue_SetReal(result, 0.0);
    RequestRoomGotoNext();
}
void F_GameEnd(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    ScriptValue_SetReal(result, 0.0);
    RequestGameEnd();
}
}  // namespace

void InitGameFunctions() {
    Code_Function_Add("room_goto", F_RoomGoto, 1);
    Code_Function_Add("room_goto_next", F_RoomGotoNext, 0);
    Code_Function_Add("game_end", F_GameEnd, 0);
    InitGameBuiltinFunctions();
    InitMotionFunctions();
}
