// The bytecode VM: runs one code unit for a self and an other instance.
//
// Scripts come from the script table; the instance walks of `with`, the error reports and
// the end of the process after a fatal error are reached through hooks, set by the modules
// that own them.
#pragma once
#include <cstdint>

#include "Files/Code/ScriptValue.h"
#include "Files/Code/VMBuffer.h"

class CInstance;
class CVariableList;
struct tagIConsole;

constexpr int32_t kInstSelf = -1;
constexpr int32_t kInstOther = -2;
constexpr int32_t kInstAll = -3;
constexpr int32_t kInstNoone = -4;
constexpr int32_t kInstGlobal = -5;
constexpr int32_t kInstUnspecified = -6;
constexpr int32_t kInstLocal = -7;
constexpr int32_t kInstanceIdBase = 100000;

// Value stack: starts at 16 KB and grows by 16 KB up to 128 KB.
constexpr int32_t kVMStackInitial = 16384;
constexpr int32_t kVMStackLimit = 131072;
// How deeply VM_Execute may be re-entered (built-ins that run code) before it refuses.
constexpr int32_t kVMMaxNesting = 200;


// A script as the VM needs it: its bytecode (null for an empty script) and what the error
// report shows about it.
struct VMScriptInfo {
    const VMBuffer* code = nullptr;
    const VMBuffer* debug = nullptr;
    const char* source = nullptr;
    const char* name = nullptr;
};

struct VMHooks {
    // Errors: the run-time error routine (fatal; default Code_Error_ReportRuntime), the
    // pending error in silent mode (default: recorded as the pending compile error) and the
    // end of the process after a fatal report (default exit(-1)).
    void (*reportRuntime)(const char* text, bool fatal) = nullptr;
    void (*setPendingError)(const char* text) = nullptr;
    void (*terminate)(int code) = nullptr;
    // Runs when a breakpoint matches.
    void (*breakHook)(const char* name, int32_t line) = nullptr;
};

// The hooks in use; unset entries behave as "nothing there".
VMHooks& VM_Hooks();
// The instance walks of `with` (the same table the variable module takes): the current
// room's active list, the instance-id table and an object's family list.
struct VariableInstanceAccess;
void VM_SetInstanceAccess(const VariableInstanceAccess& access);

// Runs one unit. The result (when given) receives the unit's value: the variable value left
// on top at its end, or the value of a ret at the outermost level; an exit at the outermost
// level leaves it untouched. Answers false when the run stopped on an error (the result is
// then real 0).
bool VM_Execute(const char* name, CInstance* self, CInstance* other, const VMBuffer* code,
                ScriptValue* result, const VMBuffer* debug, const char* source);

// Checks a unit before it runs: whole words, every operand inside the unit, branch targets
// on instruction boundaries inside it (its end included), at most 16 arguments, known
// function, string and variable indices. The answer is remembered in the buffer. On
// refusal, why is written into reason (when given, up to size bytes).
bool VM_Verify(const VMBuffer* code, char* reason = nullptr, int32_t size = 0);

// The argument count of the running script.
extern int32_t g_ArgumentCount;
void VM_SetTrace(bool on);
// While set, a VM error only records itself and abandons the run (debugger watches).
void VM_SetSilentErrors(bool on);
bool VM_GetSilentErrors();

// The locals pool: one list per VM depth, reused (freeing it also frees the kept stacks).
// Reserve makes the next depth's list ready: false when the memory ceiling refused its room
// (the refusal reported, the run abandoned), with nothing changed. Acquire takes it, null on
// such a refusal.
bool VM_ReserveLocals();
CVariableList* VM_AcquireLocals();
void VM_ReleaseLocals();
void VM_FreeLocalsPool();

// push.s operands index the one string table of Code_String.h.

// Listing, debug pairs and breakpoints.
const char* VM_GetOpcodeName(uint32_t opcode);
const char* VM_GetTypeSuffix(uint32_t type);
int32_t VM_ListInstruction(const VMBuffer* code, int32_t offset, tagIConsole* console);
void VM_ListCode(const VMBuffer* code, tagIConsole* console);
// The pair (offset, position) for pc, or null.
const int32_t* VM_FindDebugPair(const VMBuffer* debug, int32_t pc);
int32_t VM_GetSourceLine(const int32_t* pair, const char* source);
const char* VM_GetSourceLineText(const int32_t* pair, const char* source);
constexpr int kVMMaxBreakpoints = 10;
void VM_AddBreakpoint(const char* scriptName, int32_t line);
void VM_ClearBreakpoints();
int32_t VM_BreakpointCount();
// The default break hook: a trap for an attached native debugger, nothing without one.
void VM_DefaultBreakHook(const char* name, int32_t line);

// Formats a real as the player's texts do ("%g", at least three exponent digits).
void VM_FormatReal(char* out, int size, double d);
