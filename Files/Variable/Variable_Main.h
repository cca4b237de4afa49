// Variable access for the executors and the variable built-ins: by id on one instance,
// through a target (all, an instance id, an object), and the store of global variables.
#pragma once
#include <cstdint>

#include "Files/Code/ScriptValue.h"
#include "Files/Variable/Variable_BuiltIn.h"

class CInstance;
class CStream;
class CVariableList;

// ---- Built-in variable table start-up and shut-down -------------------------------------
// The families of built-in variables register themselves through these callbacks, in the
// order they were added (instance variables first, then the globals).
using VariableRegistrar = void (*)();
void Variable_BuiltIn_AddRegistrar(VariableRegistrar registrar);
// Zeroes the table and runs every registrar.
void Variable_BuiltIn_Init();
// Frees the slot names, the global list and the declared-global flags.
void Variable_Free();

// ---- Access by id on one instance -------------------------------------------------------
// Ids above 9999 are user variables of self's list; smaller ids are built-in slots. An id
// that names no registered slot (for example one arriving from bytecode) answers false.
bool Variable_GetValue(CInstance* self, int32_t id, int32_t index, ScriptValue* out);
bool Variable_SetValue(CInstance* self, int32_t id, int32_t index, ScriptValue* value);

// ---- Access through a target ------------------------------------------------------------
// The instance lists and the id table belong to the instance and room modules; they hand
// their walks to this module through this table at start-up. Unset members act as empty.
using InstanceVisitor = bool (*)(CInstance* inst, void* context);  // false stops the walk
struct VariableInstanceAccess {
    // Walks the current room's active list from its head.
    void (*forEachActive)(InstanceVisitor visit, void* context);
    // The instance with this id, or null.
    CInstance* (*findById)(int32_t id);
    // Walks the family list of object index (its instances and its descendants', in the
    // order they joined); answers false when there is no such object.
    bool (*forEachOfObject)(int32_t objectIndex, InstanceVisitor visit, void* context);
};
void Variable_SetInstanceAccess(const VariableInstanceAccess& access);

bool Variable_GetValueByTarget(int32_t target, int32_t id, int32_t index, ScriptValue* out);
bool Variable_SetValueByTarget(int32_t target, int32_t id, int32_t index, ScriptValue* value);

// ---- Global variables -------------------------------------------------------------------
void Variable_Global_Init();
CVariableList* Variable_Global_List();
bool Variable_Global_GetValue(int32_t id, int32_t index, ScriptValue* out);
void Variable_Global_SetValue(int32_t id, int32_t index, ScriptValue* value);
void Variable_Global_Declare(int32_t id);
// Whether `globalvar` declared the variable: asked on every access to a name without an
// instance, so it is answered in place.
extern uint8_t* g_VariableDeclared;      // one flag per user variable
extern int32_t g_VariableDeclaredCount;
inline __attribute__((always_inline)) bool Variable_Global_IsDeclared(int32_t id) {
    const int64_t n = static_cast<int64_t>(id) - kUserVariableBase;
    return n >= 0 && n < g_VariableDeclaredCount && g_VariableDeclared[n] != 0;
}
int32_t Variable_Global_FlagCount();
// The saved form (tag 700). Load answers false, changing nothing, for a block that is not a
// complete globals block.
void Variable_Global_Save(CStream* stream);
bool Variable_Global_Load(CStream* stream);
