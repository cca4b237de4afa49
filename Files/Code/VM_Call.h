// Calls of built-ins, scripts and extension functions, and script returns: frames, argument
// registers and the script look-up.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Code/VM_Stack.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Object/Instance.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

// The argument registers at and above this mark are known to hold zero values, so that a
// script call saves, clears and restores only the registers below it. Only the VM's own
// calls and returns set it lower; anything that may write the registers behind the VM's
// back (a run starting, built-in functions and extensions, hooks, variable setters) puts
// it back at the top.
extern int32_t g_regHigh;

// The stamp of the locals in `list`: its depth's when it is the list on top of the pool, else
// a new one that no site holds.
TAV_VM_INLINE uint64_t LocalsStamp(const CVariableList* list) {
    if (list && g_poolDepth > 0 && g_pool[g_poolDepth - 1] == list) return g_poolStamp[g_poolDepth - 1];
    return ++g_lastStamp;
}

inline void RegistersUnknown() { g_regHigh = kMaxArguments; }

// The mark, found again when it is unknown: the registers at the top whose bytes are all
// zero need no saving (a call from an event, where nothing is known, would otherwise save
// and restore all sixteen).
int32_t FindRegisterMark();
TAV_VM_INLINE int32_t RegisterMark() {
    const int32_t high = g_regHigh;
    return high < kMaxArguments ? high : FindRegisterMark();
}

// Zero values (of the real kind, no text) in registers [from, to), likewise.
TAV_VM_INLINE void ClearRegisters(int32_t from, int32_t to) {
    if (from >= to) return;
    StoreNumber(reinterpret_cast<uint8_t*>(&g_Arguments[from]), 0, 0);
    for (int32_t i = from + 1; i < to; ++i) StoreNumber(reinterpret_cast<uint8_t*>(&g_Arguments[i]), 0, 0);
}

// Into the code of `unit`, which must outlive the run (see TAV_VM_UNIT_FIELDS).
inline void SwitchTo(VMContext& c, const VMScriptInfo& unit) {
    c.code = unit.code;
    c.unit = &unit;
}

// Drops n argument values (their strings freed) and pushes the result.
TAV_VM_INLINE uint8_t* FinishCall(VMContext& c, uint8_t* sp, int32_t n, const ScriptValue& result) {
    ScriptValue* args = reinterpret_cast<ScriptValue*>(sp);
    for (int32_t i = 0; i < n; ++i) FreeValue(&args[i]);
    sp += static_cast<int64_t>(n) * kValSize;
    // Field by field, as the routine wrote them: one wide copy of a value just written in
    // pieces would wait for the pieces to reach memory.
    sp -= kValSize;
    const uint64_t head = static_cast<uint32_t>(result.kind) | static_cast<uint64_t>(result.textInfo) << 32;
    std::memcpy(sp, &head, 8);
    std::memcpy(sp + offsetof(ScriptValue, str), &result.str, sizeof result.str);
    std::memcpy(sp + offsetof(ScriptValue, val), &result.val, sizeof result.val);
    VM_TagValue(c, sp);
    return sp;
}

uint8_t* ReturnFromScript(VMContext& c, uint8_t* sp, const ScriptValue* v);

// The texts the registers below `high` hold, freed (kept out of the return's own road).
void FreeRegisterTexts(int32_t high);

// What the returning script left on its stack below sp, released: when it returns from
// inside a `with`, the instances the outermost one started from come back.
void ReleaseCallee(VMContext& c, uint8_t* sp);

// Back to the caller of the running script with v as the call's value.
TAV_VM_INLINE uint8_t* LeaveScript(VMContext& c, uint8_t* sp, const ScriptValue* v) {
    // A return from the callee's own level (the common case) leaves nothing to release.
    if (sp != c.floor) ReleaseCallee(c, sp);
    VMCallFrame* f = reinterpret_cast<VMCallFrame*>(c.floor);
    if (f->ownsLocals) {
        if (g_poolDepth > 0) --g_poolDepth;  // the callee's list goes back
        // The caller's list was not cleared meanwhile (the callee's lay deeper in the pool), so
        // its stamp still holds.
        c.locals = f->locals;
        c.localsStamp = f->localsStamp;
    }
    c.code = f->code;
    c.unit = f->unit;
    c.pc = f->pc;
    g_ArgumentCount = f->argCount;
    // The callee's registers lie below the mark; the caller's come back from the frame and
    // any the callee used above them are cleared.
    const int32_t high = g_regHigh, saved = f->savedHigh;
    // One or two registers (most calls) are looked at without a loop.
    uintptr_t texts = high > 0 ? reinterpret_cast<uintptr_t>(g_Arguments[0].str) : 0;
    if (high > 1) texts |= reinterpret_cast<uintptr_t>(g_Arguments[1].str);
    for (int32_t i = 2; i < high; ++i) texts |= reinterpret_cast<uintptr_t>(g_Arguments[i].str);
    if (texts) FreeRegisterTexts(high);
    CopyValues(reinterpret_cast<uint8_t*>(g_Arguments), reinterpret_cast<const uint8_t*>(f->args), saved);
    ClearRegisters(saved, high);
    g_regHigh = saved;
    sp = c.floor + sizeof(VMCallFrame);
    c.floor += f->floorAbove;
    --c.callDepth;
    if (v) PushValue(c, sp, *v);
    return sp;
}

