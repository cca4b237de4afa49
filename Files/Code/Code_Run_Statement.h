// The tree executor's roads for statements and expressions that every other part takes: a
// leaf, a call or a number evaluated into a value, the statements a block, a loop or a with
// runs straight past Code_RunStatement, and a unit run whole. Internal to the executor.
#pragma once
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Run_Number.h"

namespace treerun {
// Leaves (constants and simple variables) are evaluated in place; kNotLeaf for the others.
constexpr int32_t kNotLeaf = 1;
inline int32_t LeafInto(CodeExecContext* ctx, CodeNode* node, ScriptValue* out) {
    if (node->kind == NODE_CONSTANT) {
        if (!RoomForLeaf()) return Fail(ctx, node, kRunTooDeep);
        CopyConstant(out, &node->constant);
        return RUN_OK;
    }
    if (node->kind == NODE_SIMPLE_VARIABLE) {
        if (!RoomForLeaf()) return Fail(ctx, node, kRunTooDeep);
        return ReadSimple(ctx, node, out);
    }
    return kNotLeaf;
}

// Only the choice of road, so that either is reached without a frame of this routine's own.
inline int32_t Call(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->value >= kScriptIndexBase && node->value < kExtensionIndexBase) return CallScriptNode(ctx, node, result);
    return CallOther(ctx, node, result);
}

// A call goes to its routine as Code_Evaluate would send it.
inline int32_t CallInto(CodeExecContext* ctx, CodeNode* node, ScriptValue* out) {
    DepthGuard depth;
    if (!depth.ok) return Fail(ctx, node, kRunTooDeep);
    return Call(ctx, node, out);
}
// Code_Evaluate: calls, leaves and numbers here, the rest by Evaluate.
inline int32_t EvalInto(CodeExecContext* ctx, CodeNode* node, ScriptValue* out) {
    if (node->kind == NODE_FUNCTION) return CallInto(ctx, node, out);
    const int32_t rc = LeafInto(ctx, node, out);
    if (rc != kNotLeaf) return rc;
    // A number worked out in place, as Code_Evaluate would first try it.
    double r;
    if ((node->kind == NODE_BINARY || node->kind == NODE_UNARY || node->kind == NODE_CHAIN) && NumHere(ctx, node, &r)) {
        SetNumber(out, r);
        return RUN_OK;
    }
    return Evaluate(ctx, node, out);
}

// A binary of two calls, the shape of most recursion.
inline bool IsCallPair(const CodeNode* node) {
    return node->kind == NODE_BINARY && node->childCount >= 2 && node->children[0].kind == NODE_FUNCTION &&
           node->children[1].kind == NODE_FUNCTION;
}

// Evaluate's road for a call pair when there is room for the binary's level and its calls':
// both levels are counted once here, for both calls.
TREE_INLINE int32_t CallPair(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    g_depth += 2;
    int32_t rc = Call(ctx, &node->children[0], result);
    if (rc == RUN_OK) {
        ScriptValue v;
        ClearToZero(&v);
        rc = Call(ctx, &node->children[1], &v);
        if (rc == RUN_OK) rc = CombineValue(ctx, node->position, node->value, &v, result);
        FreeValue(&v);
    }
    g_depth -= 2;
    return rc;
}

TREE_INLINE int32_t BlockStatements(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
template <bool counted = false>
TREE_INLINE int32_t BlockStatement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
template <bool counted = false, bool owesNothing = false>
TREE_INLINE int32_t Statement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);


// A return's value evaluated into the slot as EvalInto would evaluate it, a leaf and a binary
// number straight: RUN_EXIT, or RUN_ERROR.
TREE_INLINE int32_t ReturnValue(CodeExecContext* ctx, CodeNode* e, ScriptValue* result) {
    int32_t rc;
    double r;
    if (e->kind == NODE_SIMPLE_VARIABLE && RoomForLeaf() && !result->str) {
        // A variable's number, the commonest value returned, copied as LeafInto copies it.
        const ScriptValue* p = PeekVariable(ctx, e);
        if (p && IsNumber(p)) {
            result->kind = VALUE_REAL;
            result->val = p->val;
            return RUN_EXIT;
        }
    }
    if (e->kind != NODE_BINARY) {
        rc = LeafInto(ctx, e, result);
        if (rc == kNotLeaf) rc = EvalInto(ctx, e, result);
    } else if (IsCallPair(e)) {
        // (Never a number in place.)
        rc = g_depth + 2 <= kMaxRunDepth ? CallPair(ctx, e, result) : Evaluate(ctx, e, result);
    } else if (BinaryNum(ctx, e, Room(), &r)) {
        SetNumber(result, r);
        rc = RUN_OK;
    } else {
        rc = Evaluate(ctx, e, result);
    }
    return rc == RUN_OK ? RUN_EXIT : RUN_ERROR;
}

// A statement routine run at the statement's level: counted, by its caller already (who made
// sure of the room), else here.
template <bool counted, typename Run>
TREE_INLINE int32_t AtLevel(CodeExecContext* ctx, CodeNode* node, Run run) {
    if constexpr (counted) {
        return run();
    } else {
        DepthGuard depth;
        if (!depth.ok) return Fail(ctx, node, kRunTooDeep);
        return run();
    }
}

