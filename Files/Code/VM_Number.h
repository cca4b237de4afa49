// The language's rules for numbers, each written once: every road of the VM (the general
// handlers, the fused ones, the statement and pure evaluators) works its answers out here, so
// that a change to a rule reaches them all.
#pragma once
#include <cmath>
#include <cstdint>

#include "Files/Base/Common.h"
#include "Files/Code/Bytecode.h"

// Forced inline in optimised builds only: unoptimised and sanitised builds would otherwise give
// the dispatch loop a frame too large for deep nesting.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
#define TAV_VM_INLINE inline __attribute__((always_inline))
#else
#define TAV_VM_INLINE inline
#endif

// A double truncated toward zero to 32 bits, -2147483648 when out of range or NaN (the
// numbers that convert exactly skip the call).
TAV_VM_INLINE int32_t VM_Truncate32(double d) {
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return Real_Truncate(d);
}

namespace vmc {

// A divisor that counts as zero for `/`, `div` and `mod` of reals (an int divisor only when it
// is 0, which this answers alike).
TAV_VM_INLINE bool DivisorIsZero(double b) { return std::fabs(b) < 1e-10; }

constexpr double kExactWhole = 9007199254740992.0;  // 2^53: every whole number below is exact

// fmod by a whole divisor other than 0, done in integers when the dividend is a whole number
// well inside the exact range (the same answer, sign of a zero included). A statement whose
// divisor is an integer constant calls it directly, its divisor's tests made once at decoding.
TAV_VM_INLINE double RemainderByWhole(double a, int64_t b) {
    if (a > -kExactWhole && a < kExactWhole) {
        const int64_t ia = static_cast<int64_t>(a);
        if (static_cast<double>(ia) == a) {
            const double m = static_cast<double>(ia % b);
            return (m == 0 && std::signbit(a)) ? -0.0 : m;
        }
    }
    return std::fmod(a, static_cast<double>(b));
}

// fmod: by a whole divisor as above, else as the C library gives it.
TAV_VM_INLINE double Remainder(double a, double b) {
    if (b > -kExactWhole && b < kExactWhole) {
        const int64_t ib = static_cast<int64_t>(b);
        if (static_cast<double>(ib) == b && ib != 0) return RemainderByWhole(a, ib);
    }
    return std::fmod(a, b);
}

// Two reals under an arithmetic operator (add, sub, mul, div, rem: the `div` quotient truncated
// to 32 bits, mod). The divisor's zero test is the caller's (see DivisorIsZero): each road
// answers a zero its own way. With Op known where it is called the choice costs nothing.
template <uint32_t Op>
TAV_VM_INLINE double Arith(double l, double r) {
    static_assert(Op == Bc::kAdd || Op == Bc::kSub || Op == Bc::kMul || Op == Bc::kDiv || Op == Bc::kRem ||
                      Op == Bc::kMod,
                  "an arithmetic operator");
    if constexpr (Op == Bc::kAdd) return l + r;
    else if constexpr (Op == Bc::kSub) return l - r;
    else if constexpr (Op == Bc::kMul) return l * r;
    else if constexpr (Op == Bc::kDiv) return l / r;
    else if constexpr (Op == Bc::kRem) return static_cast<double>(VM_Truncate32(l / r));
    else return Remainder(l, r);
}

TAV_VM_INLINE double Arith(uint32_t op, double l, double r) {
    switch (op) {
        case Bc::kAdd: return Arith<Bc::kAdd>(l, r);
        case Bc::kSub: return Arith<Bc::kSub>(l, r);
        case Bc::kMul: return Arith<Bc::kMul>(l, r);
        case Bc::kDiv: return Arith<Bc::kDiv>(l, r);
        case Bc::kRem: return Arith<Bc::kRem>(l, r);
        default: return Arith<Bc::kMod>(l, r);
    }
}

// A comparison of two reals by their difference d, equal within the player's margin.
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

// A comparison of two whole numbers (or of a text order against 0), exact: no difference that
// could wrap.
template <class T>
TAV_VM_INLINE bool CompareExact(uint32_t op, T l, T r) {
    switch (op) {
        case Bc::kSlt: return l < r;
        case Bc::kSle: return l <= r;
        case Bc::kSeq: return l == r;
        case Bc::kSne: return l != r;
        case Bc::kSge: return l >= r;
        default: return l > r;
    }
}

}  // namespace vmc