// What the script table said about each script, good while the table's count has not moved.
// Frames point at its info (see TAV_VM_UNIT_FIELDS): a record is never moved or changed, only
// replaced by a new one when the script's answer changes.
struct KnownScript {
    uint64_t epoch = 0;  // the table counts from 1
    VMScriptInfo info;
    bool callable = false;  // its code there and checked, once seen so (a check stays done)
};

extern std::vector<std::unique_ptr<KnownScript>> g_knownScripts;

// KnownScriptOf when the last answer is missing or old.
KnownScript* LookUpScript(int32_t index);

// Script_VMInfo, from what it said last time when nothing in the table has changed since:
// null for no script, else the answer.
TAV_VM_INLINE KnownScript* KnownScriptOf(int32_t index) {
    const size_t i = static_cast<size_t>(index);
    if (i < g_knownScripts.size())
        if (KnownScript* known = g_knownScripts[i].get(); known && known->epoch == g_ScriptEpoch) return known;
    return LookUpScript(index);
}
inline const VMScriptInfo* ScriptInfo(int32_t index) {
    const KnownScript* known = KnownScriptOf(index);
    return known ? &known->info : nullptr;
}

// Writes the frame at fp (its first slot's tag at `tag`), once the registers are in place (the
// caller's below `high` saved in it, the n arguments in the registers), and starts the script
// of the known script's record `info` in it: its own locals only when its code can reach them.
// The caller goes on at `back`.
TAV_VM_INLINE uint8_t* OpenFrame(VMContext& c, uint8_t* fp, uint8_t* tag, const VMScriptInfo& info, int32_t n, int32_t high,
                                 int32_t back) {
    VMCallFrame* fr = reinterpret_cast<VMCallFrame*>(fp);
    const bool ownsLocals = info.code->usesLocals;
    g_regHigh = n;
    fr->pc = back;
    fr->floorAbove = static_cast<int32_t>(c.floor - fp);
    fr->argCount = static_cast<int16_t>(g_ArgumentCount);
    fr->savedHigh = static_cast<uint8_t>(high);
    fr->ownsLocals = ownsLocals;
    fr->code = c.code;
    fr->unit = c.unit;
    *tag = kTagCall;
    c.floor = fp;
    SwitchTo(c, info);
    c.pc = 0;
    // A script whose code cannot reach a local runs on with its caller's list, which nothing in
    // it can touch: the frame keeps the caller's only when the callee takes one of its own.
    if (ownsLocals) {
        fr->locals = c.locals;
        fr->localsStamp = c.localsStamp;
        c.locals = VM_AcquireLocals();
        c.localsStamp = g_poolStamp[g_poolDepth - 1];  // the list just taken is on top
    }
    g_ArgumentCount = n;
    ++c.callDepth;
    return fp;
}

uint8_t* DoCall(VMContext& c, uint8_t* sp, uint32_t w, int32_t f);

// The script a call.i names when the call handler of its own can take it: its code there and
// checked. Null otherwise: the general call then does it, or reports what is wrong.
TAV_VM_INLINE const VMScriptInfo* CallableScript(int32_t f) {
    KnownScript* known = KnownScriptOf(f - kScriptIndexBase);
    if (!known) return nullptr;
    if (!known->callable) {
        const VMBuffer* code = known->info.code;
        if (!code || code->size <= 0 || code->verified != 1) return nullptr;
        known->callable = true;
    }
    return &known->info;
}

// CallableScript for a call whose site keeps its answer (see VMConstant): asked again only when
// the script table has moved.
TAV_VM_INLINE const VMScriptInfo* CallableScriptAt(VMConstant& site, int32_t f) {
    if (site.calleeEpoch == g_ScriptEpoch) return site.callee;
    const VMScriptInfo* known = CallableScript(f);
    if (known) {
        site.callee = known;
        site.calleeEpoch = g_ScriptEpoch;
    }
    return known;
}

