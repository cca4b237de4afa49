/*
 * Runs a tree by recursion, writing values into a result slot that the caller passes down.
 * Code_RunStatement picks the handler for a statement, and Evaluate works out the expressions that
 * need more than a direct read. Each returns a RUN_ code; anything but RUN_OK stops the statements
 * around it until a construct that handles it, as Switch does with a break. Both count their
 * nesting through DepthGuard, so that deep recursion ends in a reported error.
 */
#include "Files/Code/Code_Run.h"

#include "Files/Code/Code_Run_Statement.h"
#include "Files/Variable/Variable_Main.h"

const char kRunTooDeep[] = "Code or script calls nested too deeply.";

namespace treerun {
int32_t g_depth = 0;
int32_t g_argsHigh = kMaxArguments;
int32_t g_treeMode = -1;

// Reports the message and gives back RUN_ERROR, so that a caller can fail in one return statement.
// Without a node the position is 0.
int32_t Fail(CodeExecContext* ctx, const CodeNode* node, const char* message) {
    Code_Error_Compile(ctx->code, node ? node->position : 0, message);
    return RUN_ERROR;
}

namespace {
bool StringsEqual(const char* a, const char* b) {
    const char* x = a ? a : "";
    const char* y = b ? b : "";
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return *x == *y;
}

bool ValuesMatch(const ScriptValue* a, const ScriptValue* b) {
    // Different kinds simply do not match, so a key of 1 passes by a case "1" without an error,
    // unlike the = operator. Reals must be exactly equal.
    if (a->kind != b->kind) return false;
    if (a->kind == VALUE_STRING) return StringsEqual(a->str, b->str);
    return a->val == b->val;
}

// ---- switch -------------------------------------------------------------------------------
bool IsLabel(int32_t kind) { return kind == NODE_CASE || kind == NODE_CASE_CONSTANT || kind == NODE_DEFAULT; }

// First finds the label where execution starts, then runs the statements after it. Labels are
// compared in source order, and a default ends the search where it stands, so cases behind it are
// not tested.
int32_t Switch(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 1) return Fail(ctx, node, "Statement expected.");
    ScriptValue key{};
    int32_t rc = EvalInto(ctx, &node->children[0], &key);
    int32_t start = -1;
    for (int32_t i = 1; rc == RUN_OK && i < node->childCount && start < 0; ++i) {
        CodeNode* c = &node->children[i];
        if (c->kind == NODE_DEFAULT) {
            start = i + 1;
        } else if (c->kind == NODE_CASE_CONSTANT && c->childCount >= 1) {
            if (ValuesMatch(&key, &c->children[0].constant)) start = i + 1;
        } else if (c->kind == NODE_CASE && c->childCount >= 1) {
            ScriptValue label{};
            // Labels that are not constant are evaluated during the search, so those after the
            // match are not evaluated at all. An error here ends the loop through rc.
            rc = EvalInto(ctx, &c->children[0], &label);
            if (rc == RUN_OK && ValuesMatch(&key, &label)) start = i + 1;
            FreeValue(&label);
        }
    }
    // The key is no longer needed once the search ends, and freeing it here covers the error, the
    // unmatched and the matched case alike.
    FreeValue(&key);
    if (rc != RUN_OK || start < 0) return rc;
    for (int32_t i = start; i < node->childCount; ++i) {
        CodeNode* c = &node->children[i];
        // Skipping labels gives fall-through: with case 1, A, case 2, B, break and a key of 1,
        // both A and B run before the break.
        if (IsLabel(c->kind)) continue;
        rc = Statement(ctx, c, result);
        // The break is used up here. Continue, exit and errors are passed on to the code around
        // the switch.
        if (rc == RUN_BREAK) return RUN_OK;
        if (rc != RUN_OK) return rc;
    }
    return RUN_OK;
}

// result op= the value of right, at the operator's position.
inline int32_t ApplyRight(CodeExecContext* ctx, int32_t position, int32_t op, CodeNode* right, ScriptValue* result) {
    double r;
    const ScriptValue* p = Peek(ctx, right);
    // Two numbers that Combine accepts are settled without a temporary. Everything else goes the
    // general way below, where CombineValue deals with the other kinds and with failures.
    if (p && IsNumber(p) && IsNumber(result) && Combine(op, result->val, p->val, &r)) {
        result->val = r;
        return RUN_OK;
    }
    ScriptValue v{};
    int32_t rc = right->kind == NODE_FUNCTION ? CallInto(ctx, right, &v) : EvalInto(ctx, right, &v);
    if (rc == RUN_OK) rc = CombineValue(ctx, position, op, &v, result);
    // Reached on failure too, so a partly produced value is released and rc still carries the
    // error.
    FreeValue(&v);
    return rc;
}
}  // namespace

int32_t If(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    // The condition is worked out in the statement's own result slot, so its value stays there
    // when no branch runs.
    int32_t rc = Condition(ctx, &node->children[0], result);
    if (rc != RUN_OK) return rc;
    if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "Expression expected");
    // The bound is strict: a condition of exactly 0.5 takes the else branch, although the logical
    // operators count 0.5 as true.
    if (result->val > 0.5) return Statement(ctx, &node->children[1], result);
    if (node->childCount >= 3) return Statement(ctx, &node->children[2], result);
    return RUN_OK;
}

int32_t Block(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) { return BlockStatements(ctx, node, result); }
}  // namespace treerun

using namespace treerun;

int32_t Code_RunProgram(CodeExecContext* ctx, CodeNode* root, ScriptValue* result) {
    return RunProgram(ctx, root, result);
}

