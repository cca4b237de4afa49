// The extension packages of the running game: the chunk reader, the preparation that
// defines and compiles their functions, the lookups the compiler uses and the calls both
// executors make for function indices from kExtensionIndexBase on.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"
#include "Files/DataFile/FileView.h"

class CCode;
class CInstance;
class CExtensionPackage;

// The highest extension function id a game file may use; the id tables are sized from the
// highest id present, so a larger one is refused when the chunk is read.
constexpr int32_t kExtensionMaxId = 65535;

// Reads the EXTN chunk. False for a record, list or text outside the file, an id below 0 or
// above kExtensionMaxId or argument types past the chunk; nothing is kept then.
bool Extension_Load(FileView chunk);
bool Extension_Prepare();
bool Extension_CallInitFunctions();
bool Extension_CallFinalFunctions();

int32_t Extension_FindFunctionId(const char* name);
// The compiler's view: the id of a name (false when none) and the argument count of an id
// (-100 when no package has it).
bool Extension_FindName(const char* name, int32_t* id);
int32_t Extension_GetArgCount(int32_t id);
// The first non-empty name of the id; "" when none.
std::string Extension_GetFunctionName(int32_t id);
// Both answer false/null for an id outside the tables.
bool Extension_IsScriptFunction(int32_t id);
CCode* Extension_GetFunctionCode(int32_t id);
// True when id lies inside the prepared tables.
bool Extension_Exists(int32_t id);

// A function of a package library: false for an id outside the tables or a script function.
bool Extension_CallDLLFunction(int32_t id, int32_t argc, const ScriptValue* args, ScriptValue* result);
// Any extension function: false for an id outside the tables or a script function that
// failed (the pending error then reads "In extension function NAME: ...").
bool Extension_Call(int32_t id, CInstance* self, CInstance* other, int32_t argc, ScriptArgList* args,
                    ScriptValue* result);

// Packages and their compiled code (shut-down and tests); their libraries stay loaded.
void Extension_FreeAll();
// Adds a package as the chunk reader would (package streams and tests); the table owns it.
void Extension_AddPackage(CExtensionPackage* package);
