/*
 * Keeps the game's scripts in one table whose slot number is the script's index, and carries them
 * from file to running code. Script_Load fills the table from a game-file chunk, or
 * Script_ReadAllFromStream from a stream; Script_Prepare then gives the loaded scripts their code,
 * and Script_Execute runs one by index. Empty slots stay in the table as null, so lookups must
 * expect them. The table owns its scripts and a script owns its code.
 */
#include "Files/Script/Script_Main.h"

#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

// Goes up when the table or a script's code changes. One change may raise it several times, so
// only compare it for equality with a remembered value; the size of the step means nothing.
uint64_t g_ScriptEpoch = 1;
int32_t g_ScriptDepth = 0;

namespace {
// Made on first use and never destroyed, so it can be reached during static start-up and exit
// alike.
std::vector<CScript*>& Table() {
    static auto* t = new std::vector<CScript*>();
    return *t;
}

// On a miss the index is left as it was.
bool FindScript(const char* name, int32_t* index) {
    int32_t i = Script_FindByName(name);
    if (i < 0) return false;
    *index = i;
    return true;
}

}  // namespace

// The pointers handed out are borrowed from the script and its code, so they must not be kept past
// a change of either. A code without a name of its own falls back to the script's name.
bool Script_VMInfo(int32_t index, VMScriptInfo* out) {
    const std::vector<CScript*>& table = Table();
    CScript* s = index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : nullptr;
    if (!s) return false;
    CCode* code = s->GetCode();
    out->code = code ? code->Bytecode() : nullptr;
    out->debug = code ? code->DebugPairs() : nullptr;
    out->source = code ? code->ErrorSource() : "";
    out->name = code && *code->Name() ? code->Name() : s->GetName();
    return true;
}

// Takes ownership of the code. Setting the same pointer again must not delete it, hence the
// comparison.
void CScript::SetCode(CCode* code) {
    if (code != code_) delete code_;
    code_ = code;
    ++g_ScriptEpoch;
}

int32_t Script_Add(const char* name, CCode* code) {
    CScript* s = new CScript();
    s->SetName(name);
    s->SetCode(code);
    Table().push_back(s);
    ++g_ScriptEpoch;
    return static_cast<int32_t>(Table().size() - 1);
}

CScript::~CScript() {
    ++g_ScriptEpoch;
    delete code_;
    CStream::Delete(sourceStream_);
}

// Only one of codeIndex and source is kept: with bytecode the text is dropped, without it the
// index becomes -1. No code exists until Compile.
void CScript::Load(const char* name, const char* source, int32_t codeIndex, bool hasBytecode) {
    ++g_ScriptEpoch;
    delete code_;
    code_ = nullptr;
    CStream::Delete(sourceStream_);
    sourceStream_ = nullptr;
    name_ = name ? name : "";
    codeIndex_ = hasBytecode ? codeIndex : -1;
    source_ = hasBytecode ? "" : (source ? source : "");
}

bool CScript::Compile(bool hasBytecode) {
    ++g_ScriptEpoch;
    delete code_;
    code_ = nullptr;
    if (hasBytecode) {
        code_ = CCode::FromIndex(codeIndex_, false);
        return true;
    }
    // Held in a member so that the text handed to the code object outlives this call.
    compiledText_ = GetText();
    code_ = new CCode(compiledText_.c_str(), false);
    const bool ok = code_->Compile(String_Format("Script.%s", name_.c_str()).c_str());
    ++g_ScriptEpoch;  // the unit's code and name are made by the compile
    return ok;
}

std::string CScript::GetText() const {
    if (!source_.empty() || !sourceStream_) return source_;
    // The kept block stays scrambled: each reading undoes a copy of it.
    CStream copy;
    if (sourceStream_->GetSize() > 0 && copy.Write(sourceStream_->GetBuffer(), sourceStream_->GetSize()) == 0)
        return std::string();
    copy.Unscramble(kScriptSourceSeed, 0, 0, kStreamScrambleScheme);
    // Writing moved the position on; the string starts at the front of the copy.
    copy.SetPosition(0);
    char* text = nullptr;
    if (!copy.ReadString(&text) || !text) return std::string();
    std::string out = text;
    MEM_FREE(text);
    return out;
}

// The old content goes before the version is read, so a failed read leaves an empty script.
// Version 400 keeps its source as a scrambled block that GetText decodes on demand; version 800
// stores the text directly.
bool CScript::ReadFromStream(CStream* stream) {
    ++g_ScriptEpoch;
    delete code_;
    code_ = nullptr;
    CStream::Delete(sourceStream_);
    sourceStream_ = nullptr;
    source_.clear();
    codeIndex_ = -1;
    const int32_t version = stream->ReadInt();
    if (version == 400) {
        sourceStream_ = stream->ReadCompressed();
        return sourceStream_ != nullptr;
    }
    if (version != 800) return false;
    char* text = nullptr;
    if (!stream->ReadString(&text)) return false;
    source_ = text ? text : "";
    MEM_FREE(text);
    return true;
}

namespace {
// One slot of the table's stream form; false when it does not read.
bool ReadScriptSlot(CStream* stream, CScript** out) {
    *out = nullptr;
    // A false flag is a valid empty slot: success with a null script.
    if (!stream->ReadBool()) return true;
    char* name = nullptr;
    if (!stream->ReadString(&name)) return false;
    auto* script = new CScript();
    script->SetName(name);
    MEM_FREE(name);
    if (!script->ReadFromStream(stream)) {
        delete script;
        return false;
    }
    *out = script;
    return true;
}
}  // namespace

