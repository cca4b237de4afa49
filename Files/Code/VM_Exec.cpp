// The bytecode VM: dispatch loop, value stack, variables, calls, returns and `with`.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Code_PostPass.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Object/Instance.h"
#include "Files/Script/Script_Main.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

int32_t g_ArgumentCount = 0;

// The inline cases of the loop are forced inline in optimised builds only: unoptimised and
// sanitised builds would otherwise give VM_Execute a frame too large for deep nesting.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
#define TAV_VM_INLINE inline __attribute__((always_inline))
#else
#define TAV_VM_INLINE inline
#endif

namespace {

VMHooks g_hooks;
bool g_trace = false;
bool g_silent = false;
VariableInstanceAccess g_access{};
int32_t g_nesting = 0;

CVariableList** g_pool = nullptr;
int32_t g_poolSize = 0;
int32_t g_poolDepth = 0;
// The stamp of each depth's locals, new each time the list is taken (and so cleared): a node
// kept under a stamp is one of that list's nodes, which live until the list is cleared.
uint64_t* g_poolStamp = nullptr;
uint64_t g_lastStamp = 0;

// The stamp of the locals in `list`: its depth's when it is the list on top of the pool, else
// a new one that no site holds.
TAV_VM_INLINE uint64_t LocalsStamp(const CVariableList* list) {
    if (list && g_poolDepth > 0 && g_pool[g_poolDepth - 1] == list) return g_poolStamp[g_poolDepth - 1];
    return ++g_lastStamp;
}

// One value stack per nesting depth, kept between runs: every event run would otherwise
// allocate a stack and its tags. A run inside a run sits one depth deeper and so never
// shares the block of the run it interrupts. A block that grew is dropped after its run, so
// a depth's block stays one small array.
//
// The tags are not cleared between runs. A run starts with an empty stack, every push tags
// each slot it writes, and tags are only ever read for slots between the stack pointer and
// the end, so a tag left below by an earlier run is never read before it is written again.
struct PooledStack {
    uint8_t* block = nullptr;
    uint8_t* tags = nullptr;
    int64_t size = 0;
};
PooledStack g_stacks[kVMMaxNesting];

// The argument registers at and above this mark are known to hold zero values, so that a
// script call saves, clears and restores only the registers below it. Only the VM's own
// calls and returns set it lower; anything that may write the registers behind the VM's
// back (a run starting, built-in functions and extensions, hooks, variable setters) puts
// it back at the top.
int32_t g_regHigh = kMaxArguments;
inline void RegistersUnknown() { g_regHigh = kMaxArguments; }

// The mark, found again when it is unknown: the registers at the top whose bytes are all
// zero need no saving (a call from an event, where nothing is known, would otherwise save
// and restore all sixteen).
inline int32_t RegisterMark() {
    int32_t high = g_regHigh;
    if (high < kMaxArguments) return high;
    while (high > 0) {
        uint64_t w[kValSlots];
        std::memcpy(w, &g_Arguments[high - 1], sizeof w);
        uint64_t any = 0;
        for (uint64_t x : w) any |= x;
        if (any) break;
        --high;
    }
    return high;
}

uint8_t* IndexErrorFlag() { return &Variable_IndexError; }

// ---- strings on the stack and in values ----

inline void FreeValue(ScriptValue* v) {
    if (v->str) MEM_FREE(v->str);
    v->str = nullptr;
}

// A number value written straight into its three slots, one 8-byte store each (kind and
// padding, the empty text, the real): built in a register rather than in memory first, it
// can be read back at once without waiting for smaller stores to merge.
inline void StoreNumber(uint8_t* p, int32_t kind, double val) {
    static_assert(offsetof(ScriptValue, kind) == 0 && offsetof(ScriptValue, str) == 8 &&
                      offsetof(ScriptValue, val) == 16 && sizeof(ScriptValue) == 24,
                  "a value is kind, text and real in three slots");
    const uint64_t head = static_cast<uint32_t>(kind), none = 0;
    std::memcpy(p, &head, 8);
    std::memcpy(p + 8, &none, 8);
    std::memcpy(p + 16, &val, 8);
}

// n values copied slot by slot. Most calls pass one or two: those take no loop at all (a
// loop's set-up costs more than the copy of so few).
TAV_VM_INLINE void CopyValue(uint8_t* to, const uint8_t* from) {
    uint64_t a, b, d;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + 8, 8);
    std::memcpy(&d, from + 16, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + 8, &b, 8);
    std::memcpy(to + 16, &d, 8);
}
// Zero values (of the real kind, no text) in registers [from, to), likewise.
TAV_VM_INLINE void ClearRegisters(int32_t from, int32_t to) {
    if (from >= to) return;
    StoreNumber(reinterpret_cast<uint8_t*>(&g_Arguments[from]), 0, 0);
    for (int32_t i = from + 1; i < to; ++i) StoreNumber(reinterpret_cast<uint8_t*>(&g_Arguments[i]), 0, 0);
}
TAV_VM_INLINE void CopyValues(uint8_t* to, const uint8_t* from, int32_t n) {
    if (n <= 0) return;
    CopyValue(to, from);
    if (n == 1) return;
    CopyValue(to + kValSize, from + kValSize);
    for (int32_t i = 2; i < n; ++i) CopyValue(to + i * kValSize, from + i * kValSize);
}

TAV_VM_INLINE void PushValue(VMContext& c, uint8_t*& sp, const ScriptValue& v) {
    sp -= kValSize;
    std::memcpy(sp, &v, sizeof v);
    uint8_t* t = c.Tag(sp);
    static_assert(kValSlots == 3, "a value's tags: its head and two more");
    t[0] = kTagVal;
    t[1] = kTagValTail;
    t[2] = kTagValTail;
}

inline void PushScalar(VMContext& c, uint8_t*& sp, uint64_t bits) {
    sp -= Bc::kSlot;
    std::memcpy(sp, &bits, 8);
    VM_TagScalar(c, sp);
}

inline bool PopInt(VMContext& c, uint8_t*& sp, int32_t* out) {
    if (!VM_Has(c, sp, Bc::kSlot) || !VM_IsTag(c, sp, kTagNum)) return false;
    std::memcpy(out, sp, 4);
    sp += Bc::kSlot;
    return true;
}

// A value of the given stack type at p made a ScriptValue (strings move into it).
bool TakeAsValue(VMContext& c, uint8_t* p, uint32_t t, ScriptValue* out, uint32_t* size) {
    *out = ScriptValue{};
    *size = VM_StackSize(t);
    if (!VM_Has(c, p, *size)) return false;
    uint8_t tag = *size ? *c.Tag(p) : static_cast<uint8_t>(kTagNum);
    switch (t) {
        case Bc::kDouble: if (tag != kTagNum) return false; std::memcpy(&out->val, p, 8); break;
        case Bc::kFloat: { if (tag != kTagNum) return false; float f; std::memcpy(&f, p, 4); out->val = f; break; }
        case Bc::kInt: { if (tag != kTagNum) return false; int32_t i; std::memcpy(&i, p, 4); out->val = i; break; }
        case Bc::kLong: { if (tag != kTagNum) return false; int64_t l; std::memcpy(&l, p, 8); out->val = static_cast<double>(l); break; }
        case Bc::kBool: if (tag != kTagNum) return false; out->val = (p[0] != 0) ? 1.0 : 0.0; break;
        case Bc::kVar: if (tag != kTagVal) return false; std::memcpy(out, p, sizeof *out); break;
        case Bc::kString: if (tag != kTagStr) return false; out->kind = VALUE_STRING; std::memcpy(&out->str, p, sizeof(char*)); break;
        default: break;
    }
    return true;
}

// ---- stack block ----

bool Grow(VMContext& c, uint8_t*& sp) {
    if (c.stackSize >= kVMStackLimit) return false;
    int64_t newSize = c.stackSize + kVMStackInitial;
    uint8_t* nb = static_cast<uint8_t*>(MEM_ALLOC(newSize, false));
    uint8_t* nt = static_cast<uint8_t*>(MEM_ALLOC(newSize / Bc::kSlot, true));
    int64_t used = c.End() - sp;
    int64_t floorFromEnd = c.End() - c.floor;
    std::memcpy(nb + newSize - used, sp, static_cast<size_t>(used));
    std::memcpy(nt + (newSize - used) / Bc::kSlot, c.Tag(sp), static_cast<size_t>(used / Bc::kSlot));
    MEM_FREE(c.block);
    MEM_FREE(c.tags);
    c.block = nb;
    c.tags = nt;
    c.stackSize = newSize;
    sp = c.End() - used;
    c.floor = c.End() - floorFromEnd;
    return true;
}

// ---- variables ----

bool ReadVariable(VMContext& c, int32_t inst, int32_t id, int32_t index, ScriptValue* out) {
    switch (inst) {
        case kInstLocal: return c.locals && c.locals->GetValue(id, index, out);
        case kInstNoone: return true;
        case kInstUnspecified:
            if (Variable_Global_IsDeclared(id)) return Variable_Global_GetValue(id, index, out);
            return Variable_GetValue(c.self, id, index, out);
        case kInstSelf: return Variable_GetValue(c.self, id, index, out);
        case kInstGlobal: return Variable_Global_GetValue(id, index, out);
        case kInstOther: return Variable_GetValue(c.other, id, index, out);
        default: return Variable_GetValueByTarget(inst, id, index, out);
    }
}

bool WriteVariable(VMContext& c, int32_t inst, int32_t id, int32_t index, ScriptValue* v) {
    RegistersUnknown();  // a built-in variable's setter may write the registers
    switch (inst) {
        case kInstLocal:
            if (!c.locals) return false;
            c.locals->SetValue(id, index, v);
            return true;
        case kInstUnspecified:
            if (Variable_Global_IsDeclared(id)) {
                Variable_Global_SetValue(id, index, v);
                return true;
            }
            return Variable_SetValue(c.self, id, index, v);
        case kInstGlobal:
            Variable_Global_SetValue(id, index, v);
            return true;
        case kInstNoone: return true;
        case kInstOther: return Variable_SetValue(c.other, id, index, v);
        case kInstSelf: return Variable_SetValue(c.self, id, index, v);
        default: return Variable_SetValueByTarget(inst, id, index, v);
    }
}

// Takes the index and the instance of a variable reference off the stack.
bool DecodeReference(VMContext& c, uint8_t*& p, uint32_t w, uint32_t ref, int32_t* inst, int32_t* index) {
    *index = 0;
    if (!(ref & Bc::kVarNoIndex) && !PopInt(c, p, index)) return false;
    if (ref & Bc::kVarInstImmediate) {
        *inst = Bc::ImmOf(w);
        if (ref & Bc::kVarInstIdOffset) *inst += kInstanceIdBase;
        return true;
    }
    return PopInt(c, p, inst);
}

uint8_t* PushVariable(VMContext& c, uint8_t* sp, uint32_t w, uint32_t ref) {
    int32_t inst, index;
    uint8_t* p = sp;
    if (!DecodeReference(c, p, w, ref, &inst, &index)) {
        VM_Error(&c, "Push :: Execution Error - Stack underflow");
        return nullptr;
    }
    int32_t id = static_cast<int32_t>(ref & Bc::kVarIdMask);
    ScriptValue v{};
    *IndexErrorFlag() = 0;
    if (!ReadVariable(c, inst, id, index, &v)) {
        FreeValue(&v);
        if (*IndexErrorFlag())
            VM_Error(&c, "Push :: Execution Error - Variable Index out of range %s", Code_Variable_GetName(id));
        else
            VM_Error(&c, "Push :: Execution Error - Variable Get %s", Code_Variable_GetName(id));
        return nullptr;
    }
    if (v.kind == VALUE_REAL && v.str) FreeValue(&v);
    PushValue(c, p, v);
    return p;
}

// The error of a store that the variable store refused: an index out of range, else the
// setter's refusal. Every road that stores words it here, once: the store is never tried again.
void StoreFailed(VMContext& c, int32_t id) {
    if (*IndexErrorFlag())
        VM_Error(&c, "Pop :: Execution Error - Variable index out of range %s", Code_Variable_GetName(id));
    else
        VM_Error(&c, "Pop :: Execution Error - Variable set problem %s", Code_Variable_GetName(id));
}

uint8_t* PopVariable(VMContext& c, uint8_t* sp, uint32_t w, uint32_t ref) {
    if (Bc::T1Of(w) != Bc::kVar) {
        VM_Error(&c, "Pop :: Execution Error - Instruction malformed");
        return nullptr;
    }
    int32_t inst, index;
    uint8_t* p = sp;
    if (!DecodeReference(c, p, w, ref, &inst, &index)) {
        VM_Error(&c, "Pop :: Execution Error - Stack underflow");
        return nullptr;
    }
    uint32_t t2 = Bc::T2Of(w);
    if (t2 == Bc::kFloat || VM_StackSize(t2) == 0) {
        VM_Error(&c, "Pop :: Execution Engine");
        return nullptr;
    }
    ScriptValue v;
    uint32_t size;
    if (!TakeAsValue(c, p, t2, &v, &size)) {
        VM_Error(&c, "Pop :: Execution Error - Stack underflow");
        return nullptr;
    }
    int32_t id = static_cast<int32_t>(ref & Bc::kVarIdMask);
    *IndexErrorFlag() = 0;
    bool ok = WriteVariable(c, inst, id, index, &v);
    // Until here the stack still owns the value; an error leaves it there to be released.
    if (!ok || *IndexErrorFlag()) {
        StoreFailed(c, id);
        return nullptr;
    }
    FreeValue(&v);
    return p + size;
}

// ---- calls ----

void SwitchTo(VMContext& c, const VMBuffer* code, const VMBuffer* debug, const char* source, const char* name) {
    c.code = code;
    c.words = code->data;
    c.codeLength = code->size;
    c.debug = debug;
    c.source = source;
    c.name = name;
}

// Drops n argument values (their strings freed) and pushes the result.
uint8_t* FinishCall(VMContext& c, uint8_t* sp, int32_t n, const ScriptValue& result) {
    ScriptValue* args = reinterpret_cast<ScriptValue*>(sp);
    for (int32_t i = 0; i < n; ++i) FreeValue(&args[i]);
    sp += static_cast<int64_t>(n) * kValSize;
    PushValue(c, sp, result);
    return sp;
}

uint8_t* ReturnFromScript(VMContext& c, uint8_t* sp, const ScriptValue* v);

// The texts the registers below `high` hold, freed (kept out of the return's own road).
__attribute__((noinline)) void FreeRegisterTexts(int32_t high) {
    for (int32_t i = 0; i < high; ++i)
        if (g_Arguments[i].str) MEM_FREE(g_Arguments[i].str);
}

// Back to the caller of the running script with v as the call's value.
TAV_VM_INLINE uint8_t* LeaveScript(VMContext& c, uint8_t* sp, const ScriptValue* v) {
    // A return from the callee's own level (the common case) leaves nothing to release.
    if (sp != c.floor) VM_ReleaseRange(c, sp, c.floor);
    VMCallFrame* f = reinterpret_cast<VMCallFrame*>(c.floor);
    uint8_t* frameEnd = c.floor + sizeof(VMCallFrame);
    c.pc = f->pc;
    c.self = f->self;
    c.other = f->other;
    SwitchTo(c, f->code, f->debug, f->source, f->name);
    c.line = f->line;
    if (f->ownsLocals && g_poolDepth > 0) --g_poolDepth;  // the callee's list goes back
    c.locals = f->locals;
    c.localsStamp = LocalsStamp(c.locals);
    g_ArgumentCount = f->argCount;
    // The callee's registers lie below the mark; the caller's come back from the frame and
    // any the callee used above them are cleared.
    const int32_t high = g_regHigh, saved = f->savedHigh;
    uintptr_t texts = 0;
    for (int32_t i = 0; i < high; ++i) texts |= reinterpret_cast<uintptr_t>(g_Arguments[i].str);
    if (texts) FreeRegisterTexts(high);
    CopyValues(reinterpret_cast<uint8_t*>(g_Arguments), reinterpret_cast<const uint8_t*>(f->args), saved);
    ClearRegisters(saved, high);
    g_regHigh = saved;
    c.floor = c.End() - f->floorFromEnd;
    --c.callDepth;
    sp = frameEnd;
    if (v) PushValue(c, sp, *v);
    return sp;
}
uint8_t* ReturnFromScript(VMContext& c, uint8_t* sp, const ScriptValue* v) { return LeaveScript(c, sp, v); }

// What the script table said about each script, good while the table's count has not moved.
struct KnownScript {
    uint64_t epoch = 0;  // the table counts from 1
    VMScriptInfo info;
};
std::vector<KnownScript> g_knownScripts;

// Script_VMInfo, from what it said last time when nothing in the table has changed since:
// null for no script, else the answer (good until the next look-up).
inline const VMScriptInfo* ScriptInfo(int32_t index) {
    const size_t i = static_cast<size_t>(index);
    if (i < g_knownScripts.size() && g_knownScripts[i].epoch == g_ScriptEpoch) return &g_knownScripts[i].info;
    VMScriptInfo info;
    if (!Script_VMInfo(index, &info)) return nullptr;
    if (i >= g_knownScripts.size()) g_knownScripts.resize(i + 1);
    g_knownScripts[i] = KnownScript{g_ScriptEpoch, info};
    return &g_knownScripts[i].info;
}

// Writes the frame at fp, once the registers are in place (the caller's below `high` saved
// in it, the n arguments in the registers), and starts the script in it: its own locals
// only when its code can reach them.
TAV_VM_INLINE uint8_t* OpenFrame(VMContext& c, uint8_t* fp, const VMScriptInfo& info, int32_t n, int32_t high) {
    VMCallFrame* fr = reinterpret_cast<VMCallFrame*>(fp);
    g_regHigh = n;
    fr->pc = c.pc;
    fr->line = c.line;
    fr->argCount = g_ArgumentCount;
    fr->savedHigh = static_cast<int16_t>(high);
    fr->ownsLocals = info.code->usesLocals;
    fr->self = c.self;
    fr->other = c.other;
    fr->code = c.code;
    fr->debug = c.debug;
    fr->source = c.source;
    fr->name = c.name;
    fr->floorFromEnd = c.End() - c.floor;
    fr->locals = c.locals;
    *c.Tag(fp) = kTagCall;
    c.floor = fp;
    SwitchTo(c, info.code, info.debug, info.source, info.name);
    c.pc = 0;
    c.line = 0;
    if (fr->ownsLocals) {
        c.locals = VM_AcquireLocals();
        c.localsStamp = g_poolStamp[g_poolDepth - 1];  // the list just taken is on top
    } else {
        c.locals = nullptr;  // nothing in the code can ask for it
    }
    g_ArgumentCount = n;
    ++c.callDepth;
    return fp;
}

uint8_t* DoCall(VMContext& c, uint8_t* sp, uint32_t w, int32_t f) {
    if (Bc::T1Of(w) != Bc::kInt) {
        VM_Error(&c, "DoCall :: Execution Engine type error");
        return nullptr;
    }
    int32_t n = Bc::ImmOf(w);
    if (n < 0 || n > kMaxArguments || !VM_Has(c, sp, static_cast<uint64_t>(n) * kValSize)) {
        VM_Error(&c, "DoCall :: Execution Error - Stack underflow");
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!VM_IsTag(c, sp + static_cast<int64_t>(i) * kValSize, kTagVal)) {
            VM_Error(&c, "DoCall :: Execution Error - Stack malformed");
            return nullptr;
        }
    }
    ScriptValue* args = reinterpret_cast<ScriptValue*>(sp);
    ScriptValue result{};
    if (f >= 0 && f < kScriptIndexBase) {
        BuiltinFunction* fn = Code_Function_Get(f);
        if (!fn) {
            VM_Error(&c, "DoCall :: Execution Error - Unknown function %d", f);
            return nullptr;
        }
        if (g_trace && g_pConsole) g_pConsole->Output("func call = %s\n", fn->name);
        if (fn->routine) fn->routine(&result, c.self, c.other, n, args);
        RegistersUnknown();
        return FinishCall(c, sp, n, result);
    }
    if (f >= kExtensionIndexBase) {
        // A failing extension script has reported itself; the call still leaves one value.
        ScriptArgList list{n, args};
        Extension_Call(f - kExtensionIndexBase, c.self, c.other, n, &list, &result);
        RegistersUnknown();
        return FinishCall(c, sp, n, result);
    }
    if (f < 0) {
        VM_Error(&c, "DoCall :: Execution Error - Unknown function %d", f);
        return nullptr;
    }
    const VMScriptInfo* known = ScriptInfo(f - kScriptIndexBase);  // a look-up only
    if (!known || !known->code || known->code->size <= 0) return FinishCall(c, sp, n, result);
    const VMScriptInfo info = *known;
    if (info.code->verified != 1) {
        char reason[128];
        if (!VM_Verify(info.code, reason, sizeof reason)) {
            VM_Error(&c, "DoCall :: Invalid code in %s - %s", info.name ? info.name : "<script>", reason);
            return nullptr;
        }
    }
    if (g_trace && g_pConsole) g_pConsole->Output("script call = %s\n", info.name ? info.name : "");
    // The frame covers the arguments' place: the arguments step aside (only as many as there
    // are), the caller's registers move into the frame, then the arguments into the registers.
    uint8_t* top = sp + static_cast<int64_t>(n) * kValSize;
    ScriptValue incoming[kMaxArguments];
    for (int32_t i = 0; i < n; ++i) incoming[i] = args[i];
    uint8_t* fp = top - sizeof(VMCallFrame);
    // Only the registers below the mark can hold anything: only they are saved and cleared.
    const int32_t high = RegisterMark();
    VMCallFrame* fr = reinterpret_cast<VMCallFrame*>(fp);
    for (int32_t i = 0; i < high; ++i) fr->args[i] = g_Arguments[i];
    for (int32_t i = 0; i < n; ++i) g_Arguments[i] = incoming[i];
    for (int32_t i = n; i < high; ++i) g_Arguments[i] = ScriptValue{};
    return OpenFrame(c, fp, info, n, high);
}

// The script a call.i names when the call handler of its own can take it: its code there and
// checked. Null otherwise: the general call then does it, or reports what is wrong.
TAV_VM_INLINE const VMScriptInfo* CallableScript(int32_t f) {
    const VMScriptInfo* known = ScriptInfo(f - kScriptIndexBase);
    if (!known || !known->code || known->code->size <= 0 || known->code->verified != 1) return nullptr;
    return known;
}

// Whether the n arguments (0..16, checked with the code) are on the stack as values.
TAV_VM_INLINE bool ArgumentValues(const VMContext& c, const uint8_t* sp, int32_t n) {
    if (!VM_Has(c, sp, static_cast<uint64_t>(n) * kValSize)) return false;
    for (const uint8_t *t = c.Tag(sp), *end = t + n * kValSlots; t != end; t += kValSlots)
        if (*t != kTagVal) return false;
    return true;
}

// The call of such a script: the arguments go from the caller's stack straight into the
// registers, the caller's registers into the frame beside them. Null, with nothing changed,
// when the two would not fit side by side (the general call moves the arguments aside first).
TAV_VM_INLINE uint8_t* EnterScript(VMContext& c, uint8_t* sp, int32_t n, const VMScriptInfo& info) {
    const int32_t high = RegisterMark();
    if (high + n > kMaxArguments) return nullptr;
    uint8_t* fp = sp + static_cast<int64_t>(n) * kValSize - sizeof(VMCallFrame);
    VMCallFrame* fr = reinterpret_cast<VMCallFrame*>(fp);
    CopyValues(reinterpret_cast<uint8_t*>(fr->args), reinterpret_cast<const uint8_t*>(g_Arguments), high);
    CopyValues(reinterpret_cast<uint8_t*>(g_Arguments), sp, n);
    ClearRegisters(n, high);
    return OpenFrame(c, fp, info, n, high);
}

// ---- with ----

// How many instances the last walk found: the next list starts that large (up to a few
// thousand), since a `with` in a loop walks the same instances again and again.
int64_t g_lastWalkCount = 16;
constexpr int64_t kMostWalkPresize = 4096;

struct Collector {
    CInstance** items = nullptr;
    int64_t count = 0;
    int64_t capacity = 0;
};

bool CollectLive(CInstance* inst, void* user) {
    Collector* col = static_cast<Collector*>(user);
    if (!inst || inst->marked_for_destruction) return true;
    if (col->count == col->capacity) {
        int64_t cap = col->capacity ? col->capacity * 2 : std::clamp<int64_t>(g_lastWalkCount, 16, kMostWalkPresize);
        auto* grown = static_cast<CInstance**>(MEM_ALLOC(cap * static_cast<int64_t>(sizeof(CInstance*)), false));
        if (!grown) return false;  // out of memory (reported): the walk has what it found
        if (col->count) std::memcpy(grown, col->items, static_cast<size_t>(col->count) * sizeof(CInstance*));
        MEM_FREE(col->items);
        col->items = grown;
        col->capacity = cap;
    }
    col->items[col->count++] = inst;
    return true;
}

