// External calls: functions of shared libraries that game code and extension packages define
// once (library, exported name, convention, argument and result types) and then call by the
// definition's index. Only reals and zero-terminated texts cross the boundary.
//
// Libraries load only from the game's folder or the run's temporary folder: the save area is
// writable by game code, and the system's search path would run whatever it finds there.
#pragma once
#include <cstdint>

#include "Files/Code/ScriptValue.h"
#include "Port/Dll/Dll.h"

constexpr int32_t kDLLMaxArguments = 16;

struct CDLLDefinition {
    CDLLDefinition() = default;
    ~CDLLDefinition();
    CDLLDefinition(const CDLLDefinition&) = delete;
    CDLLDefinition& operator=(const CDLLDefinition&) = delete;

    char* path = nullptr;    // the library as resolved when it was defined
    void* module = nullptr;  // null once the library was released
    char* name = nullptr;    // the exported name as asked for
    void* entry = nullptr;
    int32_t callType = 0;  // 0 cdecl, 1 stdcall: both the platform's C convention here
    int32_t argc = 0;
    int32_t argTypes[kDLLMaxArguments + 1]{};  // 0 real, anything else text
    int32_t resultType = 0;                    // 0 real, 1 text
    int32_t signature = 0;                     // DLL_SignatureCode of the shape
    Port::DllShape shape;
};

// Index of the new definition, or -1: more than 16 (or fewer than 0) arguments, a text among
// more than 4 arguments, a library that is not in the game's or the temporary folder or does
// not load, or a name the library does not export (plain, then "_%s@%d").
int32_t DLL_Define(const char* path, const char* name, int32_t callType, int32_t argc, const int32_t* argTypes,
                   int32_t resultType);
// Sets *result to real 0, then calls definition index when it is live and takes exactly argc
// arguments. A text result is copied into the result.
void DLL_Call(int32_t index, int32_t argc, const ScriptValue* args, ScriptValue* result);
// Releases the library of every definition that holds path (as stored, or as path resolves).
void DLL_Free(const char* path);
void DLL_FreeAll();
// The stack size of the arguments: 8 per real, 4 per text (the decoration of stdcall names).
int32_t DLL_ArgumentBytes(int32_t argc, const int32_t* argTypes);
// The shape code: units 1 for a real result, 2 for text; then one digit per argument from
// the tens up (1 real, 2 text). For 5 to 16 arguments (all real): 100000 * count + units.
int32_t DLL_SignatureCode(int32_t argc, const int32_t* argTypes, int32_t resultType);
// The path a library name loads from ("" when refused): the game's folder (the bundle
// mapping) or the run's temporary folder, a regular file; a name ending in ".dll" (any case)
// is tried as given, then with ".so" in its place.
bool DLL_ResolvePath(const char* name, char* out, int32_t outSize);

int32_t DLL_DefinitionCount();
const CDLLDefinition* DLL_Definition(int32_t index);
// Deletes every definition without releasing libraries (they stay loaded until the process
// ends, as a game may still hold pointers into them); shut-down.
void DLL_DeleteDefinitions();