// Whether the n arguments (0..16, checked with the code) are on the stack as values: from
// the dispatch loop's own copy of the stack's bounds, which it keeps in registers. The one
// or two of most calls are looked at without a loop.
TAV_VM_INLINE bool ArgumentValues(const Regs& r, const uint8_t* sp, int32_t n) {
    if (!r.Has(sp, static_cast<uint64_t>(n) * kValSize)) return false;
    const uint8_t* t = r.Tag(sp);
    if (n <= 2) return n == 0 || (t[0] == kTagVal && (n == 1 || t[kValSlots] == kTagVal));
    for (const uint8_t* end = t + n * kValSlots; t != end; t += kValSlots)
        if (*t != kTagVal) return false;
    return true;
}
TAV_VM_INLINE bool ArgumentValues(const VMContext& c, const uint8_t* sp, int32_t n) {
    return ArgumentValues(Regs{c.block, c.tags, c.floor}, sp, n);
}

// The numbers of the locals pushed by push.v 2..m-1 of the run at `at` as the arguments those
// pushes make (the last pushed the first, a[0]); false when one holds no number. Out of line:
// few calls pass more than two, and a loop here would cost the dispatch loop a shuffle of its
// registers on every call.
[[gnu::noinline]] inline bool NumberLocalsInto(const VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words,
                                              int32_t at, int32_t m, double* a) {
    for (int32_t i = 2; i < m; ++i) {
        const VariableNode* node = NumberLocal(c, sites, dec, words, at + kTwoWords * i);
        if (!node) return false;
        a[m - 1 - i] = node->value.val;
    }
    return true;
}

// Whether the list a call into `info` takes (when its code reaches its locals) is ready for
// it; false when the memory ceiling refused its room (reported, the run abandoned): the call
// is then not made, and nothing is changed.
TAV_VM_INLINE bool LocalsReadyFor(const VMScriptInfo& info) {
    return !info.code->usesLocals || (g_poolDepth < g_poolSize && g_pool[g_poolDepth]) || VM_ReserveLocals();
}

// The call of such a script: the caller's registers go into the frame, `fill` puts the n
// arguments into the registers, and the script starts with the caller going on at `back`.
// Null, with nothing changed, when the two would not fit side by side (the general call
// moves the arguments aside first). sp is where the arguments' pushes left the stack.
template <typename Fill>
TAV_VM_INLINE uint8_t* EnterScriptBy(VMContext& c, const Regs& r, uint8_t* sp, int32_t n, const VMScriptInfo& info,
                                     int32_t back, Fill fill) {
    const int32_t high = RegisterMark();
    if (high + n > kMaxArguments || !LocalsReadyFor(info)) return nullptr;
    uint8_t* fp = sp + static_cast<int64_t>(n) * kValSize - sizeof(VMCallFrame);
    VMCallFrame* fr = reinterpret_cast<VMCallFrame*>(fp);
    CopyValues(reinterpret_cast<uint8_t*>(fr->args), reinterpret_cast<const uint8_t*>(g_Arguments), high);
    fill();
    ClearRegisters(n, high);
    return OpenFrame(c, fp, r.Tag(fp), info, n, high, back);
}

// The arguments straight from the caller's stack.
TAV_VM_INLINE uint8_t* EnterScript(VMContext& c, const Regs& r, uint8_t* sp, int32_t n, const VMScriptInfo& info,
                                   int32_t back) {
    return EnterScriptBy(c, r, sp, n, info, back, [&]() __attribute__((always_inline)) {
        CopyValues(reinterpret_cast<uint8_t*>(g_Arguments), sp, n);
    });
}

// The arguments the real numbers a (a[0] the first) rather than values on the stack.
TAV_VM_INLINE uint8_t* EnterScriptWith(VMContext& c, const Regs& r, uint8_t* sp, const double* a, int32_t n,
                                       const VMScriptInfo& info, int32_t back) {
    // The one or two of most calls without a loop (a loop's set-up costs more than so few).
    return EnterScriptBy(c, r, sp, n, info, back, [&]() __attribute__((always_inline)) {
        if (n <= 0) return;
        StoreNumber(reinterpret_cast<uint8_t*>(&g_Arguments[0]), VALUE_REAL, a[0]);
        if (n == 1) return;
        StoreNumber(reinterpret_cast<uint8_t*>(&g_Arguments[1]), VALUE_REAL, a[1]);
        for (int32_t i = 2; i < n; ++i) StoreNumber(reinterpret_cast<uint8_t*>(&g_Arguments[i]), VALUE_REAL, a[i]);
    });
}

}  // namespace vmc