uint8_t* PushEnv(VMContext& c, uint8_t* sp, uint32_t w, int32_t at) {
    int32_t target;
    uint8_t* p = sp;
    if (!PopInt(c, p, &target)) {
        VM_Error(&c, "VM_PushEnv :: Execution Error - Stack underflow");
        return nullptr;
    }
    if (target == kInstLocal) {
        VM_Error(&c, "Cannot use local in with statement");
        return nullptr;
    }
    if (target == kInstGlobal) {
        VM_Error(&c, "Cannot use global in with statement");
        return nullptr;
    }
    RegistersUnknown();  // the instance lists are walked by the player's own code
    int32_t skipTo = at + 4 * Bc::BranchOf(w);
    VMWithFrame fr{c.self, c.other, nullptr, 0};
    bool skip = false;
    CInstance* first = nullptr;
    switch (target) {
        case kInstSelf:
        case kInstUnspecified:
            c.other = c.self;
            break;
        case kInstOther:
            std::swap(c.self, c.other);
            break;
        case kInstNoone:
            skip = true;
            break;
        default:
            if (target >= kInstanceIdBase) {
                CInstance* inst = g_access.findById ? g_access.findById(target) : nullptr;
                if (inst && !inst->marked_for_destruction) {
                    first = inst;
                } else {
                    skip = true;
                }
            } else {
                Collector col;
                if (target == kInstAll) {
                    if (g_access.forEachActive) g_access.forEachActive(CollectLive, &col);
                } else if (g_access.forEachOfObject) {
                    g_access.forEachOfObject(target, CollectLive, &col);
                }
                g_lastWalkCount = col.count;
                if (col.count == 0) {
                    skip = true;
                } else if (col.count == 1) {
                    first = col.items[0];
                } else if (col.count == 2) {
                    // Two instances go in list order; more go from the end of the list.
                    first = col.items[0];
                    col.items[0] = col.items[1];
                    fr.list = col.items;
                    fr.remaining = 1;
                    col.items = nullptr;
                } else {
                    first = col.items[col.count - 1];
                    fr.list = col.items;
                    fr.remaining = col.count - 1;
                    col.items = nullptr;
                }
                if (col.items) MEM_FREE(col.items);
            }
            if (first) {
                c.other = c.self;
                c.self = first;
            }
            break;
    }
    p -= sizeof(VMWithFrame);
    std::memcpy(p, &fr, sizeof fr);
    uint8_t* t = c.Tag(p);
    t[0] = kTagWith;
    std::memset(t + 1, kTagFrame, sizeof(VMWithFrame) / Bc::kSlot - 1);
    if (skip) c.pc = skipTo;
    return p;
}

// The next instance of the `with` walk whose frame is at sp, taken from the end of its list;
// false when none is left.
TAV_VM_INLINE bool NextOfWalk(uint8_t* sp, CInstance** self) {
    int64_t remaining;
    std::memcpy(&remaining, sp + offsetof(VMWithFrame, remaining), sizeof remaining);
    if (remaining <= 0) return false;
    CInstance** list;
    std::memcpy(&list, sp + offsetof(VMWithFrame, list), sizeof list);
    *self = list[--remaining];
    std::memcpy(sp + offsetof(VMWithFrame, remaining), &remaining, sizeof remaining);
    return true;
}

uint8_t* PopEnv(VMContext& c, uint8_t* sp, uint32_t w, int32_t at) {
    if (!VM_Has(c, sp, sizeof(VMWithFrame)) || !VM_IsTag(c, sp, kTagWith)) {
        VM_Error(&c, "VM_PopEnv :: Execution Error - No with environment");
        return nullptr;
    }
    bool breakOut = ((w >> 16) & 0xFF) == 0xF0;
    if (!breakOut && NextOfWalk(sp, &c.self)) {
        c.pc = at + 4 * Bc::BranchOf(w);
        return sp;
    }
    VMWithFrame fr;
    std::memcpy(&fr, sp, sizeof fr);
    if (fr.list) MEM_FREE(fr.list);
    c.self = fr.savedSelf;
    c.other = fr.savedOther;
    return sp + sizeof(VMWithFrame);
}


// ---- the common instructions, done without the general handlers ----

// The stack block as the fast path sees it, in locals that no store into the stack can
// change.
struct Regs {
    uint8_t* block;
    uint8_t* tags;
    uint8_t* floor;
    uint8_t* Tag(const uint8_t* p) const { return tags + ((p - block) >> 3); }
    bool Has(const uint8_t* sp, uint64_t bytes) const { return static_cast<uint64_t>(floor - sp) >= bytes; }
};

// A number operand from a real value, an int or a double; false for anything else.
TAV_VM_INLINE bool FastNumber(const Regs& r, const uint8_t* p, uint32_t t, double* out,
                                                      int32_t* asInt, uint32_t* size, bool* isVar, bool* isInt) {
    *isVar = false;
    *isInt = false;
    switch (t) {
        case Bc::kVar: {
            if (!r.Has(p, kValSize) || *r.Tag(p) != kTagVal) return false;
            int32_t kind;
            std::memcpy(&kind, p, 4);
            if (kind != VALUE_REAL) return false;
            std::memcpy(out, p + offsetof(ScriptValue, val), 8);
            *size = kValSize;
            *isVar = true;
            return true;
        }
        case Bc::kInt:
            if (!r.Has(p, Bc::kSlot) || *r.Tag(p) != kTagNum) return false;
            std::memcpy(asInt, p, 4);
            *out = *asInt;
            *size = Bc::kSlot;
            *isInt = true;
            return true;
        case Bc::kDouble:
            if (!r.Has(p, Bc::kSlot) || *r.Tag(p) != kTagNum) return false;
            std::memcpy(out, p, 8);
            *size = Bc::kSlot;
            return true;
        default:
            return false;
    }
}

TAV_VM_INLINE void TagValueAt(const Regs& r, uint8_t* p) {
    uint8_t* t = r.Tag(p);
    t[0] = kTagVal;
    t[1] = kTagValTail;
    t[2] = kTagValTail;
}

// Whether every script the pure code can reach is pure too, its calls' callees found: known
// for the script table as it is now.
__attribute__((noinline)) bool FindPureCallees(const VMBuffer* root) {
    VMPure& p = root->pure;
    if (p.refusedEpoch == g_ScriptEpoch) return false;
    std::vector<const VMBuffer*> seen{root};
    for (size_t i = 0; i < seen.size(); ++i)
        for (VMPure::Op& o : seen[i]->pure.ops) {
            if (o.code != VMPure::kCall) continue;
            const VMScriptInfo* info = ScriptInfo(o.target);
            const VMBuffer* callee = info ? info->code : nullptr;
            if (!callee || callee->size <= 0 || !VM_Verify(callee) || !callee->pure.found) {
                p.refusedEpoch = g_ScriptEpoch;
                return false;
            }
            o.callee = callee;
            if (std::find(seen.begin(), seen.end(), callee) == seen.end()) seen.push_back(callee);
        }
    for (const VMBuffer* b : seen) b->pure.readyEpoch = g_ScriptEpoch;
    return true;
}
TAV_VM_INLINE bool PureReady(const VMBuffer* root) {
    return root->pure.readyEpoch == g_ScriptEpoch || FindPureCallees(root);
}

// A comparison of two numbers by their difference d, equal within the player's margin.
TAV_VM_INLINE bool CompareWithin(uint32_t op, double d) {
    constexpr double e = 1e-5;
    // A loop's `i < n`, by far the most common, is tested before the table jump of the rest.
    if (op == Bc::kSlt) return d < -e;
    switch (op) {
        case Bc::kSle: return d <= e;
        case Bc::kSeq: return d > -e && d < e;
        case Bc::kSne: return d < -e || d > e;
        case Bc::kSge: return d >= -e;
        default: return d > e;
    }
}

TAV_VM_INLINE double Apply(uint32_t op, double l, double r) {
    return op == VMPure::kAdd ? l + r : op == VMPure::kSub ? l - r : l * r;
}

// Argument `id` of a pure call; false past the registers the code was found to read (the
// table changed since: the call is then made the usual way).
TAV_VM_INLINE bool ReadArgument(int32_t id, const uint8_t* args, size_t stride, uint32_t read, double* v) {
    const uint32_t reg = static_cast<uint32_t>(g_BuiltinArgument[id] - 1);
    if (reg >= read) return false;
    std::memcpy(v, args + reg * stride, sizeof *v);
    return true;
}

// The value of an argument, an argument under a constant or two arguments, under their
// operator.
TAV_VM_INLINE bool ArgumentValue(const VMPure::Op& o, const uint8_t* args, size_t stride, uint32_t read, double* v) {
    double a, b;
    if (!ReadArgument(o.id, args, stride, read, &a)) return false;
    if (o.code == VMPure::kArgument) {
        *v = a;
        return true;
    }
    if (o.code == VMPure::kArgumentOp) {
        b = o.k;
    } else if (!ReadArgument(o.id2, args, stride, read, &b)) {
        return false;
    }
    *v = Apply(o.cmp, a, b);
    return true;
}

// A pure call (see VMPure) with its arguments (as many as the code reads: those past the
// call's own are 0, as the registers would be cleared for it), its frame's top `used` bytes
// from the end of the stack where the call would have placed it. False when its frames and
// values would have filled the stack: the call is then made the usual way.
bool RunPure(const VMBuffer* code, const uint8_t* args, size_t stride, int64_t used, double* out) {
    const VMPure& p = code->pure;
    if (used + p.maxBytes > kVMStackLimit - 1024) return false;
    // The values, and room past them for the arguments a callee reads beyond its call's own.
    double st[2 * VMPure::kMaxDepth];
    int d = 0;
    const VMPure::Op* o = p.ops.data();
    const uint32_t read = static_cast<uint32_t>(p.argumentsRead);
    // An argument's register; past those the code was found to read (the table changed
    // since), the call is made the usual way.
#define TAV_PURE_ARGUMENT(var, id) \
    double var;                    \
    if (!ReadArgument(id, args, stride, read, &var)) return false;
#if defined(__GNUC__)
    static_assert(VMPure::kArgument == 0 && VMPure::kReturnZero == 9 && VMPure::kArgumentArgument == 12, "the table follows the ops");
    static const void* const kOps[] = {&&p_Argument, &&p_Constant, &&p_Add, &&p_Sub, &&p_Mul, &&p_Test, &&p_Branch,
                                       &&p_Call, &&p_Return, &&p_ReturnZero, &&p_ArgumentOp, &&p_TestArgument, &&p_ArgumentArgument};
#define TAV_PURE_OP(name, code) p_##name:
#define TAV_PURE_NEXT() goto* kOps[o->code]
    TAV_PURE_NEXT();
#else
#define TAV_PURE_OP(name, code) case code:
#define TAV_PURE_NEXT() continue
    for (;;) switch (o->code) {
#endif
    TAV_PURE_OP(Argument, VMPure::kArgument) {
        TAV_PURE_ARGUMENT(a, o->id)
        st[d++] = a;
        ++o;
        TAV_PURE_NEXT();
    }
    TAV_PURE_OP(ArgumentOp, VMPure::kArgumentOp) {
        TAV_PURE_ARGUMENT(a, o->id)
        st[d++] = Apply(o->cmp, a, o->k);
        ++o;
        TAV_PURE_NEXT();
    }
    TAV_PURE_OP(ArgumentArgument, VMPure::kArgumentArgument) {
        TAV_PURE_ARGUMENT(a, o->id)
        TAV_PURE_ARGUMENT(b, o->id2)
        st[d++] = Apply(o->cmp, a, b);
        ++o;
        TAV_PURE_NEXT();
    }
    TAV_PURE_OP(TestArgument, VMPure::kTestArgument) {
        TAV_PURE_ARGUMENT(a, o->id)
        o = CompareWithin(o->cmp, a - o->k) == o->ifTrue ? p.ops.data() + o->target : o + 1;
        TAV_PURE_NEXT();
    }
    TAV_PURE_OP(Constant, VMPure::kConstant) st[d++] = o->k; ++o; TAV_PURE_NEXT();
    TAV_PURE_OP(Add, VMPure::kAdd) --d; st[d - 1] += st[d]; ++o; TAV_PURE_NEXT();
    TAV_PURE_OP(Sub, VMPure::kSub) --d; st[d - 1] -= st[d]; ++o; TAV_PURE_NEXT();
    TAV_PURE_OP(Mul, VMPure::kMul) --d; st[d - 1] *= st[d]; ++o; TAV_PURE_NEXT();
    TAV_PURE_OP(Test, VMPure::kTest)
        d -= 2;
        o = CompareWithin(o->cmp, st[d] - st[d + 1]) == o->ifTrue ? p.ops.data() + o->target : o + 1;
        TAV_PURE_NEXT();
    TAV_PURE_OP(Branch, VMPure::kBranch) o = p.ops.data() + o->target; TAV_PURE_NEXT();
    TAV_PURE_OP(Call, VMPure::kCall) {
        // The last argument pushed is argument 0; those past the call's own read 0.
        const int32_t n = o->n, read = o->callee->pure.argumentsRead;
        d -= n;
        double a[kMaxArguments];
        for (int32_t k = 0; k < n; ++k) a[k] = st[d + n - 1 - k];
        for (int32_t k = n; k < read; ++k) a[k] = 0;
        double r;
        const int64_t frame = used + o->bytes - static_cast<int64_t>(n) * kValSize + static_cast<int64_t>(sizeof(VMCallFrame));
        if (!RunPure(o->callee, reinterpret_cast<const uint8_t*>(a), sizeof(double), frame, &r)) return false;
        st[d++] = r;
        ++o;
        TAV_PURE_NEXT();
    }
    TAV_PURE_OP(Return, VMPure::kReturn) *out = st[d - 1]; return true;
    TAV_PURE_OP(ReturnZero, VMPure::kReturnZero) *out = 0; return true;
#if !defined(__GNUC__)
    }
#endif
#undef TAV_PURE_ARGUMENT
#undef TAV_PURE_OP
#undef TAV_PURE_NEXT
}

// A pure call from the VM (see RunPure), once the script table is known to allow it.
TAV_VM_INLINE bool RunPureCall(const VMBuffer* code, const uint8_t* args, size_t stride, int64_t used, double* res) {
    if (!PureReady(code)) return false;
    if (!code->pure.single) return RunPure(code, args, stride, used, res);
    // One operation on the arguments, returned: worked out here.
    return used + code->pure.maxBytes <= kVMStackLimit - 1024 &&
           ArgumentValue(code->pure.ops[0], args, stride, static_cast<uint32_t>(code->pure.argumentsRead), res);
}

// A call of a pure script whose n arguments on the stack are real numbers, run as such (see
// VMPure): the arguments are dropped and the result is in res, for the caller to push or
// store as the return would. False, with nothing changed, for anything else.
TAV_VM_INLINE bool CallPure(const VMContext& c, const Regs& r, uint8_t*& sp, const VMBuffer* code, int32_t n, double* res) {
    if (!r.Has(sp, static_cast<uint64_t>(n) * kValSize)) return false;
    const ScriptValue* values = reinterpret_cast<const ScriptValue*>(sp);
    const uint8_t* tags = r.Tag(sp);
    for (int32_t i = 0; i < n; ++i)
        if (tags[i * kValSlots] != kTagVal || values[i].kind != VALUE_REAL || values[i].str) return false;
    // The arguments are read where they lie, unless the code reads registers past them.
    const uint8_t* args = sp + offsetof(ScriptValue, val);
    size_t stride = kValSize;
    double a[kMaxArguments];
    if (const int32_t read = code->pure.argumentsRead; read > n) {
        for (int32_t i = 0; i < n; ++i) a[i] = values[i].val;
        std::fill(a + n, a + read, 0.0);
        args = reinterpret_cast<const uint8_t*>(a);
        stride = sizeof(double);
    }
    const int64_t used = (c.End() - sp) - static_cast<int64_t>(n) * kValSize + static_cast<int64_t>(sizeof(VMCallFrame));
    if (!RunPureCall(code, args, stride, used, res)) return false;
    sp += static_cast<int64_t>(n) * kValSize;
    return true;
}

TAV_VM_INLINE void WriteReal(const Regs& r, uint8_t*& sp, uint8_t* end, bool asValue, double d) {
    if (asValue) {
        sp = end - kValSize;
        StoreNumber(sp, VALUE_REAL, d);
        TagValueAt(r, sp);
    } else {
        sp = end - Bc::kSlot;
        std::memcpy(sp, &d, 8);
        *r.Tag(sp) = kTagNum;
    }
}

TAV_VM_INLINE void WriteInt(const Regs& r, uint8_t*& sp, uint8_t* end, int32_t i) {
    sp = end - Bc::kSlot;
    uint64_t bits = static_cast<uint32_t>(i);
    std::memcpy(sp, &bits, 8);
    *r.Tag(sp) = kTagNum;
}

TAV_VM_INLINE void PushBits(const Regs& r, uint8_t*& sp, uint64_t bits) {
    sp -= Bc::kSlot;
    std::memcpy(sp, &bits, 8);
    *r.Tag(sp) = kTagNum;
}

// A variable of an instance given in the word, without an index: the usual read and write.
inline bool SimpleRead(VMContext& c, int32_t inst, int32_t id, ScriptValue* out) {
    switch (inst) {
        case kInstLocal: return c.locals && c.locals->GetValue(id, 0, out);
        case kInstSelf: return Variable_GetValue(c.self, id, 0, out);
        case kInstUnspecified:
            if (Variable_Global_IsDeclared(id)) return Variable_Global_GetValue(id, 0, out);
            return Variable_GetValue(c.self, id, 0, out);
        case kInstGlobal: return Variable_Global_GetValue(id, 0, out);
        default: return false;
    }
}

// The list that holds a user variable of a simple reference, when there is one to go to
// directly (locals, self's list, the globals).
TAV_VM_INLINE CVariableList* SimpleList(VMContext& c, int32_t inst, int32_t id) {
    constexpr int32_t kFirstUserId = 10000;
    switch (inst) {
        case kInstLocal: return c.locals;
        case kInstSelf: return (id >= kFirstUserId && c.self) ? c.self->variables : nullptr;
        case kInstGlobal: return Variable_Global_List();
        case kInstUnspecified:
            if (Variable_Global_IsDeclared(id)) return Variable_Global_List();
            return (id >= kFirstUserId && c.self) ? c.self->variables : nullptr;
        default: return nullptr;
    }
}

TAV_VM_INLINE VariableNode* FindNode(const CVariableList* list, int32_t id) {
    for (VariableNode* n = list->Bucket(static_cast<int>(static_cast<uint32_t>(id) & 63u)); n; n = n->bucketNext)
        if (n->id == id) return n;
    return nullptr;
}

// The node of a local as its site kept it, or found (and kept) when the site holds nothing for
// this run of the locals; null when the local has no node yet.
// The site's place is kept as its byte offset in the table, which spares a multiplication.
TAV_VM_INLINE VMSite& SiteOf(VMSite* sites, const uint8_t* dec, int32_t at) {
    uint32_t offset;
    std::memcpy(&offset, dec + at + 4, 4);
    return *reinterpret_cast<VMSite*>(reinterpret_cast<uint8_t*>(sites) + offset);
}
VariableNode* KeepLocal(const VMContext& c, VMSite* sites, VMSite& s, int32_t id) {
    if (!c.locals) return nullptr;
    VariableNode* n = FindNode(c.locals, id);
    if (n && &s != sites) {
        s.node = n;
        s.stamp = c.localsStamp;
    }
    return n;
}
TAV_VM_INLINE VariableNode* LocalNode(const VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at) {
    VMSite& s = SiteOf(sites, dec, at);
    if (s.stamp == c.localsStamp) return s.node;
    return KeepLocal(c, sites, s, static_cast<int32_t>(VM_ReadWord(words + at + 4) & Bc::kVarIdMask));
}

// The node of the local at `at` when it holds a number, else null.
TAV_VM_INLINE VariableNode* NumberLocal(const VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at) {
    VariableNode* n = LocalNode(c, sites, dec, words, at);
    return (n && !n->value.str && n->value.kind == VALUE_REAL) ? n : nullptr;
}

// The nodes of a statement's locals, kept for this run of the locals; false when one has
// no node yet (the instructions then make it).
bool KeepNodes(const VMContext& c, VMExpr& e) {
    if (!c.locals) return false;
    for (int j = 0; j < e.localCount; ++j)
        if (!(e.nodes[j] = FindNode(c.locals, e.ids[j]))) return false;
    e.stamp = c.localsStamp;
    return true;
}

// The node of the plain variable that push.v or pop.v at `at` names: a local's through its
// site, any other's from its list; null when there is no list or no node.
TAV_VM_INLINE VariableNode* PlainNode(VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at) {
    const int32_t inst = Bc::ImmOf(VM_ReadWord(words + at));
    if (inst == kInstLocal) return LocalNode(c, sites, dec, words, at);
    const int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + 4) & Bc::kVarIdMask);
    CVariableList* list = SimpleList(c, inst, id);
    return list ? FindNode(list, id) : nullptr;
}

// A local holding a number stepped by its site's constant; the site, for where to go on.
TAV_VM_INLINE const VMSite& StepLocal(VariableNode* n, const VMSite& s) {
    Variable_IndexError = 0;
    n->value.val = n->value.val + s.k;
    return s;
}

// Where the test of a local holding a number against its site's constant goes on.
TAV_VM_INLINE int32_t TestTarget(const VariableNode* n, const VMSite& s) {
    return (CompareWithin(s.op, n->value.val - s.k) == s.branchIfTrue) ? s.taken : s.next;
}

// A variable holding a number, pushed straight from its node; false (nothing pushed) when the
// node is missing or holds text, so the caller takes the longer road.
TAV_VM_INLINE bool PushNumberOf(const Regs& r, uint8_t*& sp, const VariableNode* n) {
    if (!n || n->value.str) return false;
    Variable_IndexError = 0;
    sp -= kValSize;
    StoreNumber(sp, n->value.kind, n->value.val);
    TagValueAt(r, sp);
    return true;
}
TAV_VM_INLINE bool PushNodeNumber(const Regs& r, uint8_t*& sp, const CVariableList* list, int32_t id) {
    return PushNumberOf(r, sp, FindNode(list, id));
}

// A number on top of the stack stored straight into the node of a variable that holds a number;
// false (nothing popped) otherwise.
TAV_VM_INLINE bool PopNumberInto(const Regs& r, uint8_t*& sp, VariableNode* n) {
    if (!r.Has(sp, kValSize) || *r.Tag(sp) != kTagVal) return false;
    const ScriptValue* v = reinterpret_cast<const ScriptValue*>(sp);
    if (v->str) return false;
    if (!n || n->value.str) return false;
    Variable_IndexError = 0;
    n->value.kind = v->kind;
    n->value.val = v->val;
    sp += kValSize;
    return true;
}
TAV_VM_INLINE bool PopNodeNumber(const Regs& r, uint8_t*& sp, const CVariableList* list, int32_t id) {
    return PopNumberInto(r, sp, FindNode(list, id));
}

TAV_VM_INLINE int32_t TruncateIndex(double d) { return VM_Truncate32(d); }

// Whether a variable is a declared global; only user variables can be, so the built-in
// ones are answered without the call.
TAV_VM_INLINE bool DeclaredGlobal(int32_t id) {
    return id >= kUserVariableBase && Variable_Global_IsDeclared(id);
}

constexpr uint32_t kSimpleRefMask = Bc::kVarInstImmediate | Bc::kVarNoIndex | Bc::kVarInstIdOffset;
constexpr uint32_t kSimpleRef = Bc::kVarInstImmediate | Bc::kVarNoIndex;