bool Script_ReadAllFromStream(CStream* stream) {
    if (!stream) return false;
    const int32_t version = stream->ReadInt();
    if (version != 400 && version != 800) return false;
    // An unknown version returns above with the old table intact. From here on the old scripts are
    // gone, and a failure leaves the slots read so far.
    Script_Clear();
    const int32_t count = stream->ReadInt();
    // Every slot takes at least four bytes (its bool, or its block's length).
    if (count < 0 || count > (stream->GetSize() - stream->GetPosition()) / 4) return false;
    // The bound on count comes before this allocation: with 40 bytes left, a count of 11 is
    // refused.
    Table().reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CScript* script = nullptr;
        bool ok;
        // Version 800 wraps each slot in a compressed block of its own; in version 400 the slots
        // follow one another in the stream itself.
        if (version == 800) {
            CStream* block = stream->ReadCompressed();
            ok = block && ReadScriptSlot(block, &script);
            CStream::Delete(block);
        } else {
            ok = ReadScriptSlot(stream, &script);
        }
        if (!ok) return false;
        Table().push_back(script);
        ++g_ScriptEpoch;
    }
    return true;
}

void Script_Clear() {
    for (CScript* s : Table()) delete s;
    Table().clear();
    Table().shrink_to_fit();
    ++g_ScriptEpoch;
}

bool Script_Load(FileView chunk, bool hasBytecode) {
    Script_Clear();
    uint64_t lo = chunk.lo();
    uint32_t n = chunk.U32(lo);
    // The product is taken in 64 bits: a count of 0x40000000 would wrap to 0 in 32 bits, pass the
    // check and size a huge table.
    if (!chunk.ok() || !chunk.Has(lo + 4, static_cast<uint64_t>(n) * 4)) return false;
    // Offsets count from the start of the file. Records are read through the chunk's window, but
    // their texts through the whole file, as they may lie outside the chunk.
    FileView file(chunk.data(), chunk.fileSize());
    Table().assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t rec = chunk.U32(lo + 4 + 4ull * i);
        // The slot stays null, so later scripts keep their index.
        if (rec == 0) continue;
        GameFile_AtRecord(i);
        uint32_t nameAt = chunk.U32(rec);
        // With bytecode this field is the code index, otherwise the offset of the source text.
        uint32_t second = chunk.U32(static_cast<uint64_t>(rec) + 4);
        const char* name = file.Text(nameAt);
        const char* source = hasBytecode ? "" : file.Text(second);
        if (!chunk.ok() || !file.ok() || !name || !source) {
            Script_Clear();
            return false;
        }
        auto* s = new CScript();
        s->Load(name, source, static_cast<int32_t>(second), hasBytecode);
        Table()[i] = s;
    }
    ++g_ScriptEpoch;
    return true;
}

bool Script_Prepare(bool hasBytecode) {
    for (size_t i = 0; i < Table().size(); ++i) {
        CScript* s = Table()[i];
        // Skips empty slots and scripts that compiled; the first failure is reported and ends the
        // pass, leaving later scripts without code.
        if (!s || s->Compile(hasBytecode)) continue;
        std::string text = String_Format("COMPILATION ERROR in Script: %s\n%s", s->GetName(), Code_Error_PendingText());
        Code_Error_Report(text.c_str(), true);
        return false;
    }
    return true;
}

bool Script_Exists(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < Table().size() && Table()[static_cast<size_t>(index)];
}
const char* Script_GetName(int32_t index) { return Script_Exists(index) ? Script_Get(index)->GetName() : "<undefined>"; }

// Exact, case-sensitive match; with duplicate names the lowest index wins.
int32_t Script_FindByName(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < Table().size(); ++i)
        if (Table()[i] && std::strcmp(Table()[i]->GetName(), name) == 0) return static_cast<int32_t>(i);
    return -1;
}

CScript* Script_Get(int32_t index) {
    return (index >= 0 && static_cast<size_t>(index) < Table().size()) ? Table()[static_cast<size_t>(index)] : nullptr;
}
int32_t Script_Count() { return static_cast<int32_t>(Table().size()); }

void Script_ReportTooDeep(const CScript* script) {
    Code_Error_ReportRuntime(String_Format("Script recursion is too deep in %s", script->GetName()).c_str(), false);
}

void Script_NameInError(const CScript* script) {
    std::string text = String_Format("In script %s:\n%s", script->GetName(), Code_Error_PendingText());
    // The script's line is put in front, so the cut takes the end of the older text.
    if (text.size() > 1023) text.resize(1023);
    Code_Error_SetPendingText(text.c_str());
}

bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                    const ScriptValue* args) {
    if (!Script_Exists(index)) return false;
    CScript* script = Script_Get(index);
    // A refused entry returns without Script_Leave; once entered, Script_Leave runs whether the
    // code succeeded or not, and is told which.
    if (!Script_Enter(script)) return false;
    bool ok = Code_ExecuteWithArguments(self, other, script->GetCode(), argc, args, result);
    Script_Leave(script, ok);
    return ok;
}

void Script_InstallHooks() {
    Code_Function_SetScriptFinder(FindScript);
}
