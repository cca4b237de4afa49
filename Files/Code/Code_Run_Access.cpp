// The tree executor's variables and array elements past their roads in place: the memos found
// afresh, the shapes of elements, and the general targets and reads with their errors.
#include <string>

#include "Files/Code/Code_Run_Statement.h"
#include "Files/Code/Code_Variable.h"

namespace treerun {
// The text the slot owes (see SettleBeforeUsing) paid.
void Settle(CodeExecContext* ctx) {
    // Both owed fields are cleared before the copy, so a debt is paid once. The copy takes the
    // node's present text, which is why WriteTarget settles before it overwrites the scalar of the
    // owed variable.
    ScriptValue* slot = ctx->owedSlot;
    const VariableNode* n = ctx->owedNode;
    ctx->owedSlot = nullptr;
    ctx->owedNode = nullptr;
    ScriptValue_SetString(slot, n->value.str);
    // Kind and real are copied after the text because a text carries a real along with it, and the
    // slot must match the node in all three.
    slot->kind = n->value.kind;
    slot->val = n->value.val;
}

// Called only while there are no locals, since an earlier list would be lost here. The stamp has
// to follow the new list's key, or LocalNode would compare memos with a stale one.
CVariableList* MakeLocals(CodeExecContext* ctx) {
    ctx->locals = new CVariableList();
    ctx->stamp = ctx->locals->Key();
    return ctx->locals;
}

[[gnu::noinline]] VariableNode* LocalNodeFound(CodeExecContext* ctx, CodeNode* node) {
    if (!ctx->locals) return nullptr;
    // The list's key changes when it releases its nodes, so the stamp is taken again before the
    // memo is tried. A variable not yet in the list gives null; nothing is created here.
    ctx->stamp = ctx->locals->Key();
    return KeptNode(node, ctx->locals, node->value);
}

[[gnu::noinline]] const ScriptValue* PeekVariableFound(CodeExecContext* ctx, CodeNode* node) {
    if (VariableNode* n = StoredNode(ctx, node)) {
        // A read that succeeds in place leaves the index error cleared, as PeekVariable does on
        // its own fast road.
        Variable_IndexError = 0;
        return &n->value;
    }
    // Null for built-ins that are no argument register: their value comes from a getter, so the
    // general read must fetch it.
    return RegisterOf(node);
}

namespace {
// An index's operand: a simple variable, the commonest, read here, any other by Operand.
TREE_INLINE bool IndexOperand(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (node->kind != NODE_SIMPLE_VARIABLE) return Operand(ctx, node, room, out);
    // Even a leaf needs one level of room; without it the caller falls back to the evaluation that
    // reports the error.
    const ScriptValue* v = room > 0 ? PeekVariable(ctx, node) : nullptr;
    if (!v || !IsNumber(v)) return false;
    *out = v->val;
    return true;
}

// Child 0 is the instance and must be a constant number; the one or two indices after it may be
// constants or simple variables. An index such as i + 1 makes the node FORM_OTHER.
[[gnu::noinline]] int32_t ElementForm(const CodeNode* node) {
    if (node->childCount < 2 || node->childCount > 3) return FORM_OTHER;
    for (int32_t k = 0; k < node->childCount; ++k) {
        const CodeNode* c = &node->children[k];
        const bool number = c->kind == NODE_CONSTANT && c->constant.kind == VALUE_REAL;
        if (!number && (k == 0 || c->kind != NODE_SIMPLE_VARIABLE)) return FORM_OTHER;
    }
    const double inst = node->children[0].constant.val;
    return inst == kScopeUnspecified && node->value > kLastBuiltinId ? FORM_ELEMENT_OWN : FORM_ELEMENT;
}
}  // namespace

[[gnu::noinline]] bool ElementTargetOther(CodeExecContext* ctx, CodeNode* node, int32_t room, Target* t) {
    // The shape is noted once. Later runs of an element form skip this routine, while FORM_OTHER
    // nodes keep coming here, so the checks below are repeated for them.
    if (node->form == FORM_UNSEEN) node->form = ElementForm(node);
    if (room <= 1 || node->childCount < 2 || node->childCount > 3) return false;
    const CodeNode* inst = &node->children[0];
    if (inst->kind != NODE_CONSTANT || inst->constant.kind != VALUE_REAL) return false;
    double a, b;
    int32_t i, j = 0;
    if (!IndexOperand(ctx, &node->children[1], room - 1, &a) || !InPlaceIndex(a, &i)) return false;
    // With indices 2 and 5 the target gets index 2 * kArrayRowStride + 5, row 2, column 5; with
    // the single index 5 it gets index 5, row 0, column 5.
    if (node->childCount == 3) {
        if (!IndexOperand(ctx, &node->children[2], room - 1, &b) || !InPlaceIndex(b, &j)) return false;
        *t = Target{ScopeOf(inst->constant.val), node->value, i * kArrayRowStride + j, i, j};
    } else {
        *t = Target{ScopeOf(inst->constant.val), node->value, i, 0, i};
    }
    return true;
}


[[gnu::noinline]] const ScriptValue* ElementAtOther(CodeExecContext* ctx, CodeNode* node, int32_t room) {
    Target t;
    if (!ElementTarget(ctx, node, room, &t)) return nullptr;
    // No list comes back for scopes other than local, self, other, global and unspecified, so
    // those elements are left to the general read.
    const CVariableList* list = HoldingList(ctx, t.scope, t.id);
    VariableNode* n = list ? KeptNode(node, list, t.id) : nullptr;
    return n ? HeldElement(n, t.row, t.col) : nullptr;
}

const ScriptValue* PeekElement(CodeExecContext* ctx, CodeNode* node, int32_t room) { return ElementAt(ctx, node, room); }

int32_t UnknownVariable(CodeExecContext* ctx, const CodeNode* node, const Target& t) {
    const char* name = Code_Variable_GetName(t.id);
    std::string msg = std::string("Unknown variable ") + (name ? name : "");
    // Index 0 is the scalar itself, so bounds are mentioned only for a nonzero index.
    if (t.index != 0) msg += " or array index out of bounds";
    return Fail(ctx, node, msg.c_str());
}

int32_t ReadOrFail(CodeExecContext* ctx, const CodeNode* node, const Target& t, ScriptValue* out) {
    if (ReadTarget(ctx, t, out)) return RUN_OK;
    // With this option on, a failed read counts as the real 0 and the run goes on; otherwise it
    // becomes an error.
    if (Variable_GetUnsetIsError()) {
        ScriptValue_SetReal(out, 0.0);
        return RUN_OK;
    }
    return UnknownVariable(ctx, node, t);
}


namespace {
// An index's value rounded; the bounds of a user array's elements are its own (a built-in
// variable's getter and setter map an element outside their range themselves, as the VM's
// access hands it to them).
int32_t EvaluateIndex(CodeExecContext* ctx, CodeNode* node, bool builtin, int32_t* out) {
    // v owns whatever evaluation produces, while p points at it or at a number read in place. The
    // single exit frees v, also after an error.
    ScriptValue v{};
    const ScriptValue* p = Peek(ctx, node);
    int32_t rc = RUN_OK;
    if (!p || p->kind != VALUE_REAL) {
        rc = EvalInto(ctx, node, &v);
        p = &v;
    }
    if (rc == RUN_OK && p->kind == VALUE_STRING) rc = Fail(ctx, node, "Wrong type of array index");
    if (rc == RUN_OK) {
        // Bounds are checked on the converted integer: 31999 passes and 32000 fails. On an error
        // out is left unset.
        int32_t i = ToInt(p->val);
        if (builtin)
            *out = i;
        else if (i < 0)
            rc = Fail(ctx, node, "Negative array index");
        else if (i > 31999)
            rc = Fail(ctx, node, "Array index >= 32000");
        else
            *out = i;
    }
    FreeValue(&v);
    return rc;
}
}  // namespace

// Works out the instance, then the first index, then the second, stopping at the first error; t is
// then only partly filled and must not be used.
int32_t ResolveTarget(CodeExecContext* ctx, CodeNode* node, Target* t) {
    t->id = node->value;
    t->index = t->row = t->col = 0;
    if (node->kind == NODE_SIMPLE_VARIABLE) {
        t->scope = node->scope;
        return RUN_OK;
    }
    if (node->kind != NODE_VARIABLE || node->childCount < 1) return Fail(ctx, node, "Variable name expected.");
    ScriptValue v{};
    const ScriptValue* p = Peek(ctx, &node->children[0]);
    int32_t rc = RUN_OK;
    if (!p || p->kind != VALUE_REAL) {
        rc = EvalInto(ctx, &node->children[0], &v);
        p = &v;
    }
    if (rc == RUN_OK && p->kind == VALUE_STRING) rc = Fail(ctx, &node->children[0], "Wrong type of variable index");
    // p may point into v, so the scope is taken before v is freed.
    if (rc == RUN_OK) t->scope = ToInt(p->val);
    FreeValue(&v);
    if (rc != RUN_OK) return rc;
    if (node->childCount >= 2) {
        const bool builtin = t->id <= kLastBuiltinId;
        int32_t first = 0;
        rc = EvaluateIndex(ctx, &node->children[1], builtin, &first);
        if (rc != RUN_OK) return rc;
        t->index = first;
        // A lone index is a column of row 0; when a second follows, the first becomes the row
        // instead.
        t->col = first;
        if (node->childCount >= 3) {
            int32_t second = 0;
            rc = EvaluateIndex(ctx, &node->children[2], builtin, &second);
            if (rc != RUN_OK) return rc;
            // (Wrapped as the VM's int arithmetic wraps it: a built-in's indices are unbounded.)
            t->index = Int_WrapAdd(Int_WrapMul(first, kArrayRowStride), second);
            t->row = first;
            t->col = second;
        }
    }
    return RUN_OK;
}
}  // namespace treerun
