// The tree executor's assignments: a number stored in place into a variable, an element or a
// built-in where it can be, else the general store by scope.
#include <cstring>

#include "Files/Code/Code_Run_Assign.h"

namespace treerun {
namespace {
// A compound assignment whose target could not be read.
int32_t CompoundReadFailed(CodeExecContext* ctx, const CodeNode* target, const Target& t, ScriptValue* result) {
    if (Variable_GetUnsetIsError()) {
        // The option reads a missing variable as 0, and the statement stores nothing.
        ScriptValue_SetReal(result, 0.0);
        return RUN_OK;
    }
    return UnknownVariable(ctx, target, t);
}

// The store once the target is known and its value taken (which it consumes).
int32_t Store(CodeExecContext* ctx, CodeNode* node, const Target& t, ScriptValue* value, ScriptValue* result) {
    if (node->value == TOK_ASSIGN) {
        Forgive(ctx, result);
        ScriptValue_Copy(result, value);
    } else {
        SettleBeforeUsing(ctx, result);
        const int32_t op = CompoundOperator(node->value);
        if (op < 0) {
            FreeValue(value);
            return Fail(ctx, node, "Assignment operator expected.");
        }
        if (!ReadTarget(ctx, t, result)) {
            FreeValue(value);
            return CompoundReadFailed(ctx, &node->children[0], t, result);
        }
        double r;
        if (IsNumber(result) && IsNumber(value) && Combine(op, result->val, value->val, &r)) {
            result->val = r;
        } else if (!Code_ApplyBinary(ctx->code, node->position, op, result, value)) {
            FreeValue(value);
            return RUN_ERROR;
        }
    }
    FreeValue(value);
    if (!WriteTarget(ctx, t, result)) return Fail(ctx, node, "Cannot assign to the variable");
    return RUN_OK;
}

// A store into a simple variable's node done in place: a number stored or combined with a
// number, or a text added to a text. False, with nothing changed, where the general road must
// take it (texts stored, mixed kinds, failing operations, variables without a node).
bool StoreInPlace(CodeExecContext* ctx, CodeNode* node, CodeNode* target, const ScriptValue* v, ScriptValue* result) {
    if (node->value == TOK_ASSIGN) return IsNumber(v) && NumberInPlace(ctx, target, v->val, result);
    const int32_t op = CompoundOperator(node->value);
    VariableNode* n = op < 0 ? nullptr : StoredNode(ctx, target);
    if (!n) return false;
    ScriptValue* slot = &n->value;
    if (IsNumber(slot) && IsNumber(v)) return NumberIntoNode(ctx, node, n, v->val, result);
    if (op != TOK_PLUS || slot->kind != VALUE_STRING || v->kind != VALUE_STRING) return false;
    Forgive(ctx, result);
    SettleBeforeChanging(ctx, n);
    const char* y = v->str ? v->str : "";
    const double kept = slot->val;  // a text keeps the real it carried
    if (!varnode::AppendToNode(n, y, std::strlen(y))) return false;
    slot->val = kept;
    Variable_IndexError = 0;
    ReleaseString(result);
    result->kind = VALUE_STRING;
    result->val = kept;
    if (result == ctx->unitResult && target->scope == kScopeLocal) {
        ctx->owedSlot = result;
        ctx->owedNode = n;
    } else {
        ScriptValue_SetString(result, slot->str);
    }
    return true;
}

// The list a store into a user variable id of scope writes, the locals made when there are
// none; null where the general road must take the store.
TREE_INLINE CVariableList* StoreList(CodeExecContext* ctx, int32_t scope, int32_t id) {
    return scope == kScopeLocal ? (ctx->locals ? ctx->locals : MakeLocals(ctx)) : ListOf(ctx, scope, id);
}

// The number v stored at row, col of the array variable id in list (the scalar at 0, 0), in
// place as the list would store it; false, having changed nothing, where the general road must
// take it (no list).
TREE_INLINE bool NumberAt(CodeExecContext* ctx, CodeNode* target, CVariableList* list, int32_t id, int32_t row, int32_t col,
                          double v, ScriptValue* result) {
    if (!list) return false;
    VariableNode* n = KeptOrMade(target, list, id);
    ScriptValue* slot = !n ? nullptr : (row | col) == 0 ? &n->value : Variable_Element(n, row, col);
    if (!slot) return false;
    PutNumberInto(ctx, n, slot, v, result);
    return true;
}

// A number stored into a variable with an index (or the scalar of one), in place as the list
// would store it; false where the general road must take it.
TREE_INLINE bool StoreElement(CodeExecContext* ctx, CodeNode* node, CodeNode* target, const Target& t, const ScriptValue* v,
                  ScriptValue* result) {
    if (node->value != TOK_ASSIGN || !IsNumber(v)) return false;
    return NumberAt(ctx, target, StoreList(ctx, t.scope, t.id), t.id, t.row, t.col, v->val, result);
}

// A number stored into an array element named in place (a constant instance, indices that
// are numbers within bounds). False, having changed nothing, for any other.
TREE_INLINE bool NumberIntoElement(CodeExecContext* ctx, CodeNode* node, CodeNode* target, CodeNode* valueNode,
                              ScriptValue* result) {
    if (target->kind != NODE_VARIABLE || node->value != TOK_ASSIGN || valueNode->kind == NODE_FUNCTION) return false;
    const int32_t room = Room();
    int32_t scope = kScopeUnspecified, row, col;
    if (IsElementForm(target->form)) {
        if (!ElementPlace(ctx, target, room, &row, &col)) return false;
        if (target->form != FORM_ELEMENT_OWN) scope = ScopeOf(target->children[0].constant.val);
    } else {
        Target t;
        if (!ElementTargetOther(ctx, target, room, &t)) return false;
        scope = t.scope;
        row = t.row;
        col = t.col;
    }
    // A binary's number worked out here, a leaf's read in place, any other's by Num.
    double v;
    if (valueNode->kind == NODE_BINARY) {
        if (!BinaryNum(ctx, valueNode, room, &v)) return false;
    } else if (const ScriptValue* p = Peek(ctx, valueNode)) {
        if (!HeldNumber(p, &v)) return false;
    } else if (!Num(ctx, valueNode, room, &v)) {
        return false;
    }
    const int32_t id = target->value;
    CVariableList* list = target->form == FORM_ELEMENT_OWN ? ListOf(ctx, kScopeUnspecified, id) : StoreList(ctx, scope, id);
    return NumberAt(ctx, target, list, id, row, col, v, result);
}

// A number stored into or combined with a simple built-in variable of self or other (x += 1):
// the steps of the general store (Store), its read and write going straight to the variable's
// getter and setter, which is where the general routines would send them. False, having done
// nothing, where the general road must take it (other scopes, a variable it would refuse, a
// value that is no number at hand).
TREE_INLINE bool BuiltinInPlace(CodeExecContext* ctx, CodeNode* node, CodeNode* target, CodeNode* valueNode,
                                ScriptValue* result, int32_t* rc) {
    CInstance* inst;
    switch (target->scope) {
        // A built-in's id lies below the user range, so it is never a declared global.
        case kScopeSelf:
        case kScopeUnspecified: inst = ctx->self; break;
        case kScopeOther: inst = ctx->other; break;
        default: return false;
    }
    const BuiltinVariable* bv = Variable_BuiltIn_Get(target->value);
    if (!bv || !bv->getter || !bv->canSet || !bv->setter) return false;
    const int32_t op = node->value == TOK_ASSIGN ? 0 : CompoundOperator(node->value);
    if (op < 0 || valueNode->kind == NODE_FUNCTION) return false;
    double v;
    if (const ScriptValue* p = Peek(ctx, valueNode)) {
        if (!IsNumber(p)) return false;
        v = p->val;
    } else if (!Num(ctx, valueNode, Room(), &v)) {
        return false;
    }
    if (op == 0) {
        Forgive(ctx, result);
        // As ScriptValue_Copy writes a number over a text.
        if (result->str) {
            ReleaseString(result);
            result->textInfo = 0;
        }
        result->kind = VALUE_REAL;
        result->val = v;
    } else {
        SettleBeforeUsing(ctx, result);
        ArgumentsUnknown();
        if (!bv->getter(inst, 0, result)) {
            *rc = CompoundReadFailed(ctx, target, Target{target->scope, target->value, 0}, result);
            return true;
        }
        double r;
        if (IsNumber(result) && Combine(op, result->val, v, &r)) {
            result->val = r;
        } else {
            ScriptValue value;
            ClearToZero(&value);
            value.val = v;
            if (!Code_ApplyBinary(ctx->code, node->position, op, result, &value)) {
                FreeValue(&value);
                *rc = RUN_ERROR;
                return true;
            }
            FreeValue(&value);
        }
    }
    ArgumentsUnknown();
    *rc = bv->setter(inst, 0, result) ? RUN_OK : Fail(ctx, node, "Cannot assign to the variable");
    return true;
}

}  // namespace

// Any assignment: the target worked out, the value taken in place or evaluated, and the store
// made in place where it can be, else by the general rules. Kept apart from the commonest
// roads (Assign), which then stay short.
[[gnu::noinline]] int32_t AssignGeneral(CodeExecContext* ctx, CodeNode* node, CodeNode* target, CodeNode* valueNode,
                                        ScriptValue* result) {
    int32_t rc = RUN_OK;
    if (target->kind == NODE_SIMPLE_VARIABLE && target->value <= kLastBuiltinId &&
        BuiltinInPlace(ctx, node, target, valueNode, result, &rc))
        return rc;
    Target t{target->scope, target->value, 0};
    if (target->kind != NODE_SIMPLE_VARIABLE && !ElementTarget(ctx, target, Room(), &t)) rc = ResolveTarget(ctx, target, &t);
    if (rc != RUN_OK) return rc;
    // The value in place when it is a leaf or a number, else evaluated.
    ScriptValue value, number;
    ClearToZero(&value);
    ClearToZero(&number);
    const ScriptValue* v = Peek(ctx, valueNode);
    if (!v && valueNode->kind != NODE_FUNCTION && Num(ctx, valueNode, Room(), &number.val)) v = &number;
    if (!v) {
        rc = EvalInto(ctx, valueNode, &value);
        if (rc != RUN_OK) {
            FreeValue(&value);
            return rc;
        }
        v = &value;
    }
    const bool done = target->kind == NODE_SIMPLE_VARIABLE ? StoreInPlace(ctx, node, target, v, result)
                                                           : StoreElement(ctx, node, target, t, v, result);
    if (done) {
        FreeValue(&value);
        return RUN_OK;
    }
    // A value taken in place is taken again as a value: that has no effect of its own, and a
    // number is what it was read as.
    if (v != &value && IsNumber(v)) {
        value.kind = v->kind;
        value.val = v->val;
    } else if (v != &value) {
        rc = EvalInto(ctx, valueNode, &value);
        if (rc != RUN_OK) {
            FreeValue(&value);
            return rc;
        }
    }
    return Store(ctx, node, t, &value, result);
}

// A call's value that was not stored as a number: stored in place or by the general rules (it
// is taken). Kept apart so that the road of a number stays short.
[[gnu::noinline]] int32_t CallValueStored(CodeExecContext* ctx, CodeNode* node, CodeNode* target, ScriptValue* value,
                                          ScriptValue* result) {
    if (!StoreInPlace(ctx, node, target, value, result))
        return Store(ctx, node, Target{target->scope, target->value, 0}, value, result);
    FreeValue(value);
    return RUN_OK;
}

int32_t Assign(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    CodeNode* target = &node->children[0];
    CodeNode* valueNode = &node->children[1];
    if (target->kind != NODE_SIMPLE_VARIABLE) return AssignElement(ctx, node, result);
    if (NumberIntoVariable(ctx, node, target, valueNode, result)) return RUN_OK;
    return AssignBeyondNumbers(ctx, node, target, valueNode, result);
}

int32_t AssignElement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    CodeNode* target = &node->children[0];
    CodeNode* valueNode = &node->children[1];
    if (NumberIntoElement(ctx, node, target, valueNode, result)) return RUN_OK;
    return AssignGeneral(ctx, node, target, valueNode, result);
}

}  // namespace treerun
