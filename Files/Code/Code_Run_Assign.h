// The tree executor's stores of numbers straight into a variable's node and the roads of an
// assignment statement, which the counted loops take too, and the operator a compound
// assignment applies. Internal to the executor.
#pragma once
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Run_Statement.h"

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
    // += first, the commonest, its sum stored straight: a sum shared with the others' result,
    // whose address they take, went through memory twice on every turn of `s += i`.
    if (node->value == TOK_ASSIGN_PLUS) {
        ReplaceNumber(ctx, &n->value, Code_RealArithmetic(TOK_PLUS, n->value.val, v), result);
        return true;
    }
    const int32_t op = CompoundOperator(node->value);
    double r;
    if (op < 0 || !Combine(op, n->value.val, v, &r)) return false;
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

// The plain assignment of a number v to a simple variable, in place; false, with nothing
// changed, for a variable without a node.
TREE_INLINE bool NumberInPlace(CodeExecContext* ctx, CodeNode* target, double v, ScriptValue* result) {
    VariableNode* n = WritableNode(ctx, target);
    if (!n) return false;
    PutNumberInto(ctx, n, &n->value, v, result);
    return true;
}

// The commonest assignment, done whole here: a number stored into a simple user variable (a
// local, of self or other, or a global) that has its node, or combined with the number it
// holds, as StoreInPlace stores it. False, having changed nothing, for any other.
TREE_INLINE bool NumberIntoVariable(CodeExecContext* ctx, CodeNode* node, CodeNode* target, CodeNode* valueNode,
                                    ScriptValue* result) {
    if (target->kind != NODE_SIMPLE_VARIABLE || valueNode->kind == NODE_FUNCTION) return false;
    VariableNode* n = nullptr;
    if (target->scope == kScopeLocal) {
        n = LocalNode(ctx, target);
    } else if (target->value > kLastBuiltinId) {
        // Built-ins take their own road (BuiltinInPlace).
        const CVariableList* list = ListOf(ctx, target->scope, target->value);
        n = list ? KeptNode(target, list, target->value) : nullptr;
    }
    if (!n) return false;
    double v;
    // An element's number straight from its row, the rest worked out by Num.
    if (valueNode->kind == NODE_VARIABLE) {
        const ScriptValue* e = ElementAt(ctx, valueNode, Room());
        if (!e || !IsNumber(e)) return false;
        v = e->val;
    } else if (!NumHere(ctx, valueNode, &v)) {
        return false;
    }
    return NumberIntoNode(ctx, node, n, v, result);
}

// Any assignment: the target worked out, the value taken in place or evaluated, and the store
// made in place where it can be, else by the general rules.
[[gnu::noinline]] int32_t AssignGeneral(CodeExecContext* ctx, CodeNode* node, CodeNode* target, CodeNode* valueNode,
                                        ScriptValue* result);
// A call's value that was not stored as a number: stored in place or by the general rules.
[[gnu::noinline]] int32_t CallValueStored(CodeExecContext* ctx, CodeNode* node, CodeNode* target, ScriptValue* value,
                                          ScriptValue* result);

// A call's value assigned to a simple user variable, as AssignGeneral would take it (a call is
// never read in place), without its tests for the other kinds of value and target.
TREE_INLINE int32_t CallIntoVariable(CodeExecContext* ctx, CodeNode* node, CodeNode* target, CodeNode* valueNode, ScriptValue* result) {
    ScriptValue value;
    ClearToZero(&value);
    int32_t rc = CallInto(ctx, valueNode, &value);
    if (rc == RUN_OK && node->value == TOK_ASSIGN && IsNumber(&value) && NumberInPlace(ctx, target, value.val, result))
        return RUN_OK;
    if (rc == RUN_OK) return CallValueStored(ctx, node, target, &value, result);
    FreeValue(&value);
    return rc;
}

// An assignment whose number stored in place has been tried and not taken. Forced inline: it
// is only the choice of road, which both of its callers would otherwise reach by a call.
TREE_INLINE int32_t AssignBeyondNumbers(CodeExecContext* ctx, CodeNode* node, CodeNode* target, CodeNode* valueNode,
                                        ScriptValue* result) {
    if (valueNode->kind == NODE_FUNCTION && target->kind == NODE_SIMPLE_VARIABLE && target->value > kLastBuiltinId)
        return CallIntoVariable(ctx, node, target, valueNode, result);
    return AssignGeneral(ctx, node, target, valueNode, result);
}

// An assignment run as a statement, with the checks Code_RunStatement makes for it, a number
// into a local done here.
TREE_INLINE int32_t AssignStatement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (g_CodeAbandon) return RUN_ERROR;
    DepthGuard depth;
    if (!depth.ok) return Fail(ctx, node, kRunTooDeep);
    if (node->childCount >= 2 && node->children[0].kind == NODE_SIMPLE_VARIABLE && node->children[0].scope == kScopeLocal) {
        // Not taken in place, it goes on past that road rather than trying it again.
        CodeNode* target = &node->children[0];
        if (NumberIntoVariable(ctx, node, target, &node->children[1], result)) return RUN_OK;
        return AssignBeyondNumbers(ctx, node, target, &node->children[1], result);
    }
    if (node->childCount >= 2 && node->children[0].kind == NODE_VARIABLE) return AssignElement(ctx, node, result);
    return Assign(ctx, node, result);
}
}  // namespace treerun