// Handles the instruction when it is one of the common simple cases; false sends it to the
// general code, which also words every error.
TAV_VM_INLINE bool FastPath(VMContext& c, const Regs& r, uint8_t*& sp, int32_t& pc,
                                                    uint32_t w, uint32_t op, int32_t at, const uint8_t* opnd) {
    const uint32_t t1 = Bc::T1Of(w), t2 = Bc::T2Of(w);
    switch (op) {
        case Bc::kPush:
            if (t1 == Bc::kImm) {
                PushBits(r, sp, static_cast<uint32_t>(Bc::ImmOf(w)));
                return true;
            }
            if (t1 == Bc::kInt) {
                PushBits(r, sp, VM_ReadWord(opnd));
                return true;
            }
            if (t1 == Bc::kDouble) {
                uint64_t bits;
                std::memcpy(&bits, opnd, 8);
                PushBits(r, sp, bits);
                return true;
            }
            if (t1 == Bc::kVar) {
                uint32_t ref = VM_ReadWord(opnd);
                if ((ref & kSimpleRefMask) != kSimpleRef) return false;
                int32_t inst = Bc::ImmOf(w);
                if (inst != kInstLocal && inst != kInstSelf && inst != kInstUnspecified && inst != kInstGlobal) return false;
                uint8_t* p = sp - kValSize;
                ScriptValue* out = reinterpret_cast<ScriptValue*>(p);
                int32_t id = static_cast<int32_t>(ref & Bc::kVarIdMask);
                // A scalar without a text is copied straight from its node.
                if (CVariableList* list = SimpleList(c, inst, id)) {
                    if (VariableNode* n = FindNode(list, id); n && !n->value.str) {
                        Variable_IndexError = 0;
                        StoreNumber(p, n->value.kind, n->value.val);
                        TagValueAt(r, p);
                        sp = p;
                        return true;
                    }
                }
                *out = ScriptValue{};
                if (!SimpleRead(c, inst, id, out)) {
                    FreeValue(out);
                    return false;  // the general code reads again and words the error
                }
                if (out->kind == VALUE_REAL && out->str) FreeValue(out);
                TagValueAt(r, p);
                sp = p;
                return true;
            }
            return false;
        case Bc::kPop: {
            if (t1 != Bc::kVar) return false;
            uint32_t ref = VM_ReadWord(opnd);
            if ((ref & kSimpleRefMask) != kSimpleRef) return false;
            int32_t inst = Bc::ImmOf(w);
            int32_t id = static_cast<int32_t>(ref & Bc::kVarIdMask);
            ScriptValue v;
            uint32_t size;
            if (t2 == Bc::kVar) {
                if (!r.Has(sp, kValSize) || *r.Tag(sp) != kTagVal) return false;
                std::memcpy(&v, sp, sizeof v);
                size = kValSize;
            } else if (t2 == Bc::kInt || t2 == Bc::kDouble) {
                if (!r.Has(sp, Bc::kSlot) || *r.Tag(sp) != kTagNum) return false;
                v = ScriptValue{};
                if (t2 == Bc::kInt) {
                    int32_t i;
                    std::memcpy(&i, sp, 4);
                    v.val = i;
                } else {
                    std::memcpy(&v.val, sp, 8);
                }
                size = Bc::kSlot;
            } else {
                return false;
            }
            Variable_IndexError = 0;
            if (!v.str && (inst == kInstLocal || inst == kInstSelf || inst == kInstGlobal)) {
                // A number over a number: written straight into the node.
                if (CVariableList* list = SimpleList(c, inst, id)) {
                    if (VariableNode* n = FindNode(list, id); n && !n->value.str) {
                        n->value.kind = v.kind;
                        n->value.val = v.val;
                        sp += size;
                        return true;
                    }
                }
            }
            bool ok;
            switch (inst) {
                case kInstLocal:
                    if (!c.locals) return false;
                    c.locals->SetValue(id, 0, &v);
                    ok = true;
                    break;
                case kInstSelf:
                    RegistersUnknown();
                    ok = Variable_SetValue(c.self, id, 0, &v);
                    break;
                case kInstGlobal:
                    Variable_Global_SetValue(id, 0, &v);
                    ok = true;
                    break;
                case kInstUnspecified:
                    // As the general write: a declared global, else self's own (a built-in
                    // through its setter).
                    RegistersUnknown();
                    if (DeclaredGlobal(id)) {
                        Variable_Global_SetValue(id, 0, &v);
                        ok = true;
                    } else {
                        ok = Variable_SetValue(c.self, id, 0, &v);
                    }
                    break;
                default: return false;
            }
            if (!ok || Variable_IndexError) {
                // A setter has run (and may have said why): the store is over, with its error.
                c.pc = pc;
                StoreFailed(c, id);
                return false;
            }
            if (v.str) MEM_FREE(v.str);
            sp += size;
            return true;
        }
        case Bc::kAdd:
        case Bc::kSub:
        case Bc::kMul:
        case Bc::kDiv:
        case Bc::kRem:
        case Bc::kMod:
        case Bc::kSlt:
        case Bc::kSle:
        case Bc::kSeq:
        case Bc::kSne:
        case Bc::kSge:
        case Bc::kSgt: {
            double rd, ld;
            int32_t ri = 0, li = 0;
            uint32_t rs, ls;
            bool rv, lv, rint, lint;
            if (!FastNumber(r, sp, t1, &rd, &ri, &rs, &rv, &rint)) return false;
            if (!FastNumber(r, sp + rs, t2, &ld, &li, &ls, &lv, &lint)) return false;
            uint8_t* end = sp + rs + ls;
            bool asValue = rv || lv;
            if (rint && lint) {
                switch (op) {
                    case Bc::kAdd: WriteInt(r, sp, end, Int_WrapAdd(li, ri)); return true;
                    case Bc::kSub: WriteInt(r, sp, end, Int_WrapSub(li, ri)); return true;
                    case Bc::kMul: WriteInt(r, sp, end, Int_WrapMul(li, ri)); return true;
                    case Bc::kSlt: WriteInt(r, sp, end, li < ri); return true;
                    case Bc::kSle: WriteInt(r, sp, end, li <= ri); return true;
                    case Bc::kSeq: WriteInt(r, sp, end, li == ri); return true;
                    case Bc::kSne: WriteInt(r, sp, end, li != ri); return true;
                    case Bc::kSge: WriteInt(r, sp, end, li >= ri); return true;
                    case Bc::kSgt: WriteInt(r, sp, end, li > ri); return true;
                    default: return false;  // division and remainder: the general code
                }
            }
            constexpr double e = 1e-5;
            double d = ld - rd;
            switch (op) {
                case Bc::kAdd: WriteReal(r, sp, end, asValue, ld + rd); return true;
                case Bc::kSub: WriteReal(r, sp, end, asValue, d); return true;
                case Bc::kMul: WriteReal(r, sp, end, asValue, ld * rd); return true;
                case Bc::kDiv:
                    if (rint ? ri == 0 : std::fabs(rd) < 1e-10) return false;
                    WriteReal(r, sp, end, asValue, ld / rd);
                    return true;
                case Bc::kRem:
                    if (rint ? ri == 0 : std::fabs(rd) < 1e-10) return false;
                    WriteReal(r, sp, end, asValue, VM_IntegerQuotient(ld, rd));
                    return true;
                case Bc::kMod:
                    if (rint ? ri == 0 : std::fabs(rd) < 1e-10) return false;
                    WriteReal(r, sp, end, asValue, std::fmod(ld, rd));
                    return true;
                case Bc::kSlt: WriteInt(r, sp, end, d < -e); return true;
                case Bc::kSle: WriteInt(r, sp, end, d <= e); return true;
                case Bc::kSeq: WriteInt(r, sp, end, d > -e && d < e); return true;
                case Bc::kSne: WriteInt(r, sp, end, d < -e || d > e); return true;
                case Bc::kSge: WriteInt(r, sp, end, d >= -e); return true;
                default: WriteInt(r, sp, end, d > e); return true;
            }
        }
        case Bc::kConv: {
            double d;
            int32_t i;
            uint32_t size;
            bool isVar, isInt;
            if (t2 == Bc::kVar && t1 == Bc::kBool) {
                if (!r.Has(sp, Bc::kSlot) || *r.Tag(sp) != kTagNum) return false;
                WriteReal(r, sp, sp + Bc::kSlot, true, sp[0] ? 1.0 : 0.0);
                return true;
            }
            if (t1 != Bc::kVar && t1 != Bc::kInt && t1 != Bc::kDouble) return false;
            if (t1 == t2 || !FastNumber(r, sp, t1, &d, &i, &size, &isVar, &isInt)) return false;
            uint8_t* end = sp + size;
            switch (t2) {
                case Bc::kVar: WriteReal(r, sp, end, true, d); return true;
                case Bc::kDouble: WriteReal(r, sp, end, false, d); return true;
                case Bc::kBool: WriteInt(r, sp, end, isInt ? i != 0 : d > 0.5); return true;
                case Bc::kInt: WriteInt(r, sp, end, isInt ? i : Real_Truncate(d)); return true;
                default: return false;
            }
        }
        case Bc::kBt:
        case Bc::kBf: {
            if (!r.Has(sp, Bc::kSlot) || *r.Tag(sp) != kTagNum) return false;
            bool v = sp[0] != 0;
            sp += Bc::kSlot;
            if (v == (op == Bc::kBt)) pc = at + 4 * Bc::BranchOf(w);
            return true;
        }
        case Bc::kB:
            pc = at + 4 * Bc::BranchOf(w);
            return true;
        case Bc::kDup:
            if (((w >> 16) & 0xFF) != Bc::kInt || !r.Has(sp, Bc::kSlot) || *r.Tag(sp) != kTagNum) return false;
            {
                uint64_t bits;
                std::memcpy(&bits, sp, 8);
                PushBits(r, sp, bits);
            }
            return true;
        default:
            return false;
    }
}

// fmod, done in integers when both are whole numbers well inside the exact range (the
// same answer, sign of a zero included).
TAV_VM_INLINE double Remainder(double a, double b) {
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (a > -kExact && a < kExact && b > -kExact && b < kExact) {
        int64_t ia = static_cast<int64_t>(a), ib = static_cast<int64_t>(b);
        if (static_cast<double>(ia) == a && static_cast<double>(ib) == b && ib != 0) {
            double m = static_cast<double>(ia % ib);
            return (m == 0 && std::signbit(a)) ? -0.0 : m;
        }
    }
    return std::fmod(a, b);
}

// Remainder by a whole divisor other than 0 (a statement's integer constant): the same answer
// with the divisor's own tests left out.
TAV_VM_INLINE double RemainderByWhole(double a, int64_t b) {
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (a > -kExact && a < kExact) {
        const int64_t ia = static_cast<int64_t>(a);
        if (static_cast<double>(ia) == a) {
            const double m = static_cast<double>(ia % b);
            return (m == 0 && std::signbit(a)) ? -0.0 : m;
        }
    }
    return std::fmod(a, static_cast<double>(b));
}

// The length of the text in a variable's node as the last append into it left it, trusted
// while no list has stored or freed any variable's text since: a text built piece by piece
// is then never measured again.
struct TextLengthMemo {
    const VariableNode* node = nullptr;
    const char* block = nullptr;
    size_t length = 0;
    uint64_t epoch = 0;
};
TextLengthMemo g_textMemo;

// y (ly bytes, possibly the node's own text) added to the end of the text in n, in n's own
// block, which keeps spare room so that a text built piece by piece is not copied whole at
// every step. False, with nothing changed, past the text limit or without the memory (the
// plain add then reports it).
TAV_VM_INLINE bool AppendToNode(VariableNode* n, const char* y, size_t ly) {
    char* x = n->value.str;
    const TextLengthMemo& m = g_textMemo;
    const size_t lx = !x ? 0
                      : (m.node == n && m.block == x && m.epoch == Variable_TextEpoch) ? m.length
                                                                                       : std::strlen(x);
    const size_t need = lx + ly + 1;
    if (need - 1 > static_cast<size_t>(kMaxRepeatedString)) return false;
    if (!x || MemoryManager::GetSize(x) < need) {
        const size_t room = need + need / 2;
        char* grown = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(room), false));
        if (!grown) grown = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(need), false));
        if (!grown) return false;
        if (lx) std::memcpy(grown, x, lx);
        if (ly) std::memcpy(grown + lx, y, ly);  // y may be x: still the old block
        grown[lx + ly] = 0;
        if (x) MEM_FREE(x);
        n->value.str = grown;
    } else {
        if (ly) std::memmove(x + lx, y, ly);
        x[lx + ly] = 0;
    }
    n->value.kind = VALUE_STRING;
    n->value.val = 0.0;
    g_textMemo = TextLengthMemo{n, n->value.str, lx + ly, Variable_TextEpoch};
    return true;
}

// A number and the constant k under one of the twelve operators, as push.e k and the
// operator would work them out: res for arithmetic with *cmp -1, else *cmp the truth;
// false when the operator must run on its own (division by zero).
TAV_VM_INLINE bool ConstantOp(uint32_t op, double ld, int32_t k, double* res, int* cmp) {
    constexpr double e = 1e-5;
    const double rd = k, d = ld - rd;
    *cmp = -1;
    switch (op) {
        case Bc::kAdd: *res = ld + rd; return true;
        case Bc::kSub: *res = d; return true;
        case Bc::kMul: *res = ld * rd; return true;
        case Bc::kDiv: if (k == 0) return false; *res = ld / rd; return true;
        case Bc::kRem: if (k == 0) return false; *res = VM_IntegerQuotient(ld, rd); return true;
        case Bc::kMod: if (k == 0) return false; *res = Remainder(ld, rd); return true;
        case Bc::kSlt: *cmp = d < -e; return true;
        case Bc::kSle: *cmp = d <= e; return true;
        case Bc::kSeq: *cmp = d > -e && d < e; return true;
        case Bc::kSne: *cmp = d < -e || d > e; return true;
        case Bc::kSge: *cmp = d >= -e; return true;
        default: *cmp = d > e; return true;
    }
}

// Two-operand arithmetic and comparisons with the operand types known in advance.
template <uint32_t Op, uint32_t T1, uint32_t T2>
TAV_VM_INLINE bool ArithT(const Regs& r, uint8_t*& sp) {
    double rd, ld;
    int32_t ri = 0, li = 0;
    uint32_t rs, ls;
    bool rv, lv, rint, lint;
    if (!FastNumber(r, sp, T1, &rd, &ri, &rs, &rv, &rint)) return false;
    if (!FastNumber(r, sp + rs, T2, &ld, &li, &ls, &lv, &lint)) return false;
    uint8_t* end = sp + rs + ls;
    constexpr bool asValue = T1 == Bc::kVar || T2 == Bc::kVar;
    if constexpr (T1 == Bc::kInt && T2 == Bc::kInt) {
        switch (Op) {
            case Bc::kAdd: WriteInt(r, sp, end, Int_WrapAdd(li, ri)); return true;
            case Bc::kSub: WriteInt(r, sp, end, Int_WrapSub(li, ri)); return true;
            case Bc::kMul: WriteInt(r, sp, end, Int_WrapMul(li, ri)); return true;
            case Bc::kSlt: WriteInt(r, sp, end, li < ri); return true;
            case Bc::kSle: WriteInt(r, sp, end, li <= ri); return true;
            case Bc::kSeq: WriteInt(r, sp, end, li == ri); return true;
            case Bc::kSne: WriteInt(r, sp, end, li != ri); return true;
            case Bc::kSge: WriteInt(r, sp, end, li >= ri); return true;
            case Bc::kSgt: WriteInt(r, sp, end, li > ri); return true;
            default: return false;  // division and remainder: the general code
        }
    } else {
        constexpr double e = 1e-5;
        double d = ld - rd;
        constexpr bool intDivisor = T1 == Bc::kInt;
        switch (Op) {
            case Bc::kAdd: WriteReal(r, sp, end, asValue, ld + rd); return true;
            case Bc::kSub: WriteReal(r, sp, end, asValue, d); return true;
            case Bc::kMul: WriteReal(r, sp, end, asValue, ld * rd); return true;
            case Bc::kDiv:
                if (intDivisor ? ri == 0 : std::fabs(rd) < 1e-10) return false;
                WriteReal(r, sp, end, asValue, ld / rd);
                return true;
            case Bc::kRem:
                if (intDivisor ? ri == 0 : std::fabs(rd) < 1e-10) return false;
                WriteReal(r, sp, end, asValue, VM_IntegerQuotient(ld, rd));
                return true;
            case Bc::kMod:
                if (intDivisor ? ri == 0 : std::fabs(rd) < 1e-10) return false;
                WriteReal(r, sp, end, asValue, Remainder(ld, rd));
                return true;
            case Bc::kSlt: WriteInt(r, sp, end, d < -e); return true;
            case Bc::kSle: WriteInt(r, sp, end, d <= e); return true;
            case Bc::kSeq: WriteInt(r, sp, end, d > -e && d < e); return true;
            case Bc::kSne: WriteInt(r, sp, end, d < -e || d > e); return true;
            case Bc::kSge: WriteInt(r, sp, end, d >= -e); return true;
            default: WriteInt(r, sp, end, d > e); return true;
        }
    }
}

// An operator on the two values on top of the stack, as its handler would work it out; false
// (nothing changed) when it declines, as after a division by zero.
TAV_VM_INLINE bool ValueOp(const Regs& r, uint8_t*& sp, uint32_t op) {
    switch (op) {
        case Bc::kAdd: return ArithT<Bc::kAdd, Bc::kVar, Bc::kVar>(r, sp);
        case Bc::kSub: return ArithT<Bc::kSub, Bc::kVar, Bc::kVar>(r, sp);
        case Bc::kMul: return ArithT<Bc::kMul, Bc::kVar, Bc::kVar>(r, sp);
        case Bc::kDiv: return ArithT<Bc::kDiv, Bc::kVar, Bc::kVar>(r, sp);
        case Bc::kRem: return ArithT<Bc::kRem, Bc::kVar, Bc::kVar>(r, sp);
        case Bc::kMod: return ArithT<Bc::kMod, Bc::kVar, Bc::kVar>(r, sp);
        case Bc::kSlt: return ArithT<Bc::kSlt, Bc::kVar, Bc::kVar>(r, sp);
        case Bc::kSle: return ArithT<Bc::kSle, Bc::kVar, Bc::kVar>(r, sp);
        case Bc::kSeq: return ArithT<Bc::kSeq, Bc::kVar, Bc::kVar>(r, sp);
        case Bc::kSne: return ArithT<Bc::kSne, Bc::kVar, Bc::kVar>(r, sp);
        case Bc::kSge: return ArithT<Bc::kSge, Bc::kVar, Bc::kVar>(r, sp);
        default: return ArithT<Bc::kSgt, Bc::kVar, Bc::kVar>(r, sp);
    }
}

// The index an array access takes from a plain variable (push.v x, conv.v.i at `at`) when x
// holds a number; false otherwise.
TAV_VM_INLINE bool PlainIndex(VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at, int32_t* out) {
    const VariableNode* n = PlainNode(c, sites, dec, words, at);
    if (!n || n->value.kind != VALUE_REAL || n->value.str) return false;
    *out = TruncateIndex(n->value.val);
    return true;
}

// push.v a or pop.v.v a (the instruction at p) of the element index of a user array of
// inst, done in place when the element holds a number (or, for a write, the list makes it);
// false, with nothing changed, when the instructions must run one by one.
TAV_VM_INLINE bool IndexedStep(VMContext& c, const Regs& r, uint8_t*& sp, int32_t inst, int32_t index,
                               const uint8_t* p) {
    if (inst != kInstUnspecified && inst != kInstSelf && inst != kInstGlobal) return false;
    if (index < 0) return false;
    const uint32_t w = VM_ReadWord(p);
    const int32_t id = static_cast<int32_t>(VM_ReadWord(p + 4) & Bc::kVarIdMask);
    CVariableList* list = SimpleList(c, inst, id);
    if (!list) return false;
    VariableNode* n = FindNode(list, id);
    ScriptValue* slot = nullptr;
    if (n) {
        const int32_t row = index / kArrayRowStride, col = index % kArrayRowStride;
        if (index == 0) slot = &n->value;
        else if (row < n->rowCount && col < n->rows[row].count) slot = &n->rows[row].values[col];
    }
    if (w == 0xC0050000u) {
        if (!slot || slot->str) return false;
        Variable_IndexError = 0;
        sp -= kValSize;
        StoreNumber(sp, slot->kind, slot->val);
        TagValueAt(r, sp);
        return true;
    }
    if (!r.Has(sp, kValSize) || *r.Tag(sp) != kTagVal) return false;
    ScriptValue v;
    std::memcpy(&v, sp, sizeof v);
    // A missing element of an existing array is made where the write would make it, then
    // filled in place.
    if (!slot && n && !v.str) slot = CVariableList::MakeElement(n, index);
    if (slot && !slot->str && !v.str) {
        slot->kind = v.kind;
        slot->val = v.val;
        Variable_IndexError = 0;
    } else {
        list->SetValue(id, index, &v);
        FreeValue(&v);
    }
    sp += kValSize;
    return true;
}

// The node of a statement's variable or array, found as the plain instructions find it.
TAV_VM_INLINE VariableNode* NodeOf(VMContext& c, const VMExpr::Array& a) {
    CVariableList* list = SimpleList(c, a.inst, a.id);
    return list ? FindNode(list, a.id) : nullptr;
}

// The element an array step of a statement reads or writes, found as the plain instructions
// find it (the index truncated, a row index i x 32000 + j); null when it is not there or the
// index is negative. A write makes a missing element of an existing array.
TAV_VM_INLINE ScriptValue* ElementOf(VariableNode* n, double i, bool rows, double j, bool make) {
    int32_t index = TruncateIndex(i);
    if (rows) index = Int_WrapAdd(Int_WrapMul(index, kArrayRowStride), TruncateIndex(j));
    if (index < 0) return nullptr;
    if (!n) return nullptr;
    if (index == 0) return &n->value;
    constexpr uint32_t kStride = kArrayRowStride;
    const int32_t row = static_cast<int32_t>(static_cast<uint32_t>(index) / kStride);
    const int32_t col = static_cast<int32_t>(static_cast<uint32_t>(index) - static_cast<uint32_t>(row) * kStride);
    if (row < n->rowCount) {
        VariableRow& r = n->rows[row];
        if (col < r.count) return &r.values[col];
        // The next element of a row filled in order, where the row has room: made in place.
        if (make && col == r.count && col < r.capacity) {
            r.values[col] = ScriptValue{};
            r.count = col + 1;
            return &r.values[col];
        }
    }
    return make ? CVariableList::MakeElement(n, index) : nullptr;
}

// Handler choices of the decoded form: the general code, or an inline case.
enum : uint8_t {
    kHGeneral = 0,
    kHPushE,
    kHPushI,
    kHPush8,
    kHPushVar,
    kHPopVar,
    kHB,
    kHBt,
    kHBf,
    kHDupI,
    kHConv,
    kHPushLocal,
    kHPushSelf,
    kHPopLocal,
    kHPopSelf,
    kHPushUnspecified,
    kHPopUnspecified,
    kHStepVariable,     // x += k or x -= k on a plain variable, k a constant
    kHCompareBranch,    // if x < k (or any comparison) with a plain variable x and a constant k
    kHEnd,              // the end of the code, just past its last instruction
    kHAppendVariable,   // x += y on plain variables, run in place when both hold numbers or texts
    kHIndexedVariable,  // a[i] read or written, with a constant instance and a plain variable i
    kHConstantOperand,  // push.e k, then an operator taking k and the value below it
    kHPushGlobal,
    kHPopGlobal,
    kHPushBuiltin,      // push.v of a built-in variable of self or the unspecified instance
    kHCompareBuiltin,   // if x < k (or any comparison) with such a built-in variable x
    kHAddPop,           // add.v.v, then pop.v.v into a plain variable
    kHVariableConstant, // push.v x of a plain variable, push.e k, then an operator on the two
    kHAppendLiteral,    // x += "text" on a plain variable
    kHIndexed2D,        // a[i, j] read or written, with a constant instance and plain variables i, j
    kHVariableVariable, // push.v x, push.v y of plain variables, then an operator on the two
    kHArith = 32,  // + operator x 9 + right type x 3 + left type (value, int, double)
    kHPushArgument = kHArith + 108,  // + n: push.v of argumentn, read from its register
    kHStepLocal = kHPushArgument + 16,  // kHStepVariable on a local, its constant kept in the site
    kHCompareLocal,                     // kHCompareBranch on a local, likewise
    kHExprLocal,    // a statement storing arithmetic, run as one step (VMExpr)
    kHStepLoop,     // kHStepLocal, then the branch back to the loop's kHCompareLocal and its test
    kHForLoop,      // + comparison - slt: kHStepLoop when the test is of the same local
    kHPopEnv = kHForLoop + 6,  // popenv: the next instance of a `with` walk
    kHStepBuiltin,  // x += k or x -= k on a built-in variable of self or the unspecified instance
    kHArgumentConstant,  // push.v argumentn, push.e k, then an operator on the two
    kHArgumentArgument,  // push.v argumentn, push.v argumentm, then an operator on the two
};

