// Room transitions: the 21 built-in kinds drawn from a picture of the room being left ("from")
// and of the room being entered ("to"), the kinds game code defines by naming a script, and the
// number of steps a transition takes. The room switch does not start a transition.
#pragma once
#include <cstdint>

constexpr int32_t kTransitionBuiltinCount = 21;
constexpr int32_t kTransitionMaxKind = 999999;

// Resolves the name to a script, extension function or built-in and stores it for the kind;
// false (nothing stored) when the name resolves to nothing.
bool GR_Transition_Define(int32_t kind, const char* name);
// Stores a kind's function index and a copy of its name (null frees it); nothing for kinds
// outside 1..999999. Both tables grow to kind + 1000 entries when the kind lies beyond them.
void GR_Transition_Store(int32_t kind, const char* name, int32_t functionIndex);
// The stored function index of a kind (-1 for none) and its name (null for none).
int32_t GR_Transition_Function(int32_t kind);
const char* GR_Transition_Name(int32_t kind);
// The size of the defined-kind tables.
int32_t GR_Transition_TableSize();
// True for the built-in kinds 1..21 only; any other kind prints "TransFunctionExists()".
bool TransFunctionExists(int32_t kind);
bool GR_Transition_Is_Builtin(int32_t kind);

// Steps of a transition; values below 1 become 1 (80 at start-up).
void GR_Transition_Set_Steps(int32_t steps);
int32_t GR_Transition_Get_Steps();

// Captures the current room into the "from" surface and makes a new "to" surface the target,
// so that what is drawn next becomes the "to" picture. A failed start leaves the kind at -1.
void GR_Transition_Start(int32_t kind);
// Plays the transition over steps + 1 frames and frees both surfaces.
bool GR_Transition_Finish();
// The two surfaces of the last start (-1 when there is none).
void GR_Transition_Get_Surfaces(int32_t* from, int32_t* to);
// One frame of a built-in kind at fraction f (0..1) of the way from "from" to "to".
void GR_Transition_Draw(int32_t kind, double f);

// Frees the defined-kind tables and both surfaces; steps back to 80 (shut-down, tests).
void GR_Transition_Free();
