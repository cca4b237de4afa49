// The tree executor's stores of numbers straight into a variable's node, which the counted
// loops take too, and the operator a compound assignment applies. Internal to the executor.
#pragma once
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Run_Number.h"

namespace treerun {
// The operator a compound assignment applies; -1 for none.
inline int32_t CompoundOperator(int32_t assign) {
    switch (assign) {
        case TOK_ASSIGN_PLUS: return TOK_PLUS;
        case TOK_ASSIGN_MINUS: return TOK_MINUS;
        case TOK_ASSIGN_TIMES: return TOK_TIMES;
        case TOK_ASSIGN_DIVIDE: return TOK_DIVIDE;
        case TOK_ASSIGN_OR: return TOK_BIT_OR;
        case TOK_ASSIGN_AND: return TOK_BIT_AND;
        case TOK_ASSIGN_XOR: return TOK_BIT_XOR;
        default: return -1;
    }
}

// ---- Numbers stored in place -----------------------------------------------------------------
// Every store of a number straight into a variable's node comes to one of these two, which do
// what the variable lists would do and leave the stored number in the slot.

// The number v written over the value at slot of node n (its scalar or an element), whatever
// it held.
TREE_INLINE void PutNumberInto(CodeExecContext* ctx, const VariableNode* n, ScriptValue* slot, double v,
                               ScriptValue* result) {
    Forgive(ctx, result);
    SettleBeforeChanging(ctx, n);
    Variable_IndexError = 0;
    if (slot->str) {
        ++Variable_TextEpoch;
        MEM_FREE(slot->str);
        slot->str = nullptr;
    }
    slot->kind = VALUE_REAL;
    slot->val = v;
    SetNumber(result, v);
}

// The number v written over the number a stored value holds (no text is owed for a number).
TREE_INLINE void ReplaceNumber(CodeExecContext* ctx, ScriptValue* slot, double v, ScriptValue* result) {
    Variable_IndexError = 0;
    slot->val = v;
    Forgive(ctx, result);
    SetNumber(result, v);
}

// The number v stored into or combined with the variable's node n by the assignment node; false,
// having changed nothing, where the general road must take it.
TREE_INLINE bool NumberIntoNode(CodeExecContext* ctx, CodeNode* node, VariableNode* n, double v, ScriptValue* result) {
    if (node->value == TOK_ASSIGN) {
        PutNumberInto(ctx, n, &n->value, v, result);
        return true;
    }
    if (!IsNumber(&n->value)) return false;
    double r;
    // += first, the commonest.
    if (node->value == TOK_ASSIGN_PLUS) {
        r = Code_RealArithmetic(TOK_PLUS, n->value.val, v);
    } else {
        const int32_t op = CompoundOperator(node->value);
        if (op < 0 || !Combine(op, n->value.val, v, &r)) return false;
    }
    ReplaceNumber(ctx, &n->value, r, result);
    return true;
}

// A counted loop's lone number assignment into the local n, whose node the loop found once:
// the value worked out with the room the statement would have (room), and stored or combined
// as NumberIntoVariable stores it. False, having changed nothing, where the statement must run by
// its own road.
TREE_INLINE bool LoneNumberIntoLocal(CodeExecContext* ctx, CodeNode* node, VariableNode* n, int32_t room,
                                     ScriptValue* result) {
    if (g_CodeAbandon) return false;
    CodeNode* value = &node->children[1];
    double v;
    // As NumWithin works it out, an element's number straight from its row.
    if (value->kind == NODE_BINARY) {
        if (!BinaryNum(ctx, value, room, &v)) return false;
    } else if (value->kind == NODE_CONSTANT || value->kind == NODE_SIMPLE_VARIABLE) {
        if (!Operand(ctx, value, room, &v)) return false;
    } else if (value->kind == NODE_VARIABLE) {
        if (!HeldNumber(ElementAt(ctx, value, room), &v)) return false;
    } else if (!Num(ctx, value, room, &v)) {
        return false;
    }
    return NumberIntoNode(ctx, node, n, v, result);
}
}  // namespace treerun
