// The constant table (built-in, platform, user and extension constants) and the resolution of
// bare names in source text: a resource index, a constant, or neither (then a variable).
#pragma once
#include <string>
#include <vector>
#include <cstdint>

#include "Files/Code/ScriptValue.h"

// ---- The table ----------------------------------------------------------------------------
// Entries are appended and never removed before shut-down; a later entry with the same name
// hides an earlier one for every lookup.
void Code_Constant_Add(const char* name, const ScriptValue* value);
void Code_Constant_AddReal(const char* name, double value);
void Code_Constant_AddString(const char* name, const char* value);
// Start-up: the 320 built-in constants, then the platform constants; installs the resolver
// into the compiler.
void Code_Constant_AddBuiltIns();
// The 26 platform constants (called at the end of Code_Constant_AddBuiltIns).
void InitZunoConstants();
void Code_Constant_Free();
int32_t Code_Constant_Count();
// Drops every entry added after the first count (the game writer compiles with a game's user
// constants and then forgets them).
void Code_Constant_TruncateTo(int32_t count);
// The n-th entry in the order of addition (null outside the table).
const char* Code_Constant_Name(int32_t n);
const ScriptValue* Code_Constant_Value(int32_t n);

// ---- Lookups ------------------------------------------------------------------------------
// Identifier resolution, exact and case-sensitive: objects, sprites, sounds, backgrounds,
// paths, fonts, time lines, scripts, rooms, then the constants from the newest back. value
// becomes the real index or a copy of the constant; false when nothing knows the name.
bool Code_Constant_Resolve(const char* name, ScriptValue* value);
// The newest constant whose name equals the text ignoring letter case; null when none.
const ScriptValue* Code_Constant_Find(const char* name);
// Not empty, a letter or '_' first, then letters, digits and '_'.
bool Code_Constant_IsIdentifier(const char* text);

// ---- Resource tables ----------------------------------------------------------------------
// The resource tables answer name lookups through these (each gives -1 for an unknown name).
// Objects, rooms, sprites, backgrounds and fonts are looked up in their tables from the start;
// the other tables install their lookup when they are built. Null removes a lookup (the tables
// named here: back to their tables).
enum CodeResourceKind : int32_t {
    RES_OBJECT = 0,
    RES_SPRITE,
    RES_SOUND,
    RES_BACKGROUND,
    RES_PATH,
    RES_FONT,
    RES_TIMELINE,
    RES_SCRIPT,
    RES_ROOM,
    RES_KIND_COUNT
};
using ResourceNameLookup = int32_t (*)(const char* name);
void Code_Constant_SetResourceLookup(int32_t kind, ResourceNameLookup lookup);
// The lookup set for kind; null while the player's own table is asked.
ResourceNameLookup Code_Constant_GetResourceLookup(int32_t kind);

// ---- User and extension constants ---------------------------------------------------------
// Compiles the value text as an expression and evaluates it on a temporary instance.
bool Code_Constant_Evaluate(const char* text, ScriptValue* result);
// Trims the name, checks it and its value (a message box names the first fault), appends.
bool Code_Constant_AddUser(const char* name, const char* value);

// Game preparation: adds the user constants of the game file's options chunk (names and
// value texts in stored order), stopping with false at the first that fails.
bool Code_Constant_Prepare(const std::vector<std::string>& names, const std::vector<std::string>& values);
