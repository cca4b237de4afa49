// The tree executor's roads for numbers worked out in place, without effects and without
// values: the operands read where they are, the commonest shapes of a binary spelled out, and
// each operator going to its rule in Code_PostPass.h. Internal to the executor.
#pragma once
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_PostPass.h"
#include "Files/Code/Code_Run_Access.h"

namespace treerun {
// One operand of a number: leaves in place, operators through Num. room as for Num.
TREE_INLINE bool Operand(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (node->kind == NODE_CONSTANT) {
        if (room <= 0 || node->constant.kind != VALUE_REAL) return false;
        *out = node->constant.val;
        return true;
    }
    if (node->kind == NODE_SIMPLE_VARIABLE) {
        const ScriptValue* v = room > 0 ? PeekVariable(ctx, node) : nullptr;
        if (!v || !IsNumber(v)) return false;
        *out = v->val;
        return true;
    }
    // A call is never worked out in place.
    return node->kind != NODE_FUNCTION && Num(ctx, node, room, out);
}

// An operator on two numbers, the commonest tested first at each site so that the branches on
// them predict for it; each goes to its rule.
TREE_INLINE bool SpelledBinary(int32_t op, double a, double b, double* out) {
    if (op == TOK_PLUS) {
        *out = Code_RealArithmetic(TOK_PLUS, a, b);
        return true;
    }
    if (op == TOK_MINUS) {
        *out = Code_RealArithmetic(TOK_MINUS, a, b);
        return true;
    }
    if (op == TOK_TIMES) {
        *out = Code_RealArithmetic(TOK_TIMES, a, b);
        return true;
    }
    if (op == TOK_LESS) {
        *out = Code_RealCompare(TOK_LESS, a, b) ? 1.0 : 0.0;
        return true;
    }
    // mod without the operator table's switch.
    if (op == TOK_MOD && !Code_DivisorIsZero(b)) {
        *out = Code_RealMod(a, b);
        return true;
    }
    return Code_RealBinary(op, a, b, out);
}
// BinaryNum for operands of other shapes, kept apart so that its own road stays short. A
// node's first run takes it whatever its shape, and notes the shape for the next.
[[gnu::noinline]] bool BinaryNumOther(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out);

// A binary's number, as Num works it out (room as for Num). Inline: it is the commonest shape.
TREE_INLINE bool BinaryNum(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (node->numbers) return FlatNum(ctx, node->numbers, room, out);
    // Operands whose kinds the form knows: the room for the binary and its leaves, then their
    // numbers in place.
    if (node->form == FORM_VARIABLE_CONSTANT) {
        double a;
        return room > 1 && VariableNum(ctx, &node->children[0], &a) &&
               SpelledBinary(node->value, a, node->children[1].constant.val, out);
    }
    if (node->form == FORM_VARIABLES) {
        double a, b;
        return room > 1 && VariableNum(ctx, &node->children[0], &a) && VariableNum(ctx, &node->children[1], &b) &&
               SpelledBinary(node->value, a, b, out);
    }
    return BinaryNumOther(ctx, node, room, out);
}

// Num, a binary and a leaf worked out here.
TREE_INLINE bool NumWithin(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (node->kind == NODE_BINARY) return BinaryNum(ctx, node, room, out);
    if (node->kind == NODE_CONSTANT || node->kind == NODE_SIMPLE_VARIABLE) return Operand(ctx, node, room, out);
    return Num(ctx, node, room, out);
}
// The same with the room left.
TREE_INLINE bool NumHere(CodeExecContext* ctx, CodeNode* node, double* out) { return NumWithin(ctx, node, Room(), out); }

// An operation on two numbers (of an operator or a compound assignment), the commonest tested
// first here.
TREE_INLINE bool Combine(int32_t op, double a, double b, double* r) {
    if (op == TOK_PLUS) {
        *r = Code_RealArithmetic(TOK_PLUS, a, b);
        return true;
    }
    if (op == TOK_MINUS) {
        *r = Code_RealArithmetic(TOK_MINUS, a, b);
        return true;
    }
    return Code_RealBinary(op, a, b, r);
}

// result op= v, at the operator's position.
TREE_INLINE int32_t CombineValue(CodeExecContext* ctx, int32_t position, int32_t op, ScriptValue* v, ScriptValue* result) {
    double r;
    if (IsNumber(v) && IsNumber(result) && Combine(op, result->val, v->val, &r)) {
        result->val = r;
        return RUN_OK;
    }
    return Code_ApplyBinary(ctx->code, position, op, result, v) ? RUN_OK : RUN_ERROR;
}

}  // namespace treerun
