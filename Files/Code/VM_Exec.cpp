// The bytecode VM: its run state, the dispatch loop and the common instructions done inline.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_PostPass.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Builtin.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_CallHandlers.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_Pure.h"
#include "Files/Code/VM_Statement.h"
#include "Files/Code/VM_Translate.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Code/VM_With.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

int32_t g_ArgumentCount = 0;

namespace vmc {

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

}  // namespace vmc

using namespace vmc;

namespace {

enum class Growth { kGrown, kAtLimit, kRefused };

// A larger block for the stack, its values and tags moved to its end. Refused by the memory
// ceiling (reported, the run abandoned), the stack stays as it was.
Growth Grow(VMContext& c, uint8_t*& sp) {
    if (c.stackSize >= kVMStackLimit) return Growth::kAtLimit;
    int64_t newSize = c.stackSize + kVMStackInitial;
    uint8_t* nb = static_cast<uint8_t*>(MEM_ALLOC(newSize, false));
    uint8_t* nt = nb ? static_cast<uint8_t*>(MEM_ALLOC(newSize / Bc::kSlot, true)) : nullptr;
    if (!nt) {
        if (nb) MEM_FREE(nb);
        return Growth::kRefused;
    }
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
    return Growth::kGrown;
}

// Handles the instruction when it is one of the common simple cases; false sends it to the
// general code, which also words every error.
TAV_VM_INLINE bool FastPath(VMContext& c, const Regs& r, uint8_t*& sp, int32_t& pc,
                                                    uint32_t w, uint32_t op, int32_t at, const uint8_t* opnd) {
    const uint32_t t1 = Bc::T1Of(w), t2 = Bc::T2Of(w);
    switch (op) {
        case Bc::kPush:
            // (Only push.v comes here: the constants' pushes have handlers of their own.)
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
                DropTextOfReal(out);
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
            } else if (t2 == Bc::kInt || t2 == Bc::kDouble || t2 == Bc::kBool || t2 == Bc::kLong) {
                if (!r.Has(sp, Bc::kSlot) || *r.Tag(sp) != kTagNum) return false;
                v = ScriptValue{};
                if (t2 == Bc::kInt) {
                    int32_t i;
                    std::memcpy(&i, sp, 4);
                    v.val = i;
                } else if (t2 == Bc::kDouble) {
                    std::memcpy(&v.val, sp, 8);
                } else if (t2 == Bc::kBool) {
                    v.val = sp[0] != 0 ? 1.0 : 0.0;
                } else {
                    int64_t l;
                    std::memcpy(&l, sp, 8);
                    v.val = static_cast<double>(l);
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
                case Bc::kInt: WriteInt(r, sp, end, isInt ? i : VM_Truncate32(d)); return true;
                default: return false;
            }
        }
        case Bc::kBt:
        case Bc::kBf: {
            if (!r.Has(sp, Bc::kSlot) || *r.Tag(sp) != kTagNum) return false;
            bool v = sp[0] != 0;
            sp += Bc::kSlot;
            pc = WayOn(v == (op == Bc::kBt), at + kOneWord * Bc::BranchOf(w), pc);
            return true;
        }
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


}  // namespace

VMHooks& VM_Hooks() { return g_hooks; }

void VM_SetInstanceAccess(const VariableInstanceAccess& access) { g_access = access; }

void VM_SetTrace(bool on) { g_trace = on; }

void VM_SetSilentErrors(bool on) { g_silent = on; }

bool VM_GetSilentErrors() { return g_silent; }

bool VM_ReserveLocals() {
    if (g_poolDepth >= g_poolSize) {
        const int32_t n = g_poolDepth + 1;
        // A refused resize leaves the block as it was; the pool's size grows only with both.
        auto* pool = static_cast<CVariableList**>(MEM_REALLOC(g_pool, n * static_cast<int64_t>(sizeof(CVariableList*))));
        if (!pool) return false;
        g_pool = pool;
        auto* stamps = static_cast<uint64_t*>(MEM_REALLOC(g_poolStamp, n * static_cast<int64_t>(sizeof(uint64_t))));
        if (!stamps) return false;
        g_poolStamp = stamps;
        for (int32_t i = g_poolSize; i < n; ++i) g_pool[i] = nullptr;
        g_poolSize = n;
    }
    if (!g_pool[g_poolDepth]) g_pool[g_poolDepth] = new CVariableList();
    return true;
}

CVariableList* VM_AcquireLocals() {
    if ((g_poolDepth >= g_poolSize || !g_pool[g_poolDepth]) && !VM_ReserveLocals()) return nullptr;
    CVariableList*& slot = g_pool[g_poolDepth];
    if (slot->Count() > 0) slot->Clear();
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



// A handler's case in the loop's switch, and with labels as values its label in the table
// made from the handler list (VM_Handlers.h); VM_CASE_OF for member i of a family.
// The end of a handler: with labels as values, the next handler is reached by a jump of its
// own once the stack and breakpoint test has passed (the loop's head does it otherwise);
// elsewhere, back to the head of the loop and its switch. The rarer ends (the general code,
// the end of the code, the longer roads) go back to the head anyway: fewer direct jumps leave
// the compiler more registers for the short handlers.
// Labels as values are GCC's and Clang's; other compilers take the switch. Built by GCC this
// file is also compiled with -fno-crossjumping, which keeps each handler's jump to the next its
// own (merged into one, the jump is predicted far worse), and -falign-functions=64 (see
// CMakeLists.txt); other compilers build it without them, correct and maybe slower.
#if defined(__GNUC__)
#define VM_CASE(name) case kH##name: h_##name:
#define VM_CASE_OF(name, i) case kH##name + (i): h_##name##_##i:
#define VM_NEXT()                                                      \
    {                                                                  \
        if (reinterpret_cast<uintptr_t>(sp) < slow) continue;          \
        at = pc;                                                       \
        handler = dec[static_cast<uint32_t>(at)];                      \
        goto* kTargets[handler];                                       \
    }
#else
#define VM_CASE(name) case kH##name:
#define VM_CASE_OF(name, i) case kH##name + (i):
#define VM_NEXT() continue
#endif
// The end of a handler that leaves a value, which a script's last words so often return
// (`return argument0;`, `return a + b;`): a ret.v next runs at once, under the same test for
// a low stack and breakpoints as any next handler. Every handler that can leave one value
// ends so, whatever its operands' types: the pushes, and the operators (not the comparisons)
// with a value among their operands. `to` is returnPushed when the handler always leaves a
// value, returnValue when it may leave a scalar.
#define VM_NEXT_OR_RETURN(to)                                                                \
    {                                                                                        \
        if (dec[static_cast<uint32_t>(pc)] == kHReturnValue && reinterpret_cast<uintptr_t>(sp) >= slow) { \
            at = pc; /* where the general code takes the ret.v when the return declines */   \
            goto to;                                                                         \
        }                                                                                    \
        VM_NEXT();                                                                           \
    }

// The end of a handler that is a routine (VM_CallHandlers.h): on at the position it answers,
// or down the road it names.
#define VM_GO(next)                                        \
    {                                                      \
        const int32_t to = (next);                         \
        if (__builtin_expect(to >= 0, 1)) {                \
            pc = to;                                       \
            VM_NEXT();                                     \
        }                                                  \
        if (to == kGoSwitched) goto switched;              \
        if (to == kGoGeneral) break;                       \
        if (to == kGoPushFirst) goto pushLocal;            \
        if (to == kGoArgumentAlone) goto argumentConstant; \
        if (to == kGoDone) goto done;                      \
        if (to == kGoRechecked) goto rechecked;            \
        goto fail;                                         \
    }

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
    const VMScriptInfo unit{code, debug, source, name};  // lives as long as the run
    VMContext c;
    c.unit = &unit;
    c.self = self;
    c.other = other;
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
    // A block or list the memory ceiling refuses (reported, every run abandoned) ends the run
    // before it starts, with what it had taken given back.
    auto refused = [&]() {
        --g_nesting;
        g_ArgumentCount = savedArgCount;
        failResult();
        return false;
    };
    if (!pooled.block) {
        uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(kVMStackInitial, false));
        uint8_t* tags = block ? static_cast<uint8_t*>(MEM_ALLOC(kVMStackInitial / Bc::kSlot, true)) : nullptr;
        if (!tags) {
            if (block) MEM_FREE(block);
            return refused();
        }
        pooled = PooledStack{block, tags, kVMStackInitial};
    }
    c.stackSize = pooled.size;
    c.block = pooled.block;
    c.tags = pooled.tags;
    c.floor = c.End();
    SwitchTo(c, unit);
    c.locals = VM_AcquireLocals();
    if (!c.locals) {
        ReturnStack(c);
        return refused();
    }
    c.localsStamp = LocalsStamp(c.locals);
    uint8_t* sp = c.End();
    bool exited = false;