constexpr uint32_t kArithOps[12] = {Bc::kAdd, Bc::kSub, Bc::kMul, Bc::kDiv, Bc::kRem, Bc::kMod,
                                    Bc::kSlt, Bc::kSle, Bc::kSeq, Bc::kSne, Bc::kSge, Bc::kSgt};

// A built-in variable read as its getter would read it, straight from the register when it
// is an argument holding a number; false when the getter refuses.
TAV_VM_INLINE bool ReadBuiltin(CInstance* self, int32_t id, ScriptValue* out) {
    if (id >= 0 && id < kMaxBuiltinVariables) {
        if (const int k = g_BuiltinArgument[id] - 1; k >= 0) {
            const ScriptValue& a = g_Arguments[k];
            if ((a.kind & 0xFFFF) != VALUE_STRING) {
                *out = ScriptValue{a.kind, nullptr, a.val};
                return true;
            }
        }
    }
    return Variable_GetValue(self, id, 0, out);
}

int ArithTypeIndex(uint32_t t) { return t == Bc::kVar ? 0 : t == Bc::kInt ? 1 : t == Bc::kDouble ? 2 : -1; }

uint8_t DecodeHandler(uint32_t w, const uint8_t* opnd) {
    uint32_t op = Bc::OpOf(w), t1 = Bc::T1Of(w), t2 = Bc::T2Of(w);
    switch (op) {
        case Bc::kPush:
            if (t1 == Bc::kImm) return kHPushE;
            if (t1 == Bc::kInt) return kHPushI;
            if (t1 == Bc::kDouble || t1 == Bc::kLong) return kHPush8;
            if (t1 == Bc::kVar) {
                uint32_t ref = VM_ReadWord(opnd);
                if ((ref & kSimpleRefMask) == kSimpleRef && (ref & Bc::kVarIdMask) >= 10000) {
                    if (Bc::ImmOf(w) == kInstLocal) return kHPushLocal;
                    if (Bc::ImmOf(w) == kInstSelf) return kHPushSelf;
                    if (Bc::ImmOf(w) == kInstUnspecified) return kHPushUnspecified;
                    if (Bc::ImmOf(w) == kInstGlobal) return kHPushGlobal;
                }
                if ((ref & kSimpleRefMask) == kSimpleRef && (ref & Bc::kVarIdMask) < 10000 &&
                    (Bc::ImmOf(w) == kInstSelf || Bc::ImmOf(w) == kInstUnspecified)) {
                    if (int k = Variable_BuiltIn_ArgumentRegister(static_cast<int32_t>(ref & Bc::kVarIdMask)); k >= 0)
                        return static_cast<uint8_t>(kHPushArgument + k);
                    return kHPushBuiltin;
                }
                return kHPushVar;
            }
            return kHGeneral;
        case Bc::kPop:
            if (t1 != Bc::kVar) return kHGeneral;
            if (t2 == Bc::kVar) {
                uint32_t ref = VM_ReadWord(opnd);
                if ((ref & kSimpleRefMask) == kSimpleRef && (ref & Bc::kVarIdMask) >= 10000) {
                    if (Bc::ImmOf(w) == kInstLocal) return kHPopLocal;
                    if (Bc::ImmOf(w) == kInstSelf) return kHPopSelf;
                    if (Bc::ImmOf(w) == kInstUnspecified) return kHPopUnspecified;
                    if (Bc::ImmOf(w) == kInstGlobal) return kHPopGlobal;
                }
            }
            return kHPopVar;
        case Bc::kB: return kHB;
        case Bc::kBt: return kHBt;
        case Bc::kBf: return kHBf;
        case Bc::kDup: return ((w >> 16) & 0xFF) == Bc::kInt ? kHDupI : kHGeneral;
        case Bc::kConv: return kHConv;
        case Bc::kPopEnv: return ((w >> 16) & 0xFF) == 0xF0 ? kHGeneral : kHPopEnv;
        default: break;
    }
    for (int i = 0; i < 12; ++i) {
        if (kArithOps[i] != op) continue;
        int a = ArithTypeIndex(t1), b = ArithTypeIndex(t2);
        if (a < 0 || b < 0) return kHGeneral;
        return static_cast<uint8_t>(kHArith + i * 9 + a * 3 + b);
    }
    return kHGeneral;
}

// A plain user variable of locals, self, the unspecified instance or the globals, read by
// push.v.
bool PlainRead(uint32_t w, uint32_t ref) {
    if (Bc::OpOf(w) != Bc::kPush || Bc::T1Of(w) != Bc::kVar) return false;
    if ((ref & kSimpleRefMask) != kSimpleRef || (ref & Bc::kVarIdMask) < 10000) return false;
    int32_t inst = Bc::ImmOf(w);
    return inst == kInstLocal || inst == kInstSelf || inst == kInstUnspecified || inst == kInstGlobal;
}

// push.e k or push.i k: its size, 0 for anything else.
int32_t ConstantPushSize(uint32_t w) {
    if ((w & 0xFFFF0000u) == 0xC00F0000u) return 4;
    if (w == 0xC0020000u) return 8;
    return 0;
}

// Recognises the sequences that run as one step: the handler for the instruction at `at`
// when one starts there, else kHGeneral.
uint8_t DecodeSequence(const uint8_t* data, int32_t len, int32_t at) {
    // push.v x, push.s text, add.s.v, pop.v.v x.
    if (len - at >= 28 && PlainRead(VM_ReadWord(data + at), VM_ReadWord(data + at + 4)) &&
        VM_ReadWord(data + at + 8) == 0xC0060000u && VM_ReadWord(data + at + 16) == 0x08560000u &&
        VM_ReadWord(data + at + 20) == (0x41550000u | (VM_ReadWord(data + at) & 0xFFFFu)) &&
        VM_ReadWord(data + at + 24) == VM_ReadWord(data + at + 4))
        return kHAppendLiteral;
    if (len - at >= 12 && VM_ReadWord(data + at) == 0x08550000u) {
        uint32_t w1 = VM_ReadWord(data + at + 4);
        if ((w1 & 0xFFFF0000u) == 0x41550000u) {
            uint32_t ref = VM_ReadWord(data + at + 8);
            int32_t inst = Bc::ImmOf(w1);
            if ((ref & kSimpleRefMask) == kSimpleRef && (ref & Bc::kVarIdMask) >= 10000 &&
                (inst == kInstLocal || inst == kInstSelf || inst == kInstUnspecified || inst == kInstGlobal))
                return kHAddPop;
        }
        return kHGeneral;
    }
    if (len - at >= 8 && ConstantPushSize(VM_ReadWord(data + at)) == 4) {
        uint32_t w1 = VM_ReadWord(data + at + 4);
        if ((w1 & 0x00FFFFFFu) == 0x00520000u)
            for (uint32_t op : kArithOps)
                if (Bc::OpOf(w1) == op) return kHConstantOperand;
    }
    if (len - at < 24) return kHGeneral;
    uint32_t w0 = VM_ReadWord(data + at);
    uint32_t r0 = VM_ReadWord(data + at + 4);
    // push.e inst, push.v i, conv.v.i, then push.v a or pop.v.v a with both taken from the stack.
    if (ConstantPushSize(w0) == 4 && PlainRead(r0, VM_ReadWord(data + at + 8)) &&
        VM_ReadWord(data + at + 12) == 0x03250000u) {
        uint32_t w3 = VM_ReadWord(data + at + 16), ref = VM_ReadWord(data + at + 20);
        if ((w3 == 0xC0050000u || w3 == 0x41550000u) && (ref & kSimpleRefMask) == 0 && (ref & Bc::kVarIdMask) >= 10000)
            return kHIndexedVariable;
        // push.i 32000, mul.i.i, push.v j, conv.v.i, add.i.i, then the push.v or pop.v.v.
        if (len - at >= 52 && w3 == 0xC0020000u && static_cast<int32_t>(ref) == kArrayRowStride &&
            VM_ReadWord(data + at + 24) == 0x04220000u && PlainRead(VM_ReadWord(data + at + 28), VM_ReadWord(data + at + 32)) &&
            VM_ReadWord(data + at + 36) == 0x03250000u && VM_ReadWord(data + at + 40) == 0x08220000u) {
            uint32_t w8 = VM_ReadWord(data + at + 44), ref8 = VM_ReadWord(data + at + 48);
            if ((w8 == 0xC0050000u || w8 == 0x41550000u) && (ref8 & kSimpleRefMask) == 0 && (ref8 & Bc::kVarIdMask) >= 10000)
                return kHIndexed2D;
        }
    }
    if (Bc::OpOf(w0) == Bc::kPush && Bc::T1Of(w0) == Bc::kVar && (r0 & kSimpleRefMask) == kSimpleRef &&
        (r0 & Bc::kVarIdMask) < 10000 && (Bc::ImmOf(w0) == kInstSelf || Bc::ImmOf(w0) == kInstUnspecified)) {
        // Two arguments and an operator on the two (the body of many a script).
        if (const int32_t id0 = static_cast<int32_t>(r0 & Bc::kVarIdMask); len - at >= 20 && id0 < kMaxBuiltinVariables) {
            const uint32_t w1 = VM_ReadWord(data + at + 8), r1 = VM_ReadWord(data + at + 12);
            const int32_t id1 = static_cast<int32_t>(r1 & Bc::kVarIdMask);
            const uint32_t w2 = VM_ReadWord(data + at + 16);
            if (Bc::OpOf(w1) == Bc::kPush && Bc::T1Of(w1) == Bc::kVar && (r1 & kSimpleRefMask) == kSimpleRef &&
                id1 < kMaxBuiltinVariables && (Bc::ImmOf(w1) == kInstSelf || Bc::ImmOf(w1) == kInstUnspecified) &&
                (w2 & 0x00FFFFFFu) == 0x00550000u && Variable_BuiltIn_ArgumentRegister(id0) >= 0 && Variable_BuiltIn_ArgumentRegister(id1) >= 0)
                for (uint32_t op : kArithOps)
                    if (Bc::OpOf(w2) == op) return kHArgumentArgument;
        }
        int32_t k = ConstantPushSize(VM_ReadWord(data + at + 8));
        if (!k || at + 8 + k + 8 > len) return kHGeneral;
        uint32_t w2 = VM_ReadWord(data + at + 8 + k), w3 = VM_ReadWord(data + at + 8 + k + 4);
        uint32_t op2 = Bc::OpOf(w2);
        if ((w2 == 0x08520000u || w2 == 0x09520000u) && at + 8 + k + 12 <= len &&
            w3 == (0x41550000u | (w0 & 0xFFFFu)) && VM_ReadWord(data + at + 8 + k + 8) == r0 &&
            Variable_BuiltIn_ArgumentRegister(static_cast<int32_t>(r0 & Bc::kVarIdMask)) < 0)
            return kHStepBuiltin;
        if (op2 >= Bc::kSlt && op2 <= Bc::kSgt && (w2 & 0x00FFFFFFu) == 0x00520000u &&
            (Bc::OpOf(w3) == Bc::kBt || Bc::OpOf(w3) == Bc::kBf)) {
            return kHCompareBuiltin;
        }
        // argumentn, push.e k and an operator on the two (as in a call's arguments).
        if (const int32_t id = static_cast<int32_t>(r0 & Bc::kVarIdMask);
            k == 4 && (w2 & 0x00FFFFFFu) == 0x00520000u && id < kMaxBuiltinVariables && Variable_BuiltIn_ArgumentRegister(id) >= 0)
            for (uint32_t op : kArithOps)
                if (op2 == op) return kHArgumentConstant;
        return kHGeneral;
    }
    if (!PlainRead(w0, r0)) return kHGeneral;
    uint32_t w1 = VM_ReadWord(data + at + 8);
    if (len - at >= 28 && PlainRead(w1, VM_ReadWord(data + at + 12)) && VM_ReadWord(data + at + 16) == 0x08550000u &&
        VM_ReadWord(data + at + 20) == (0x41550000u | (w0 & 0xFFFFu)) && VM_ReadWord(data + at + 24) == r0)
        return kHAppendVariable;
    // push.v x, push.v y, then an operator on two values.
    if (len - at >= 20 && PlainRead(w1, VM_ReadWord(data + at + 12))) {
        const uint32_t w2 = VM_ReadWord(data + at + 16);
        if ((w2 & 0x00FFFFFFu) == 0x00550000u)
            for (uint32_t op : kArithOps)
                if (Bc::OpOf(w2) == op) return kHVariableVariable;
        return kHGeneral;
    }
    int32_t k = ConstantPushSize(w1);
    if (!k || at + 8 + k + 4 > len) return kHGeneral;
    uint32_t w2 = VM_ReadWord(data + at + 8 + k);
    int32_t at3 = at + 8 + k + 4;
    if (at3 + 4 > len) return kHGeneral;
    uint32_t w3 = VM_ReadWord(data + at3);
    if ((w2 == 0x08520000u || w2 == 0x09520000u) && at3 + 8 <= len && w3 == (0x41550000u | (w0 & 0xFFFFu)) &&
        VM_ReadWord(data + at3 + 4) == r0)
        return kHStepVariable;
    uint32_t op2 = Bc::OpOf(w2);
    if (op2 >= Bc::kSlt && op2 <= Bc::kSgt && (w2 & 0x00FFFFFFu) == 0x00520000u &&
        (Bc::OpOf(w3) == Bc::kBt || Bc::OpOf(w3) == Bc::kBf))
        return kHCompareBranch;
    if (k == 4 && (w2 & 0x00FFFFFFu) == 0x00520000u)
        for (uint32_t op : kArithOps)
            if (op2 == op) return kHVariableConstant;
    return kHGeneral;
}

// push.v or pop.v of a plain local (the word and its reference).
bool LocalAccess(uint32_t w, uint32_t ref) {
    return (Bc::OpOf(w) == Bc::kPush || Bc::OpOf(w) == Bc::kPop) && Bc::T1Of(w) == Bc::kVar &&
           Bc::ImmOf(w) == kInstLocal && (ref & kSimpleRefMask) == kSimpleRef && (ref & Bc::kVarIdMask) >= 10000;
}

// push.v or pop.v that can reach the locals: one naming them, or one whose instance is
// taken from the stack at run time.
bool ReachesLocals(uint32_t w, uint32_t ref) {
    if ((Bc::OpOf(w) != Bc::kPush && Bc::OpOf(w) != Bc::kPop) || Bc::T1Of(w) != Bc::kVar) return false;
    if (!(ref & Bc::kVarInstImmediate)) return true;
    return !(ref & Bc::kVarInstIdOffset) && Bc::ImmOf(w) == kInstLocal;
}

// The handlers of calls and returns, numbered apart from the others.
enum : uint8_t {
    kHCallScript = 200,  // call.i of a script
    kHReturnValue,       // ret.v
    kHCallLocals,        // push.v of locals, each an argument of the call.i of a script after them
};

// The handlers of their own for a call of a script and for ret.v.
uint8_t CallHandler(uint32_t w, const uint8_t* opnd) {
    if (Bc::OpOf(w) == Bc::kRet && Bc::T1Of(w) == Bc::kVar) return kHReturnValue;
    if (Bc::OpOf(w) != Bc::kCall || Bc::T1Of(w) != Bc::kInt) return kHGeneral;
    const int32_t f = static_cast<int32_t>(VM_ReadWord(opnd));
    return f >= kScriptIndexBase && f < kExtensionIndexBase ? static_cast<uint8_t>(kHCallScript) : static_cast<uint8_t>(kHGeneral);
}

