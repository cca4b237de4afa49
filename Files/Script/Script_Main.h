// Scripts: named pieces of game code that other code calls like functions with up to 16
// arguments and a result. The table is read from the script chunk, compiled once while the
// game is prepared, and called by index (function id 100000 + n) from both executors.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"
#include "Files/DataFile/FileView.h"

class CCode;
class CInstance;
class CStream;
struct VMScriptInfo;

// The scrambling key of the source blocks of the scripts' stream form.
constexpr uint32_t kScriptSourceSeed = 0x2F6B1D;

// How deeply Script_Execute may nest before the call fails with a run-time error.
constexpr int32_t kScriptMaxDepth = 128;

// Moves whenever the table, a script's code or its name changes: what was looked up in the
// table under another count is looked up again.
extern uint64_t g_ScriptEpoch;

class CScript {
public:
    CScript() = default;
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // name and source are copied; a bytecode game gives the code entry index instead.
    void Load(const char* name, const char* source, int32_t codeIndex, bool hasBytecode);
    bool Compile(bool hasBytecode);
    CCode* GetCode() const { return code_; }
    // Takes a unit that is already made (the one held is freed).
    void SetCode(CCode* code);
    // The stored source text; else the text of the scrambled source block the stream form
    // gave; else "" (a script bound to a code entry).
    std::string GetText() const;
    const char* GetName() const { return name_.c_str(); }
    void SetName(const char* name) {
        name_ = name ? name : "";
        ++g_ScriptEpoch;
    }
    // The script's own stream form: an int version, then for 400 a compressed block holding
    // the scrambled source (a length-prefixed text), for 800 the source text. False for any
    // other version or a block that does not read.
    bool ReadFromStream(CStream* stream);

private:
    CCode* code_ = nullptr;
    std::string source_;
    CStream* sourceStream_ = nullptr;  // owned; the scrambled block of version 400
    std::string compiledText_;         // the text the compiled unit points into
    int32_t codeIndex_ = -1;
    std::string name_;
};

void Script_Clear();
// The script chunk (chunk data as a window of the whole file). False for a list or record
// that does not fit, or a text that does not end inside the file; the table is then empty.
bool Script_Load(FileView chunk, bool hasBytecode);
// The table's stream form: an int version (400: slots inline, 800: each slot in its own
// compressed block; any other version reads nothing more and answers false), a count, then
// per slot a bool (present) and, when present, the name and the script's own form. The table is
// replaced; false when anything does not read (what was read stays).
bool Script_ReadAllFromStream(CStream* stream);
bool Script_Prepare(bool hasBytecode);
bool Script_Exists(int32_t index);
const char* Script_GetName(int32_t index);
int32_t Script_FindByName(const char* name);
CScript* Script_Get(int32_t index);
int32_t Script_Count();
// Runs script index with argc arguments (clamped to 0..16) in the argument registers, which
// are restored afterwards. False for a missing script, a failed run (the pending error then
// reads "In script %s:\n..."), or a call nested deeper than kScriptMaxDepth (reported as a
// run-time error).
bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                    const ScriptValue* args);
// Script_Execute's bounds, for a caller that runs a script's code by a road of its own: Enter
// counts one more nesting level (false, having reported it, when that is too deep); Leave
// counts it off and, after a failed run, names the script in the pending error.
// Both are inline: the tree executor's script calls make the pair at every call.
extern int32_t g_ScriptDepth;  // the calls entered and not yet left
void Script_ReportTooDeep(const CScript* script);
void Script_NameInError(const CScript* script);
inline bool Script_Enter(CScript* script) {
    if (g_ScriptDepth >= kScriptMaxDepth) {
        Script_ReportTooDeep(script);
        return false;
    }
    ++g_ScriptDepth;
    return true;
}
inline void Script_Leave(CScript* script, bool ok) {
    --g_ScriptDepth;
    if (!ok) Script_NameInError(script);
}
// Adds a script whose unit is already made (the table owns it); answers its index.
int32_t Script_Add(const char* name, CCode* code);
// What the VM needs to call script index: false when there is no such script.
bool Script_VMInfo(int32_t index, VMScriptInfo* out);
// Plugs the table into the function lookup of the compiler.
void Script_InstallHooks();
