#include "Files/Code/Code_Code.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/Code_PostPass.h"
#include "Files/Code/Code_Run.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Generate.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Object/Object_Code.h"
#include "Files/Variable/Variable_Class.h"
#include "Platform/MemoryManager.h"

VMBuffer::~VMBuffer() {
    if (owned) MEM_FREE(data);
    data = nullptr;
}

namespace {
bool g_bytecodeMode = true;
CodeChunkLookup g_chunk = nullptr;

void CopyConstant(ScriptValue* result, const ScriptValue* c) {
    if (c->kind == VALUE_STRING && c->str && *c->str) {
        ScriptValue_SetString(result, c->str);
    } else {
        MEM_FREE(result->str);
        result->str = nullptr;
    }
    result->kind = c->kind;
    result->val = c->val;
}
}  // namespace

void Code_SetBytecodeMode(bool on) { g_bytecodeMode = on; }
bool Code_IsBytecodeMode() { return g_bytecodeMode; }
void Code_SetCodeChunkSource(CodeChunkLookup lookup) { g_chunk = lookup; }

CCode::CCode(const char* source, bool expression) : kind_(expression ? CODE_EXPRESSION : CODE_PROGRAM), source_(source) {
    root_.kind = NODE_EMPTY;
}

CCode* CCode::FromIndex(int32_t entry, bool expression) {
    CodeChunkEntry e{};
    bool found = entry >= 0 && g_chunk && g_chunk(entry, &e);
    CCode* code = new CCode(found && e.debugSource ? e.debugSource : "", expression);
    if (found) {
        if (e.bytecode && e.length > 0)
            code->bytecode_ = new VMBuffer(const_cast<uint8_t*>(e.bytecode), e.length, false);
        if (e.debugPairs && e.pairCount > 0 && e.pairCount <= INT32_MAX / 8) {
            code->debugPairs_ = new VMBuffer(const_cast<uint8_t*>(e.debugPairs), e.pairCount * 8, false);
            code->debugPairs_->firstLine = e.firstLine;
        }
        if (e.name) code->name_ = MEM_STRDUP(e.name);
    }
    // The error source is the debug file's text, which outlives the unit.
    code->errorSource_ = const_cast<char*>(code->source_);
    code->errorSourceOwned_ = false;
    code->compiled_ = 1;
    return code;
}

CCode::~CCode() {
    // A unit frees everything it owns: tree (with its arena), constant, bytecode, debug pairs,
    // its copy of the source for error reports and its name.
    MEM_FREE(constant_.str);
    delete bytecode_;
    delete debugPairs_;
    if (errorSourceOwned_) MEM_FREE(errorSource_);
    MEM_FREE(name_);
}

void CCode::SetBytecode(VMBuffer* bytecode, VMBuffer* debugPairs) {
    if (bytecode != bytecode_) delete bytecode_;
    if (debugPairs != debugPairs_) delete debugPairs_;
    bytecode_ = bytecode;
    debugPairs_ = debugPairs;
}

void CCode::ClearTree() {
    arena_.Release();
    root_ = CodeNode{};
    root_.kind = NODE_EMPTY;
}

bool CCode::Compile(const char* name) {
    if (name) {
        String_Assign(&name_, name);
        for (char* p = name_; p && *p; ++p)
            if (std::isspace(static_cast<unsigned char>(*p))) *p = '_';
    } else {
        MEM_FREE(name_);
        name_ = nullptr;
    }
    if (compiled_) {
        Code_Error_ClearPending();
        Code_Error_Compile(this, 0, "Internal Error: Recompiling compiled code.");
        return false;
    }
    // The token lists keep their blocks from one compilation to the next; a compilation
    // started while one runs (none does today) gets lists of its own.
    static TokenList keptTokens;
    static ResolvedTokenList keptResolved;
    static bool listsBusy = false;
    TokenList ownTokens;
    ResolvedTokenList ownResolved;
    const bool useKept = !listsBusy;
    TokenList& tokens = useKept ? keptTokens : ownTokens;
    ResolvedTokenList& resolved = useKept ? keptResolved : ownResolved;
    listsBusy = true;
    ClearTree();
    bool ok = Code_Lex(this, &tokens) && Code_Resolve(this, &tokens, &resolved);
    if (ok) {
        arena_.Reserve(static_cast<int64_t>(std::strlen(Source())));
        ok = kind_ == CODE_PROGRAM ? Code_ParseProgram(this, &resolved, &root_, &arena_)
                                   : Code_ParseExpression(this, &resolved, &root_, &arena_);
    }
    ok = ok && Code_PostPass(this, &root_, &arena_);
    if (useKept) {
        Code_ClearTokens(&resolved);
        listsBusy = false;
    } else {
        Code_FreeTokens(&tokens);
        Code_FreeTokens(&resolved);
    }
    if (!ok) {
        ClearTree();
        return false;
    }
    if (kind_ == CODE_EXPRESSION && root_.kind == NODE_CONSTANT) {
        kind_ = CODE_CONSTANT;
        ScriptValue_Copy(&constant_, &root_.constant);
    }
    compiled_ = 1;
    if (g_bytecodeMode) {
        if (errorSourceOwned_) MEM_FREE(errorSource_);
        errorSource_ = MEM_STRDUP(Source());
        errorSourceOwned_ = true;
        if (kind_ != CODE_CONSTANT) {
            VMBuffer* bc = nullptr;
            VMBuffer* dbg = nullptr;
            if (!VM_Generate(this, &root_, kind_ == CODE_PROGRAM, &bc, &dbg)) {
                delete bc;
                delete dbg;
                compiled_ = 0;
                return false;
            }
            if (bc && bc->size == 0) {
                delete bc;
                bc = nullptr;
            }
            SetBytecode(bc, dbg);
        }
    }
    return true;
}

