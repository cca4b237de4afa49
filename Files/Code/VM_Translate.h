// The VM's own form of a unit, made when the unit is checked: a handler for the instruction at
// each byte offset, and the sites, statements and loops those handlers keep.
#pragma once
#include "Files/Code/VM_Handlers.h"
#include "Files/Code/VM_Internal.h"

namespace vmc {

// Handler choices of the decoded form: the general code, or an inline case (see VM_Handlers.h).
enum : uint8_t {
#define TAV_VM_NUMBER_ONE(name) kH##name,
#define TAV_VM_NUMBER_FAMILY(name, count, seq) kH##name, kH##name##Last = kH##name + (count) - 1,
    TAV_VM_HANDLERS(TAV_VM_NUMBER_ONE, TAV_VM_NUMBER_FAMILY)
#undef TAV_VM_NUMBER_ONE
#undef TAV_VM_NUMBER_FAMILY
};
#define TAV_VM_COUNT_ONE(name) +1
#define TAV_VM_COUNT_FAMILY(name, count, seq) +(count)
// The number of handlers: every decoded handler byte is below it.
constexpr int kHandlerCount = 0 TAV_VM_HANDLERS(TAV_VM_COUNT_ONE, TAV_VM_COUNT_FAMILY);
#undef TAV_VM_COUNT_ONE
#undef TAV_VM_COUNT_FAMILY
static_assert(kHandlerCount <= 256, "a handler is one decoded byte");

// The lengths the fused sequences are made of are kOneWord and kTwoWords (VM_Internal.h).
// push.v x, push.v y, then an operator on the two: where the operator stands, and the length.
constexpr int32_t kSecondOperatorAt = 2 * kTwoWords;
constexpr int32_t kTwoOperandsBytes = kSecondOperatorAt + kOneWord;
// An operator and the pop after it (add.v.v, pop.v.v; a step's operator and its store back).
constexpr int32_t kOperatorPopBytes = kOneWord + kTwoWords;
// x += y: push.v x, push.v y, add.v.v, pop.v.v x.
constexpr int32_t kAppendBytes = kTwoOperandsBytes + kTwoWords;
// x += "text": push.v x, push.s text (its number after its word), [conv.s.v,] add, pop.v.v x.
constexpr int32_t kAppendTextAt = kTwoWords + kOneWord;
constexpr int32_t kAppendConvertAt = 2 * kTwoWords;
// a[i]: push.e inst, push.v i, conv.v.i, then push.v a or pop.v.v a; a[i, j]: the row's part
// (push.i 32000, mul.i.i, push.v j, conv.v.i, add.i.i) between the conv and the access.
constexpr int32_t kIndexAt = kOneWord;
constexpr int32_t kIndexedAccessAt = kIndexAt + kTwoWords + kOneWord;
constexpr int32_t kIndexedBytes = kIndexedAccessAt + kTwoWords;
constexpr int32_t kColumnAt = kIndexedAccessAt + kTwoWords + kOneWord;
constexpr int32_t kIndexed2DAccessAt = kColumnAt + kTwoWords + 2 * kOneWord;
constexpr int32_t kIndexed2DBytes = kIndexed2DAccessAt + kTwoWords;
// f(argumentn op k): after the constant, the operator and the call.i (its callee after its word).
constexpr int32_t kOperatorCallBytes = kOneWord + kTwoWords;

// The register the argument handlers read, kept in the decoded byte of their push's operand
// when the code is checked (kHArgumentArgument: the second in that of the second push).
inline int ArgumentRegisterAt(const uint8_t* dec, int32_t at) { return dec[at + kOneWord]; }

// What the members of the handler families stand for. kHArith + 9 x i + 3 x a + b: operator
// kArithOps[i], right operand of type kArithTypes[a], left of type kArithTypes[b].
constexpr uint32_t kArithOps[12] = {Bc::kAdd, Bc::kSub, Bc::kMul, Bc::kDiv, Bc::kRem, Bc::kMod,
                                    Bc::kSlt, Bc::kSle, Bc::kSeq, Bc::kSne, Bc::kSge, Bc::kSgt};
constexpr uint32_t kArithTypes[3] = {Bc::kVar, Bc::kInt, Bc::kDouble};
static_assert(kHArithLast - kHArith + 1 == 12 * 3 * 3, "one arithmetic handler per operator and types");
// kHForLoop + i: the test Bc::kSlt + i.
static_assert(Bc::kSle == Bc::kSlt + 1 && Bc::kSeq == Bc::kSlt + 2 && Bc::kSne == Bc::kSlt + 3 &&
                  Bc::kSge == Bc::kSlt + 4 && Bc::kSgt == Bc::kSlt + 5 && kHForLoopLast - kHForLoop == 5,
              "the loop handlers follow the comparisons");
// kHArgumentCall + i: the operator kArgumentCallOps[i].
constexpr uint32_t kArgumentCallOps[3] = {Bc::kAdd, Bc::kSub, Bc::kMul};
static_assert(kHArgumentCallLast - kHArgumentCall + 1 == 3, "one call handler per operator");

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