    {
    Regs r{c.block, c.tags, c.floor};
    const uint8_t* words = c.code->data;
    const uint8_t* dec = c.code->decoded.data();
    VMSite* sites = c.code->sites.data();
    int32_t pc = 0;
    // The table only changes outside the instructions handled inline.
    bool breakpoints = g_VMBreakpointCount > 0;
    // One test per instruction covers the rare cases: the stack running low, and breakpoints
    // to look at or a trace to print (then the limit is set so that the test always fails).
    // A handler that does several instructions at once asks the same limit, lowered by the
    // room of the deepest push it stands for (see kFusedRoom), so that one compare tells it the
    // stack, the breakpoints and the trace at once; short of that room it runs its first
    // instruction alone.
    uintptr_t slow = SlowLimit(r, breakpoints);
    auto roomFor = [&](const uint8_t* top, int64_t bytes) { return RoomFor(top, bytes, slow); };
#if defined(__GNUC__)
    // Each handler jumps straight to the next one through this table, indexed as the
    // switch is; the one test for a low stack and breakpoints stays in front of the jump.
#define TAV_VM_LABEL_ONE(name) &&h_##name,
#define TAV_VM_LABEL_OF(name, i) &&h_##name##_##i,
#define TAV_VM_LABEL_FAMILY(name, count, seq) seq(TAV_VM_LABEL_OF, name)
    static const void* const kTargets[kHandlerCount] = {TAV_VM_HANDLERS(TAV_VM_LABEL_ONE, TAV_VM_LABEL_FAMILY)};
#undef TAV_VM_LABEL_ONE
#undef TAV_VM_LABEL_OF
#undef TAV_VM_LABEL_FAMILY
#endif
    for (;;) {
        if (reinterpret_cast<uintptr_t>(sp) < slow) {
            // (The code's length is read here only: the end of the code has no handler.)
            if (sp - r.block < 1024 && pc < c.code->size) {
                c.pc = pc;
                c.floor = r.floor;
                if (const Growth g = Grow(c, sp); g != Growth::kGrown) {
                    if (g == Growth::kAtLimit) VM_Error(&c, "Stack overflow...");
                    goto fail;
                }
                r = Regs{c.block, c.tags, c.floor};
                slow = SlowLimit(r, breakpoints);
            }
            // The end of the code has no breakpoint of its own.
            if (breakpoints && pc < c.code->size) {
                c.pc = pc;
                VM_CheckBreakpoints(c);
                RegistersUnknown();
            }
        }
        {
            int32_t at = pc;  // set again by each direct jump
            int argument;     // the register of the argumentn handlers
            // The word is read only once the handler is known: the end of the code has none.
            uint32_t handler = dec[static_cast<uint32_t>(at)];
            switch (handler) {
                VM_CASE(End) VM_GO(EndOfCode(c, sp, pc));
                VM_CASE(CallScript) VM_GO(CallScript(c, r, sp, sites, dec, words, at, breakpoints, slow));
                VM_CASE(CallLocals) VM_GO(CallLocals(c, r, sp, sites, dec, words, at, slow));
                VM_CASE(CallBuiltin) VM_GO(CallBuiltin<kHCallBuiltin>(c, r, sp, sites, dec, words, at, slow));
                VM_CASE(CallBuiltinLocals) VM_GO(CallBuiltin<kHCallBuiltinLocals>(c, r, sp, sites, dec, words, at, slow));
                VM_CASE(AddBuiltinLocals) VM_GO(AddBuiltinLocals(c, r, sp, sites, dec, words, at, slow));
                VM_CASE(CallBuiltinArgs) VM_GO(CallBuiltinArgs(c, sp, sites, dec, words, at, slow));
                VM_CASE(Popz) {
                    // The value dropped, its text freed; anything unusual the general way.
                    const uint32_t t = Bc::T1Of(VM_ReadWord(words + at));
                    const uint32_t size = VM_StackSize(t);
                    if (!r.Has(sp, size) || (size && *r.Tag(sp) != TagOfType(t))) break;
                    ReleaseDropped(t, sp);
                    sp += size;
                    pc = at + kOneWord;
                    VM_NEXT();
                }
                VM_CASE(NegValue) {
                    // A value holding a real: its sign flips in place.
                    if (!r.Has(sp, kValSize) || *r.Tag(sp) != kTagVal) break;
                    ScriptValue* v = reinterpret_cast<ScriptValue*>(sp);
                    if (!PlainNumber(*v)) break;
                    v->val = -v->val;
                    pc = at + kOneWord;
                    VM_NEXT_OR_RETURN(returnPushed);
                }
                VM_CASE(ReturnValue)
                returnValue:
                    if (!r.Has(sp, kValSize) || *r.Tag(sp) != kTagVal) break;
                returnPushed:
                    VM_GO(ReturnPushed(c, r, sp, slow));
                rechecked:
                    // Code a built-in ran may have set breakpoints or the trace on.
                    breakpoints = g_VMBreakpointCount > 0;
                    slow = SlowLimit(r, breakpoints);
                    pc = c.pc;
                    VM_NEXT();
                switched:
                    // Into a script or back: the code and the floor are the context's now
                    // (the block is the same: a call or a return does not grow it).
                    pc = c.pc;
                    words = c.code->data;
                    dec = c.code->decoded.data();
                    sites = c.code->sites.data();
                    r.floor = c.floor;
                    VM_NEXT();
                VM_CASE(PushE) PushBits(r, sp, static_cast<uint32_t>(Bc::ImmOf(VM_ReadWord(words + at)))); pc = at + kOneWord; VM_NEXT();
                VM_CASE(PushI) PushBits(r, sp, VM_ReadWord(words + at + kOneWord)); pc = at + kTwoWords; VM_NEXT();
                VM_CASE(Push8) {
                    uint64_t bits;
                    std::memcpy(&bits, words + at + kOneWord, 8);
                    PushBits(r, sp, bits);
                    pc = at + kThreeWords;
                    VM_NEXT();
                }
                VM_CASE(PushLocal)
                pushLocal: {
                    // The commonest read: a local holding a number, copied from its node.
                    pc = at + kTwoWords;
                    if (PushNumberOf(r, sp, LocalNode(c, sites, dec, words, at))) VM_NEXT_OR_RETURN(returnPushed);
                    if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPush, at, words + at + kOneWord)) continue;
                    break;
                }
                VM_CASE(PushSelf)
                VM_CASE(PushUnspecified)
                VM_CASE(PushGlobal) {
                    // A number read straight from its node; anything else by the longer road.
                    int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + kOneWord) & Bc::kVarIdMask);
                    CVariableList* list = SimpleList(c, handler == kHPushSelf ? kInstSelf
                                                        : handler == kHPushGlobal ? kInstGlobal
                                                                                     : kInstUnspecified, id);
                    pc = at + kTwoWords;
                    if (list && PushNodeNumber(r, sp, list, id)) VM_NEXT_OR_RETURN(returnPushed);
                    if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPush, at, words + at + kOneWord)) continue;
                    break;
                }
                VM_CASE(PopLocal) {
                    pc = at + kTwoWords;
                    if (PopNumberInto(r, sp, LocalNode(c, sites, dec, words, at))) VM_NEXT();
                    if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPop, at, words + at + kOneWord)) continue;
                    break;
                }
                VM_CASE(PopSelf)
                VM_CASE(PopUnspecified)
                VM_CASE(PopGlobal) {
                    int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + kOneWord) & Bc::kVarIdMask);
                    CVariableList* list = SimpleList(c, handler == kHPopSelf ? kInstSelf
                                                        : handler == kHPopGlobal ? kInstGlobal
                                                                                    : kInstUnspecified, id);
                    pc = at + kTwoWords;
                    if (list && PopNodeNumber(r, sp, list, id)) VM_NEXT();
                    if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPop, at, words + at + kOneWord)) continue;
                    break;
                }
                VM_CASE(StepLocal) {
                    // x += k on a local holding a number, all read from the site; otherwise
                    // push.v runs alone.
                    pc = at + kTwoWords;
                    if (!roomFor(sp, kFusedRoom)) break;
                    VariableNode* n = NumberLocal(c, sites, dec, words, at);
                    if (!n) break;
                    pc = StepLocal(n, SiteOf(sites, dec, at)).next;
                    VM_NEXT();
                }
                VM_CASE(CompareLocal) {
                    // if x < k (or any comparison) on a local holding a number, likewise.
                    pc = at + kTwoWords;
                    if (!roomFor(sp, kFusedRoom)) break;
                    const VariableNode* n = NumberLocal(c, sites, dec, words, at);
                    if (!n) break;
                    Variable_IndexError = 0;
                    pc = TestTarget(n, SiteOf(sites, dec, at));
                    VM_NEXT();
                }
                VM_CASE(StepLoop) {
                    // The step of a loop, then its test, without the branch between them; the
                    // test runs by itself unless its local holds a number.
                    pc = at + kTwoWords;
                    if (!roomFor(sp, kFusedRoom)) break;
                    VariableNode* n = NumberLocal(c, sites, dec, words, at);
                    if (!n) break;
                    pc = StepLocal(n, SiteOf(sites, dec, at)).taken;
                    if (const VariableNode* m = NumberLocal(c, sites, dec, words, pc)) pc = TestTarget(m, SiteOf(sites, dec, pc));
                    VM_NEXT();
                }
                VM_CASE(PopEnv) {
                    // The next instance of a `with` walk, taken straight from its frame; the
                    // walk's end and anything unusual go the general way.
                    if (!r.Has(sp, sizeof(VMWithFrame)) || *r.Tag(sp) != kTagWith || !NextOfWalk(sp, &c.self)) break;
                    pc = at + kOneWord * Bc::BranchOf(VM_ReadWord(words + at));
                    VM_NEXT();
                }
                VM_CASE(StepBuiltin) {
                    // x += k on a built-in variable holding a number, through its getter and
                    // setter (see StepBuiltin); otherwise push.v runs alone.
                    pc = at + kTwoWords;
                    if (!roomFor(sp, kFusedRoom)) break;
                    const int32_t next = StepBuiltin(c, r, sp, words, dec, at, c.code->constants[ConstantNumber(dec, at)]);
                    if (next < 0) break;
                    pc = next;
                    VM_NEXT();
                }