// kHCallLocals for the first of the pushes of locals that are all the arguments of a script's
// call (their count kept in the decoded byte after the handler), else kHPushLocal.
uint8_t CallOfLocals(const VMBuffer* code, int32_t at) {
    const uint8_t* data = code->data;
    int32_t m = 0, p = at;
    while (m < kMaxArguments && p + 8 <= code->size && LocalAccess(VM_ReadWord(data + p), VM_ReadWord(data + p + 4)) &&
           Bc::OpOf(VM_ReadWord(data + p)) == Bc::kPush) {
        ++m;
        p += 8;
    }
    if (p + 8 > code->size) return kHPushLocal;
    const uint32_t w = VM_ReadWord(data + p);
    if (CallHandler(w, data + p + 4) != kHCallScript || Bc::ImmOf(w) != m) return kHPushLocal;
    code->decoded[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(m);
    return kHCallLocals;
}

// Gives the local access at `at` (8 bytes long) a site of its own, its number in the decoded
// bytes of the operand word, and answers the handler to run there: a step or a test of
// the local against a constant keeps the constant and its targets in the site. Past the
// last number every access shares site 0, which keeps nothing.
uint8_t NumberSite(const VMBuffer* code, int32_t at, uint8_t h) {
    constexpr size_t kNoSite = 0xFFFFFF;
    if (code->sites.size() >= kNoSite) return h;
    const uint32_t n = static_cast<uint32_t>(code->sites.size());
    VMSite& s = code->sites.emplace_back();
    const uint32_t offset = n * static_cast<uint32_t>(sizeof(VMSite));
    std::memcpy(code->decoded.data() + at + 4, &offset, 4);
    if (h != kHStepVariable && h != kHCompareBranch) return h;
    // The same reading of the constant and the words after it as the general handler's.
    const uint8_t* words = code->data;
    const uint32_t w1 = VM_ReadWord(words + at + 8);
    const bool shortPush = (w1 & 0xFFFF0000u) == 0xC00F0000u;
    const int32_t k = shortPush ? Bc::ImmOf(w1) : static_cast<int32_t>(VM_ReadWord(words + at + 12));
    const int32_t at2 = at + 8 + (shortPush ? 4 : 8);
    const uint32_t w2 = VM_ReadWord(words + at2);
    if (h == kHStepVariable) {
        s.k = Bc::OpOf(w2) == Bc::kAdd ? static_cast<double>(k) : -static_cast<double>(k);
        s.next = at2 + 4 + 8;
        return kHStepLocal;
    }
    const int32_t at3 = at2 + 4;
    const uint32_t w3 = VM_ReadWord(words + at3);
    s.k = static_cast<double>(k);
    s.op = Bc::OpOf(w2);
    s.branchIfTrue = Bc::OpOf(w3) == Bc::kBt;
    s.taken = at3 + 4 * Bc::BranchOf(w3);
    s.next = at3 + 4;
    return kHCompareLocal;
}

// The handlers a statement run as one step may take the place of: each does no more than
// the statement's first instructions would.
bool ExpressionMayStart(uint8_t h) {
    return h == kHPushLocal || h == kHPushE || h == kHPushI || h == kHPush8 || h == kHVariableVariable ||
           h == kHVariableConstant || h == kHConstantOperand || h == kHIndexedVariable || h == kHIndexed2D ||
           h == kHPushSelf || h == kHPushUnspecified || h == kHPushGlobal;
}

// A step whose operand is the result of the step just before it (slot prev) becomes the form
// that takes the operand from the register where that step left it.
void ChainStep(VMExpr::Op& o, uint8_t prev) {
    using E = VMExpr;
    struct Variants {
        uint8_t x, y;  // the form for an operand a, for an operand b (0: none)
    };
    static constexpr Variants kVariants[] = {
        {0, 0},                                    // kLoad
        {E::kAddX, 0},                             // kAdd (b is swapped into a)
        {E::kSubX, E::kSubY},                      // kSub
        {E::kMulX, 0},                             // kMul (b is swapped into a)
        {E::kDivX, E::kDivY},                      // kDiv
        {E::kRemX, E::kRemY},                      // kRem
        {E::kModX, 0},                             // kMod (its divisor is a constant)
        {E::kDivCheckedX, E::kDivCheckedY},        // kDivChecked
        {E::kRemCheckedX, E::kRemCheckedY},        // kRemChecked
        {E::kModCheckedX, E::kModCheckedY},        // kModChecked
        {E::kElementX, 0},                         // kElement
        {E::kElement2X, 0},                        // kElement2 (its second index is a local)
        {0, E::kStoreX},                           // kStore
        {0, E::kStoreElementX},                    // kStoreElement
        {0, E::kStoreElement2X},                   // kStoreElement2
        {0, 0},                                    // kVariable
        {0, E::kStoreVariableX},                   // kStoreVariable
    };
    static_assert(std::size(kVariants) == E::kStoreVariable + 1, "one entry per plain step");
    if (o.code > E::kStoreVariable) return;
    if ((o.code == E::kAdd || o.code == E::kMul) && o.b == prev) std::swap(o.a, o.b);
    const Variants v = kVariants[o.code];
    if (v.x && o.a == prev) o.code = v.x;
    else if (v.y && o.b == prev) o.code = v.y;
}

// Reads the statement starting at `at` when it is a store into a local, a plain variable or
// an array element of arithmetic on those and constants, in the operand types the
// instructions name: true with the program in e, false for anything else (text, calls,
// comparisons, two integers).
bool DecodeExpression(const uint8_t* data, int32_t len, int32_t at, VMExpr* e) {
    enum : uint32_t { kIndex = 100, kIndex2 };  // an element's index, still waiting for its array
    struct Item {
        uint8_t slot;
        uint32_t type;       // Bc::kVar, Bc::kInt, Bc::kDouble, or an index
        uint8_t second;  // kIndex2: the second index
        int32_t inst;    // an index: the instance of the array
        bool immediate;  // a constant pushed by push.e
    };  // made by aggregate initialisation: members not named are zero
    // Items and the program are written before they are read: nothing is cleared first (this
    // runs at many places of every unit checked, execute_string's included).
    Item stack[8];
    int depth = 0;
    VMExpr::Op ops[VMExpr::kMaxOps];
    e->next = 0;
    e->loopAt = -1;
    e->loopLocal = -1;
    e->localCount = e->constCount = e->opCount = e->arrayCount = 0;
    e->stamp = 0;
    auto localOf = [&](int32_t id) -> int {
        for (int j = 0; j < e->localCount; ++j)
            if (e->ids[j] == id) return j;
        if (e->localCount == VMExpr::kMaxLocals) return -1;
        e->ids[e->localCount] = id;
        return e->localCount++;
    };
    // A plain variable of self, global or the unspecified instance (push.v x or pop.v.v x).
    auto variableOf = [&](int32_t inst, uint32_t ref) -> int {
        if (e->arrayCount == VMExpr::kMaxArrays) return -1;
        e->arrays[e->arrayCount] = {inst, static_cast<int32_t>(ref & Bc::kVarIdMask)};
        return e->arrayCount++;
    };
    // An array of a user variable named with the index on the stack (push.v a or pop.v.v a).
    auto arrayOf = [&](const Item& index, uint32_t ref) -> int {
        if ((ref & kSimpleRefMask) != 0 || (ref & Bc::kVarIdMask) < 10000) return -1;
        if (index.inst != kInstUnspecified && index.inst != kInstSelf && index.inst != kInstGlobal) return -1;
        return variableOf(index.inst, ref);
    };
    auto finish = [&](VMExpr::Op store, int32_t next) {
        // Every local is loaded first (the loads also check that each holds a number), the
        // operators run on the slots, and the result is stored.
        int n = 0;
        for (int j = 0; j < e->localCount; ++j)
            e->program[n++] = {VMExpr::kLoad, static_cast<uint8_t>(j), 0, static_cast<uint8_t>(j), 0};
        for (int i = 0; i < e->opCount; ++i) {
            e->program[n] = ops[i];
            if (i > 0) ChainStep(e->program[n], ops[i - 1].d);
            ++n;
        }
        e->program[n] = store;
        if (e->opCount > 0) ChainStep(e->program[n], ops[e->opCount - 1].d);
        e->next = next;
        return true;
    };
    for (int32_t p = at; p + 4 <= len;) {
        const uint32_t w = VM_ReadWord(data + p);
        const uint32_t op = Bc::OpOf(w);
        if (op == Bc::kPush) {
            if (depth == 8) return false;
            if (Bc::T1Of(w) == Bc::kVar) {
                if (p + 8 > len) return false;
                const uint32_t ref = VM_ReadWord(data + p + 4);
                if (w == 0xC0050000u && depth > 0 && stack[depth - 1].type >= kIndex) {
                    // An element read: a[i] or a[i, j].
                    const Item index = stack[--depth];
                    const int k = arrayOf(index, ref);
                    if (k < 0 || e->opCount == VMExpr::kMaxOps) return false;
                    const uint8_t slot = static_cast<uint8_t>(VMExpr::kTempBase + e->opCount);
                    ops[e->opCount++] = {index.type == kIndex ? VMExpr::kElement : VMExpr::kElement2, index.slot,
                                         index.second, slot, static_cast<uint8_t>(k)};
                    stack[depth++] = {slot, Bc::kVar};
                    p += 8;
                    continue;
                }
                if (PlainRead(w, ref) && Bc::ImmOf(w) != kInstLocal) {
                    // A variable of self, global or the unspecified instance, read whole.
                    const int k = variableOf(Bc::ImmOf(w), ref);
                    if (k < 0 || e->opCount == VMExpr::kMaxOps) return false;
                    const uint8_t slot = static_cast<uint8_t>(VMExpr::kTempBase + e->opCount);
                    ops[e->opCount++] = {VMExpr::kVariable, 0, 0, slot, static_cast<uint8_t>(k)};
                    stack[depth++] = {slot, Bc::kVar};
                    p += 8;
                    continue;
                }
                if (!LocalAccess(w, ref)) return false;
                const int j = localOf(static_cast<int32_t>(ref & Bc::kVarIdMask));
                if (j < 0) return false;
                stack[depth++] = {static_cast<uint8_t>(j), Bc::kVar};
                p += 8;
                continue;
            }
            double k;
            uint32_t type = Bc::kInt;
            const bool immediate = (w & 0xFFFF0000u) == 0xC00F0000u;
            if (immediate) {
                k = Bc::ImmOf(w);
                p += 4;
            } else if (w == 0xC0020000u && p + 8 <= len) {
                k = static_cast<int32_t>(VM_ReadWord(data + p + 4));
                p += 8;
            } else if (w == 0xC0000000u && p + 12 <= len) {
                std::memcpy(&k, data + p + 4, 8);
                type = Bc::kDouble;
                p += 12;
            } else {
                return false;
            }
            if (e->constCount == VMExpr::kMaxConstants) return false;
            e->slots[VMExpr::kConstBase + e->constCount] = k;
            Item item{static_cast<uint8_t>(VMExpr::kConstBase + e->constCount++), type};
            item.immediate = immediate;
            stack[depth++] = item;
            continue;
        }
        if (w == 0x03250000u) {
            // conv.v.i of a number over push.e inst: an element's index. Its row form follows
            // as the generator writes it: push.i 32000, mul.i.i, push.v j, conv.v.i, add.i.i.
            if (depth < 2 || stack[depth - 1].type != Bc::kVar || !stack[depth - 2].immediate) return false;
            Item index{stack[depth - 1].slot, kIndex};
            index.inst = static_cast<int32_t>(e->slots[stack[depth - 2].slot]);
            depth -= 2;
            p += 4;
            if (p + 28 <= len && VM_ReadWord(data + p) == 0xC0020000u &&
                static_cast<int32_t>(VM_ReadWord(data + p + 4)) == kArrayRowStride && VM_ReadWord(data + p + 8) == 0x04220000u &&
                LocalAccess(VM_ReadWord(data + p + 12), VM_ReadWord(data + p + 16)) && Bc::OpOf(VM_ReadWord(data + p + 12)) == Bc::kPush &&
                VM_ReadWord(data + p + 20) == 0x03250000u && VM_ReadWord(data + p + 24) == 0x08220000u) {
                const int j = localOf(static_cast<int32_t>(VM_ReadWord(data + p + 16) & Bc::kVarIdMask));
                if (j < 0) return false;
                index.type = kIndex2;
                index.second = static_cast<uint8_t>(j);
                p += 28;
            }
            stack[depth++] = index;
            continue;
        }
        if (op == Bc::kPop) {
            if ((w & 0xFFFF0000u) != 0x41550000u || p + 8 > len) return false;
            const uint32_t ref = VM_ReadWord(data + p + 4);
            if (w == 0x41550000u && depth == 2 && stack[1].type >= kIndex && stack[0].type == Bc::kVar) {
                // An element written: a[i] := value, a[i, j] := value.
                const int k = arrayOf(stack[1], ref);
                if (k < 0) return false;
                const bool two = stack[1].type == kIndex2;
                return finish({two ? VMExpr::kStoreElement2 : VMExpr::kStoreElement, stack[1].slot, stack[0].slot,
                               two ? stack[1].second : uint8_t(0), static_cast<uint8_t>(k)},
                              p + 8);
            }
            if (depth != 1 || stack[0].type != Bc::kVar) return false;
            if (PlainRead(0xC0050000u | (w & 0xFFFFu), ref) && Bc::ImmOf(w) != kInstLocal) {
                const int k = variableOf(Bc::ImmOf(w), ref);
                if (k < 0) return false;
                return finish({VMExpr::kStoreVariable, 0, stack[0].slot, 0, static_cast<uint8_t>(k)}, p + 8);
            }
            if (!LocalAccess(w, ref)) return false;
            const int target = localOf(static_cast<int32_t>(ref & Bc::kVarIdMask));
            if (target < 0) return false;
            return finish({VMExpr::kStore, static_cast<uint8_t>(target), stack[0].slot, 0, 0}, p + 8);
        }
        if ((w & 0x00FFFFu) != 0 || (op != Bc::kAdd && op != Bc::kSub && op != Bc::kMul && op != Bc::kDiv &&
                                    op != Bc::kRem && op != Bc::kMod))
            return false;
        if (depth < 2 || e->opCount == VMExpr::kMaxOps) return false;
        const Item b = stack[--depth], a = stack[--depth];
        if (a.type >= kIndex || b.type >= kIndex) return false;
        if (Bc::T1Of(w) != b.type || Bc::T2Of(w) != a.type) return false;
        if (a.type == Bc::kInt && b.type == Bc::kInt) return false;  // integer arithmetic of its own
        uint8_t code = op == Bc::kAdd ? VMExpr::kAdd : op == Bc::kSub ? VMExpr::kSub : op == Bc::kMul ? VMExpr::kMul
                     : op == Bc::kDiv ? VMExpr::kDiv : op == Bc::kRem ? VMExpr::kRem : VMExpr::kMod;
        if (code >= VMExpr::kDiv) {
            // An integer divisor is a constant: zero is left to the instructions, which report it.
            if (b.type == Bc::kInt) {
                if (e->slots[b.slot] == 0) return false;
            } else {
                code = static_cast<uint8_t>(code + (VMExpr::kDivChecked - VMExpr::kDiv));
            }
        }
        const uint8_t slot = static_cast<uint8_t>(VMExpr::kTempBase + e->opCount);
        ops[e->opCount++] = {code, a.slot, b.slot, slot, 0};
        stack[depth++] = {slot, (a.type == Bc::kVar || b.type == Bc::kVar) ? Bc::kVar : Bc::kDouble};
        p += 4;
    }
    return false;
}

// The pure form of a script's code (see VMPure): the stack's types are followed through the
// code, and anything outside the form leaves the script without one.
void DecodePure(const VMBuffer* code) {
    VMPure& pure = code->pure;
    pure = VMPure{};
    const uint8_t* data = code->data;
    const int32_t len = code->size;
    // Such scripts are small; a long unit is not looked through.
    if (len > 4096) return;
    // The stack as the code leaves it at an offset: the type of each entry, the top last.
    struct State {
        bool known = false;
        uint8_t depth = 0;
        uint8_t types[VMPure::kMaxDepth];
        int32_t Bytes() const {
            int32_t b = 0;
            for (int i = 0; i < depth; ++i) b += types[i] == Bc::kVar ? static_cast<int32_t>(kValSize) : Bc::kSlot;
            return b;
        }
        bool operator==(const State& o) const { return depth == o.depth && std::memcmp(types, o.types, depth) == 0; }
    };
    // Kept between checks, as the check's own tables are: most units are not of this form and
    // are left at their first instructions, so allocating for each would cost more than that.
    static thread_local std::vector<State> at;       // the states branches carry forward
    static thread_local std::vector<int32_t> opAt;   // the op each offset starts
    static thread_local std::vector<VMPure::Op> ops;
    at.assign(static_cast<size_t>(len) / 4 + 1, State{});
    opAt.assign(static_cast<size_t>(len) / 4 + 1, -1);
    ops.clear();
    State s;
    s.known = true;
    int32_t maxBytes = 0;
    auto forward = [&](int32_t from, int32_t to, const State& st) {
        if (to <= from || to > len) return false;
        State& t = at[static_cast<size_t>(to) / 4];
        if (t.known && !(t == st)) return false;
        t = st;
        return true;
    };
    auto valueAmong = [](uint32_t w, const State& st) {
        return st.depth >= 2 && Bc::T1Of(w) == st.types[st.depth - 1] && Bc::T2Of(w) == st.types[st.depth - 2] &&
               (st.types[st.depth - 1] == Bc::kVar || st.types[st.depth - 2] == Bc::kVar);
    };
    for (int32_t pc = 0; pc < len;) {
        const uint32_t w = VM_ReadWord(data + pc);
        const uint32_t op = Bc::OpOf(w);
        const int32_t size = static_cast<int32_t>(Bc::InstrSize(w));
        const State& joined = at[static_cast<size_t>(pc) / 4];
        if (joined.known) {
            if (s.known && !(s == joined)) return;
            s = joined;
        }
        opAt[static_cast<size_t>(pc) / 4] = static_cast<int32_t>(ops.size());
        if (!s.known) {  // not reached: nothing runs it
            pc += size;
            continue;
        }
        maxBytes = std::max(maxBytes, s.Bytes());
        VMPure::Op o;
        auto push = [&](uint8_t type) {
            if (s.depth == VMPure::kMaxDepth) return false;
            s.types[s.depth++] = type;
            return true;
        };
        if ((w & 0xFFFF0000u) == 0xC0050000u) {
            const uint32_t ref = VM_ReadWord(data + pc + 4);
            const int32_t id = static_cast<int32_t>(ref & Bc::kVarIdMask);
            if ((ref & kSimpleRefMask) != kSimpleRef || id >= kMaxBuiltinVariables ||
                (Bc::ImmOf(w) != kInstSelf && Bc::ImmOf(w) != kInstUnspecified) ||
                Variable_BuiltIn_ArgumentRegister(id) < 0 || !push(Bc::kVar))
                return;
            o.code = VMPure::kArgument;
            o.id = id;
        } else if ((w & 0xFFFF0000u) == 0xC00F0000u || w == 0xC0020000u || w == 0xC0000000u) {
            o.code = VMPure::kConstant;
            if (w == 0xC0000000u) {
                std::memcpy(&o.k, data + pc + 4, 8);
                if (!push(Bc::kDouble)) return;
            } else {
                o.k = w == 0xC0020000u ? static_cast<int32_t>(VM_ReadWord(data + pc + 4)) : Bc::ImmOf(w);
                if (!push(Bc::kInt)) return;
            }
        } else if (w == 0x03520000u || w == 0x03500000u) {  // conv.i.v, conv.d.v
            if (s.depth < 1 || s.types[s.depth - 1] != Bc::T1Of(w)) return;
            s.types[s.depth - 1] = Bc::kVar;
            pc += size;
            continue;
        } else if ((op == Bc::kAdd || op == Bc::kSub || op == Bc::kMul) && (w & 0xFF00FFFFu) == (op << 24)) {
            if (!valueAmong(w, s)) return;
            o.code = op == Bc::kAdd ? VMPure::kAdd : op == Bc::kSub ? VMPure::kSub : VMPure::kMul;
            s.types[--s.depth - 1] = Bc::kVar;
        } else if (op >= Bc::kSlt && op <= Bc::kSgt && (w & 0xFF00FFFFu) == (op << 24) && pc + 8 <= len) {
            // A comparison is followed by the branch on its answer, which no branch reaches.
            const uint32_t b = VM_ReadWord(data + pc + 4);
            if (!valueAmong(w, s) || (Bc::OpOf(b) != Bc::kBt && Bc::OpOf(b) != Bc::kBf) ||
                at[static_cast<size_t>(pc + 4) / 4].known)
                return;
            s.depth -= 2;
            maxBytes = std::max<int32_t>(maxBytes, s.Bytes() + Bc::kSlot);  // the answer, at the branch
            o.code = VMPure::kTest;
            o.cmp = static_cast<uint8_t>(op);
            o.ifTrue = Bc::OpOf(b) == Bc::kBt;
            o.target = pc + 4 + 4 * Bc::BranchOf(b);  // an offset until the ops are all made
            if (!forward(pc + 4, o.target, s)) return;
            ops.push_back(o);
            opAt[static_cast<size_t>(pc + 4) / 4] = -1;
            pc += 8;
            continue;
        } else if (op == Bc::kB) {
            o.code = VMPure::kBranch;
            o.target = pc + 4 * Bc::BranchOf(w);
            if (!forward(pc, o.target, s)) return;
            s.known = false;
        } else if (op == Bc::kCall && Bc::T1Of(w) == Bc::kInt && (w & 0x00F00000u) == 0 && pc + 8 <= len) {
            const int32_t n = Bc::ImmOf(w);
            const int32_t f = static_cast<int32_t>(VM_ReadWord(data + pc + 4));
            if (n < 0 || n > kMaxArguments || n > s.depth || f < kScriptIndexBase || f >= kExtensionIndexBase) return;
            for (int i = 1; i <= n; ++i)
                if (s.types[s.depth - i] != Bc::kVar) return;
            o.code = VMPure::kCall;
            o.n = static_cast<uint8_t>(n);
            o.target = f - kScriptIndexBase;
            o.bytes = s.Bytes();
            s.depth = static_cast<uint8_t>(s.depth - n);
            if (!push(Bc::kVar)) return;
        } else if (w == Bc::kRetWord) {
            if (s.depth < 1 || s.types[s.depth - 1] != Bc::kVar) return;
            o.code = VMPure::kReturn;
            s.known = false;
        } else {
            return;
        }
        ops.push_back(o);
        pc += size;
    }
    if (s.known || at[static_cast<size_t>(len) / 4].known) {  // the end, reached: a return of 0
        VMPure::Op o;
        o.code = VMPure::kReturnZero;
        ops.push_back(o);
    }
    opAt[static_cast<size_t>(len) / 4] = static_cast<int32_t>(ops.size()) - 1;
    auto branches = [](const VMPure::Op& o) { return o.code == VMPure::kTest || o.code == VMPure::kBranch; };
    std::vector<bool> targeted(ops.size() + 1, false);
    for (VMPure::Op& o : ops)
        if (branches(o)) {
            o.target = opAt[static_cast<size_t>(o.target) / 4];
            if (o.target < 0) return;
            targeted[static_cast<size_t>(o.target)] = true;
        }
    // An argument, a constant and an operator or test on the two (that no branch enters
    // between) become one op.
    std::vector<VMPure::Op> fused;
    std::vector<int32_t> moved(ops.size(), 0);
    int32_t argumentsRead = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        moved[i] = static_cast<int32_t>(fused.size());
        VMPure::Op o = ops[i];
        if (o.code == VMPure::kArgument)
            argumentsRead = std::max(argumentsRead, Variable_BuiltIn_ArgumentRegister(o.id) + 1);
        if (o.code == VMPure::kArgument && i + 2 < ops.size() && !targeted[i + 1] && !targeted[i + 2]) {
            const VMPure::Op& next = ops[i + 2];
            const bool arith = next.code == VMPure::kAdd || next.code == VMPure::kSub || next.code == VMPure::kMul;
            if (ops[i + 1].code == VMPure::kArgument && arith) {
                argumentsRead = std::max(argumentsRead, Variable_BuiltIn_ArgumentRegister(ops[i + 1].id) + 1);
                o.code = VMPure::kArgumentArgument;
                o.cmp = next.code;
                o.id2 = ops[i + 1].id;
                moved[i + 1] = moved[i + 2] = moved[i];
                fused.push_back(o);
                i += 2;
                continue;
            }
            if (ops[i + 1].code == VMPure::kConstant && (arith || next.code == VMPure::kTest)) {
                o.k = ops[i + 1].k;
                if (arith) {
                    o.code = VMPure::kArgumentOp;
                    o.cmp = next.code;
                } else {
                    o.code = VMPure::kTestArgument;
                    o.cmp = next.cmp;
                    o.ifTrue = next.ifTrue;
                    o.target = next.target;
                }
                moved[i + 1] = moved[i + 2] = moved[i];
                fused.push_back(o);
                i += 2;
                continue;
            }
        }
        fused.push_back(o);
    }
    for (VMPure::Op& o : fused)
        if (branches(o) || o.code == VMPure::kTestArgument) o.target = moved[static_cast<size_t>(o.target)];
    pure.ops = std::move(fused);
    pure.maxBytes = maxBytes;
    pure.argumentsRead = argumentsRead;
    pure.single = pure.ops.size() == 2 && pure.ops[1].code == VMPure::kReturn &&
                  (pure.ops[0].code == VMPure::kArgument || pure.ops[0].code == VMPure::kArgumentOp ||
                   pure.ops[0].code == VMPure::kArgumentArgument);
    pure.found = true;
}

// The second pass of the decoding, once every site is numbered: statements that run as one
// step, and loops whose step goes straight on to their test.
void DecodeStatements(const VMBuffer* code) {
    const uint8_t* data = code->data;
    const int32_t len = code->size;
    uint8_t* dec = code->decoded.data();
    // The statements found, gathered where no unit's check allocates again (execute_string
    // checks one unit after another) and handed to the unit in one piece.
    static thread_local std::vector<VMExpr> found;
    found.clear();
    VMExpr e;
    // A statement starts where the one before it ended (a store, a dropped value, a branch,
    // a with, a return) or at the start: only there is a statement looked for.
    uint32_t before = Bc::kB;
    for (int32_t at = 0; at < len;) {
        const uint32_t w = VM_ReadWord(data + at);
        const uint8_t h = dec[at];
        const bool start = before == Bc::kPop || before == Bc::kPopz || Bc::IsBranchOp(before) ||
                           before == Bc::kRet || before == Bc::kExit;
        before = Bc::OpOf(w);
        if (start && ExpressionMayStart(h) && found.size() < 0xFFFFFF && DecodeExpression(data, len, at, &e)) {
            const uint32_t n = static_cast<uint32_t>(found.size());
            found.push_back(e);
            dec[at] = kHExprLocal;
            dec[at + 1] = static_cast<uint8_t>(n);
            dec[at + 2] = static_cast<uint8_t>(n >> 8);
            dec[at + 3] = static_cast<uint8_t>(n >> 16);
        } else if (h == kHStepLocal) {
            uint32_t offset;
            std::memcpy(&offset, dec + at + 4, 4);
            VMSite& s = code->sites[offset / sizeof(VMSite)];
            if (s.next + 4 <= len && Bc::OpOf(VM_ReadWord(data + s.next)) == Bc::kB) {
                const int64_t t = s.next + 4 * static_cast<int64_t>(Bc::BranchOf(VM_ReadWord(data + s.next)));
                if (t >= 0 && t < len && dec[t] == kHCompareLocal) {
                    s.taken = static_cast<int32_t>(t);
                    dec[at] = kHStepLoop;
                    std::memcpy(&offset, dec + t + 4, 4);
                    const VMSite& test = code->sites[offset / sizeof(VMSite)];
                    if (offset && VM_ReadWord(data + t + 4) == VM_ReadWord(data + at + 4) && test.op >= Bc::kSlt &&
                        test.op <= Bc::kSgt) {
                        s.limit = test.k;
                        s.op = test.op;
                        s.onTrue = test.branchIfTrue ? test.taken : test.next;
                        s.onFalse = test.branchIfTrue ? test.next : test.taken;
                        dec[at] = static_cast<uint8_t>(kHForLoop + (test.op - Bc::kSlt));
                        // A body of one statement, which the step follows: the loop turns inside it.
                        if (s.onTrue >= 0 && s.onTrue < len && dec[s.onTrue] == kHExprLocal) {
                            const uint32_t n = dec[s.onTrue + 1] | dec[s.onTrue + 2] << 8 | dec[s.onTrue + 3] << 16;
                            VMExpr& body = found[n];
                            const int32_t id = static_cast<int32_t>(VM_ReadWord(data + at + 4) & Bc::kVarIdMask);
                            for (int j = 0; j < body.localCount && body.next == at; ++j)
                                if (body.ids[j] == id) {
                                    body.loopAt = at;
                                    body.loopLocal = static_cast<int8_t>(j);
                                    body.loopOp = static_cast<uint8_t>(test.op);
                                    body.loopExit = s.onFalse;
                                    body.loopStep = s.k;
                                    body.loopLimit = s.limit;
                                }
                        }
                    }
                }
            }
        }
        at += static_cast<int32_t>(Bc::InstrSize(w));
    }
    code->exprs.assign(found.begin(), found.end());
}

