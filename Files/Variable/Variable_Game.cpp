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
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Main.h"

namespace {
int32_t ToInt(const ScriptValue* v) { return Real_ToInt(static_cast<double>(static_cast<float>(v->val))); }
// An element outside the registers reads and writes register 0.
int32_t Register(int32_t index) { return (index >= 0 && index < kMaxArguments) ? index : 0; }

// n must already be a valid register, as it is used unchecked; Register sees to that for computed
// indices, and the template argument for fixed ones.
bool GetArgumentAt(int32_t n, ScriptValue* out) {
    ScriptValue_Copy(out, &g_Arguments[n]);
    return true;
}
// The text goes along only for a string value; for any other kind Code_SetArgument gets null with
// the kind and the real.
bool SetArgumentAt(int32_t n, const ScriptValue* v) {
    Code_SetArgument(n, v->kind, v->val, ScriptValue_IsString(v) ? ScriptValue_Text(v) : nullptr);
    return true;
}


// The register is part of the type, so each numbered argument has its own plain function that fits
// the getter table. The array index a script gives is ignored.
template <int N>
bool GV_ArgumentN(CInstance*, int32_t, ScriptValue* out) {
    return GetArgumentAt(N, out);
}
template <int N>
bool SV_ArgumentN(CInstance*, int32_t, ScriptValue* v) {
    return SetArgumentAt(N, v);
}
// Expands the number list into two arrays in the same order, so entry i of both serves register i.
template <int... N>
struct ArgumentTable {
    static constexpr BuiltinGetter getters[] = {GV_ArgumentN<N>...};
    static constexpr BuiltinSetter setters[] = {SV_ArgumentN<N>...};
};
using Arguments = ArgumentTable<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>;
// Indices 0 to 11 pass through; others, such as -1 or 12, fall back to alarm 0.
int32_t AlarmIndex(int32_t index) { return (index >= 0 && index < 12) ? index : 0; }
}  // namespace

// The table's registration list takes these routines in its own order.
const BuiltinGetter kArgumentGetters[16] = {
    Arguments::getters[0],  Arguments::getters[1],  Arguments::getters[2],  Arguments::getters[3],
    Arguments::getters[4],  Arguments::getters[5],  Arguments::getters[6],  Arguments::getters[7],
    Arguments::getters[8],  Arguments::getters[9],  Arguments::getters[10], Arguments::getters[11],
    Arguments::getters[12], Arguments::getters[13], Arguments::getters[14], Arguments::getters[15]};
// Must keep the order of kArgumentGetters: registration takes entry i of both tables for the name
// argument followed by i.
const BuiltinSetter kArgumentSetters[16] = {
    Arguments::setters[0],  Arguments::setters[1],  Arguments::setters[2],  Arguments::setters[3],
    Arguments::setters[4],  Arguments::setters[5],  Arguments::setters[6],  Arguments::setters[7],
    Arguments::setters[8],  Arguments::setters[9],  Arguments::setters[10], Arguments::setters[11],
    Arguments::setters[12], Arguments::setters[13], Arguments::setters[14], Arguments::setters[15]};

// Unlike the numbered routines, these take the register from the script's index, with a bad one
// falling back to register 0.
bool GV_Argument(CInstance*, int32_t index, ScriptValue* out) { return GetArgumentAt(Register(index), out); }
bool SV_Argument(CInstance*, int32_t index, ScriptValue* v) { return SetArgumentAt(Register(index), v); }
bool GV_ArgumentCount(CInstance*, int32_t, ScriptValue* out) {
    ScriptValue_SetReal(out, g_ArgumentCount);
    return true;
}

bool GV_Room(CInstance*, int32_t, ScriptValue* out) {
    ScriptValue_SetReal(out, Room_CurrentIndex());
    return true;
}
// Only passes the index on to Game_RequestRoomGoto; it neither checks it nor touches what GV_Room
// reads.
bool SV_Room(CInstance*, int32_t, ScriptValue* v) {
    Game_RequestRoomGoto(ToInt(v));
    return true;
}

// The instance variables from here on answer false without an instance, and then leave out, or the
// stored state, untouched.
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
// Any nonzero integer counts as true, so -1 switches it on.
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
// Narrowed to single precision: 0.1 reads back as about 0.1000000015. The speed below is treated
// the same way.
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
// The value is an integer before the comparison, so 1 and above mean true while 0 and negative
// numbers mean false. This differs from persistent, where -1 is true; timeline_loop follows the
// rule used here.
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

// Does nothing but start the installation of the built-in table.
void Variable_Game_Register() { Variable_BuiltIns_Install(); }