namespace {
int32_t g_runDepth = 0;

bool Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
}  // namespace

int32_t Code_RunDepth() { return g_runDepth; }

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
    ++g_runDepth;
    const bool ok = Execute(self, other, code, result);
    if (--g_runDepth == 0) {
        g_CodeAbandon = false;
        ObjectCode_FreeRetired();
    }
    return ok;
}

namespace {
bool Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
    Code_Error_ClearPending();
    if (!code) return true;
    // A caller may want no result (the VM takes none); whatever writes one as it goes gets a
    // slot of its own, freed here.
    ScriptValue unused{};
    struct FreeUnused {
        ScriptValue* v;
        ~FreeUnused() { ScriptValue_DropBlock(v); }
    } freeUnused{&unused};
    if (g_bytecodeMode) {
        if (code->Kind() == CODE_CONSTANT) {
            CopyConstant(result ? result : &unused, code->Constant());
        } else if (code->Bytecode()) {
            // The VM reports its own errors.
            VM_Execute(code->Name(), self, other, code->Bytecode(), result, code->DebugPairs(), code->ErrorSource());
        }
        return true;
    }
    return Code_RunUnit(self, other, code, result ? result : &unused);
}
}  // namespace

bool Code_ExecuteOrReport(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
    bool ok = Code_Execute(self, other, code, result);
    if (!ok) {
        std::string text = Code_Error_PendingText();
        Code_Error_ReportRuntime(text.c_str(), false);
        Code_Error_ClearPending();
    }
    return ok;
}

bool Code_ExecuteForValue(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
    bool ok = Code_Execute(self, other, code, result);
    if (!ok) ScriptValue_SetString(result, "ERROR");
    return ok;
}

static_assert(kMaxArguments == 16, "the swap holds every register");

namespace {
// A bit for each register holding anything but a zero value (all bytes zero), worked out
// without branches: most registers are zero, and those above the caller's top one in use need
// no saving.
inline uint32_t UsedRegisters() {
    static_assert(sizeof(ScriptValue) % 8 == 0, "a value is read as whole words");
    uint32_t used = 0;
    for (int32_t i = 0; i < kMaxArguments; ++i) {
        uint64_t words[sizeof(ScriptValue) / 8];
        std::memcpy(words, &g_Arguments[i], sizeof words);
        uint64_t any = 0;
        for (uint64_t w : words) any |= w;
        used |= static_cast<uint32_t>(any != 0) << i;
    }
    return used;
}
}  // namespace

void Code_ArgumentsIn(CodeArgumentSwap* swap, int32_t argc, ScriptValue* args, bool take, int32_t knownHigh) {
    if (argc < 0 || !args) argc = 0;
    if (argc > kMaxArguments) argc = kMaxArguments;
    // The caller's registers step aside whole and come back whole, whatever the code did (a
    // block the code left in a register is freed whatever its kind says). Only those up to
    // the caller's top one in use are kept aside, value by value: a call passes a few.
    int32_t high = knownHigh;
    if (high >= kMaxArguments) {
        const uint32_t used = UsedRegisters();
        high = used ? 32 - __builtin_clz(used) : 0;
    }
    swap->high = high;
    for (int32_t i = 0; i < high; ++i) {
        swap->saved[i] = g_Arguments[i];
        g_Arguments[i] = ScriptValue{};
    }
    for (int32_t i = 0; i < argc; ++i) {
        if (take) {
            g_Arguments[i] = args[i];
            args[i] = ScriptValue{};
        } else if (args[i].str || args[i].kind != VALUE_REAL) {
            ScriptValue_Copy(&g_Arguments[i], &args[i]);
        } else {
            g_Arguments[i].val = args[i].val;
        }
    }
}

void Code_ArgumentsOut(CodeArgumentSwap* swap, int32_t knownHigh) {
    const int32_t high = swap->high;
    // What the run left in the registers: texts freed, those above the caller's cleared.
    const uint32_t used = knownHigh >= kMaxArguments ? UsedRegisters() : (1u << knownHigh) - 1;
    for (uint32_t m = used; m; m &= m - 1) {
        const int32_t i = __builtin_ctz(m);
        if (g_Arguments[i].str) ScriptValue_DropBlock(&g_Arguments[i]);
        if (i >= high) g_Arguments[i] = ScriptValue{};
    }
    for (int32_t i = 0; i < high; ++i) g_Arguments[i] = swap->saved[i];
}

bool Code_ExecuteWithArguments(CInstance* self, CInstance* other, CCode* code, int32_t argc, const ScriptValue* args,
                               ScriptValue* result, bool report) {
    CodeArgumentSwap swap;
    Code_ArgumentsIn(&swap, argc, const_cast<ScriptValue*>(args), false, kMaxArguments);
    bool ok = code && (report ? Code_ExecuteOrReport(self, other, code, result)
                              : Code_ExecuteForValue(self, other, code, result));
    Code_ArgumentsOut(&swap, kMaxArguments);
    return ok;
}