// Runs a statement's program (see VMExpr) over the kept nodes of its locals: the offset to go
// on at, or -1 when the statement must run by its instructions (which it has not started).
// A function of its own, so that its few values stay in registers.
__attribute__((noinline)) int32_t RunStatement(VMContext& c, VMExpr& e) {
    double* const slots = e.slots;
    const VMExpr::Op* step = e.program;
    ScriptValue* el;  // the element an array step reads or writes
    double value;     // what a store writes
    // The result of the last step, kept in a register for the step after it (the X and Y
    // forms): a slot written and read back at once would wait on the memory's round trip.
    double acc = 0;
    // What the loop's turn uses, read once: the steps' stores could otherwise be taken to
    // change the statement's own fields, which would then be read again on every turn.
    const bool loops = e.loopAt >= 0;
    double* const counter = loops ? &slots[e.loopLocal] : nullptr;
    VariableNode* const counterNode = loops ? e.nodes[e.loopLocal] : nullptr;
    const double loopStep = e.loopStep, loopLimit = e.loopLimit;
    const uint8_t loopOp = e.loopOp;
    const VMExpr::Op* const turn = e.program + e.localCount;
    // The nodes of the statement's arrays and plain variables, found once a run: between the
    // turns of its loop nothing runs but the statement, which frees no node and keeps self.
    VariableNode* found[VMExpr::kMaxArrays] = {};
    auto node = [&](int k) {
        if (!found[k]) found[k] = NodeOf(c, e.arrays[k]);
        return found[k];
    };
#if defined(__GNUC__)
    // Each step jumps straight to the next one, as the handlers do.
    static const void* const kSteps[] = {
        &&x_Load, &&x_Add, &&x_Sub, &&x_Mul, &&x_Div, &&x_Rem, &&x_Mod, &&x_DivChecked, &&x_RemChecked,
        &&x_ModChecked, &&x_Element, &&x_Element2, &&x_Store, &&x_StoreElement, &&x_StoreElement2, &&x_Variable,
        &&x_StoreVariable, &&x_AddX, &&x_SubX, &&x_SubY, &&x_MulX, &&x_DivX, &&x_DivY, &&x_RemX, &&x_RemY,
        &&x_ModX, &&x_DivCheckedX, &&x_DivCheckedY, &&x_RemCheckedX, &&x_RemCheckedY, &&x_ModCheckedX,
        &&x_ModCheckedY, &&x_ElementX, &&x_Element2X, &&x_StoreX, &&x_StoreElementX, &&x_StoreElement2X,
        &&x_StoreVariableX};
    static_assert(VMExpr::kStoreVariable == 16 && VMExpr::kStoreVariableX == 37, "the table follows the step codes");
#define TAV_STEP(label, code) case code: label:
#define TAV_STEP_NEXT() goto* kSteps[(++step)->code]
#define TAV_STEP_AGAIN() goto* kSteps[step->code]
#else
#define TAV_STEP(label, code) case code:
#define TAV_STEP_NEXT() { ++step; continue; }
#define TAV_STEP_AGAIN() continue
#endif
// An operator step in its three forms: both operands from slots, a from the register, b from
// the register. Its result goes to its slot and to the register.
#define TAV_OPERANDS_S slots[step->a], slots[step->b]
#define TAV_OPERANDS_X acc, slots[step->b]
#define TAV_OPERANDS_Y slots[step->a], acc
#define TAV_ARITH(name, form, ...)                                   \
    TAV_STEP(x_##name, VMExpr::k##name) {                            \
        const double x[2] = {TAV_OPERANDS_##form};                   \
        acc = slots[step->d] = __VA_ARGS__;                          \
        TAV_STEP_NEXT();                                             \
    }
#define TAV_STORE(name, then)                                        \
    TAV_STEP(x_##name, VMExpr::k##name)                              \
        value = slots[step->b];                                      \
        goto then;                                                   \
    TAV_STEP(x_##name##X, VMExpr::k##name##X)                        \
        value = acc;                                                 \
        goto then;
#define TAV_CHECKED(name, form, ...)                                 \
    TAV_STEP(x_##name, VMExpr::k##name) {                            \
        const double x[2] = {TAV_OPERANDS_##form};                   \
        if (std::fabs(x[1]) < 1e-10) return -1;                      \
        acc = slots[step->d] = __VA_ARGS__;                          \
        TAV_STEP_NEXT();                                             \
    }
    for (;;) {
        switch (step->code) {
            TAV_STEP(x_Load, VMExpr::kLoad) {
                const VariableNode* n = e.nodes[step->a];
                if (n->value.str || n->value.kind != VALUE_REAL) return -1;
                slots[step->d] = n->value.val;
                TAV_STEP_NEXT();
            }
            TAV_ARITH(Add, S, x[0] + x[1])
            TAV_ARITH(AddX, X, x[0] + x[1])
            TAV_ARITH(Sub, S, x[0] - x[1])
            TAV_ARITH(SubX, X, x[0] - x[1])
            TAV_ARITH(SubY, Y, x[0] - x[1])
            TAV_ARITH(Mul, S, x[0] * x[1])
            TAV_ARITH(MulX, X, x[0] * x[1])
            TAV_ARITH(Div, S, x[0] / x[1])
            TAV_ARITH(DivX, X, x[0] / x[1])
            TAV_ARITH(DivY, Y, x[0] / x[1])
            TAV_CHECKED(DivChecked, S, x[0] / x[1])
            TAV_CHECKED(DivCheckedX, X, x[0] / x[1])
            TAV_CHECKED(DivCheckedY, Y, x[0] / x[1])
            TAV_ARITH(Rem, S, VM_IntegerQuotient(x[0], x[1]))
            TAV_ARITH(RemX, X, VM_IntegerQuotient(x[0], x[1]))
            TAV_ARITH(RemY, Y, VM_IntegerQuotient(x[0], x[1]))
            TAV_CHECKED(RemChecked, S, VM_IntegerQuotient(x[0], x[1]))
            TAV_CHECKED(RemCheckedX, X, VM_IntegerQuotient(x[0], x[1]))
            TAV_CHECKED(RemCheckedY, Y, VM_IntegerQuotient(x[0], x[1]))
            TAV_CHECKED(ModChecked, S, Remainder(x[0], x[1]))
            TAV_CHECKED(ModCheckedX, X, Remainder(x[0], x[1]))
            TAV_CHECKED(ModCheckedY, Y, Remainder(x[0], x[1]))
            // Unchecked, the divisor is an integer constant other than 0 (see the decoding).
            TAV_ARITH(Mod, S, RemainderByWhole(x[0], static_cast<int64_t>(x[1])))
            TAV_ARITH(ModX, X, RemainderByWhole(x[0], static_cast<int64_t>(x[1])))
            TAV_STEP(x_Element, VMExpr::kElement)
                el = ElementOf(node(step->array), slots[step->a], false, 0, false);
                goto elementRead;
            TAV_STEP(x_ElementX, VMExpr::kElementX)
                el = ElementOf(node(step->array), acc, false, 0, false);
                goto elementRead;
            TAV_STEP(x_Element2, VMExpr::kElement2)
                el = ElementOf(node(step->array), slots[step->a], true, slots[step->b], false);
                goto elementRead;
            TAV_STEP(x_Element2X, VMExpr::kElement2X)
                el = ElementOf(node(step->array), acc, true, slots[step->b], false);
            elementRead:
                if (!el || el->str || el->kind != VALUE_REAL) return -1;
                acc = slots[step->d] = el->val;
                TAV_STEP_NEXT();
            TAV_STEP(x_Variable, VMExpr::kVariable) {
                const VariableNode* n = node(step->array);
                if (!n || n->value.str || n->value.kind != VALUE_REAL) return -1;
                acc = slots[step->d] = n->value.val;
                TAV_STEP_NEXT();
            }
            // The stores, each in its two forms: the value from its slot, or from the register.
            TAV_STORE(StoreElement, storeElement)
            TAV_STORE(StoreElement2, storeElement2)
            TAV_STORE(StoreVariable, storeVariable)
            TAV_STORE(Store, storeLocal)
            storeElement:
                el = ElementOf(node(step->array), slots[step->a], false, 0, true);
                goto elementWrite;
            storeElement2:
                el = ElementOf(node(step->array), slots[step->a], true, slots[step->d], true);
            elementWrite:
                if (!el || el->str) return -1;
                el->kind = VALUE_REAL;
                el->val = value;
                goto stored;
            storeVariable: {
                VariableNode* n = node(step->array);
                if (!n || n->value.str) return -1;
                n->value.kind = VALUE_REAL;
                n->value.val = value;
                goto stored;
            }
            storeLocal: {
                VariableNode* n = e.nodes[step->a];
                n->value.kind = VALUE_REAL;
                n->value.val = value;
                slots[step->a] = value;  // the local's slot, for the loop's next turn
            }
            stored:
                Variable_IndexError = 0;
                if (loops) goto loop;
                return e.next;
            default: return -1;
        }
    loop: {
        // The step and test of the loop this statement is the body of. Its locals were
        // loaded as numbers this turn and only the statement and the step write any of them,
        // both numbers: the next turn starts with the slots as they stand, past the loads.
        const double stepped = *counter + loopStep;
        counterNode->value.val = stepped;
        if (!CompareWithin(loopOp, stepped - loopLimit)) return e.loopExit;
        *counter = stepped;
        step = turn;
        TAV_STEP_AGAIN();
    }
    }
#undef TAV_STEP
#undef TAV_STEP_NEXT
#undef TAV_STEP_AGAIN
#undef TAV_OPERANDS_S
#undef TAV_OPERANDS_X
#undef TAV_OPERANDS_Y
#undef TAV_ARITH
#undef TAV_CHECKED
#undef TAV_STORE
    return -1;
}

// Instruction sizes by opcode bit 6 and the first type.
constexpr uint8_t kOperandBytes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline uint32_t SizeOf(uint32_t w) {
    return 4u + (((w >> 24) & Bc::kOpHasOperand) ? kOperandBytes[(w >> 16) & 0xF] : 0u);
}

}  // namespace

// ---- public state ----

VMHooks& VM_Hooks() { return g_hooks; }
void VM_SetInstanceAccess(const VariableInstanceAccess& access) { g_access = access; }
void VM_SetTrace(bool on) { g_trace = on; }
bool VM_GetTrace() { return g_trace; }
void VM_SetSilentErrors(bool on) { g_silent = on; }
bool VM_GetSilentErrors() { return g_silent; }

CVariableList* VM_AcquireLocals() {
    if (g_poolDepth >= g_poolSize) {
        int32_t n = g_poolDepth + 1;
        g_pool = static_cast<CVariableList**>(MEM_REALLOC(g_pool, n * static_cast<int64_t>(sizeof(CVariableList*))));
        g_poolStamp = static_cast<uint64_t*>(MEM_REALLOC(g_poolStamp, n * static_cast<int64_t>(sizeof(uint64_t))));
        for (int32_t i = g_poolSize; i < n; ++i) g_pool[i] = nullptr;
        g_poolSize = n;
    }
    CVariableList*& slot = g_pool[g_poolDepth];
    if (!slot) slot = new CVariableList();
    else if (slot->Count() > 0) slot->Clear();
    g_poolStamp[g_poolDepth] = ++g_lastStamp;
    ++g_poolDepth;
    return slot;
}

void VM_ReleaseLocals() {
    if (g_poolDepth > 0) --g_poolDepth;
}

void VM_FreeLocalsPool() {
    for (int32_t i = 0; i < g_poolSize; ++i)
        delete g_pool[i];
    MEM_FREE(g_pool);
    MEM_FREE(g_poolStamp);
    g_pool = nullptr;
    g_poolStamp = nullptr;
    g_poolSize = g_poolDepth = 0;
    for (PooledStack& st : g_stacks) {
        if (st.block) MEM_FREE(st.block);
        if (st.tags) MEM_FREE(st.tags);
        st = PooledStack{};
    }
}

void VM_ReleaseRange(VMContext& c, uint8_t* from, uint8_t* to) {
    for (uint8_t* p = from; p < to; p += Bc::kSlot) {
        switch (*c.Tag(p)) {
            case kTagStr: {
                char* s;
                std::memcpy(&s, p, sizeof s);
                if (s) MEM_FREE(s);
                *c.Tag(p) = kTagNum;
                break;
            }
            case kTagVal: {
                ScriptValue v;
                std::memcpy(&v, p, sizeof v);
                FreeValue(&v);
                *c.Tag(p) = kTagNum;
                break;
            }
            case kTagWith: {
                VMWithFrame fr;
                std::memcpy(&fr, p, sizeof fr);
                if (fr.list) MEM_FREE(fr.list);
                *c.Tag(p) = kTagNum;
                break;
            }
            default:
                break;
        }
    }
}

// ---- verification ----

namespace {
bool Refuse(char* reason, int32_t size, const char* fmt, int32_t at) {
    if (reason && size > 0) std::snprintf(reason, static_cast<size_t>(size), fmt, at);
    return false;
}

bool VariableIdKnown(int32_t id) {
    if (id < kUserVariableBase) return Variable_BuiltIn_Get(id) != nullptr;
    return id - kUserVariableBase < Code_Variable_Count();
}

bool CheckUnit(const VMBuffer* code, char* reason, int32_t size) {
    if (!code || code->size < 0 || (code->size > 0 && !code->data))
        return Refuse(reason, size, "no code%.0d", 0);
    int32_t len = code->size;
    if (len % 4) return Refuse(reason, size, "length %d is not whole words", len);
    // Kept between checks: units made at run time (execute_string) are checked one after
    // another, and two allocations each would cost more than the check of a short unit.
    static thread_local std::vector<uint8_t> boundary;
    static thread_local std::vector<int32_t> branches;
    boundary.assign(static_cast<size_t>(len / 4) + 1, 0);
    branches.clear();
    size_t localSites = 0;  // the sites the decoding adds, so that their table is sized once
    bool usesLocals = false;
    for (int32_t at = 0; at < len;) {
        boundary[static_cast<size_t>(at / 4)] = 1;
        uint32_t w = VM_ReadWord(code->data + at);
        uint32_t op = Bc::OpOf(w);
        int64_t next = static_cast<int64_t>(at) + Bc::InstrSize(w);
        if (next > len) return Refuse(reason, size, "operand beyond the end at %08x", at);
        const uint8_t* opnd = code->data + at + 4;
        if (next - at == 8 && LocalAccess(w, VM_ReadWord(opnd))) ++localSites;
        if (next - at == 8 && ReachesLocals(w, VM_ReadWord(opnd))) usesLocals = true;
        switch (op) {
            case Bc::kCall: {
                if (Bc::T1Of(w) != Bc::kInt) break;  // refused when it runs
                int32_t n = Bc::ImmOf(w);
                if (n < 0 || n > kMaxArguments) return Refuse(reason, size, "bad argument count at %08x", at);
                int32_t f = static_cast<int32_t>(VM_ReadWord(opnd));
                bool ok;
                if (f < 0) ok = false;
                else if (f < kScriptIndexBase) ok = Code_Function_Get(f) != nullptr;
                else if (f < kExtensionIndexBase) {
                    VMScriptInfo info;
                    ok = Script_VMInfo(f - kScriptIndexBase, &info);
                } else {
                    ok = Extension_Exists(f - kExtensionIndexBase);
                }
                if (!ok) return Refuse(reason, size, "unknown function at %08x", at);
                break;
            }
            case Bc::kPush:
                if (Bc::T1Of(w) == Bc::kString && !Code_String_Get(static_cast<int32_t>(VM_ReadWord(opnd))))
                    return Refuse(reason, size, "unknown string at %08x", at);
                if (Bc::T1Of(w) == Bc::kVar && !VariableIdKnown(static_cast<int32_t>(VM_ReadWord(opnd) & Bc::kVarIdMask)))
                    return Refuse(reason, size, "unknown variable at %08x", at);
                break;
            case Bc::kPop:
                if (Bc::T1Of(w) == Bc::kVar && !VariableIdKnown(static_cast<int32_t>(VM_ReadWord(opnd) & Bc::kVarIdMask)))
                    return Refuse(reason, size, "unknown variable at %08x", at);
                break;
            case Bc::kPopEnv:
                if (((w >> 16) & 0xFF) == 0xF0) break;  // the break-out form does not jump
                [[fallthrough]];
            case Bc::kB:
            case Bc::kBt:
            case Bc::kBf:
            case Bc::kPushEnv:
                branches.push_back(at);
                break;
            default:
                break;
        }
        at = static_cast<int32_t>(next);
    }
    for (int32_t at : branches) {
        int64_t target = static_cast<int64_t>(at) + 4 * static_cast<int64_t>(Bc::BranchOf(VM_ReadWord(code->data + at)));
        if (target < 0 || target > len || (target < len && !boundary[static_cast<size_t>(target / 4)]))
            return Refuse(reason, size, "branch target outside the code at %08x", at);
    }
    code->usesLocals = usesLocals;
    // One entry per byte of code, so that the loop finds the handler at the offset itself.
    code->decoded.assign(static_cast<size_t>(len) + 1, kHGeneral);
    code->sites.reserve(localSites + 1);
    code->sites.assign(1, VMSite{});
    for (int32_t at = 0; at < len;) {
        uint32_t w = VM_ReadWord(code->data + at);
        uint8_t h = DecodeSequence(code->data, len, at);
        if (h == kHGeneral) h = DecodeHandler(w, code->data + at + 4);
        if (h == kHGeneral) h = CallHandler(w, code->data + at + 4);
        if (Bc::InstrSize(w) == 8 && LocalAccess(w, VM_ReadWord(code->data + at + 4))) h = NumberSite(code, at, h);
        if (h == kHPushLocal) h = CallOfLocals(code, at);
        code->decoded[static_cast<size_t>(at)] = h;
        at += static_cast<int32_t>(Bc::InstrSize(w));
    }
    code->decoded[static_cast<size_t>(len)] = kHEnd;
    DecodeStatements(code);
    DecodePure(code);
    return true;
}
}  // namespace

bool VM_Verify(const VMBuffer* code, char* reason, int32_t size) {
    if (reason && size > 0) reason[0] = 0;
    if (!code) return Refuse(reason, size, "no code%.0d", 0);
    if (code->verified == 1) return true;
    bool ok = CheckUnit(code, reason, size);
    code->verified = ok ? 1 : -1;
    return ok;
}

// ---- the loop ----

// The end of a handler: with labels as values, the next handler is reached by a jump of its
// own once the stack and breakpoint test has passed (the loop's head does it otherwise);
// elsewhere, back to the head of the loop and its switch. The rarer ends (the general code,
// the end of the code, the longer roads) go back to the head anyway: fewer direct jumps leave
// the compiler more registers for the short handlers.
#if defined(__GNUC__)
#define VM_TARGET(name) name:
#define VM_NEXT()                                                      \
    {                                                                  \
        if (reinterpret_cast<uintptr_t>(sp) < slow) continue;          \
        at = pc;                                                       \
        handler = dec[static_cast<uint32_t>(at)];                      \
        goto* kTargets[handler];                                       \
    }
#else
#define VM_TARGET(name)
#define VM_NEXT() continue
#endif

namespace {
// Hands the run's block back to its depth's place, or frees it when it grew (a deep run is
// rare; keeping its size would make every later run there clear all its tags).
void ReturnStack(const VMContext& c) {
    PooledStack& pooled = g_stacks[g_nesting - 1];
    if (c.stackSize != kVMStackInitial) {
        MEM_FREE(c.block);
        MEM_FREE(c.tags);
        pooled = PooledStack{};
        return;
    }
    pooled.block = c.block;
    pooled.tags = c.tags;
    pooled.size = c.stackSize;
}
}  // namespace

bool VM_Execute(const char* name, CInstance* self, CInstance* other, const VMBuffer* code,
                ScriptValue* result, const VMBuffer* debug, const char* source) {
    VMContext c;
    c.name = name;
    c.self = self;
    c.other = other;
    c.debug = debug;
    c.source = source;
    auto failResult = [result]() {
        if (result) {
            FreeValue(result);
            *result = ScriptValue{};
        }
    };
    if (g_nesting >= kVMMaxNesting) {
        VM_Error(&c, "VM_Execute :: Execution Error - Code nested too deeply");
        failResult();
        return false;
    }
    if (g_trace && g_pConsole) g_pConsole->Output("script = %s\n", name ? name : "");
    if (!code || code->size == 0) return true;
    char reason[128];
    if (!VM_Verify(code, reason, sizeof reason)) {
        VM_Error(&c, "VM_Execute :: Invalid code - %s", reason);
        failResult();
        return false;
    }

    int32_t savedArgCount = g_ArgumentCount;
    RegistersUnknown();  // whoever ran before may have written the registers
    ++g_nesting;
    PooledStack& pooled = g_stacks[g_nesting - 1];
    if (!pooled.block) {
        pooled.size = kVMStackInitial;
        pooled.block = static_cast<uint8_t*>(MEM_ALLOC(pooled.size, false));
        pooled.tags = static_cast<uint8_t*>(MEM_ALLOC(pooled.size / Bc::kSlot, true));
    }
    c.stackSize = pooled.size;
    c.block = pooled.block;
    c.tags = pooled.tags;
    c.floor = c.End();
    SwitchTo(c, code, debug, source, name);
    c.locals = VM_AcquireLocals();
    c.localsStamp = LocalsStamp(c.locals);
    uint8_t* sp = c.End();
    bool exited = false;

    {
    Regs r{c.block, c.tags, c.floor};
    const uint8_t* words = c.words;
    const uint8_t* dec = c.code->decoded.data();
    VMSite* sites = c.code->sites.data();
    int32_t len = c.codeLength;
    int32_t pc = 0;
    // The table only changes outside the instructions handled inline.
    bool breakpoints = g_VMBreakpointCount > 0;
    // One test per instruction covers both rare cases: the stack running low and breakpoints
    // to look at (then the limit is set so that the test always fails).
    auto slowLimit = [&]() {
        return breakpoints ? UINTPTR_MAX : reinterpret_cast<uintptr_t>(r.block) + 1024;
    };
    uintptr_t slow = slowLimit();
#if defined(__GNUC__)
    // Each handler jumps straight to the next one through this table, indexed as the
    // switch is; the one test for a low stack and breakpoints stays in front of the jump.
    static_assert(kHAppendLiteral == 29 && kHIndexed2D == 30 && kHVariableVariable == 31 && kHArith == 32 && kHPushArgument == 140 && kHStepLocal == 156 && kHCompareLocal == 157 && kHExprLocal == 158 && kHStepLoop == 159 && kHForLoop == 160 && kHPopEnv == 166 && kHStepBuiltin == 167 && kHArgumentConstant == 168 && kHArgumentArgument == 169,
                  "the table follows the handler list");
    static_assert(kHCallScript == 200 && kHReturnValue == 201 && kHCallLocals == 202, "the calls' part of the table follows their handlers");
    static const void* const kTargets[256] = {
        &&h_General, &&h_PushE, &&h_PushI, &&h_Push8, &&h_PushVar, &&h_PopVar,
        &&h_B, &&h_Bt, &&h_Bf, &&h_DupI, &&h_Conv, &&h_PushLocal,
        &&h_PushSelf, &&h_PopLocal, &&h_PopSelf, &&h_PushUnspecified, &&h_PopUnspecified, &&h_StepVariable,
        &&h_CompareBranch, &&h_End, &&h_AppendVariable, &&h_IndexedVariable, &&h_ConstantOperand, &&h_PushGlobal,
        &&h_PopGlobal, &&h_PushBuiltin, &&h_CompareBuiltin, &&h_AddPop, &&h_VariableConstant, &&h_AppendLiteral,
        &&h_Indexed2D, &&h_VariableVariable, &&h_Arith_0, &&h_Arith_1, &&h_Arith_2, &&h_Arith_3,
        &&h_Arith_4, &&h_Arith_5, &&h_Arith_6, &&h_Arith_7, &&h_Arith_8, &&h_Arith_9,
        &&h_Arith_10, &&h_Arith_11, &&h_Arith_12, &&h_Arith_13, &&h_Arith_14, &&h_Arith_15,
        &&h_Arith_16, &&h_Arith_17, &&h_Arith_18, &&h_Arith_19, &&h_Arith_20, &&h_Arith_21,
        &&h_Arith_22, &&h_Arith_23, &&h_Arith_24, &&h_Arith_25, &&h_Arith_26, &&h_Arith_27,
        &&h_Arith_28, &&h_Arith_29, &&h_Arith_30, &&h_Arith_31, &&h_Arith_32, &&h_Arith_33,
        &&h_Arith_34, &&h_Arith_35, &&h_Arith_36, &&h_Arith_37, &&h_Arith_38, &&h_Arith_39,
        &&h_Arith_40, &&h_Arith_41, &&h_Arith_42, &&h_Arith_43, &&h_Arith_44, &&h_Arith_45,
        &&h_Arith_46, &&h_Arith_47, &&h_Arith_48, &&h_Arith_49, &&h_Arith_50, &&h_Arith_51,
        &&h_Arith_52, &&h_Arith_53, &&h_Arith_54, &&h_Arith_55, &&h_Arith_56, &&h_Arith_57,
        &&h_Arith_58, &&h_Arith_59, &&h_Arith_60, &&h_Arith_61, &&h_Arith_62, &&h_Arith_63,
        &&h_Arith_64, &&h_Arith_65, &&h_Arith_66, &&h_Arith_67, &&h_Arith_68, &&h_Arith_69,
        &&h_Arith_70, &&h_Arith_71, &&h_Arith_72, &&h_Arith_73, &&h_Arith_74, &&h_Arith_75,
        &&h_Arith_76, &&h_Arith_77, &&h_Arith_78, &&h_Arith_79, &&h_Arith_80, &&h_Arith_81,
        &&h_Arith_82, &&h_Arith_83, &&h_Arith_84, &&h_Arith_85, &&h_Arith_86, &&h_Arith_87,
        &&h_Arith_88, &&h_Arith_89, &&h_Arith_90, &&h_Arith_91, &&h_Arith_92, &&h_Arith_93,
        &&h_Arith_94, &&h_Arith_95, &&h_Arith_96, &&h_Arith_97, &&h_Arith_98, &&h_Arith_99,
        &&h_Arith_100, &&h_Arith_101, &&h_Arith_102, &&h_Arith_103, &&h_Arith_104, &&h_Arith_105,
        &&h_Arith_106, &&h_Arith_107, &&h_PushArgument_0, &&h_PushArgument_1, &&h_PushArgument_2, &&h_PushArgument_3,
        &&h_PushArgument_4, &&h_PushArgument_5, &&h_PushArgument_6, &&h_PushArgument_7, &&h_PushArgument_8, &&h_PushArgument_9,
        &&h_PushArgument_10, &&h_PushArgument_11, &&h_PushArgument_12, &&h_PushArgument_13, &&h_PushArgument_14, &&h_PushArgument_15,
        &&h_StepLocal, &&h_CompareLocal, &&h_ExprLocal, &&h_StepLoop, &&h_ForLoop_0, &&h_ForLoop_1,
        &&h_ForLoop_2, &&h_ForLoop_3, &&h_ForLoop_4, &&h_ForLoop_5, &&h_PopEnv, &&h_StepBuiltin,
        &&h_ArgumentConstant, &&h_ArgumentArgument, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General,
        // 200: calls and returns
        &&h_CallScript, &&h_ReturnValue, &&h_CallLocals, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General, &&h_General, &&h_General,
        &&h_General, &&h_General, &&h_General, &&h_General,
    };
#endif
    for (;;) {
        if (reinterpret_cast<uintptr_t>(sp) < slow) {
            if (sp - r.block < 1024 && pc < len) {
                c.pc = pc;
                c.floor = r.floor;
                if (!Grow(c, sp)) {
                    VM_Error(&c, "Stack overflow...");
                    goto fail;
                }
                r = Regs{c.block, c.tags, c.floor};
                slow = slowLimit();
            }
            // The end of the code has no breakpoint of its own.
            if (breakpoints && pc < len) {
                c.pc = pc;
                VM_CheckBreakpoints(c);
                RegistersUnknown();
            }
        }
        {
            int32_t at = pc;  // set again by each direct jump
            int argument;     // the register of the argumentn handlers
            double pureResult;  // what a pure call returned (see VMPure)
            // The word is read only once the handler is known: the end of the code has none.
            uint8_t handler = dec[static_cast<uint32_t>(at)];
            switch (handler) {
                case kHEnd: VM_TARGET(h_End)
                    if (c.callDepth > 0) {
                        ScriptValue zero{};
                        c.pc = pc;
                        sp = ReturnFromScript(c, sp, &zero);
                        goto switched;
                    }
                    c.pc = pc;
                    goto done;
                case kHCallScript: VM_TARGET(h_CallScript) {
                    // The general call prints the trace line.
                    const int32_t n = Bc::ImmOf(VM_ReadWord(words + at));
                    const int32_t f = static_cast<int32_t>(VM_ReadWord(words + at + 4));
                    const VMScriptInfo* known = CallableScript(f);
                    if (!known || g_trace) break;
                    // A breakpoint could stop in the script's own code: it is then run whole.
                    if (known->code->pure.found && !breakpoints) {
                        if (CallPure(c, r, sp, known->code, n, &pureResult)) {
                            pc = at + 8;
                            goto pureReturned;
                        }
                        // Finding the scripts it reaches may have grown the table of look-ups.
                        known = CallableScript(f);
                    }
                    if (!ArgumentValues(c, sp, n)) break;
                    c.pc = at + 8;  // where the caller goes on
                    uint8_t* fp = EnterScript(c, sp, n, *known);
                    if (!fp) break;
                    sp = fp;
                    goto switched;
                }
                case kHCallLocals: VM_TARGET(h_CallLocals) {
                    // A pure script's call (see VMPure) whose arguments are all locals holding
                    // numbers runs straight from the locals, as their pushes and the call
                    // would; otherwise the first push runs alone. The pushes must find the
                    // stack room the loop's head would let them have without growing it.
                    const int32_t m = dec[static_cast<uint32_t>(at) + 1];
                    const int32_t callAt = at + 8 * m;
                    if (breakpoints || g_trace || sp - r.block < 1024 + static_cast<int64_t>(m) * kValSize) goto pushLocal;
                    const VMScriptInfo* known = CallableScript(static_cast<int32_t>(VM_ReadWord(words + callAt + 4)));
                    if (!known || !known->code->pure.found) goto pushLocal;
                    double a[kMaxArguments];
                    // The last pushed is the first argument.
                    for (int32_t i = 0; i < m; ++i) {
                        const VariableNode* node = NumberLocal(c, sites, dec, words, at + 8 * i);
                        if (!node) goto pushLocal;
                        a[m - 1 - i] = node->value.val;
                    }
                    if (const int32_t read = known->code->pure.argumentsRead; read > m) std::fill(a + m, a + read, 0.0);
                    if (!RunPureCall(known->code, reinterpret_cast<const uint8_t*>(a), sizeof(double),
                                     (c.End() - sp) + static_cast<int64_t>(sizeof(VMCallFrame)), &pureResult))
                        goto pushLocal;
                    Variable_IndexError = 0;  // as the pushes leave it
                    pc = callAt + 8;
                }
                pureReturned:
                    // A pure call's result: a store into a local that holds no text takes it as
                    // it is, as the pop of the pushed result would; otherwise it is pushed.
                    if (dec[static_cast<uint32_t>(pc)] == kHPopLocal) {
                        if (VariableNode* n = LocalNode(c, sites, dec, words, pc); n && !n->value.str) {
                            Variable_IndexError = 0;
                            n->value.kind = VALUE_REAL;
                            n->value.val = pureResult;
                            pc += 8;
                            VM_NEXT();
                        }
                    }
                    sp -= kValSize;
                    StoreNumber(sp, VALUE_REAL, pureResult);
                    TagValueAt(r, sp);
                    VM_NEXT();
                case kHReturnValue: VM_TARGET(h_ReturnValue) {
                    if (c.callDepth == 0 || !r.Has(sp, kValSize) || *r.Tag(sp) != kTagVal) break;
                    ScriptValue v;
                    std::memcpy(&v, sp, sizeof v);
                    sp = LeaveScript(c, sp + kValSize, &v);
                    goto switched;
                }
                switched:
                    // Into a script or back: the code and the floor are the context's now
                    // (the block is the same: a call or a return does not grow it).
                    pc = c.pc;
                    words = c.words;
                    dec = c.code->decoded.data();
                    sites = c.code->sites.data();
                    len = c.codeLength;
                    r.floor = c.floor;
                    VM_NEXT();
                case kHPushE: VM_TARGET(h_PushE) PushBits(r, sp, static_cast<uint32_t>(Bc::ImmOf(VM_ReadWord(words + at)))); pc = at + 4; VM_NEXT();
                case kHPushI: VM_TARGET(h_PushI) PushBits(r, sp, VM_ReadWord((words + at + 4))); pc = at + 8; VM_NEXT();
                case kHPush8: VM_TARGET(h_Push8) {
                    uint64_t bits;
                    std::memcpy(&bits, (words + at + 4), 8);
                    PushBits(r, sp, bits);
                    pc = at + 12;
                    VM_NEXT();
                }
                case kHPushLocal: VM_TARGET(h_PushLocal)
                pushLocal: {
                    // The commonest read: a local holding a number, copied from its node.
                    pc = at + 8;
                    if (PushNumberOf(r, sp, LocalNode(c, sites, dec, words, at))) VM_NEXT();
                    if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPush, at, (words + at + 4))) continue;
                    break;
                }
                case kHPushSelf: VM_TARGET(h_PushSelf)
                case kHPushUnspecified: VM_TARGET(h_PushUnspecified)
                case kHPushGlobal: VM_TARGET(h_PushGlobal) {
                    // A number read straight from its node; anything else by the longer road.
                    int32_t id = static_cast<int32_t>(VM_ReadWord((words + at + 4)) & Bc::kVarIdMask);
                    CVariableList* list = SimpleList(c, handler == kHPushSelf ? kInstSelf
                                                        : handler == kHPushGlobal ? kInstGlobal
                                                                                     : kInstUnspecified, id);
                    pc = at + 8;
                    if (list && PushNodeNumber(r, sp, list, id)) VM_NEXT();
                    if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPush, at, (words + at + 4))) continue;
                    break;
                }
                case kHPopLocal: VM_TARGET(h_PopLocal) {
                    pc = at + 8;
                    if (PopNumberInto(r, sp, LocalNode(c, sites, dec, words, at))) VM_NEXT();
                    if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPop, at, (words + at + 4))) continue;
                    break;
                }
                case kHPopSelf: VM_TARGET(h_PopSelf)
                case kHPopUnspecified: VM_TARGET(h_PopUnspecified)
                case kHPopGlobal: VM_TARGET(h_PopGlobal) {
                    int32_t id = static_cast<int32_t>(VM_ReadWord((words + at + 4)) & Bc::kVarIdMask);
                    CVariableList* list = SimpleList(c, handler == kHPopSelf ? kInstSelf
                                                        : handler == kHPopGlobal ? kInstGlobal
                                                                                    : kInstUnspecified, id);
                    pc = at + 8;
                    if (list && PopNodeNumber(r, sp, list, id)) VM_NEXT();
                    if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPop, at, (words + at + 4))) continue;
                    break;
                }
                case kHStepLocal: VM_TARGET(h_StepLocal) {
                    // x += k on a local holding a number, all read from the site; otherwise
                    // push.v runs alone.
                    pc = at + 8;
                    if (breakpoints) break;
                    VariableNode* n = NumberLocal(c, sites, dec, words, at);
                    if (!n) break;
                    pc = StepLocal(n, SiteOf(sites, dec, at)).next;
                    VM_NEXT();
                }
                case kHCompareLocal: VM_TARGET(h_CompareLocal) {
                    // if x < k (or any comparison) on a local holding a number, likewise.
                    pc = at + 8;
                    if (breakpoints) break;
                    const VariableNode* n = NumberLocal(c, sites, dec, words, at);
                    if (!n) break;
                    Variable_IndexError = 0;
                    pc = TestTarget(n, SiteOf(sites, dec, at));
                    VM_NEXT();
                }
                case kHStepLoop: VM_TARGET(h_StepLoop) {
                    // The step of a loop, then its test, without the branch between them; the
                    // test runs by itself unless its local holds a number.
                    pc = at + 8;
                    if (breakpoints) break;
                    VariableNode* n = NumberLocal(c, sites, dec, words, at);
                    if (!n) break;
                    pc = StepLocal(n, SiteOf(sites, dec, at)).taken;
                    if (const VariableNode* m = NumberLocal(c, sites, dec, words, pc)) pc = TestTarget(m, SiteOf(sites, dec, pc));
                    VM_NEXT();
                }
                case kHPopEnv: VM_TARGET(h_PopEnv) {
                    // The next instance of a `with` walk, taken straight from its frame; the
                    // walk's end and anything unusual go the general way.
                    if (!r.Has(sp, sizeof(VMWithFrame)) || *r.Tag(sp) != kTagWith || !NextOfWalk(sp, &c.self)) break;
                    pc = at + 4 * Bc::BranchOf(VM_ReadWord(words + at));
                    VM_NEXT();
                }
                case kHStepBuiltin: VM_TARGET(h_StepBuiltin) {
                    // x += k on a built-in variable holding a number: its getter and setter, as
                    // the four instructions would call them.
                    pc = at + 8;
                    if (breakpoints) break;
                    const int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + 4) & Bc::kVarIdMask);
                    const uint32_t w1 = VM_ReadWord(words + at + 8);
                    const bool shortPush = (w1 & 0xFFFF0000u) == 0xC00F0000u;
                    const int32_t k = shortPush ? Bc::ImmOf(w1) : static_cast<int32_t>(VM_ReadWord(words + at + 12));
                    const int32_t opAt = at + 8 + (shortPush ? 4 : 8);
                    // The entry's getter and setter, as the variable reads and writes of a
                    // built-in call them; one that cannot be written goes the general way.
                    const BuiltinVariable* b = Variable_BuiltIn_Get(id);
                    if (!b || !b->getter || !b->canSet || !b->setter) break;
                    const bool adds = Bc::OpOf(VM_ReadWord(words + opAt)) == Bc::kAdd;
                    const int32_t popAt = opAt + 12;
                    // The body of a `with` walk that is this statement alone turns here: the
                    // walk's next instance is taken from its frame, as its popenv would take
                    // it, and the statement runs again, until the popenv ends the walk.
                    const bool walk = dec[popAt] == kHPopEnv &&
                                      popAt + 4 * Bc::BranchOf(VM_ReadWord(words + popAt)) == at &&
                                      r.Has(sp, sizeof(VMWithFrame)) && *r.Tag(sp) == kTagWith;
                    for (;;) {
                        ScriptValue v{};
                        if (!b->getter(c.self, 0, &v) || v.kind != VALUE_REAL || v.str) {
                            FreeValue(&v);
                            break;  // the general code reads again and words the error
                        }
                        v.val = adds ? v.val + k : v.val - k;
                        Variable_IndexError = 0;
                        RegistersUnknown();  // a setter is the player's own code
                        if (!b->setter(c.self, 0, &v) || Variable_IndexError) {
                            // The pop's own error, where the pop stands; the setter has run.
                            c.pc = popAt + 8;
                            StoreFailed(c, id);
                            break;
                        }
                        if (!walk || !NextOfWalk(sp, &c.self)) {
                            pc = popAt;
                            goto stepped;
                        }
                    }
                    break;
                stepped:
                    VM_NEXT();
                }