// A statement run by a block, a loop, an if, a with or a switch: an assignment, the commonest,
// an if, the next commonest, and a return, which ends nearly every script, go straight to
// their routines past Code_RunStatement, with the checks it makes for them (made here). With
// counted set, the caller has already counted the statement's level and made sure of its room;
// with owesNothing set, the slot owes no text (the first statement of a new run).
template <bool counted, bool owesNothing>
TREE_INLINE int32_t Statement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->kind == NODE_ASSIGN) {
        if (g_CodeAbandon) return RUN_ERROR;
        return AtLevel<counted>(ctx, node, [&]() TREE_INLINE_LAMBDA { return Assign(ctx, node, result); });
    }
    if (node->kind == NODE_IF) {
        if constexpr (!owesNothing) SettleBeforeUsing(ctx, result);
        if (g_CodeAbandon) return RUN_ERROR;
        return AtLevel<counted>(ctx, node, [&]() TREE_INLINE_LAMBDA { return If(ctx, node, result); });
    }
    if (node->kind == NODE_RETURN && node->childCount >= 1) {
        if constexpr (!owesNothing) SettleBeforeUsing(ctx, result);
        if (g_CodeAbandon) return RUN_ERROR;
        return AtLevel<counted>(ctx, node, [&]() TREE_INLINE_LAMBDA { return ReturnValue(ctx, &node->children[0], result); });
    }
    if constexpr (counted) {
        // Code_RunStatement counts the level itself.
        --g_depth;
        const int32_t rc = Code_RunStatement(ctx, node, result);
        ++g_depth;
        return rc;
    } else {
        return Code_RunStatement(ctx, node, result);
    }
}

// A statement of a block, the slot released unread before it.
template <bool counted>
TREE_INLINE int32_t BlockStatement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    Forgive(ctx, result);
    ReleaseString(result);
    return Statement<counted>(ctx, node, result);
}

// A block's statements; a script's body runs them straight from its call.
TREE_INLINE int32_t BlockStatements(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    for (int32_t i = 0; i < node->childCount; ++i) {
        int32_t rc = BlockStatement(ctx, &node->children[i], result);
        if (rc != RUN_OK) return rc;
    }
    return RUN_OK;
}

// A condition evaluated into the slot.
inline int32_t Condition(CodeExecContext* ctx, CodeNode* node, ScriptValue* slot) {
    double r;
    if (NumHere(ctx, node, &r)) {
        SetNumber(slot, r);
        return RUN_OK;
    }
    return EvalInto(ctx, node, slot);
}

// Code_RunProgram; the root block runs with the checks Code_RunStatement makes for a block.
// With fresh set the context and the slot are a new run's: the slot holds no block and owes
// nothing, so the first statement needs no release before it, and no outer unit's slot is
// kept.
template <bool fresh = false>
TREE_INLINE int32_t RunProgram(CodeExecContext* ctx, CodeNode* root, ScriptValue* result) {
    if (!root || root->kind == NODE_PROGRAM_EMPTY) return RUN_OK;
    if (root->kind != NODE_BLOCK) return Fail(ctx, root, "This is not a program.");
    ScriptValue* outer = fresh ? nullptr : ctx->unitResult;
    ctx->unitResult = result;
    int32_t rc = RUN_ERROR;
    if (g_CodeAbandon) {
    } else if (g_depth + 2 <= kMaxRunDepth) {
        // Room for the block and a statement in it: the statements' level is counted once
        // for all of them.
        g_depth += 2;
        rc = RUN_OK;
        CodeNode *s = root->children, *end = s + root->childCount;
        if constexpr (fresh)
            if (s != end) rc = Statement<true, true>(ctx, s++, result);
        for (; s != end && rc == RUN_OK; ++s) rc = BlockStatement<true>(ctx, s, result);
        g_depth -= 2;
    } else {
        DepthGuard depth;
        rc = depth.ok ? BlockStatements(ctx, root, result) : Fail(ctx, root, kRunTooDeep);
    }
    if (ctx->owedSlot) Settle(ctx);
    if constexpr (!fresh) ctx->unitResult = outer;
    return rc;
}

TREE_INLINE bool RunUnit(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
    if (!code->IsCompiled()) {
        Code_Error_Compile(code, 0, "Internal Error: Executing non-compiled code->");
        return false;
    }
    if (code->Kind() == CODE_CONSTANT) {
        CopyConstant(result, code->Constant());
        return true;
    }
    if (!self || !other) {
        Code_Error_Compile(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    CodeExecContext ctx{self, other, nullptr, code};
    ReleaseString(result);
    const int32_t rc = code->Kind() == CODE_EXPRESSION ? Code_Evaluate(&ctx, code->Root(), result)
                                                        : RunProgram<true>(&ctx, code->Root(), result);
    delete ctx.locals;
    return rc != RUN_ERROR;
}
}  // namespace treerun