#define TAV_FOR_LOOP(OP)                                                                    \
    {                                                                                       \
        /* The step of a loop and the test of the same local, as one: i += k; i < n. */     \
        pc = at + kTwoWords;                                                                        \
        if (!roomFor(sp, kFusedRoom)) break;                                                \
        VMSite& s = SiteOf(sites, dec, at);                                                 \
        VariableNode* n = LocalNodeAt(c, sites, s, words, at);                              \
        if (!n || !PlainNumber(n->value)) break;                                            \
        /* The site read before the flag's store, which could be taken to change it. */     \
        const double k = s.k, limit = s.limit;                                              \
        const int32_t onTrue = s.onTrue, onFalse = s.onFalse;                               \
        Variable_IndexError = 0;                                                            \
        double stepped = Arith<Bc::kAdd>(n->value.val, k);                                  \
        /* An empty body: nothing else runs between the steps, so the loop turns here. */   \
        if (onTrue == at)                                                                   \
            while (CompareWithin(OP, stepped - limit)) stepped = Arith<Bc::kAdd>(stepped, k);  \
        n->value.val = stepped;                                                             \
        pc = WayOn(CompareWithin(OP, stepped - limit), onTrue, onFalse);                   \
        VM_NEXT();                                                                          \
    }
#define TAV_FOR_LOOP_CASE(name, i) VM_CASE_OF(ForLoop, i) TAV_FOR_LOOP(Bc::kSlt + (i))
                TAV_VM_SEQ_6(TAV_FOR_LOOP_CASE, ForLoop)
