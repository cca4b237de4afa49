// The operators on numbers as the VM's short roads work them out, with the answers of the
// general handlers of VM_Ops.cpp (which also word every error).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Internal.h"
#include "Files/Code/VM_Stack.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace vmc {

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

// The way on after a test, taken by a branch and never by a select: with a select every read
// of the next handler waits for the test's operands (a loop's next turn waited for its step's
// store, add and compare), where a branch lets the processor run on along the way it predicts.
template <class T>
TAV_VM_INLINE T WayOn(bool t, T onTrue, T onFalse) {
    if (t) {
#if defined(__GNUC__)
        // An empty asm that claims to change the value on one arm only: GCC and Clang can then
        // no longer merge the two arms into a select. Other compilers choose for themselves.
        __asm__("" : "+r"(onTrue));
#endif
        return onTrue;
    }
    return onFalse;
}

// Where the code goes on after the comparison at `at` of a number with a constant, their
// difference d, and the branch after it (bt or bf).
TAV_VM_INLINE int32_t BranchOnCompare(const uint8_t* words, int32_t at, double d) {
    const bool t = CompareWithin(Bc::OpOf(VM_ReadWord(words + at)), d);
    const uint32_t w = VM_ReadWord(words + at + 4);
    return WayOn(t == (Bc::OpOf(w) == Bc::kBt), at + 4 + 4 * Bc::BranchOf(w), at + 8);
}

// A number and the constant k (pushed as an int, a double or an int64) under one of the twelve
// operators, as the constant's push and the operator would work them out: res for arithmetic
// with *cmp -1, else *cmp the truth; false when the operator must run on its own (a divisor
// that counts as zero, which an int constant is only when it is 0).
TAV_VM_INLINE bool ConstantOp(uint32_t op, double ld, double k, double* res, int* cmp) {
    *cmp = -1;
    switch (op) {
        case Bc::kAdd: *res = Arith<Bc::kAdd>(ld, k); return true;
        case Bc::kSub: *res = Arith<Bc::kSub>(ld, k); return true;
        case Bc::kMul: *res = Arith<Bc::kMul>(ld, k); return true;
        case Bc::kDiv: if (DivisorIsZero(k)) return false; *res = Arith<Bc::kDiv>(ld, k); return true;
        case Bc::kRem: if (DivisorIsZero(k)) return false; *res = Arith<Bc::kRem>(ld, k); return true;
        case Bc::kMod: if (DivisorIsZero(k)) return false; *res = Arith<Bc::kMod>(ld, k); return true;
        case Bc::kSlt: *cmp = CompareWithin(Bc::kSlt, ld - k); return true;
        case Bc::kSle: *cmp = CompareWithin(Bc::kSle, ld - k); return true;
        case Bc::kSeq: *cmp = CompareWithin(Bc::kSeq, ld - k); return true;
        case Bc::kSne: *cmp = CompareWithin(Bc::kSne, ld - k); return true;
        case Bc::kSge: *cmp = CompareWithin(Bc::kSge, ld - k); return true;
        default: *cmp = CompareWithin(Bc::kSgt, ld - k); return true;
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
    constexpr bool arith = Op == Bc::kAdd || Op == Bc::kSub || Op == Bc::kMul || Op == Bc::kDiv ||
                           Op == Bc::kRem || Op == Bc::kMod;
    constexpr bool divides = Op == Bc::kDiv || Op == Bc::kRem || Op == Bc::kMod;
    if constexpr (T1 == Bc::kInt && T2 == Bc::kInt) {
        switch (Op) {
            case Bc::kAdd: WriteInt(r, sp, end, Int_WrapAdd(li, ri)); return true;
            case Bc::kSub: WriteInt(r, sp, end, Int_WrapSub(li, ri)); return true;
            case Bc::kMul: WriteInt(r, sp, end, Int_WrapMul(li, ri)); return true;
            case Bc::kDiv:
            case Bc::kRem:
            case Bc::kMod: return false;  // the general code
            default: WriteInt(r, sp, end, CompareExact(Op, li, ri)); return true;
        }
    } else if constexpr (arith) {
        if (divides && DivisorIsZero(rd)) return false;
        WriteReal(r, sp, end, asValue, Arith<Op>(ld, rd));
        return true;
    } else {
        WriteInt(r, sp, end, CompareWithin(Op, ld - rd));
        return true;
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

// x under the operator with the constant k, the answer written to end where the constant's push
// and the operator would leave it (a value for arithmetic, an int for a comparison); false,
// with nothing written, when the operator must run on its own (see ConstantOp).
TAV_VM_INLINE bool ConstantOpInto(const Regs& r, uint8_t*& sp, uint8_t* end, uint32_t op, double x, double k) {
    double res = 0;
    int cmp;
    if (!ConstantOp(op, x, k, &res, &cmp)) return false;
    if (cmp < 0) WriteReal(r, sp, end, true, res);
    else WriteInt(r, sp, end, cmp);
    return true;
}

// Two numbers pushed as the pushes of two variables would leave them (the first deeper), then
// the operator on them as its handler would work it out: true when it did, false when it
// declines (as after a division by zero) and the two stay pushed for its own turn.
TAV_VM_INLINE bool PushTwoThenOp(const Regs& r, uint8_t*& sp, const ScriptValue& first, const ScriptValue& second,
                                 uint32_t op) {
    sp -= 2 * kValSize;
    StoreNumber(sp, second.kind, second.val);
    StoreNumber(sp + kValSize, first.kind, first.val);
    TagValueAt(r, sp);
    TagValueAt(r, sp + kValSize);
    return ValueOp(r, sp, op);
}

}  // namespace vmc