#define TAV_FOR_LOOP(OP)                                                                    \
    {                                                                                       \
        /* The step of a loop and the test of the same local, as one: i += k; i < n. */     \
        pc = at + 8;                                                                        \
        if (breakpoints) break;                                                             \
        VariableNode* n = NumberLocal(c, sites, dec, words, at);                            \
        if (!n) break;                                                                      \
        const VMSite& s = SiteOf(sites, dec, at);                                           \
        Variable_IndexError = 0;                                                            \
        double stepped = n->value.val + s.k;                                                \
        /* An empty body: nothing else runs between the steps, so the loop turns here. */   \
        if (s.onTrue == at)                                                                 \
            while (CompareWithin(OP, stepped - s.limit)) stepped += s.k;                    \
        n->value.val = stepped;                                                             \
        pc = CompareWithin(OP, stepped - s.limit) ? s.onTrue : s.onFalse;                   \
        VM_NEXT();                                                                          \
    }
                case kHForLoop + 0: VM_TARGET(h_ForLoop_0) TAV_FOR_LOOP(Bc::kSlt)
                case kHForLoop + 1: VM_TARGET(h_ForLoop_1) TAV_FOR_LOOP(Bc::kSle)
                case kHForLoop + 2: VM_TARGET(h_ForLoop_2) TAV_FOR_LOOP(Bc::kSeq)
                case kHForLoop + 3: VM_TARGET(h_ForLoop_3) TAV_FOR_LOOP(Bc::kSne)
                case kHForLoop + 4: VM_TARGET(h_ForLoop_4) TAV_FOR_LOOP(Bc::kSge)
                case kHForLoop + 5: VM_TARGET(h_ForLoop_5) TAV_FOR_LOOP(Bc::kSgt)