#undef TAV_FOR_LOOP_CASE
#undef TAV_FOR_LOOP
                VM_CASE(ExprLocal) {
                    if (!roomFor(sp, kStatementRoom)) break;
                    uint32_t number;
                    std::memcpy(&number, dec + at, 4);
                    VMExpr& e = c.code->exprs[number >> 8];
                    if (e.stamp != c.localsStamp && !KeepNodes(c, e)) break;
                    const int32_t next = RunStatement(c, e);
                    if (next < 0) break;
                    pc = next;
                    VM_NEXT();
                }
                VM_CASE(StepVariable)
                VM_CASE(CompareBranch) {
                    // The sequence as one step when the variable holds a number; otherwise
                    // its first instruction runs alone, as it would anyway.
                    pc = at + kTwoWords;
                    if (!roomFor(sp, kFusedRoom)) break;
                    VariableNode* n = PlainNode(c, sites, dec, words, at);
                    if (!n || !PlainNumber(n->value)) break;
                    const VMConstant& kept = c.code->constants[ConstantNumber(dec, at)];
                    const double k = kept.value;
                    const int32_t at2 = kept.after;
                    const uint32_t w2 = VM_ReadWord(words + at2);
                    Variable_IndexError = 0;
                    if (handler == kHStepVariable) {
                        const double x = n->value.val;
                        n->value.val = Bc::OpOf(w2) == Bc::kAdd ? Arith<Bc::kAdd>(x, k) : Arith<Bc::kSub>(x, k);
                        pc = at2 + kOperatorPopBytes;
                        VM_NEXT();
                    }
                    pc = BranchOnCompare(words, at2, n->value.val - k);
                    VM_NEXT();
                }
                VM_CASE(AppendVariable) {
                    // x += y in place on two numbers or two texts (see AppendVariable); anything
                    // else runs the first push alone.
                    pc = at + kTwoWords;
                    if (!roomFor(sp, kFusedRoom) || !AppendVariable(c, sites, dec, words, at)) break;
                    pc = at + kAppendBytes;
                    VM_NEXT();
                }
                VM_CASE(AppendLiteral) {
                    // x += "text" in place on a text (see AppendLiteral); anything else runs
                    // push.v alone.
                    pc = at + kTwoWords;
                    if (!roomFor(sp, kFusedRoom)) break;
                    const int32_t next = AppendLiteral(c, sites, dec, words, at);
                    if (next < 0) break;
                    pc = next;
                    VM_NEXT();
                }
