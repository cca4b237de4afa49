// The VM's own form of a unit, made when the unit is checked: a handler for the instruction at
// each byte offset, and the sites, statements and loops those handlers keep.
#pragma once
#include "Files/Code/VM_Internal.h"

namespace vmc {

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
    kHCompareArgument,   // kHCompareBuiltin on argumentn
    kHArgumentCall,      // + 0, 1, 2 for +, -, *: kHArgumentConstant whose result is the one argument of the call.i of a script next
};

// The register the argument handlers read, kept in the decoded byte of their push's operand
// when the code is checked (kHArgumentArgument: the second in that of the second push).
inline int ArgumentRegisterAt(const uint8_t* dec, int32_t at) { return dec[at + 4]; }

// The handlers of calls and returns, numbered apart from the others.
enum : uint8_t {
    kHCallScript = 200,  // call.i of a script
    kHReturnValue,       // ret.v
    kHCallBuiltin,       // call.i of a built-in taking exactly the arguments given
    kHNegValue,          // neg.v
    kHPopz,              // popz of any type
    kHCallBuiltinLocals,  // push.v of locals, the last arguments of the kHCallBuiltin after them
    kHCallBuiltinArgs,   // pushes of plain variables and constants, then the call of a built-in keeping to them (VMBuiltinCall)
    kHCallLocals,        // push.v of locals, each an argument of the call.i of a script after them
    kHAddBuiltinLocals,  // kHCallBuiltinLocals whose first push is no argument but the number the result is added to, stored into a local
};

constexpr uint32_t kArithOps[12] = {Bc::kAdd, Bc::kSub, Bc::kMul, Bc::kDiv, Bc::kRem, Bc::kMod,
                                    Bc::kSlt, Bc::kSle, Bc::kSeq, Bc::kSne, Bc::kSge, Bc::kSgt};

// A plain user variable of locals, self, the unspecified instance or the globals, read by
// push.v.
bool PlainRead(uint32_t w, uint32_t ref);

// The number of the constant kept for the fused handler at `at`.
inline uint32_t ConstantNumber(const uint8_t* dec, int32_t at) {
    // One load of the handler byte and the three after it (the handler's instruction is
    // longer than four bytes, so all four lie within the decoded form).
    uint32_t word;
    std::memcpy(&word, dec + at, 4);
    return word >> 8;
}

// A number pushed as a constant at `at` (push.e, .i, .d or .l, also made an int by the conv
// after it): true with its value, the offset after it and its stack type (an int for push.e),
// false for anything else.
bool NumberConstant(const uint8_t* data, int32_t len, int32_t at, VMConstant* k, uint32_t* type);
// Whether w is one of the twelve operators with a variable on its left and a constant of stack
// type t on its right, as a pair its handler takes: ints and doubles, int64s in comparisons.
bool VariableConstantOperator(uint32_t w, uint32_t t);
// The row stride 32000 pushed as an int constant, then mul.i.i (the row of a two-index access):
// true with the offset after the multiplication.
bool RowStride(const uint8_t* data, int32_t len, int32_t at, int32_t* after);

// push.v or pop.v of a plain local (the word and its reference).
bool LocalAccess(uint32_t w, uint32_t ref);

}  // namespace vmc
