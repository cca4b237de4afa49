// The instance and global built-in variables: their registration in the table's order and
// the state of other modules that they read and write.
#pragma once
#include <cstdint>

#include "Files/Variable/Variable_BuiltIn.h"

// Registers the whole table in slot order: the instance variables (slots 0 to 51), the
// physics and display variables (52 to 77), then the global variables, ending with the
// system variables. Variable_BuiltIn_Init runs it; adding it twice adds it once.
void Variable_BuiltIns_Install();
void Variable_BuiltIns_RegisterAll();
void Variable_Instance_Register();
void Variable_GlobalBuiltIn_Register();

// The ds_map id of the asynchronous result being dispatched (async_load); -1 at other times.
void Variable_SetAsyncLoad(int32_t map);

// The getters and setters of the variables that the running game owns (argument registers,
// argument_count, room, alarms, persistence and time lines).
bool GV_Argument(CInstance*, int32_t index, ScriptValue* out);
bool SV_Argument(CInstance*, int32_t index, ScriptValue* v);
extern const BuiltinGetter kArgumentGetters[16];
extern const BuiltinSetter kArgumentSetters[16];
bool GV_ArgumentCount(CInstance*, int32_t, ScriptValue* out);
bool GV_Room(CInstance*, int32_t, ScriptValue* out);
bool SV_Room(CInstance*, int32_t, ScriptValue* v);
bool GV_Alarm(CInstance* self, int32_t index, ScriptValue* out);
bool SV_Alarm(CInstance* self, int32_t index, ScriptValue* v);
bool GV_Persistent(CInstance* self, int32_t, ScriptValue* out);
bool SV_Persistent(CInstance* self, int32_t, ScriptValue* v);
bool GV_TimelineIndex(CInstance* self, int32_t, ScriptValue* out);
bool SV_TimelineIndex(CInstance* self, int32_t, ScriptValue* v);
bool GV_TimelinePosition(CInstance* self, int32_t, ScriptValue* out);
bool SV_TimelinePosition(CInstance* self, int32_t, ScriptValue* v);
bool GV_TimelineSpeed(CInstance* self, int32_t, ScriptValue* out);
bool SV_TimelineSpeed(CInstance* self, int32_t, ScriptValue* v);
bool GV_TimelineRunning(CInstance* self, int32_t, ScriptValue* out);
bool SV_TimelineRunning(CInstance* self, int32_t, ScriptValue* v);
bool GV_TimelineLoop(CInstance* self, int32_t, ScriptValue* out);
bool SV_TimelineLoop(CInstance* self, int32_t, ScriptValue* v);

// working_directory: the folder of the game file, set by the first call that finds a game
// file name (the start-up calls it before and after locating the file).
void Variable_BuiltIn_InitWorkingDirectory();
// Forgets the text (tests).
void Variable_ResetWorkingDirectory();