#define TAV_PUSH_ARGUMENT_CASE(name, i) VM_CASE_OF(PushArgument, i) argument = (i); goto pushArgument;
                TAV_VM_SEQ_16(TAV_PUSH_ARGUMENT_CASE, PushArgument)
#undef TAV_PUSH_ARGUMENT_CASE
                pushArgumentAt:
                    argument = ArgumentRegisterAt(dec, at);
                pushArgument: {
                    // argumentn as its getter reads it (a copy of the register) when the
                    // register holds a number; a text takes the longer road.
                    pc = at + kTwoWords;
                    const ScriptValue& a = g_Arguments[argument];
                    if ((a.kind & 0xFFFF) == VALUE_STRING) break;
                    sp -= kValSize;
                    StoreNumber(sp, a.kind, a.val);
                    TagValueAt(r, sp);
                    VM_NEXT_OR_RETURN(returnPushed);
                }
                VM_CASE(IndexedVariable) {
                    // a[i] in one step (see IndexedVariable); otherwise push.e runs alone.
                    pc = at + kOneWord;
                    if (!roomFor(sp, kFusedRoom) || !IndexedVariable(c, r, sp, sites, dec, words, at)) break;
                    pc = at + kIndexedBytes;
                    VM_NEXT();
                }
                VM_CASE(Indexed2D) {
                    // a[i, j] likewise.
                    pc = at + kOneWord;
                    if (!roomFor(sp, kFusedRoom) || !Indexed2D(c, r, sp, sites, dec, words, at)) break;
                    pc = at + kIndexed2DBytes;
                    VM_NEXT();
                }
                VM_CASE(AddPop) {
                    // Two numbers added and stored straight into a variable that holds a
                    // number; anything else runs the add alone.
                    if (!breakpoints && r.Has(sp, 2 * kValSize) && *r.Tag(sp) == kTagVal &&
                        *r.Tag(sp + kValSize) == kTagVal) {
                        const ScriptValue* rv = reinterpret_cast<const ScriptValue*>(sp);
                        const ScriptValue* lv = rv + 1;
                        if (PlainNumber(*rv) && PlainNumber(*lv)) {
                            if (VariableNode* n = PlainNode(c, sites, dec, words, at + kOneWord); n && !n->value.str) {
                                n->value.kind = VALUE_REAL;
                                n->value.val = Arith<Bc::kAdd>(lv->val, rv->val);
                                Variable_IndexError = 0;
                                sp += 2 * kValSize;
                                pc = at + kOperatorPopBytes;
                                VM_NEXT();
                            }
                        }
                    }
                    if (ArithT<Bc::kAdd, Bc::kVar, Bc::kVar>(r, sp)) { pc = at + kOneWord; VM_NEXT(); }
                    break;
                }
                VM_CASE(VariableConstant) {
                    // A plain variable holding a number and the constant under the operator,
                    // the result pushed; otherwise push.v runs alone.
                    pc = at + kTwoWords;
                    if (!roomFor(sp, kFusedRoom)) break;
                    const VariableNode* n = PlainNode(c, sites, dec, words, at);
                    if (!n || !PlainNumber(n->value)) break;
                    const VMConstant& kept = c.code->constants[ConstantNumber(dec, at)];
                    if (!ConstantOpInto(r, sp, sp, Bc::OpOf(VM_ReadWord(words + kept.after)), n->value.val, kept.value)) break;
                    Variable_IndexError = 0;
                    pc = kept.after + kOneWord;
                    VM_NEXT_OR_RETURN(returnValue);
                }
                VM_CASE(VariableVariable) {
                    // Both variables pushed straight from their nodes when they hold numbers,
                    // then the operator at once (on its own turn when it declines, as after a
                    // division by zero); otherwise the first push.v runs alone.
                    pc = at + kTwoWords;
                    if (!roomFor(sp, kFusedRoom)) break;
                    const VariableNode* n0 = PlainNode(c, sites, dec, words, at);
                    const VariableNode* n1 = PlainNode(c, sites, dec, words, at + kTwoWords);
                    if (!n0 || !n1 || n0->value.str || n1->value.str) break;
                    Variable_IndexError = 0;
                    const bool done = PushTwoThenOp(r, sp, n0->value, n1->value, Bc::OpOf(VM_ReadWord(words + at + kSecondOperatorAt)));
                    pc = at + (done ? kTwoOperandsBytes : kSecondOperatorAt);
                    VM_NEXT_OR_RETURN(returnValue);
                }
                VM_CASE(ArgumentArgument) {
                    // Both arguments pushed as their getters read them when their registers hold
                    // no text, then the operator at once (on its own turn when it declines);
                    // otherwise the first push runs alone.
                    if (!roomFor(sp, kFusedRoom)) break;
                    const ScriptValue& a0 = g_Arguments[ArgumentRegisterAt(dec, at)];
                    const ScriptValue& a1 = g_Arguments[ArgumentRegisterAt(dec, at + kTwoWords)];
                    if ((a0.kind & 0xFFFF) == VALUE_STRING || (a1.kind & 0xFFFF) == VALUE_STRING) break;
                    const bool done = PushTwoThenOp(r, sp, a0, a1, Bc::OpOf(VM_ReadWord(words + at + kSecondOperatorAt)));
                    pc = at + (done ? kTwoOperandsBytes : kSecondOperatorAt);
                    VM_NEXT_OR_RETURN(returnValue);
                }