#undef TAV_FOR_LOOP
                case kHExprLocal: VM_TARGET(h_ExprLocal) {
                    if (breakpoints) break;
                    uint32_t number;
                    std::memcpy(&number, dec + at, 4);
                    VMExpr& e = c.code->exprs[number >> 8];
                    if (e.stamp != c.localsStamp && !KeepNodes(c, e)) break;
                    const int32_t next = RunStatement(c, e);
                    if (next < 0) break;
                    pc = next;
                    VM_NEXT();
                }
                case kHStepVariable: VM_TARGET(h_StepVariable)
                case kHCompareBranch: VM_TARGET(h_CompareBranch) {
                    // The sequence as one step when the variable holds a number; otherwise
                    // its first instruction runs alone, as it would anyway.
                    pc = at + 8;
                    if (breakpoints) break;
                    VariableNode* n = PlainNode(c, sites, dec, words, at);
                    if (!n || n->value.str || n->value.kind != VALUE_REAL) break;
                    uint32_t w1 = VM_ReadWord(words + at + 8);
                    int32_t k;
                    int32_t size1;
                    if ((w1 & 0xFFFF0000u) == 0xC00F0000u) {
                        k = Bc::ImmOf(w1);
                        size1 = 4;
                    } else {
                        k = static_cast<int32_t>(VM_ReadWord(words + at + 12));
                        size1 = 8;
                    }
                    const int32_t at2 = at + 8 + size1;
                    const uint32_t w2 = VM_ReadWord(words + at2);
                    Variable_IndexError = 0;
                    if (handler == kHStepVariable) {
                        n->value.val = Bc::OpOf(w2) == Bc::kAdd ? n->value.val + k : n->value.val - k;
                        pc = at2 + 4 + 8;
                        VM_NEXT();
                    }
                    const bool v = CompareWithin(Bc::OpOf(w2), n->value.val - k);
                    const int32_t at3 = at2 + 4;
                    const uint32_t w3 = VM_ReadWord(words + at3);
                    pc = (v == (Bc::OpOf(w3) == Bc::kBt)) ? at3 + 4 * Bc::BranchOf(w3) : at3 + 4;
                    VM_NEXT();
                }
                case kHAppendVariable: VM_TARGET(h_AppendVariable) {
                    // push.v x, push.v y, add.v.v, pop.v.v x with texts in both: y is added to
                    // the end of x's own block, which keeps spare room so that a text built
                    // piece by piece is not copied whole at every step. Anything else runs
                    // the first instruction alone.
                    pc = at + 8;
                    if (breakpoints) break;
                    VariableNode* n0 = PlainNode(c, sites, dec, words, at);
                    VariableNode* n1 = PlainNode(c, sites, dec, words, at + 8);
                    if (n0 && n1 && n0->value.kind == VALUE_REAL && n1->value.kind == VALUE_REAL &&
                        !n0->value.str && !n1->value.str) {
                        // Two numbers: the sum the operator would give, stored as the pop would.
                        n0->value.val = n0->value.val + n1->value.val;
                        Variable_IndexError = 0;
                        pc = at + 28;
                        VM_NEXT();
                    }
                    if (!n0 || !n1 || (n0->value.kind & 0xFFFF) != VALUE_STRING ||
                        (n1->value.kind & 0xFFFF) != VALUE_STRING)
                        break;
                    const char* y = n1->value.str;
                    if (!AppendToNode(n0, y, y ? std::strlen(y) : 0)) break;
                    Variable_IndexError = 0;
                    pc = at + 28;
                    VM_NEXT();
                }
                case kHAppendLiteral: VM_TARGET(h_AppendLiteral) {
                    // push.v x, push.s text, add.s.v, pop.v.v x with a text in x: the text
                    // added to the end of x's own block. Anything else runs push.v alone.
                    pc = at + 8;
                    if (breakpoints) break;
                    VariableNode* n = PlainNode(c, sites, dec, words, at);
                    if (!n || (n->value.kind & 0xFFFF) != VALUE_STRING) break;
                    const char* y = Code_String_Get(static_cast<int32_t>(VM_ReadWord(words + at + 12)));
                    if (!AppendToNode(n, y, y ? std::strlen(y) : 0)) break;
                    Variable_IndexError = 0;
                    pc = at + 28;
                    VM_NEXT();
                }
                case kHPushArgument + 0: VM_TARGET(h_PushArgument_0) argument = 0; goto pushArgument;
                case kHPushArgument + 1: VM_TARGET(h_PushArgument_1) argument = 1; goto pushArgument;
                case kHPushArgument + 2: VM_TARGET(h_PushArgument_2) argument = 2; goto pushArgument;
                case kHPushArgument + 3: VM_TARGET(h_PushArgument_3) argument = 3; goto pushArgument;
                case kHPushArgument + 4: VM_TARGET(h_PushArgument_4) argument = 4; goto pushArgument;
                case kHPushArgument + 5: VM_TARGET(h_PushArgument_5) argument = 5; goto pushArgument;
                case kHPushArgument + 6: VM_TARGET(h_PushArgument_6) argument = 6; goto pushArgument;
                case kHPushArgument + 7: VM_TARGET(h_PushArgument_7) argument = 7; goto pushArgument;
                case kHPushArgument + 8: VM_TARGET(h_PushArgument_8) argument = 8; goto pushArgument;
                case kHPushArgument + 9: VM_TARGET(h_PushArgument_9) argument = 9; goto pushArgument;
                case kHPushArgument + 10: VM_TARGET(h_PushArgument_10) argument = 10; goto pushArgument;
                case kHPushArgument + 11: VM_TARGET(h_PushArgument_11) argument = 11; goto pushArgument;
                case kHPushArgument + 12: VM_TARGET(h_PushArgument_12) argument = 12; goto pushArgument;
                case kHPushArgument + 13: VM_TARGET(h_PushArgument_13) argument = 13; goto pushArgument;
                case kHPushArgument + 14: VM_TARGET(h_PushArgument_14) argument = 14; goto pushArgument;
                case kHPushArgument + 15: VM_TARGET(h_PushArgument_15) argument = 15; goto pushArgument;
                pushArgument: {
                    // argumentn as its getter reads it (a copy of the register) when the
                    // register holds a number; a text takes the longer road.
                    pc = at + 8;
                    const int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + 4) & Bc::kVarIdMask);
                    const ScriptValue& a = g_Arguments[argument];
                    if ((a.kind & 0xFFFF) == VALUE_STRING || Variable_BuiltIn_ArgumentRegister(id) != argument) break;
                    sp -= kValSize;
                    StoreNumber(sp, a.kind, a.val);
                    TagValueAt(r, sp);
                    VM_NEXT();
                }
                case kHIndexedVariable: VM_TARGET(h_IndexedVariable) {
                    // One step when the index is a number and the element is there (or, for a
                    // write, the list will make it); otherwise push.e runs alone.
                    pc = at + 4;
                    if (breakpoints) break;
                    int32_t index;
                    if (!PlainIndex(c, sites, dec, words, at + 4, &index)) break;
                    if (!IndexedStep(c, r, sp, Bc::ImmOf(VM_ReadWord(words + at)), index, words + at + 16)) break;
                    pc = at + 24;
                    VM_NEXT();
                }
                case kHIndexed2D: VM_TARGET(h_Indexed2D) {
                    // The same for a[i, j], its index i x 32000 + j worked out as the
                    // instructions would.
                    pc = at + 4;
                    if (breakpoints) break;
                    int32_t i, j;
                    if (!PlainIndex(c, sites, dec, words, at + 4, &i) || !PlainIndex(c, sites, dec, words, at + 28, &j)) break;
                    const int32_t index = Int_WrapAdd(Int_WrapMul(i, kArrayRowStride), j);
                    if (!IndexedStep(c, r, sp, Bc::ImmOf(VM_ReadWord(words + at)), index, words + at + 44)) break;
                    pc = at + 52;
                    VM_NEXT();
                }
                case kHAddPop: VM_TARGET(h_AddPop) {
                    // Two numbers added and stored straight into a variable that holds a
                    // number; anything else runs the add alone.
                    if (!breakpoints && r.Has(sp, 2 * kValSize) && *r.Tag(sp) == kTagVal &&
                        *r.Tag(sp + kValSize) == kTagVal) {
                        const ScriptValue* rv = reinterpret_cast<const ScriptValue*>(sp);
                        const ScriptValue* lv = rv + 1;
                        if (rv->kind == VALUE_REAL && lv->kind == VALUE_REAL && !rv->str && !lv->str) {
                            if (VariableNode* n = PlainNode(c, sites, dec, words, at + 4); n && !n->value.str) {
                                n->value.kind = VALUE_REAL;
                                n->value.val = lv->val + rv->val;
                                Variable_IndexError = 0;
                                sp += 2 * kValSize;
                                pc = at + 12;
                                VM_NEXT();
                            }
                        }
                    }
                    if (ArithT<Bc::kAdd, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); }
                    break;
                }
                case kHVariableConstant: VM_TARGET(h_VariableConstant) {
                    // A plain variable holding a number and the constant under the operator,
                    // the result pushed; otherwise push.v runs alone.
                    pc = at + 8;
                    if (breakpoints) break;
                    const VariableNode* n = PlainNode(c, sites, dec, words, at);
                    if (!n || n->value.str || n->value.kind != VALUE_REAL) break;
                    double res = 0;
                    int cmp;
                    if (!ConstantOp(Bc::OpOf(VM_ReadWord(words + at + 12)), n->value.val,
                                    Bc::ImmOf(VM_ReadWord(words + at + 8)), &res, &cmp))
                        break;
                    Variable_IndexError = 0;
                    if (cmp < 0) {
                        sp -= kValSize;
                        StoreNumber(sp, VALUE_REAL, res);
                        TagValueAt(r, sp);
                    } else {
                        PushBits(r, sp, static_cast<uint32_t>(cmp));
                    }
                    pc = at + 16;
                    VM_NEXT();
                }
                case kHVariableVariable: VM_TARGET(h_VariableVariable) {
                    // Both variables pushed straight from their nodes when they hold numbers,
                    // then the operator at once (on its own turn when it declines, as after a
                    // division by zero); otherwise the first push.v runs alone.
                    pc = at + 8;
                    if (breakpoints) break;
                    const VariableNode* n0 = PlainNode(c, sites, dec, words, at);
                    const VariableNode* n1 = PlainNode(c, sites, dec, words, at + 8);
                    if (!n0 || !n1 || n0->value.str || n1->value.str) break;
                    Variable_IndexError = 0;
                    sp -= 2 * kValSize;
                    StoreNumber(sp, n1->value.kind, n1->value.val);
                    StoreNumber(sp + kValSize, n0->value.kind, n0->value.val);
                    TagValueAt(r, sp);
                    TagValueAt(r, sp + kValSize);
                    pc = at + 16;
                    const bool done = ValueOp(r, sp, Bc::OpOf(VM_ReadWord(words + at + 16)));
                    if (done) pc = at + 20;
                    VM_NEXT();
                }
                case kHArgumentArgument: VM_TARGET(h_ArgumentArgument) {
                    // Both arguments pushed as their getters read them when their registers hold
                    // no text, then the operator at once (on its own turn when it declines);
                    // otherwise the first push runs alone.
                    if (breakpoints) break;
                    const int32_t id0 = static_cast<int32_t>(VM_ReadWord(words + at + 4) & Bc::kVarIdMask);
                    const int32_t id1 = static_cast<int32_t>(VM_ReadWord(words + at + 12) & Bc::kVarIdMask);
                    const int r0 = Variable_BuiltIn_ArgumentRegister(id0), r1 = Variable_BuiltIn_ArgumentRegister(id1);
                    if (r0 < 0 || r1 < 0) break;
                    const ScriptValue& a0 = g_Arguments[r0];
                    const ScriptValue& a1 = g_Arguments[r1];
                    if ((a0.kind & 0xFFFF) == VALUE_STRING || (a1.kind & 0xFFFF) == VALUE_STRING) break;
                    sp -= 2 * kValSize;
                    StoreNumber(sp, a1.kind, a1.val);
                    StoreNumber(sp + kValSize, a0.kind, a0.val);
                    TagValueAt(r, sp);
                    TagValueAt(r, sp + kValSize);
                    pc = ValueOp(r, sp, Bc::OpOf(VM_ReadWord(words + at + 16))) ? at + 20 : at + 16;
                    VM_NEXT();
                }
                case kHArgumentConstant: VM_TARGET(h_ArgumentConstant) {
                    // argumentn under push.e k and the operator, worked out in place as the
                    // three would leave it when the register holds a real number; anything else
                    // runs the push of argumentn alone.
                    const int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + 4) & Bc::kVarIdMask);
                    const int reg = Variable_BuiltIn_ArgumentRegister(id);
                    if (breakpoints || reg < 0 || g_Arguments[reg].kind != VALUE_REAL) break;
                    double res;
                    int cmp;
                    if (!ConstantOp(Bc::OpOf(VM_ReadWord(words + at + 12)), g_Arguments[reg].val,
                                    Bc::ImmOf(VM_ReadWord(words + at + 8)), &res, &cmp))
                        break;
                    if (cmp < 0) {
                        sp -= kValSize;
                        StoreNumber(sp, VALUE_REAL, res);
                        TagValueAt(r, sp);
                    } else {
                        WriteInt(r, sp, sp, cmp);
                    }
                    pc = at + 16;
                    VM_NEXT();
                }
                case kHConstantOperand: VM_TARGET(h_ConstantOperand) {
                    // The operator taking k and the number below it, worked out in place as
                    // push.e k and the operator would leave it; anything else pushes k as
                    // push.e would and the operator runs on its own turn.
                    pc = at + 4;
                    const int32_t k = Bc::ImmOf(VM_ReadWord(words + at));
                    if (!breakpoints && r.Has(sp, kValSize) && *r.Tag(sp) == kTagVal) {
                        ScriptValue* v = reinterpret_cast<ScriptValue*>(sp);
                        double res = 0;
                        int cmp;
                        if (v->kind == VALUE_REAL) {
                            const bool ok = ConstantOp(Bc::OpOf(VM_ReadWord(words + at + 4)), v->val, k, &res, &cmp);
                            if (ok) {
                                if (cmp < 0) StoreNumber(sp, VALUE_REAL, res);
                                else WriteInt(r, sp, sp + kValSize, cmp);
                                pc = at + 8;
                                VM_NEXT();
                            }
                        }
                    }
                    PushBits(r, sp, static_cast<uint32_t>(k));
                    VM_NEXT();
                }
                case kHPushBuiltin: VM_TARGET(h_PushBuiltin) {
                    // The read the inline push would make, without its decoding.
                    pc = at + 8;
                    const int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + 4) & Bc::kVarIdMask);
                    if (Bc::ImmOf(VM_ReadWord(words + at)) == kInstUnspecified && DeclaredGlobal(id)) {
                        if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPush, at, (words + at + 4))) continue;
                        break;
                    }
                    uint8_t* p = sp - kValSize;
                    ScriptValue* out = reinterpret_cast<ScriptValue*>(p);
                    *out = ScriptValue{};
                    if (!Variable_GetValue(c.self, id, 0, out)) {
                        FreeValue(out);
                        break;  // the general code reads again and words the error
                    }
                    if (out->kind == VALUE_REAL && out->str) FreeValue(out);
                    TagValueAt(r, p);
                    sp = p;
                    VM_NEXT();
                }
                case kHCompareBuiltin: VM_TARGET(h_CompareBuiltin) {
                    // The variable is read as push.v would read it; a number is then compared
                    // and branched on at once, anything else is left pushed for the following
                    // instructions to take their usual turns.
                    pc = at + 8;
                    const int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + 4) & Bc::kVarIdMask);
                    double val;
                    // An argument register holding a real is compared straight from the
                    // register (its getter would hand out that copy).
                    if (const int reg = Variable_BuiltIn_ArgumentRegister(id);
                        reg >= 0 && g_Arguments[reg].kind == VALUE_REAL && !breakpoints) {
                        val = g_Arguments[reg].val;
                    } else {
                        if (Bc::ImmOf(VM_ReadWord(words + at)) == kInstUnspecified && DeclaredGlobal(id)) {
                            if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPush, at, (words + at + 4))) continue;
                            break;
                        }
                        ScriptValue v{};
                        if (!ReadBuiltin(c.self, id, &v)) {
                            FreeValue(&v);
                            break;  // the general code reads again and words the error
                        }
                        if (v.kind == VALUE_REAL && v.str) FreeValue(&v);
                        if (breakpoints || v.kind != VALUE_REAL) {
                            sp -= kValSize;
                            std::memcpy(sp, &v, sizeof v);
                            TagValueAt(r, sp);
                            VM_NEXT();
                        }
                        val = v.val;
                    }
                    const uint32_t w1 = VM_ReadWord(words + at + 8);
                    int32_t k;
                    int32_t size1;
                    if ((w1 & 0xFFFF0000u) == 0xC00F0000u) {
                        k = Bc::ImmOf(w1);
                        size1 = 4;
                    } else {
                        k = static_cast<int32_t>(VM_ReadWord(words + at + 12));
                        size1 = 8;
                    }
                    const int32_t at2 = at + 8 + size1;
                    const bool t = CompareWithin(Bc::OpOf(VM_ReadWord(words + at2)), val - k);
                    const int32_t at3 = at2 + 4;
                    const uint32_t w3 = VM_ReadWord(words + at3);
                    pc = (t == (Bc::OpOf(w3) == Bc::kBt)) ? at3 + 4 * Bc::BranchOf(w3) : at3 + 4;
                    VM_NEXT();
                }
                case kHPushVar: VM_TARGET(h_PushVar) pc = at + 8; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPush, at, (words + at + 4))) continue; break;
                case kHPopVar: VM_TARGET(h_PopVar) pc = at + 8; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPop, at, (words + at + 4))) continue; break;
                case kHB: VM_TARGET(h_B) pc = at + 4 * Bc::BranchOf(VM_ReadWord(words + at)); VM_NEXT();
                case kHBt: VM_TARGET(h_Bt) pc = at + 4; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kBt, at, (words + at + 4))) continue; break;
                case kHBf: VM_TARGET(h_Bf) pc = at + 4; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kBf, at, (words + at + 4))) continue; break;
                case kHDupI: VM_TARGET(h_DupI) pc = at + 4; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kDup, at, (words + at + 4))) continue; break;
                case kHConv: VM_TARGET(h_Conv) pc = at + 4; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kConv, at, (words + at + 4))) continue; break;
                case kHArith + 0: VM_TARGET(h_Arith_0) if (ArithT<Bc::kAdd, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 1: VM_TARGET(h_Arith_1) if (ArithT<Bc::kAdd, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 2: VM_TARGET(h_Arith_2) if (ArithT<Bc::kAdd, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 3: VM_TARGET(h_Arith_3) if (ArithT<Bc::kAdd, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 4: VM_TARGET(h_Arith_4) if (ArithT<Bc::kAdd, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 5: VM_TARGET(h_Arith_5) if (ArithT<Bc::kAdd, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 6: VM_TARGET(h_Arith_6) if (ArithT<Bc::kAdd, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 7: VM_TARGET(h_Arith_7) if (ArithT<Bc::kAdd, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 8: VM_TARGET(h_Arith_8) if (ArithT<Bc::kAdd, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 9: VM_TARGET(h_Arith_9) if (ArithT<Bc::kSub, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 10: VM_TARGET(h_Arith_10) if (ArithT<Bc::kSub, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 11: VM_TARGET(h_Arith_11) if (ArithT<Bc::kSub, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 12: VM_TARGET(h_Arith_12) if (ArithT<Bc::kSub, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 13: VM_TARGET(h_Arith_13) if (ArithT<Bc::kSub, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 14: VM_TARGET(h_Arith_14) if (ArithT<Bc::kSub, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 15: VM_TARGET(h_Arith_15) if (ArithT<Bc::kSub, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 16: VM_TARGET(h_Arith_16) if (ArithT<Bc::kSub, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 17: VM_TARGET(h_Arith_17) if (ArithT<Bc::kSub, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 18: VM_TARGET(h_Arith_18) if (ArithT<Bc::kMul, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 19: VM_TARGET(h_Arith_19) if (ArithT<Bc::kMul, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 20: VM_TARGET(h_Arith_20) if (ArithT<Bc::kMul, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 21: VM_TARGET(h_Arith_21) if (ArithT<Bc::kMul, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 22: VM_TARGET(h_Arith_22) if (ArithT<Bc::kMul, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 23: VM_TARGET(h_Arith_23) if (ArithT<Bc::kMul, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 24: VM_TARGET(h_Arith_24) if (ArithT<Bc::kMul, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 25: VM_TARGET(h_Arith_25) if (ArithT<Bc::kMul, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 26: VM_TARGET(h_Arith_26) if (ArithT<Bc::kMul, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 27: VM_TARGET(h_Arith_27) if (ArithT<Bc::kDiv, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 28: VM_TARGET(h_Arith_28) if (ArithT<Bc::kDiv, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 29: VM_TARGET(h_Arith_29) if (ArithT<Bc::kDiv, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 30: VM_TARGET(h_Arith_30) if (ArithT<Bc::kDiv, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 31: VM_TARGET(h_Arith_31) if (ArithT<Bc::kDiv, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 32: VM_TARGET(h_Arith_32) if (ArithT<Bc::kDiv, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 33: VM_TARGET(h_Arith_33) if (ArithT<Bc::kDiv, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 34: VM_TARGET(h_Arith_34) if (ArithT<Bc::kDiv, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 35: VM_TARGET(h_Arith_35) if (ArithT<Bc::kDiv, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 36: VM_TARGET(h_Arith_36) if (ArithT<Bc::kRem, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 37: VM_TARGET(h_Arith_37) if (ArithT<Bc::kRem, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 38: VM_TARGET(h_Arith_38) if (ArithT<Bc::kRem, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 39: VM_TARGET(h_Arith_39) if (ArithT<Bc::kRem, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 40: VM_TARGET(h_Arith_40) if (ArithT<Bc::kRem, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 41: VM_TARGET(h_Arith_41) if (ArithT<Bc::kRem, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 42: VM_TARGET(h_Arith_42) if (ArithT<Bc::kRem, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 43: VM_TARGET(h_Arith_43) if (ArithT<Bc::kRem, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 44: VM_TARGET(h_Arith_44) if (ArithT<Bc::kRem, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 45: VM_TARGET(h_Arith_45) if (ArithT<Bc::kMod, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 46: VM_TARGET(h_Arith_46) if (ArithT<Bc::kMod, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 47: VM_TARGET(h_Arith_47) if (ArithT<Bc::kMod, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 48: VM_TARGET(h_Arith_48) if (ArithT<Bc::kMod, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 49: VM_TARGET(h_Arith_49) if (ArithT<Bc::kMod, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 50: VM_TARGET(h_Arith_50) if (ArithT<Bc::kMod, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 51: VM_TARGET(h_Arith_51) if (ArithT<Bc::kMod, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 52: VM_TARGET(h_Arith_52) if (ArithT<Bc::kMod, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 53: VM_TARGET(h_Arith_53) if (ArithT<Bc::kMod, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 54: VM_TARGET(h_Arith_54) if (ArithT<Bc::kSlt, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 55: VM_TARGET(h_Arith_55) if (ArithT<Bc::kSlt, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 56: VM_TARGET(h_Arith_56) if (ArithT<Bc::kSlt, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 57: VM_TARGET(h_Arith_57) if (ArithT<Bc::kSlt, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 58: VM_TARGET(h_Arith_58) if (ArithT<Bc::kSlt, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 59: VM_TARGET(h_Arith_59) if (ArithT<Bc::kSlt, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 60: VM_TARGET(h_Arith_60) if (ArithT<Bc::kSlt, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 61: VM_TARGET(h_Arith_61) if (ArithT<Bc::kSlt, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 62: VM_TARGET(h_Arith_62) if (ArithT<Bc::kSlt, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 63: VM_TARGET(h_Arith_63) if (ArithT<Bc::kSle, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 64: VM_TARGET(h_Arith_64) if (ArithT<Bc::kSle, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 65: VM_TARGET(h_Arith_65) if (ArithT<Bc::kSle, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 66: VM_TARGET(h_Arith_66) if (ArithT<Bc::kSle, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 67: VM_TARGET(h_Arith_67) if (ArithT<Bc::kSle, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 68: VM_TARGET(h_Arith_68) if (ArithT<Bc::kSle, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 69: VM_TARGET(h_Arith_69) if (ArithT<Bc::kSle, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 70: VM_TARGET(h_Arith_70) if (ArithT<Bc::kSle, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 71: VM_TARGET(h_Arith_71) if (ArithT<Bc::kSle, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 72: VM_TARGET(h_Arith_72) if (ArithT<Bc::kSeq, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 73: VM_TARGET(h_Arith_73) if (ArithT<Bc::kSeq, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 74: VM_TARGET(h_Arith_74) if (ArithT<Bc::kSeq, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 75: VM_TARGET(h_Arith_75) if (ArithT<Bc::kSeq, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 76: VM_TARGET(h_Arith_76) if (ArithT<Bc::kSeq, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 77: VM_TARGET(h_Arith_77) if (ArithT<Bc::kSeq, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 78: VM_TARGET(h_Arith_78) if (ArithT<Bc::kSeq, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 79: VM_TARGET(h_Arith_79) if (ArithT<Bc::kSeq, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 80: VM_TARGET(h_Arith_80) if (ArithT<Bc::kSeq, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 81: VM_TARGET(h_Arith_81) if (ArithT<Bc::kSne, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 82: VM_TARGET(h_Arith_82) if (ArithT<Bc::kSne, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 83: VM_TARGET(h_Arith_83) if (ArithT<Bc::kSne, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 84: VM_TARGET(h_Arith_84) if (ArithT<Bc::kSne, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 85: VM_TARGET(h_Arith_85) if (ArithT<Bc::kSne, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 86: VM_TARGET(h_Arith_86) if (ArithT<Bc::kSne, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 87: VM_TARGET(h_Arith_87) if (ArithT<Bc::kSne, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 88: VM_TARGET(h_Arith_88) if (ArithT<Bc::kSne, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 89: VM_TARGET(h_Arith_89) if (ArithT<Bc::kSne, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 90: VM_TARGET(h_Arith_90) if (ArithT<Bc::kSge, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 91: VM_TARGET(h_Arith_91) if (ArithT<Bc::kSge, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 92: VM_TARGET(h_Arith_92) if (ArithT<Bc::kSge, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 93: VM_TARGET(h_Arith_93) if (ArithT<Bc::kSge, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 94: VM_TARGET(h_Arith_94) if (ArithT<Bc::kSge, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 95: VM_TARGET(h_Arith_95) if (ArithT<Bc::kSge, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 96: VM_TARGET(h_Arith_96) if (ArithT<Bc::kSge, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 97: VM_TARGET(h_Arith_97) if (ArithT<Bc::kSge, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 98: VM_TARGET(h_Arith_98) if (ArithT<Bc::kSge, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 99: VM_TARGET(h_Arith_99) if (ArithT<Bc::kSgt, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 100: VM_TARGET(h_Arith_100) if (ArithT<Bc::kSgt, Bc::kVar, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 101: VM_TARGET(h_Arith_101) if (ArithT<Bc::kSgt, Bc::kVar, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 102: VM_TARGET(h_Arith_102) if (ArithT<Bc::kSgt, Bc::kInt, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 103: VM_TARGET(h_Arith_103) if (ArithT<Bc::kSgt, Bc::kInt, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 104: VM_TARGET(h_Arith_104) if (ArithT<Bc::kSgt, Bc::kInt, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 105: VM_TARGET(h_Arith_105) if (ArithT<Bc::kSgt, Bc::kDouble, Bc::kVar>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 106: VM_TARGET(h_Arith_106) if (ArithT<Bc::kSgt, Bc::kDouble, Bc::kInt>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                case kHArith + 107: VM_TARGET(h_Arith_107) if (ArithT<Bc::kSgt, Bc::kDouble, Bc::kDouble>(r, sp)) { pc = at + 4; VM_NEXT(); } break;
                default: VM_TARGET(h_General) break;
            }
            // A shortcut that raised an error has done the instruction's whole work.
            if (c.error) goto fail;
            const uint32_t w = VM_ReadWord(words + at);
            const uint8_t* opnd = words + at + 4;
            const uint32_t op = Bc::OpOf(w);
            pc = at + static_cast<int32_t>(SizeOf(w));
            c.word = w;
            c.pc = pc;
            uint8_t* nsp = sp;
            switch (op) {
                case Bc::kConv:
                    nsp = VM_DoConv(c, sp);
                    break;
                case Bc::kAdd:
                case Bc::kSub:
                case Bc::kMul:
                    // Two reals in variable values: the commonest case by far.
                    if ((w & 0x00FF0000u) == 0x00550000u && VM_Has(c, sp, 2 * kValSize) &&
                        VM_IsTag(c, sp, kTagVal) && VM_IsTag(c, sp + kValSize, kTagVal)) {
                        ScriptValue* r = reinterpret_cast<ScriptValue*>(sp);
                        ScriptValue* l = r + 1;
                        if (r->kind == VALUE_REAL && l->kind == VALUE_REAL) {
                            l->val = op == Bc::kAdd ? l->val + r->val : op == Bc::kSub ? l->val - r->val : l->val * r->val;
                            nsp = sp + kValSize;
                            break;
                        }
                    }
                    nsp = VM_DoBinary(c, sp, op);
                    break;
                case Bc::kDiv:
                case Bc::kRem:
                case Bc::kMod:
                case Bc::kAnd:
                case Bc::kOr:
                case Bc::kXor:
                case Bc::kShl:
                case Bc::kShr:
                    nsp = VM_DoBinary(c, sp, op);
                    break;
                case Bc::kNeg:
                    nsp = VM_DoNeg(c, sp);
                    break;
                case Bc::kNot:
                    nsp = VM_DoNot(c, sp);
                    break;
                case Bc::kSlt:
                case Bc::kSle:
                case Bc::kSeq:
                case Bc::kSne:
                case Bc::kSge:
                case Bc::kSgt:
                    nsp = VM_DoSet(c, sp, op);
                    break;
                case Bc::kPop:
                    // The reference is an operand only when t1 says so.
                    nsp = PopVariable(c, sp, w, Bc::T1Of(w) == Bc::kVar ? VM_ReadWord(opnd) : 0);
                    break;
                case Bc::kDup: {
                    uint32_t t = (w >> 16) & 0xFF;
                    if (t > Bc::kString) break;
                    uint32_t sz = VM_StackSize(t);
                    uint8_t want = t == Bc::kVar ? kTagVal : t == Bc::kString ? kTagStr : kTagNum;
                    if (!VM_Has(c, sp, sz) || !VM_IsTag(c, sp, want)) {
                        VM_Error(&c, "VM_Dup :: Execution Error - Stack underflow");
                        nsp = nullptr;
                        break;
                    }
                    if (t == Bc::kVar) {
                        ScriptValue v;
                        std::memcpy(&v, sp, sizeof v);
                        if ((v.kind & 0xFFFF) == VALUE_STRING && v.str) v.str = MEM_STRDUP(v.str);
                        PushValue(c, nsp, v);
                    } else if (t == Bc::kString) {
                        char* s;
                        std::memcpy(&s, sp, sizeof s);
                        if (s) s = MEM_STRDUP(s);
                        nsp -= Bc::kSlot;
                        std::memcpy(nsp, &s, sizeof s);
                        *c.Tag(nsp) = kTagStr;
                    } else {
                        uint64_t bits;
                        std::memcpy(&bits, sp, 8);
                        PushScalar(c, nsp, bits);
                    }
                    break;
                }
                case Bc::kRet: {
                    ScriptValue v;
                    uint32_t size;
                    if (!TakeAsValue(c, sp, Bc::T1Of(w), &v, &size)) {
                        VM_Error(&c, "VM_Ret :: Execution Error - Stack underflow");
                        nsp = nullptr;
                        break;
                    }
                    if (c.callDepth > 0) {
                        nsp = ReturnFromScript(c, sp + size, &v);
                    } else {
                        if (result) {
                            FreeValue(result);
                            *result = v;
                        } else {
                            FreeValue(&v);
                        }
                        nsp = sp + size;
                        c.pc = c.codeLength;
                        exited = true;
                    }
                    break;
                }
                case Bc::kExit:
                    if (c.callDepth > 0) {
                        ScriptValue zero{};
                        nsp = ReturnFromScript(c, sp, &zero);
                    } else {
                        c.pc = c.codeLength;
                        exited = true;
                    }
                    break;
                case Bc::kPopz: {
                    uint32_t t = Bc::T1Of(w);
                    uint32_t sz = VM_StackSize(t);
                    if (sz == 0) break;
                    uint8_t want = t == Bc::kVar ? kTagVal : t == Bc::kString ? kTagStr : kTagNum;
                    if (!VM_Has(c, sp, sz) || !VM_IsTag(c, sp, want)) {
                        VM_Error(&c, "VM_Popz :: Execution Error - Stack underflow");
                        nsp = nullptr;
                        break;
                    }
                    VM_ReleaseRange(c, sp, sp + sz);
                    nsp = sp + sz;
                    break;
                }
                case Bc::kB:
                    c.pc = at + 4 * Bc::BranchOf(w);
                    break;
                case Bc::kBt:
                case Bc::kBf: {
                    if (!VM_Has(c, sp, Bc::kSlot) || !VM_IsTag(c, sp, kTagNum)) {
                        VM_Error(&c, "%s :: Execution Error - Stack underflow", op == Bc::kBt ? "bt" : "bf");
                        nsp = nullptr;
                        break;
                    }
                    bool v = sp[0] != 0;
                    nsp = sp + Bc::kSlot;
                    if (v == (op == Bc::kBt)) c.pc = at + 4 * Bc::BranchOf(w);
                    break;
                }
                case Bc::kPushEnv:
                    nsp = PushEnv(c, sp, w, at);
                    break;
                case Bc::kPopEnv:
                    nsp = PopEnv(c, sp, w, at);
                    break;
                case Bc::kPush:
                    switch (Bc::T1Of(w)) {
                        case Bc::kImm:
                            PushScalar(c, nsp, static_cast<uint32_t>(Bc::ImmOf(w)));
                            break;
                        case Bc::kDouble:
                        case Bc::kLong: {
                            uint64_t bits;
                            std::memcpy(&bits, opnd, 8);
                            PushScalar(c, nsp, bits);
                            break;
                        }
                        case Bc::kFloat:
                        case Bc::kInt:
                        case Bc::kBool:
                            PushScalar(c, nsp, VM_ReadWord(opnd));
                            break;
                        case Bc::kString: {
                            const char* text = Code_String_Get(static_cast<int32_t>(VM_ReadWord(opnd)));
                            char* s = text ? MEM_STRDUP(text) : nullptr;
                            nsp -= Bc::kSlot;
                            std::memcpy(nsp, &s, sizeof s);
                            *c.Tag(nsp) = kTagStr;
                            break;
                        }
                        case Bc::kVar:
                            nsp = PushVariable(c, sp, w, VM_ReadWord(opnd));
                            break;
                        default:
                            break;
                    }
                    break;
                case Bc::kCall:
                    nsp = DoCall(c, sp, w, Bc::T1Of(w) == Bc::kInt ? static_cast<int32_t>(VM_ReadWord(opnd)) : 0);
                    break;
                default:
                    break;
            }
            if (!nsp || c.error) goto fail;
            sp = nsp;
            pc = c.pc;
            words = c.words;
            dec = c.code->decoded.data();
            sites = c.code->sites.data();
            len = c.codeLength;
            r = Regs{c.block, c.tags, c.floor};
            breakpoints = g_VMBreakpointCount > 0;
            slow = slowLimit();
        }
    }
    }
done:
    // The unit's value: the variable value left on top.
    if (result && !exited && sp < c.End() && VM_IsTag(c, sp, kTagVal)) {
        FreeValue(result);
        std::memcpy(result, sp, sizeof *result);
        *c.Tag(sp) = kTagNum;
        sp += kValSize;
    }
    VM_ReleaseRange(c, sp, c.End());
    ReturnStack(c);
    VM_ReleaseLocals();
    g_ArgumentCount = savedArgCount;
    --g_nesting;
    return true;

fail:
    // Abandon the run: unwind every script frame, release what the stack owns.
    RegistersUnknown();
    while (c.callDepth > 0) sp = ReturnFromScript(c, sp, nullptr);
    VM_ReleaseRange(c, sp, c.End());
    ReturnStack(c);
    VM_ReleaseLocals();
    g_ArgumentCount = savedArgCount;
    --g_nesting;
    failResult();
    return false;
}
