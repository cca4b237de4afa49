// The user variable name table: every user variable name of the run gets one id from 100000.
#pragma once
#include <cstdint>

// -1 when a new name was refused by the memory ceiling (the refusal already reported).
int32_t Code_Variable_FindOrAdd(const char* name);
// A built-in variable's slot when the name is one, else the user id (added when new); -1 as above.
int32_t Code_Variable_GetId(const char* name);
const char* Code_Variable_GetName(int32_t id);
int32_t Code_Variable_Count();