#define TAV_ARGUMENT_CALL_CASE(name, i) \
    VM_CASE_OF(ArgumentCall, i) VM_GO((ArgumentCall<kArgumentCallOps[i]>(c, r, sp, dec, words, at, slow)));
                TAV_VM_SEQ_3(TAV_ARGUMENT_CALL_CASE, ArgumentCall)
#undef TAV_ARGUMENT_CALL_CASE
                VM_CASE(ArgumentConstant)
                argumentConstant: {
                    // argumentn under a constant and the operator, worked out in place as the
                    // three would leave it when the register holds a real number; anything else
                    // runs the push of argumentn alone.
                    const ScriptValue& a = g_Arguments[ArgumentRegisterAt(dec, at)];
                    if (!roomFor(sp, kFusedRoom) || !PlainNumber(a)) break;
                    const VMConstant& kept = c.code->constants[ConstantNumber(dec, at)];
                    if (!ConstantOpInto(r, sp, sp, Bc::OpOf(VM_ReadWord(words + kept.after)), a.val, kept.value)) break;
                    pc = kept.after + kOneWord;
                    VM_NEXT_OR_RETURN(returnValue);
                }
                VM_CASE(CompareArgument) {
                    // if argumentn < k (or any comparison) with a real number in the register,
                    // compared and branched on at once (its getter would hand out that copy);
                    // anything else runs the push alone.
                    pc = at + kTwoWords;
                    const ScriptValue& a = g_Arguments[ArgumentRegisterAt(dec, at)];
                    if (!roomFor(sp, kFusedRoom) || !PlainNumber(a)) goto pushArgumentAt;
                    const VMConstant& kept = c.code->constants[ConstantNumber(dec, at)];
                    pc = BranchOnCompare(words, kept.after, a.val - kept.value);
                    VM_NEXT();
                }
                VM_CASE(ConstantOperand) {
                    // The operator taking the constant k and the number below it, worked out in
                    // place as k's push and the operator would leave it; anything else pushes k
                    // by the general code and the operator runs on its own turn.
                    if (!roomFor(sp, kFusedRoom) || !r.Has(sp, kValSize) || *r.Tag(sp) != kTagVal) break;
                    const ScriptValue* v = reinterpret_cast<const ScriptValue*>(sp);
                    const VMConstant& kept = c.code->constants[ConstantNumber(dec, at)];
                    if (!PlainNumber(*v) ||
                        !ConstantOpInto(r, sp, sp + kValSize, Bc::OpOf(VM_ReadWord(words + kept.after)), v->val, kept.value))
                        break;
                    pc = kept.after + kOneWord;
                    VM_NEXT_OR_RETURN(returnValue);
                }
                VM_CASE(PushBuiltin) {
                    // The read the inline push would make, without its decoding.
                    pc = at + kTwoWords;
                    const int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + kOneWord) & Bc::kVarIdMask);
                    if (Bc::ImmOf(VM_ReadWord(words + at)) == kInstUnspecified && DeclaredGlobal(id)) {
                        if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPush, at, words + at + kOneWord)) continue;
                        break;
                    }
                    uint8_t* p = sp - kValSize;
                    ScriptValue* out = reinterpret_cast<ScriptValue*>(p);
                    *out = ScriptValue{};
                    if (!Variable_GetValue(c.self, id, 0, out)) {
                        FreeValue(out);
                        break;  // the general code reads again and words the error
                    }
                    DropTextOfReal(out);
                    TagValueAt(r, p);
                    sp = p;
                    VM_NEXT_OR_RETURN(returnPushed);
                }
                VM_CASE(CompareBuiltin) {
                    // The variable is read as push.v would read it; a number is then compared
                    // and branched on at once, anything else is left pushed for the following
                    // instructions to take their usual turns.
                    pc = at + kTwoWords;
                    const int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + kOneWord) & Bc::kVarIdMask);
                    double val;
                    // An argument register holding a real is compared straight from the
                    // register (its getter would hand out that copy).
                    if (const int reg = Variable_BuiltIn_ArgumentRegister(id);
                        reg >= 0 && PlainNumber(g_Arguments[reg]) && roomFor(sp, kFusedRoom)) {
                        val = g_Arguments[reg].val;
                    } else {
                        if (Bc::ImmOf(VM_ReadWord(words + at)) == kInstUnspecified && DeclaredGlobal(id)) {
                            if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPush, at, words + at + kOneWord)) continue;
                            break;
                        }
                        ScriptValue v{};
                        if (!ReadBuiltin(c.self, id, &v)) {
                            FreeValue(&v);
                            break;  // the general code reads again and words the error
                        }
                        DropTextOfReal(&v);
                        if (!roomFor(sp, kFusedRoom) || !PlainNumber(v)) {
                            sp -= kValSize;
                            std::memcpy(sp, &v, sizeof v);
                            TagValueAt(r, sp);
                            VM_NEXT();
                        }
                        val = v.val;
                    }
                    const VMConstant& kept = c.code->constants[ConstantNumber(dec, at)];
                    pc = BranchOnCompare(words, kept.after, val - kept.value);
                    VM_NEXT();
                }
                VM_CASE(PushVar) pc = at + kTwoWords; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPush, at, words + at + kOneWord)) continue; break;
                VM_CASE(PopVar) pc = at + kTwoWords; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kPop, at, words + at + kOneWord)) continue; break;
                VM_CASE(B) pc = at + kOneWord * Bc::BranchOf(VM_ReadWord(words + at)); VM_NEXT();
                VM_CASE(Bt) pc = at + kOneWord; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kBt, at, words + at + kOneWord)) continue; break;
                VM_CASE(Bf) pc = at + kOneWord; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kBf, at, words + at + kOneWord)) continue; break;
                VM_CASE(DupI) pc = at + kOneWord; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kDup, at, words + at + kOneWord)) continue; break;
                VM_CASE(Conv) pc = at + kOneWord; if (FastPath(c, r, sp, pc, VM_ReadWord(words + at), Bc::kConv, at, words + at + kOneWord)) continue; break;
