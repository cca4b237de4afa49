/*
 * Keeps one growing table of built-in functions and turns a name into a single index that covers
 * scripts, extension functions and built-ins. Registration appends an entry and files its name; a
 * lookup asks the script hook, then the extension hook, then the built-in names, and the range an
 * index falls in tells later calls which of the three it means. The argument registers are
 * separate state and own their strings.
 */
#include "Files/Code/Code_Function.h"

#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Code/Code_NameHash.h"
#include "Platform/MemoryManager.h"

BuiltinFunction* g_BuiltinFunctions = nullptr;
BuiltinRoutine* g_BuiltinRoutines = nullptr;
int32_t g_BuiltinCount = 0;

namespace {
int32_t g_capacity = 0;
// Name -> first index registered under it; keeps the first-match rule of the linear search.
NameIndex* g_index = nullptr;
NameFinder g_scriptFinder = nullptr;
NameFinder g_extFinder = nullptr;
ExtArgCount g_extArgCount = nullptr;
}  // namespace

ScriptValue g_Arguments[kMaxArguments];
bool g_ArgumentRelative = false;

void Code_Function_SetScriptFinder(NameFinder finder) { g_scriptFinder = finder; }
NameFinder Code_Function_GetScriptFinder() { return g_scriptFinder; }
void Code_Function_SetExtensionFinder(NameFinder finder, ExtArgCount argCount) {
    g_extFinder = finder;
    g_extArgCount = argCount;
}

void Code_Function_GetExtensionFinder(NameFinder* finder, ExtArgCount* argCount) {
    *finder = g_extFinder;
    *argCount = g_extArgCount;
}

// Returns the number of entries after the call, so a new entry's index is one less. If the block
// cannot grow, nothing is added and the count comes back unchanged.
int32_t Code_Function_Add(const char* name, BuiltinRoutine routine, int32_t argc) {
    if (g_BuiltinCount >= g_capacity) {
        int32_t cap = g_capacity + 500;
        // One block: the entries, then the routines (moved up to their new place), so that
        // the registry stays a single allocation.
        auto* grown = static_cast<BuiltinFunction*>(MemoryManager::ReAlloc(
            g_BuiltinFunctions, static_cast<int64_t>(cap) * static_cast<int64_t>(sizeof(BuiltinFunction) + sizeof(BuiltinRoutine)),
            "Code_Function", __LINE__));
        if (!grown) return g_BuiltinCount;
        auto* routines = reinterpret_cast<BuiltinRoutine*>(grown + cap);
        // Growing from 500 to 1000 moves the routines from behind entry 499 to behind entry 999.
        // This must come before any new entry is written, because new entries land where the old
        // routines lay.
        if (g_capacity > 0)
            std::memmove(static_cast<void*>(routines), grown + g_capacity, static_cast<size_t>(g_BuiltinCount) * sizeof(BuiltinRoutine));
        g_BuiltinFunctions = grown;
        g_BuiltinRoutines = routines;
        g_capacity = cap;
    }
    BuiltinFunction& f = g_BuiltinFunctions[g_BuiltinCount];
    std::memset(&f, 0, sizeof f);
    if (name) {
        std::strncpy(f.name, name, sizeof f.name - 1);
        f.name[sizeof f.name - 1] = 0;
    }
    f.routine = routine;
    g_BuiltinRoutines[g_BuiltinCount] = routine;
    f.argc = argc;
    f.calls = -1;
    if (!g_index) g_index = new NameIndex();
    g_index->Insert(f.name, g_BuiltinCount, false);
    return ++g_BuiltinCount;
}

int32_t Code_Function_AddKeepingToArguments(const char* name, BuiltinRoutine routine, int32_t argc) {
    const int32_t before = g_BuiltinCount;
    const int32_t count = Code_Function_Add(name, routine, argc);
    // An unchanged count means the registration failed; without this test the flag would be set on
    // the previous entry.
    if (count > before) g_BuiltinFunctions[count - 1].keepsToArguments = true;
    return count;
}

bool Code_Function_Find(const char* name, int32_t* index) {
    *index = -1;
    if (!name || !*name) return false;
    int32_t n = -1;
    // Script 7 becomes index 100007 and extension function 3 becomes 500003.
    if (g_scriptFinder && g_scriptFinder(name, &n) && n >= 0) {
        *index = kScriptIndexBase + n;
        return true;
    }
    if (g_extFinder && g_extFinder(name, &n) && n >= 0) {
        *index = kExtensionIndexBase + n;
        return true;
    }
    if (g_index) {
        // Registry names are at most 63 bytes; a longer name can only match its own prefix
        // in a linear byte compare, which never happens because the stored name is shorter.
        if (const int32_t* found = g_index->Find(name)) {
            *index = *found;
            return true;
        }
    }
    return false;
}

// Answers -100 for an index that names nothing, which stays distinct from a negative argc meaning
// any number. Scripts take any number, so their whole range answers -1 without asking whether the
// script exists.
int32_t Code_Function_GetArgCount(int32_t index) {
    if (index < 0) return -100;
    if (index < kScriptIndexBase) return index < g_BuiltinCount ? g_BuiltinFunctions[index].argc : -100;
    if (index < kExtensionIndexBase) return -1;
    return g_extArgCount ? g_extArgCount(index - kExtensionIndexBase) : -100;
}

// Each output may be null. The name points into the registry block, so it holds only until the
// next registration that grows the table, or until the registry is freed.
bool Code_Function_GetInfo(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argc) {
    if (index < 0 || index >= g_BuiltinCount) return false;
    if (name) *name = g_BuiltinFunctions[index].name;
    if (routine) *routine = g_BuiltinFunctions[index].routine;
    if (argc) *argc = g_BuiltinFunctions[index].argc;
    return true;
}

int32_t Code_Function_Count() { return g_BuiltinCount; }
int32_t Code_Function_Capacity() { return g_capacity; }

// The routines share the entries' block, so their pointer is only cleared. The finder hooks stay
// set.
void Code_Function_Free() {
    MEM_FREE(g_BuiltinFunctions);
    g_BuiltinFunctions = nullptr;
    g_BuiltinRoutines = nullptr;
    g_BuiltinCount = g_capacity = 0;
    delete g_index;
    g_index = nullptr;
}

// Copies the text into the register, or drops the old text when string is null. An n outside 0 to
// 15 is ignored.
void Code_SetArgument(int32_t n, int32_t kind, double real, const char* string) {
    if (n < 0 || n >= kMaxArguments) return;
    ScriptValue& r = g_Arguments[n];
    if (string) {
        String_Assign(&r.str, string);
        r.textInfo = 0;
    } else {
        MEM_FREE(r.str);
        r.str = nullptr;
    }
    r.kind = kind;
    r.val = real;
}

// With n out of range the outputs are left untouched, so callers must preset them.
void Code_GetArgument(int32_t n, int32_t* kind, double* real, char** string) {
    if (n < 0 || n >= kMaxArguments) return;
    const ScriptValue& r = g_Arguments[n];
    *kind = r.kind;
    *real = r.val;
    String_Assign(string, r.str);
}

bool Code_GetArgumentRelative() { return g_ArgumentRelative; }
// Only exactly 1 turns the flag on; 2 or -1 turns it off.
void Code_SetArgumentRelative(int32_t value) { g_ArgumentRelative = (value == 1); }

// Frees the strings only: kind and val keep their values, so a register of string kind is left
// with a null string.
void Code_FreeArguments() {
    for (auto& r : g_Arguments) {
        MEM_FREE(r.str);
        r.str = nullptr;
    }
}
