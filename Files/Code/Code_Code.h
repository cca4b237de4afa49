// The compiled code unit: one piece of game code (program, expression or folded constant)
// with its source, tree and bytecode, the compile driver and the execution dispatch.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Tree.h"
#include "Files/Code/ScriptValue.h"

class CInstance;
class CVariableList;
class VMBuffer;

enum : int32_t { CODE_PROGRAM = 1, CODE_EXPRESSION = 2, CODE_CONSTANT = 3 };

class CCode {
public:
    // source is not copied: the creator keeps it alive as long as the unit.
    CCode(const char* source, bool expression);
    // A unit for entry n of the game file's code chunk (see Code_SetCodeChunkSource).
    static CCode* FromIndex(int32_t entry, bool expression);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    bool Compile(const char* name);

    int32_t Kind() const { return kind_; }
    bool IsCompiled() const { return compiled_ != 0; }
    const char* Source() const { return source_ ? source_ : ""; }
    CodeNode* Root() { return &root_; }
    const ScriptValue* Constant() const { return &constant_; }
    VMBuffer* Bytecode() const { return bytecode_; }
    VMBuffer* DebugPairs() const { return debugPairs_; }
    const char* ErrorSource() const { return errorSource_ ? errorSource_ : ""; }
    const char* Name() const { return name_ ? name_ : ""; }

    // For the bytecode generator and tests: take ownership of finished buffers.
    void SetBytecode(VMBuffer* bytecode, VMBuffer* debugPairs);

private:
    void ClearTree();

    int32_t kind_;
    uint8_t compiled_ = 0;
    const char* source_;
    CodeNode root_{};
    CodeArena arena_;  // the tree below root_
    ScriptValue constant_{};
    VMBuffer* bytecode_ = nullptr;
    VMBuffer* debugPairs_ = nullptr;
    char* errorSource_ = nullptr;
    bool errorSourceOwned_ = false;
    char* name_ = nullptr;
};

// ---- Execution ---------------------------------------------------------------------------
// The context of one tree run; the tree executor creates the local list on first use.
struct CodeExecContext {
    CInstance* self;
    CInstance* other;
    CVariableList* locals;
    CCode* code;
    // Set by the tree executor: the stamp of this run's locals (what tree nodes key their
    // memos on), the unit's result slot, and a text that slot still owes (see Code_Run.cpp).
    uint64_t stamp = 0;
    ScriptValue* unitResult = nullptr;
    ScriptValue* owedSlot = nullptr;
    struct VariableNode* owedNode = nullptr;
};

// Bytecode mode is on unless the command line asked for the tree executor (-oldexec).
void Code_SetBytecodeMode(bool on);
bool Code_IsBytecodeMode();

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
// On failure: a non-fatal run-time error with the pending text, then the flag is cleared.
bool Code_ExecuteOrReport(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
// On failure the result is the string "ERROR" and the pending text stays.
bool Code_ExecuteForValue(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
// Code_ExecuteForValue (Code_ExecuteOrReport when report is set) with argc arguments (clamped
// to 0..16) copied into the argument registers and the others real 0; the caller's registers
// are put back afterwards. A null code answers false.
bool Code_ExecuteWithArguments(CInstance* self, CInstance* other, CCode* code, int32_t argc, const ScriptValue* args,
                               ScriptValue* result, bool report = false);

// The caller's argument registers stepped aside for a run with arguments of its own. In fills
// the registers with argc values of args (clamped to 0..16; moved in, leaving args empty, when
// take is set, else copied) and the others with real 0; Out frees what the run left in them
// and puts the caller's back. knownHigh: the registers at and above it are known to hold zero
// values (16 when nothing is known, and they are looked at).
struct CodeArgumentSwap {
    ScriptValue saved[16];
    int32_t high;  // the registers below this are kept in saved
};
void Code_ArgumentsIn(CodeArgumentSwap* swap, int32_t argc, ScriptValue* args, bool take, int32_t knownHigh);
void Code_ArgumentsOut(CodeArgumentSwap* swap, int32_t knownHigh);

// ---- Runs in progress ----------------------------------------------------------------------
// Every run of code, on either executor, goes through Code_Execute; nested runs (an event
// performed by a built-in) count each.
// What game code deleted while code ran is destroyed when the outermost run returns
// (ObjectCode_Retire).
int32_t Code_RunDepth();

// ---- The game file's code chunk ----------------------------------------------------------
struct CodeChunkEntry {
    const char* name;
    const uint8_t* bytecode;  // stays valid for the run
    int32_t length;           // bytes
    const char* debugSource;  // null when the debug file gave none
    const uint8_t* debugPairs;
    int32_t pairCount;        // 8 bytes each
    int32_t firstLine;        // the debug file's line (from 0) of the source's first line
};
// Set by the game-file module once the code chunk is loaded and fixed up.
using CodeChunkLookup = bool (*)(int32_t entry, CodeChunkEntry* out);
void Code_SetCodeChunkSource(CodeChunkLookup lookup);