#define TAV_ARITH_CASE(name, i)                                                                         \
    VM_CASE_OF(Arith, i) {                                                                             \
        /* An operator with its operand types known: an arithmetic one with a value among them */     \
        /* leaves a value, which a ret.v next may return at once. */                                 \
        constexpr uint32_t op = kArithOps[(i) / 9], right = kArithTypes[(i) % 9 / 3], left = kArithTypes[(i) % 3]; \
        if (!ArithT<op, right, left>(r, sp)) break;                                                    \
        pc = at + kOneWord;                                                                                   \
        if constexpr ((i) < 54 && (right == Bc::kVar || left == Bc::kVar)) VM_NEXT_OR_RETURN(returnPushed) \
        else VM_NEXT();                                                                                \
    }
                TAV_VM_SEQ_108(TAV_ARITH_CASE, Arith)
#undef TAV_ARITH_CASE
                default: VM_CASE(General) break;
            }
            // A shortcut that raised an error has done the instruction's whole work.
            if (c.error || g_CodeAbandon) goto fail;
            const uint32_t w = VM_ReadWord(words + at);
            const uint8_t* opnd = words + at + kOneWord;
            const uint32_t op = Bc::OpOf(w);
            pc = at + static_cast<int32_t>(Bc::InstrSize(w));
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
                    if (!VM_Has(c, sp, sz) || !VM_IsTag(c, sp, TagOfType(t))) {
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
                        c.pc = c.code->size;
                        exited = true;
                    }
                    break;
                }
                case Bc::kExit:
                    if (c.callDepth > 0) {
                        ScriptValue zero{};
                        nsp = ReturnFromScript(c, sp, &zero);
                    } else {
                        c.pc = c.code->size;
                        exited = true;
                    }
                    break;
                case Bc::kPopz: {
                    uint32_t t = Bc::T1Of(w);
                    uint32_t sz = VM_StackSize(t);
                    if (sz == 0) break;
                    if (!VM_Has(c, sp, sz) || !VM_IsTag(c, sp, TagOfType(t))) {
                        VM_Error(&c, "VM_Popz :: Execution Error - Stack underflow");
                        nsp = nullptr;
                        break;
                    }
                    ReleaseDropped(t, sp);
                    nsp = sp + sz;
                    break;
                }
                case Bc::kB:
                    c.pc = at + kOneWord * Bc::BranchOf(w);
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
                    if (v == (op == Bc::kBt)) c.pc = at + kOneWord * Bc::BranchOf(w);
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
            if (!nsp || c.error || g_CodeAbandon) goto fail;  // g_CodeAbandon: see Code_Error.h
            sp = nsp;
            pc = c.pc;
            words = c.code->data;
            dec = c.code->decoded.data();
            sites = c.code->sites.data();
            r = Regs{c.block, c.tags, c.floor};
            breakpoints = g_VMBreakpointCount > 0;
            slow = SlowLimit(r, breakpoints);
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
