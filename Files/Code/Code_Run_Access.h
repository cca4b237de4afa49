// The tree executor's roads to variables and array elements that its hottest loops take:
// the memos a node keeps of where its variable lives, the values read in place without
// effects, and the general reads and writes by scope. Internal to the executor.
#pragma once
#include <bit>

#include "Files/Code/Code_Run_Internal.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Variable/Variable_Node.h"

namespace treerun {
// ---- Where simple variables live ---------------------------------------------------------
// A tree node keeps the variable node it last found, with the key of the list it was found in:
// a list's key is never another list's, and changes when the list releases its nodes, so a
// memo is never taken for a list it was not found in (a new list may sit where a freed one
// was). The run's stamp is its locals' key, read without reaching the list.
inline void Keep(CodeNode* node, uint64_t key, VariableNode* n) {
    node->memoStamp = key;
    node->memo = n;
}

// The node of user variable id in list, from the tree node's memo when it was kept for it.
inline VariableNode* KeptNode(CodeNode* node, const CVariableList* list, int32_t id) {
    if (node->memoStamp == list->Key()) return static_cast<VariableNode*>(node->memo);
    VariableNode* n = varnode::FindNode(list, id);
    if (n) Keep(node, list->Key(), n);
    return n;
}

// The same, the node made as the list would make it when it is missing (null when refused).
inline VariableNode* KeptOrMade(CodeNode* node, CVariableList* list, int32_t id) {
    if (node->memoStamp == list->Key()) return static_cast<VariableNode*>(node->memo);
    VariableNode* n = list->FindOrCreate(id);
    if (n) Keep(node, list->Key(), n);
    return n;
}

// The node of a simple local, from the tree node's memo when it was kept for these locals.
// LocalNode past its memo: kept apart so that the memo check inlines everywhere cheaply.
[[gnu::noinline]] VariableNode* LocalNodeFound(CodeExecContext* ctx, CodeNode* node);
TREE_INLINE VariableNode* LocalNode(CodeExecContext* ctx, CodeNode* node) {
    if (node->memoStamp == ctx->stamp && node->memo) return static_cast<VariableNode*>(node->memo);
    return LocalNodeFound(ctx, node);
}

// The list holding a simple variable that is a user variable of self or other, or a global.
TREE_INLINE CVariableList* ListOf(const CodeExecContext* ctx, int32_t scope, int32_t id) {
    switch (scope) {
        case kScopeUnspecified:
            if (Variable_Global_IsDeclared(id)) return Variable_Global_List();
            [[fallthrough]];
        case kScopeSelf: return (id > kLastBuiltinId && ctx->self) ? ctx->self->variables : nullptr;
        case kScopeOther: return (id > kLastBuiltinId && ctx->other) ? ctx->other->variables : nullptr;
        case kScopeGlobal: return Variable_Global_List();
        default: return nullptr;
    }
}

// The variable node of a simple variable, when it has one already.
inline VariableNode* StoredNode(CodeExecContext* ctx, CodeNode* node) {
    if (node->scope == kScopeLocal) return LocalNode(ctx, node);
    const CVariableList* list = ListOf(ctx, node->scope, node->value);
    return list ? KeptNode(node, list, node->value) : nullptr;
}

// The node a store into a simple variable writes, made as the list would make it; null where
// the store takes the general road (built-ins, an instance without a list, other scopes).
TREE_INLINE VariableNode* WritableNode(CodeExecContext* ctx, CodeNode* node) {
    if (node->scope == kScopeLocal) {
        if (VariableNode* n = LocalNode(ctx, node)) return n;
        CVariableList* list = ctx->locals ? ctx->locals : MakeLocals(ctx);
        return KeptOrMade(node, list, node->value);
    }
    CVariableList* list = ListOf(ctx, node->scope, node->value);
    return list ? KeptOrMade(node, list, node->value) : nullptr;
}

// The memo stamp of a node that reads an argument register (no run's locals have it): which
// register a node reads never changes, and a built-in variable is never held in a list.
constexpr uint64_t kRegisterMemo = ~uint64_t{0};

// The argument register a simple built-in variable reads, or null for any other.
inline const ScriptValue* RegisterOf(CodeNode* node) {
    if (node->memoStamp == kRegisterMemo) return static_cast<const ScriptValue*>(node->memo);
    if (node->value > kLastBuiltinId) return nullptr;
    if (node->scope != kScopeSelf && node->scope != kScopeUnspecified && node->scope != kScopeOther) return nullptr;
    const int k = Variable_BuiltIn_ArgumentRegister(node->value);
    if (k < 0 || !Variable_BuiltIn_Get(node->value)) return nullptr;
    node->memoStamp = kRegisterMemo;
    node->memo = &g_Arguments[k];
    return &g_Arguments[k];
}

// The value a simple variable would be read as, in place and without effects, when it is
// held in a list or an argument register; null for any other.
// PeekVariable past its memos: kept apart so that the memo checks inline everywhere cheaply.
[[gnu::noinline]] const ScriptValue* PeekVariableFound(CodeExecContext* ctx, CodeNode* node);
TREE_INLINE const ScriptValue* PeekVariable(CodeExecContext* ctx, CodeNode* node) {
    // A local kept for this run first, the commonest operand.
    if (node->memoStamp == ctx->stamp && node->memo) {
        Variable_IndexError = 0;
        return &static_cast<VariableNode*>(node->memo)->value;
    }
    if (node->memoStamp == kRegisterMemo) return static_cast<const ScriptValue*>(node->memo);
    return PeekVariableFound(ctx, node);
}

// The value a leaf would be read as, in place and without effects: a constant, or a simple
// variable held in a list or an argument register. Null for any other node, and when the
// leaf would have no room to run (its evaluation then reports that).
inline const ScriptValue* Peek(CodeExecContext* ctx, CodeNode* node) {
    if (node->kind == NODE_CONSTANT) return RoomForLeaf() ? &node->constant : nullptr;
    if (node->kind != NODE_SIMPLE_VARIABLE || !RoomForLeaf()) return nullptr;
    return PeekVariable(ctx, node);
}

// A simple variable's number in place; false when it holds none.
TREE_INLINE bool VariableNum(CodeExecContext* ctx, CodeNode* node, double* out) {
    return HeldNumber(PeekVariable(ctx, node), out);
}

// The list holding a user variable of scope, locals included, for access in place.
TREE_INLINE CVariableList* HoldingList(CodeExecContext* ctx, int32_t scope, int32_t id) {
    return scope == kScopeLocal ? ctx->locals : ListOf(ctx, scope, id);
}

// An index taken in place: a whole number within bounds. Any other goes the general road,
// which rounds it and reports what it must.
TREE_INLINE bool InPlaceIndex(double d, int32_t* out) {
    // The bits of the reals from +0 up to the bound rise with them; those of -0, of every other
    // negative and of NaN lie above: one comparison keeps exactly 0..31999.
    if (std::bit_cast<uint64_t>(d) > std::bit_cast<uint64_t>(31999.0)) return false;
    const int32_t i = static_cast<int32_t>(d);
    *out = i;
    return static_cast<double>(i) == d;
}

// An index of an element of FORM_ELEMENT taken in place; false where InPlaceIndex refuses it or
// the variable holds no number.
TREE_INLINE bool LeafIndex(CodeExecContext* ctx, CodeNode* node, int32_t* out) {
    if (node->kind == NODE_CONSTANT) return InPlaceIndex(node->constant.val, out);
    double d;
    return VariableNum(ctx, node, &d) && InPlaceIndex(d, out);
}

// ElementTarget for the shapes FORM_ELEMENT leaves out, a node's first run noting its shape.
[[gnu::noinline]] bool ElementTargetOther(CodeExecContext* ctx, CodeNode* node, int32_t room, Target* t);

// The row and column of an element of FORM_ELEMENT, its indices taken in place: a 1-D array's
// element lies in row 0. False where ElementTargetOther must work them out. room as for Num.
TREE_INLINE bool ElementPlace(CodeExecContext* ctx, CodeNode* node, int32_t room, int32_t* row, int32_t* col) {
    if (room <= 1 || !LeafIndex(ctx, &node->children[1], col)) return false;
    *row = 0;
    if (node->childCount == 2) return true;
    *row = *col;
    return LeafIndex(ctx, &node->children[2], col);
}

// The target of an array variable with a constant instance and number indices within bounds,
// worked out in place and without effects; false for any other (ResolveTarget then works it
// out and reports what it must). room as for Num.
TREE_INLINE bool ElementTarget(CodeExecContext* ctx, CodeNode* node, int32_t room, Target* t) {
    if (!IsElementForm(node->form)) return ElementTargetOther(ctx, node, room, t);
    int32_t row, col;
    if (!ElementPlace(ctx, node, room, &row, &col)) return false;
    *t = Target{ScopeOf(node->children[0].constant.val), node->value, row * kArrayRowStride + col, row, col};
    return true;
}

// The element of an array node n at row, col, when it is there (the scalar at 0, 0).
TREE_INLINE const ScriptValue* HeldElement(VariableNode* n, int32_t row, int32_t col) {
    Variable_IndexError = 0;
    if ((row | col) == 0) return &n->value;
    return (row < n->rowCount && col < n->rows[row].count) ? &n->rows[row].values[col] : nullptr;
}

// PeekElement for the shapes FORM_ELEMENT leaves out.
[[gnu::noinline]] const ScriptValue* ElementAtOther(CodeExecContext* ctx, CodeNode* node, int32_t room);

// The element that an array variable with a constant instance and number indices names, in
// place and without effects, when it is there; null otherwise (the general read then reports
// what it must). room as for Num.
TREE_INLINE const ScriptValue* ElementAt(CodeExecContext* ctx, CodeNode* node, int32_t room) {
    if (!IsElementForm(node->form)) return ElementAtOther(ctx, node, room);
    int32_t row, col;
    if (!ElementPlace(ctx, node, room, &row, &col)) return nullptr;
    const CVariableList* list = node->form == FORM_ELEMENT_OWN ? ListOf(ctx, kScopeUnspecified, node->value)
                                                               : HoldingList(ctx, ScopeOf(node->children[0].constant.val), node->value);
    VariableNode* n = list ? KeptNode(node, list, node->value) : nullptr;
    return n ? HeldElement(n, row, col) : nullptr;
}

TREE_INLINE bool ReadTarget(CodeExecContext* ctx, const Target& t, ScriptValue* out) {
    ArgumentsUnknown();
    switch (t.scope) {
        case kScopeLocal: return ctx->locals && ctx->locals->GetValue(t.id, t.index, out);
        case kScopeUnspecified:
            if (Variable_Global_IsDeclared(t.id)) return Variable_Global_GetValue(t.id, t.index, out);
            return Variable_GetValue(ctx->self, t.id, t.index, out);
        case kScopeGlobal: return Variable_Global_GetValue(t.id, t.index, out);
        case kScopeNoone: return false;
        case kScopeAll: return Variable_GetValueByTarget(kScopeAll, t.id, t.index, out);
        case kScopeOther: return Variable_GetValue(ctx->other, t.id, t.index, out);
        case kScopeSelf: return Variable_GetValue(ctx->self, t.id, t.index, out);
        default: return Variable_GetValueByTarget(t.scope, t.id, t.index, out);
    }
}

TREE_INLINE bool WriteTarget(CodeExecContext* ctx, const Target& t, ScriptValue* value) {
    ArgumentsUnknown();
    switch (t.scope) {
        case kScopeLocal:
            if (!ctx->locals) MakeLocals(ctx);
            if (ctx->owedSlot && t.index == 0 && ctx->owedNode->id == t.id) Settle(ctx);
            ctx->locals->SetValue(t.id, t.index, value);
            return true;
        case kScopeUnspecified:
            if (Variable_Global_IsDeclared(t.id)) {
                Variable_Global_SetValue(t.id, t.index, value);
                return true;
            }
            return Variable_SetValue(ctx->self, t.id, t.index, value);
        case kScopeGlobal: Variable_Global_SetValue(t.id, t.index, value); return true;
        case kScopeNoone: return false;
        case kScopeAll: return Variable_SetValueByTarget(kScopeAll, t.id, t.index, value);
        case kScopeOther: return Variable_SetValue(ctx->other, t.id, t.index, value);
        case kScopeSelf: return Variable_SetValue(ctx->self, t.id, t.index, value);
        default: return Variable_SetValueByTarget(t.scope, t.id, t.index, value);
    }
}

// A simple variable read: straight from its node or register, else by the general rules.
inline int32_t ReadSimple(CodeExecContext* ctx, CodeNode* node, ScriptValue* out) {
    if (node->memoStamp == kRegisterMemo) {
        const ScriptValue* r = static_cast<const ScriptValue*>(node->memo);
        // A number, the commonest, copied here as ScriptValue_Copy copies it.
        if ((r->kind & 0xFFFF) != VALUE_STRING && !out->str) {
            out->kind = r->kind;
            out->val = r->val;
        } else {
            ScriptValue_Copy(out, r);
        }
        return RUN_OK;
    }
    if (VariableNode* n = StoredNode(ctx, node)) {
        Variable_IndexError = 0;
        CopyStored(out, &n->value);
        return RUN_OK;
    }
    if (const ScriptValue* r = RegisterOf(node)) {
        ScriptValue_Copy(out, r);
        return RUN_OK;
    }
    return ReadOrFail(ctx, node, Target{node->scope, node->value, 0}, out);
}

}  // namespace treerun
