// The built-in variable table: fixed slots whose getters and setters reach the engine's state.
#pragma once
#include <cstdint>

#include "Files/Code/ScriptValue.h"

constexpr int kMaxBuiltinVariables = 500;
constexpr int32_t kUserVariableBase = 100000;

using BuiltinGetter = bool (*)(CInstance* self, int32_t index, ScriptValue* out);
using BuiltinSetter = bool (*)(CInstance* self, int32_t index, ScriptValue* value);

struct BuiltinVariable {
    char* name;
    BuiltinGetter getter;
    BuiltinSetter setter;
    uint8_t canSet;
};

void Variable_BuiltIn_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter, uint8_t canSet);
int32_t Variable_BuiltIn_Find(const char* name);
const char* Variable_BuiltIn_Name(int32_t slot);
extern BuiltinVariable g_BuiltinVariables[kMaxBuiltinVariables];
extern int32_t g_BuiltinVariableCount;
// Per slot, k + 1 when the slot is the player's own argumentk (its getter reads register k),
// else 0: kept with the table, so the VM reads an argument without looking at its entry.
extern int8_t g_BuiltinArgument[kMaxBuiltinVariables];
inline int Variable_BuiltIn_ArgumentRegister(int32_t slot) {
    return slot >= 0 && slot < kMaxBuiltinVariables ? g_BuiltinArgument[slot] - 1 : -1;
}
// The slot's entry, or null for a slot that is not registered (answered in place: every
// built-in variable access asks it).
inline const BuiltinVariable* Variable_BuiltIn_Get(int32_t slot) {
    return slot >= 0 && slot < g_BuiltinVariableCount ? &g_BuiltinVariables[slot] : nullptr;
}
int32_t Variable_BuiltIn_Count();
// Empties the table (start-up zeroes it before registering).
void Variable_BuiltIn_Clear();
void Variable_BuiltIn_FreeNames();