bool Code_RunUnit(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
    // Whatever runs before and after may write the registers.
    ArgumentsUnknown();
    const bool ok = RunUnit(self, other, code, result);
    ArgumentsUnknown();
    return ok;
}

int32_t Code_RunStatement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    // A block releases the slot first, and an assignment pays or forgives what it owes when it
    // comes to write it; any other statement may read or write it.
    if (result == ctx->owedSlot && node->kind != NODE_BLOCK && node->kind != NODE_ASSIGN) Settle(ctx);
    // An abandoned run stops at its next statement, as after an error of its own.
    if (g_CodeAbandon) return RUN_ERROR;
    DepthGuard depth;
    if (!depth.ok) return Fail(ctx, node, kRunTooDeep);
    switch (node->kind) {
        case NODE_FUNCTION: return Call(ctx, node, result);
        case NODE_BLOCK: return Block(ctx, node, result);
        case NODE_IF: return If(ctx, node, result);
        case NODE_WHILE: return While(ctx, node, result);
        case NODE_DO: return Do(ctx, node, result);
        case NODE_FOR: return For(ctx, node, result);
        case NODE_REPEAT: return Repeat(ctx, node, result);
        case NODE_EXIT: return RUN_EXIT;
        case NODE_BREAK: return RUN_BREAK;
        case NODE_CONTINUE: return RUN_CONTINUE;
        case NODE_RETURN:
            if (node->childCount < 1) return Fail(ctx, node, "Statement expected.");
            // The value is left in result, and RUN_EXIT then unwinds the same way as for an exit
            // statement.
            return EvalInto(ctx, &node->children[0], result) == RUN_OK ? RUN_EXIT : RUN_ERROR;
        case NODE_WITH: return With(ctx, node, result);
        case NODE_SWITCH: return Switch(ctx, node, result);
        case NODE_CASE:
        // Switch skips its labels when it runs its body, so a label that arrives here is outside
        // one.
        case NODE_CASE_CONSTANT: return Fail(ctx, node, "Case statement only allowed inside switch statement.");
        case NODE_DEFAULT: return Fail(ctx, node, "Default statement only allowed inside switch statement.");
        // Declarations have no work at run time; the post-pass has already used their names to set
        // scopes.
        case NODE_VAR: return RUN_OK;
        case NODE_GLOBALVAR:
            for (int32_t i = 0; i < node->childCount; ++i) Variable_Global_Declare(node->children[i].value);
            return RUN_OK;
        case NODE_ASSIGN: return Assign(ctx, node, result);
        // A lone ';' is a statement that does nothing.
        case NODE_EMPTY: return RUN_OK;
        default: return Fail(ctx, node, "Statement expected.");
    }
}

int32_t Code_Evaluate(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) { return EvalInto(ctx, node, result); }

namespace treerun {
// An expression that is no call, leaf or number worked out in place.
int32_t Evaluate(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    // The pair road needs room for two more levels. Without it the ordinary road goes on, and
    // DepthGuard checks one level at a time.
    if (IsCallPair(node) && g_depth + 2 <= kMaxRunDepth) return CallPair(ctx, node, result);
    DepthGuard depth;
    if (!depth.ok) return Fail(ctx, node, kRunTooDeep);
    switch (node->kind) {
        case NODE_FUNCTION: return Call(ctx, node, result);
        case NODE_VARIABLE: {
            // A direct look at the element comes first; when it yields nothing, the target is
            // resolved in full, which is also where errors come from.
            if (const ScriptValue* v = PeekElement(ctx, node, Room() + 1)) {
                CopyStored(result, v);
                return RUN_OK;
            }
            Target t{};
            int32_t rc = ResolveTarget(ctx, node, &t);
            if (rc != RUN_OK) return rc;
            return ReadOrFail(ctx, node, t, result);
        }
        case NODE_UNARY: {
            if (node->childCount < 1) break;
            int32_t rc = EvalInto(ctx, &node->children[0], result);
            if (rc != RUN_OK) return rc;
            return Code_ApplyUnary(ctx->code, node->position, node->value, result) ? RUN_OK : RUN_ERROR;
        }
        case NODE_BINARY: {
            if (node->childCount < 2) break;
            CodeNode* left = &node->children[0];
            // The left operand is finished before the right one starts, and ApplyRight evaluates
            // the right one whatever the left gave. There is no short circuit: in a && f() the
            // call is made even if a is 0.
            int32_t rc = left->kind == NODE_FUNCTION ? CallInto(ctx, left, result) : EvalInto(ctx, left, result);
            if (rc != RUN_OK) return rc;
            return ApplyRight(ctx, node->position, node->value, &node->children[1], result);
        }
        case NODE_CHAIN: {
            if (node->childCount < 1) break;
            int32_t rc = EvalInto(ctx, &node->children[0], result);
            // Works from left to right in a loop, so the number of links adds no nesting: 1 - 2 -
            // 3 passes through -1 to -4. The first error ends it.
            for (int32_t k = 1; k < node->childCount && rc == RUN_OK; ++k) {
                CodeNode& link = node->children[k];
                if (link.childCount < 1) return Fail(ctx, node, "(Sub-)expression expected.");
                rc = ApplyRight(ctx, node->position, link.value, &link.children[0], result);
            }
            return rc;
        }
        default: break;
    }
    // Nodes with too few children break out of the switch to this error, as do kinds that are no
    // expression.
    return Fail(ctx, node, "(Sub-)expression expected.");
}
}  // namespace treerun
