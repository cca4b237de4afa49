// The built-in variables the running game needs first: the script argument registers and
// argument_count, the current room, and an instance's alarms, persistence and time line.
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/Object/Instance.h"
#include "Files/Run/Run_Game.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Main.h"

namespace {
int32_t ToInt(const ScriptValue* v) { return Real_ToInt(static_cast<double>(static_cast<float>(v->val))); }
// An element outside the registers reads and writes register 0.
int32_t Register(int32_t index) { return (index >= 0 && index < kMaxArguments) ? index : 0; }

bool GetArgumentAt(int32_t n, ScriptValue* out) {
    ScriptValue_Copy(out, &g_Arguments[n]);
    return true;
}
bool SetArgumentAt(int32_t n, const ScriptValue* v) {
    Code_SetArgument(n, v->kind, v->val, ScriptValue_IsString(v) ? ScriptValue_Text(v) : nullptr);
    return true;
}

bool GV_Argument(CInstance*, int32_t index, ScriptValue* out) { return GetArgumentAt(Register(index), out); }
bool SV_Argument(CInstance*, int32_t index, ScriptValue* v) { return SetArgumentAt(Register(index), v); }

template <int N>
bool GV_ArgumentN(CInstance*, int32_t, ScriptValue* out) {
    return GetArgumentAt(N, out);
}
template <int N>
bool SV_ArgumentN(CInstance*, int32_t, ScriptValue* v) {
    return SetArgumentAt(N, v);
}
template <int... N>
struct ArgumentTable {
    static constexpr BuiltinGetter getters[] = {GV_ArgumentN<N>...};
    static constexpr BuiltinSetter setters[] = {SV_ArgumentN<N>...};
};
using Arguments = ArgumentTable<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>;

bool GV_ArgumentCount(CInstance*, int32_t, ScriptValue* out) {
    ScriptValue_SetReal(out, g_ArgumentCount);
    return true;
}

bool GV_Room(CInstance*, int32_t, ScriptValue* out) {
    ScriptValue_SetReal(out, Room_CurrentIndex());
    return true;
}
bool SV_Room(CInstance*, int32_t, ScriptValue* v) {
    Game_RequestRoomGoto(ToInt(v));
    return true;
}

int32_t AlarmIndex(int32_t index) { return (index >= 0 && index < 12) ? index : 0; }
bool GV_Alarm(CInstance* self, int32_t index, ScriptValue* out) {
    if (!self) return false;
    ScriptValue_SetReal(out, self->GetAlarm(AlarmIndex(index)));
    return true;
}
bool SV_Alarm(CInstance* self, int32_t index, ScriptValue* v) {
    if (!self) return false;
    self->SetAlarm(AlarmIndex(index), ToInt(v));
    return true;
}

bool GV_Persistent(CInstance* self, int32_t, ScriptValue* out) {
    if (!self) return false;
    ScriptValue_SetReal(out, self->persistent);
    return true;
}
bool SV_Persistent(CInstance* self, int32_t, ScriptValue* v) {
    if (!self) return false;
    self->persistent = ToInt(v) != 0;
    return true;
}

bool GV_TimelineIndex(CInstance* self, int32_t, ScriptValue* out) {
    if (!self) return false;
    ScriptValue_SetReal(out, self->timeline_index);
    return true;
}
bool SV_TimelineIndex(CInstance* self, int32_t, ScriptValue* v) {
    if (!self) return false;
    self->timeline_index = ToInt(v);
    return true;
}
bool GV_TimelinePosition(CInstance* self, int32_t, ScriptValue* out) {
    if (!self) return false;
    ScriptValue_SetReal(out, self->timeline_position);
    return true;
}
bool SV_TimelinePosition(CInstance* self, int32_t, ScriptValue* v) {
    if (!self) return false;
    self->timeline_position = static_cast<float>(v->val);
    return true;
}
bool GV_TimelineSpeed(CInstance* self, int32_t, ScriptValue* out) {
    if (!self) return false;
    ScriptValue_SetReal(out, self->timeline_speed);
    return true;
}
bool SV_TimelineSpeed(CInstance* self, int32_t, ScriptValue* v) {
    if (!self) return false;
    self->timeline_speed = static_cast<float>(v->val);
    return true;
}
bool GV_TimelineRunning(CInstance* self, int32_t, ScriptValue* out) {
    if (!self) return false;
    ScriptValue_SetReal(out, self->timeline_running);
    return true;
}
bool SV_TimelineRunning(CInstance* self, int32_t, ScriptValue* v) {
    if (!self) return false;
    self->timeline_running = Real_ToInt(v->val) > 0.5;
    return true;
}
bool GV_TimelineLoop(CInstance* self, int32_t, ScriptValue* out) {
    if (!self) return false;
    ScriptValue_SetReal(out, self->timeline_loop);
    return true;
}
bool SV_TimelineLoop(CInstance* self, int32_t, ScriptValue* v) {
    if (!self) return false;
    self->timeline_loop = Real_ToInt(v->val) > 0.5;
    return true;
}

// A family registered elsewhere first keeps its own entry.
void Add(const char* name, BuiltinGetter get, BuiltinSetter set, uint8_t canSet) {
    if (Variable_BuiltIn_Find(name) < 0) Variable_BuiltIn_Add(name, get, set, canSet);
}

void RegisterInstanceVariables() {
    Add("alarm", GV_Alarm, SV_Alarm, 1);
    Add("persistent", GV_Persistent, SV_Persistent, 1);
    Add("timeline_index", GV_TimelineIndex, SV_TimelineIndex, 1);
    Add("timeline_position", GV_TimelinePosition, SV_TimelinePosition, 1);
    Add("timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed, 1);
    Add("timeline_running", GV_TimelineRunning, SV_TimelineRunning, 1);
    Add("timeline_loop", GV_TimelineLoop, SV_TimelineLoop, 1);
}

void RegisterGlobalVariables() {
    Add("argument", GV_Argument, SV_Argument, 1);
    for (int i = 0; i < kMaxArguments; ++i)
        Add(String_Format("argument%d", i).c_str(), Arguments::getters[i], Arguments::setters[i], 1);
    Add("argument_count", GV_ArgumentCount, nullptr, 1);
    Add("room", GV_Room, SV_Room, 1);
}
}  // namespace

void Variable_Game_Register() {
    Variable_BuiltIn_AddRegistrar(RegisterInstanceVariables);
    Variable_BuiltIn_AddRegistrar(RegisterGlobalVariables);
}
