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

// A number and the constant k (pushed as an int, a double or an int64) under one of the twelve
// operators, as the constant's push and the operator would work them out: res for arithmetic
// with *cmp -1, else *cmp the truth; false when the operator must run on its own (a divisor
// that counts as zero, which an int constant is only when it is 0).
TAV_VM_INLINE bool ConstantOp(uint32_t op, double ld, double k, double* res, int* cmp) {
    constexpr double e = 1e-5;
    const double d = ld - k;
    *cmp = -1;
    switch (op) {
        case Bc::kAdd: *res = ld + k; return true;
        case Bc::kSub: *res = d; return true;
        case Bc::kMul: *res = ld * k; return true;
        case Bc::kDiv: if (std::fabs(k) < 1e-10) return false; *res = ld / k; return true;
        case Bc::kRem: if (std::fabs(k) < 1e-10) return false; *res = VM_IntegerQuotient(ld, k); return true;
        case Bc::kMod: if (std::fabs(k) < 1e-10) return false; *res = Remainder(ld, k); return true;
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

}  // namespace vmc
