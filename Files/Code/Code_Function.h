// The built-in function registry, the function index spaces and the argument registers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Code/ScriptValue.h"

constexpr int32_t kScriptIndexBase = 100000;
constexpr int32_t kExtensionIndexBase = 500000;
constexpr int kMaxArguments = 16;

struct BuiltinFunction {
    char name[64];
    BuiltinRoutine routine;
    int32_t argc;  // negative: any number up to 16
    int32_t calls; // -1 at registration, counted by the tree executor
    // The routine only reads its arguments and writes its result: it runs no game code and
    // changes no variable, argument or code while it runs. Its callers may then hand it
    // values that still belong to their variables and constants, without copies.
    bool keepsToArguments;
};

int32_t Code_Function_Add(const char* name, BuiltinRoutine routine, int32_t argc);
// The same for a routine that keeps to its arguments (see BuiltinFunction).
int32_t Code_Function_AddKeepingToArguments(const char* name, BuiltinRoutine routine, int32_t argc);
// One row of a family's registration table; a family registers its rows in table order.
struct BuiltinEntry {
    const char* name;
    BuiltinRoutine routine;
    int32_t argc;
};
template <std::size_t N>
void Code_Function_AddAll(const BuiltinEntry (&rows)[N]) {
    for (const BuiltinEntry& r : rows) Code_Function_Add(r.name, r.routine, r.argc);
}
bool Code_Function_Find(const char* name, int32_t* index);
int32_t Code_Function_GetArgCount(int32_t index);
bool Code_Function_GetInfo(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argc);
// The registry itself, read inline by the executors' call paths; the routines again in an
// array of their own, one load from the index.
extern BuiltinFunction* g_BuiltinFunctions;
extern BuiltinRoutine* g_BuiltinRoutines;
extern int32_t g_BuiltinCount;
// Direct access for the executors; null when the index is not a registered built-in. Always
// inlined: it sits on every built-in call, inside dispatch loops too large for the compiler to
// inline it there by itself.
inline __attribute__((always_inline)) BuiltinFunction* Code_Function_Get(int32_t index) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(g_BuiltinCount) ? &g_BuiltinFunctions[index] : nullptr;
}
// The routine alone, null as above or when the entry has none: a call that has been held
// against the registry when its code was decoded needs nothing else of the entry.
inline __attribute__((always_inline)) BuiltinRoutine Code_Function_Routine(int32_t index) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(g_BuiltinCount) ? g_BuiltinRoutines[index] : nullptr;
}
int32_t Code_Function_Count();
int32_t Code_Function_Capacity();
void Code_Function_Free();

// Scripts and extension functions hide built-ins of the same name; their tables are asked
// through these hooks (set by the script and extension modules).
using NameFinder = bool (*)(const char* name, int32_t* index);
using ExtArgCount = int32_t (*)(int32_t id);
void Code_Function_SetScriptFinder(NameFinder finder);
NameFinder Code_Function_GetScriptFinder();
// The running game's packages answer through these (set at install); the game writer puts its
// own description's packages in place while it compiles.
void Code_Function_SetExtensionFinder(NameFinder finder, ExtArgCount argCount);
void Code_Function_GetExtensionFinder(NameFinder* finder, ExtArgCount* argCount);

// The argument registers argument0 .. argument15 and the argument_relative flag.
extern ScriptValue g_Arguments[kMaxArguments];
extern bool g_ArgumentRelative;
void Code_SetArgument(int32_t n, int32_t kind, double real, const char* string);
void Code_GetArgument(int32_t n, int32_t* kind, double* real, char** string);
bool Code_GetArgumentRelative();
void Code_SetArgumentRelative(int32_t value);
void Code_FreeArguments();
