// The tree executor: runs compiled code trees directly (the old execution mode, -oldexec).
#pragma once
#include <cstdint>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Tree.h"
#include "Files/Code/ScriptValue.h"

class CInstance;

// Result codes of the statement routines (expressions answer 0 or -1).
enum : int32_t { RUN_OK = 0, RUN_ERROR = -1, RUN_EXIT = -2, RUN_BREAK = -3, RUN_CONTINUE = -4 };

// How many statement and expression routines may be active at once, counted over nested
// runs (a script calling a script) too. Going deeper is the run-time error kRunTooDeep, so
// deep recursion in game code never exhausts the native stack.
constexpr int32_t kMaxRunDepth = 3000;
extern const char kRunTooDeep[];

// A compiled unit run on the tree executor with a context of its own (the locals made on the
// first write are freed at the end); false after an error, which is then pending.
bool Code_RunUnit(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
// A root of kind -2 runs as nothing, a statement list as a block; anything else is an error.
int32_t Code_RunProgram(CodeExecContext* context, CodeNode* root, ScriptValue* result);
int32_t Code_RunStatement(CodeExecContext* context, CodeNode* node, ScriptValue* result);
int32_t Code_Evaluate(CodeExecContext* context, CodeNode* node, ScriptValue* result);

// Scripts (function index 100000 and up) run through Script_Execute, extension functions
// (500000 and up) through Extension_Call.
