// Calls of built-ins that keep to their arguments, made with the arguments where they lie.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Code/VM_Stack.h"
#include "Files/Code/VM_Translate.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Code/VM_With.h"

namespace vmc {

// The texts of n arguments freed, kept out of line: a built-in's arguments seldom hold any.
[[gnu::noinline]] inline void FreeArgumentTexts(ScriptValue* args, int32_t n) {
    for (int32_t i = 0; i < n; ++i) FreeValue(&args[i]);
}

// The nodes of the m locals pushed from `at` kept in their sites, which follow s, under the
// stamp of this run of the locals; false when one has no node yet (its push then makes it or
// words the error). Out of line: it runs once per run of the locals.
[[gnu::noinline]] inline bool KeepCallNodes(const VMContext& c, VMSite* s, const uint8_t* words, int32_t at, int32_t m) {
    if (!c.locals) return false;
    for (int32_t i = 0; i < m; ++i) {
        VariableNode* n = FindNode(c.locals, static_cast<int32_t>(VM_ReadWord(words + at + kTwoWords * i + 4) & Bc::kVarIdMask));
        if (!n) return false;
        s[i].node = n;
        s[i].stamp = c.localsStamp;
    }
    s->callStamp = c.localsStamp;
    return true;
}

// The site of the first of the m pushes of locals from `at`, the others' following it, their
// nodes kept under this run's stamp; null when one has no node yet.
TAV_VM_INLINE VMSite* CallSites(const VMContext& c, VMSite* sites, const uint8_t* dec, const uint8_t* words, int32_t at, int32_t m) {
    VMSite* kept = &SiteOf(sites, dec, at);
    return kept->callStamp == c.localsStamp || KeepCallNodes(c, kept, words, at, m) ? kept : nullptr;
}

// The numbers of the nodes kept in the m sites from s stored where the pushes would put them
// below sp, the first pushed deepest; false when one holds no number. (m is at least 1.)
// The one to three of most calls are stored without a loop.
TAV_VM_INLINE bool NumbersBelow(const VMSite* s, uint8_t* sp, int32_t m) {
    const VariableNode* a = s[0].node;
    if (!PlainNumber(a->value)) return false;
    StoreNumber(sp - kValSize, VALUE_REAL, a->value.val);
    if (m == 1) return true;
    const VariableNode* b = s[1].node;
    if (!PlainNumber(b->value)) return false;
    StoreNumber(sp - 2 * kValSize, VALUE_REAL, b->value.val);
    if (m == 2) return true;
    const VariableNode* d = s[2].node;
    if (!PlainNumber(d->value)) return false;
    StoreNumber(sp - 3 * kValSize, VALUE_REAL, d->value.val);
    for (int32_t i = 3; i < m; ++i) {
        const VariableNode* n = s[i].node;
        if (!PlainNumber(n->value)) return false;
        StoreNumber(sp - (i + 1) * kValSize, VALUE_REAL, n->value.val);
    }
    return true;
}

// The n slots below sp tagged as the values the pushes that filled them would have left; the
// one of most calls without a loop.
TAV_VM_INLINE void TagValuesBelow(const Regs& r, uint8_t* sp, int32_t n) {
    TagValueAt(r, sp - kValSize);
    if (__builtin_expect(n == 1, 1)) return;
    for (int32_t i = 1; i < n; ++i) TagValueAt(r, sp - (i + 1) * kValSize);
}

// A built-in's result, a number, added to the number below it and stored into the plain
// variable that the pop after the add.v.v at `at` names, as the add and the pop would leave
// them; false, with nothing done, for anything the two must do themselves. The value below is
// asked unless the call's own pushes left a number there (belowNumber); the pop is known to
// store into a local when the code was checked (local).
TAV_VM_INLINE bool AddResultInto(VMContext& c, const Regs& r, uint8_t*& sp, VMSite* sites, const uint8_t* dec,
                                 const uint8_t* words, int32_t at, const ScriptValue& result, bool belowNumber, bool local) {
    if (!PlainNumber(result)) return false;
    const ScriptValue* lv = reinterpret_cast<const ScriptValue*>(sp);
    if (!belowNumber && (!r.Has(sp, kValSize) || *r.Tag(sp) != kTagVal || !PlainNumber(*lv))) return false;
    VariableNode* n = local ? LocalNode(c, sites, dec, words, at + kOneWord) : PlainNode(c, sites, dec, words, at + kOneWord);
    if (!n || n->value.str) return false;
    n->value.kind = VALUE_REAL;
    n->value.val = Arith<Bc::kAdd>(lv->val, result.val);
    Variable_IndexError = 0;
    sp += kValSize;
    return true;
}

// Whether any of n arguments holds a text; the one or two of most calls are asked without a loop.
TAV_VM_INLINE bool AnyText(const ScriptValue* args, int32_t n) {
    if (n <= 0) return false;
    uintptr_t texts = reinterpret_cast<uintptr_t>(args[0].str);
    if (n > 1) {
        texts |= reinterpret_cast<uintptr_t>(args[1].str);
        for (int32_t i = 2; i < n; ++i) texts |= reinterpret_cast<uintptr_t>(args[i].str);
    }
    return texts != 0;
}

// A built-in's result into the slot at sp, field by field as the routine wrote them (one wide
// copy of a value just written in pieces would wait for the pieces to reach memory).
TAV_VM_INLINE void PushResult(const Regs& r, uint8_t* sp, const ScriptValue& result) {
    const uint64_t head = static_cast<uint32_t>(result.kind) | static_cast<uint64_t>(result.textInfo) << 32;
    std::memcpy(sp, &head, 8);
    std::memcpy(sp + offsetof(ScriptValue, str), &result.str, sizeof result.str);
    std::memcpy(sp + offsetof(ScriptValue, val), &result.val, sizeof result.val);
    TagValueAt(r, sp);
}

// The call (see VMBuiltinCall) with its arguments laid out below the top, where their pushes
// would have put them: each variable lends its own value and each text constant the code's
// kept text with its length, so nothing is copied, measured or freed. The arguments never
// become stack values (no tag names them), and the result is pushed as a call pushes it.
// What the routine measured of a lent variable's text goes back to the variable, whose bytes
// it still shares, so that the next call need not measure it again.
// False, with nothing done, when a variable has no node (its push then runs and reads it the
// usual way, error included) or the built-in is no longer there.
TAV_VM_INLINE bool CallWithArgumentsInPlace(VMContext& c, uint8_t*& sp, VMSite* sites, const uint8_t* dec,
                                            const uint8_t* words, const VMBuiltinCall& call) {
    const BuiltinRoutine routine = Code_Function_Routine(call.function);
    if (!routine) return false;
    const int32_t n = call.argc;
    ScriptValue* args = reinterpret_cast<ScriptValue*>(sp) - n;
    VariableNode* lenders[kMaxArguments];
    for (int32_t i = 0; i < n; ++i) {
        const VMBuiltinCall::Arg& a = call.args[i];
        uint8_t* slot = reinterpret_cast<uint8_t*>(&args[i]);
        lenders[i] = nullptr;
        if (a.form == VMBuiltinCall::kVariable) {
            VariableNode* node = PlainNode(c, sites, dec, words, a.at);
            if (!node) return false;
            CopyValue(slot, reinterpret_cast<const uint8_t*>(&node->value));
            if (node->value.str) lenders[i] = node;
        } else if (a.form == VMBuiltinCall::kText) {
            const std::string& t = c.code->texts[a.text];
            const ScriptValue v{VALUE_STRING, ScriptValue_KnownLength(t.size()), const_cast<char*>(t.c_str()), 0.0};
            std::memcpy(slot, &v, sizeof v);
        } else {
            StoreNumber(slot, VALUE_REAL, a.k);
        }
    }
    Variable_IndexError = 0;  // as the pushes leave it
    ScriptValue result;
    StoreNumber(reinterpret_cast<uint8_t*>(&result), VALUE_REAL, 0.0);
    routine(&result, c.self, c.other, n, args);
    for (int32_t i = 0; i < n; ++i)
        if (lenders[i] && lenders[i]->value.str == args[i].str) lenders[i]->value.textInfo = args[i].textInfo;
    sp = FinishCall(c, sp, 0, result);
    return true;
}

// x += k or x -= k (push.v x, the constant kept, the operator, pop.v.v x at `at`) on a built-in
// variable holding a number: its getter and setter, as the four instructions would call them.
// The offset past the pop; -1 when the instructions must run (the general code reads again and
// words the error), also after a setter's refusal, which is worded here, where the pop stands.
// The body of a `with` walk that is this statement alone turns here: the walk's next instance
// is taken from its frame, as its popenv would take it, and the statement runs again until the
// walk ends.
TAV_VM_INLINE int32_t StepBuiltin(VMContext& c, const Regs& r, uint8_t* sp, const uint8_t* words, const uint8_t* dec,
                                  int32_t at, const VMConstant& kept) {
    const int32_t id = static_cast<int32_t>(VM_ReadWord(words + at + kOneWord) & Bc::kVarIdMask);
    // The entry's getter and setter, as the variable reads and writes of a built-in call them;
    // one that cannot be written goes the general way.
    const BuiltinVariable* b = Variable_BuiltIn_Get(id);
    if (!b || !b->getter || !b->canSet || !b->setter) return -1;
    const double k = kept.value;
    const bool adds = Bc::OpOf(VM_ReadWord(words + kept.after)) == Bc::kAdd;
    const int32_t after = kept.after + kOperatorPopBytes;
    const bool walk = dec[after] == kHPopEnv && after + kOneWord * Bc::BranchOf(VM_ReadWord(words + after)) == at &&
                      r.Has(sp, sizeof(VMWithFrame)) && *r.Tag(sp) == kTagWith;
    // The two routines held across the walk's turns, not found again in each.
    const auto getter = b->getter;
    const auto setter = b->setter;
    for (;;) {
        ScriptValue v{};
        if (!getter(c.self, 0, &v) || !PlainNumber(v)) {
            FreeValue(&v);
            return -1;
        }
        v.val = adds ? Arith<Bc::kAdd>(v.val, k) : Arith<Bc::kSub>(v.val, k);
        Variable_IndexError = 0;
        RegistersUnknown();  // a setter is the player's own code
        if (!setter(c.self, 0, &v) || Variable_IndexError) {
            // The setter has run: the store is over, with its error.
            c.pc = after;
            StoreFailed(c, id);
            return -1;
        }
        if (!walk || !NextOfWalk(sp, &c.self)) return after;
    }
}

}  // namespace vmc
