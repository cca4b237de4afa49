// The running game: the per-event object lists, the ordered game step with its dispatchers,
// room entry and exit, game start and end, and the game's own globals.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Run/Run_GameState.h"

class CInstance;

// The room-change request (-1 none, a room index, -100 end, -200 restart, -300 load, -400
// fatal). Owned by the frame loop.
extern int32_t room_change_request;
// Ask for a room change (a missing room is a fatal error), the end or a restart of the game.
void RequestRoomGoto(int32_t room);
// RequestRoomGoto for game code: a room that does not exist is a fatal error (request -400).
void Game_RequestRoomGoto(int32_t room);
void RequestRoomGotoNext();
void RequestRoomGotoPrevious();
void RequestGameEnd();
void RequestGameRestart();

// ---- Per-event object lists ---------------------------------------------------------------
constexpr int32_t kObjectListTypes = 11;
constexpr int32_t kObjectListSubtypes = 256;
void ObjectLists_Build();
void ObjectLists_Free();
// The object indices listed for (type, subtype), ascending; count 0 outside the table.
int32_t ObjectLists_Count(int32_t type, int32_t subtype);
const int32_t* ObjectLists_Get(int32_t type, int32_t subtype);
struct ObjectPair {
    int32_t first, second;
};
int32_t ObjectLists_PairCount();
const ObjectPair* ObjectLists_Pairs();

// ---- The game step ---------------------------------------------------------------------------
void RunGameStep();
void DispatchStepEvent(int32_t subtype);
void DispatchTimeLines();
void DispatchAlarms();
void DispatchKeyboard();
void DispatchJoysticks();
void DispatchMouse();
bool RunMotion();
void DispatchBoundaryEvents();
void DispatchCollisions();
void DispatchKeyEvent(int32_t key);
void DispatchKeyPressEvent(int32_t key);
void DispatchKeyReleaseEvent(int32_t key);
void DispatchOtherEvent(int32_t subtype);
// Whether one of the dispatchers above (or the room's drawing, the room and game start and end,
// lives, health and event_user) ever sends event (type, number). The object reader keeps other
// numbers too; only event_perform and event_perform_object reach them.
bool Event_IsDispatched(int32_t type, int32_t number);
// Microseconds between the last two steps.
extern int64_t g_StepDeltaTime;
// Whether the main window is the active one (for the freeze-while-inactive option); the
// window module installs it, unset reads as active.
void Game_SetWindowActiveQuery(bool (*query)());

// ---- Room entry and exit, game start and end ------------------------------------------------
// Room entry owns these and binds them into the game state.
struct RunGlobals : GameStateValues {};
extern RunGlobals g_RunGlobals;
// The index of the current room (the built-in variable `room`), -1 before the first one.
int32_t Room_CurrentIndex();

void Run_InitGlobals();
bool StartGame();
void EndGame();
void EnterRoom(int32_t room, bool first);
void LeaveRoom(bool gameEnd);
void FreeCarriedInstances();
// The frame loop's start and restart of the game: StartGame, remembering whether it failed
// (an extension that did not initialise, no room to enter); the run then ends.
void Game_StartGameForFrameLoop();
bool Game_StartFailed();

// The one install step of the player: everything the running game plugs into the seams that
// stay (executors, script lookup, event layer, instance walks, frame loop, the main window's
// input, the drawing layer's frame, built-in functions and variables). Run once before the
// player's initialisation.
void Game_Install();
// The built-in variables of the running game (argument registers, room, alarms, persistence,
// time lines), added to the table's registrars.
void Variable_Game_Register();
// Hands the game's globals, runtime rooms and current room index to the saved games and the
// built-in variables (Run_GameState.h).
void Run_BindGameState();
