// Statements storing arithmetic, run as one step (see VMExpr).
#pragma once
#include "Files/Code/VM_Internal.h"

namespace vmc {

// The most operands a decoded statement keeps on the stack at once, and the room its
// instructions take (see kFusedRoom): each operand one value at most, and an element's index
// a value more while its row is worked out.
constexpr int kStatementDepth = 8;
constexpr int64_t kStatementRoom = (kStatementDepth + 1) * static_cast<int64_t>(kValSize);

// Reads the statement starting at `at` when it is a store into a local, a plain variable or
// an array element of arithmetic on those and constants, in the operand types the
// instructions name: true with the program in e, false for anything else (text, calls,
// comparisons, two integers).
bool DecodeExpression(const uint8_t* data, int32_t len, int32_t at, VMExpr* e);

// Once a loop turns inside the statement (e's loop fields set): where the turn's first step
// reads the local the statement stores into, it takes it from the register the store leaves
// it in rather than back from its slot, a round trip through memory on every turn.
void CarryStore(VMExpr& e);

// Runs a statement's program (see VMExpr) over the kept nodes of its locals: the offset to go
// on at, or -1 when the statement must run by its instructions (which it has not started).
// A function of its own, so that its few values stay in registers.
int32_t RunStatement(VMContext& c, VMExpr& e);

}  // namespace vmc
