// The tree executor's numbers past their roads in place: the flat forms' loop, the shapes of a
// binary noted on a node's first run, and the rarer kinds of expression.
#include "Files/Code/Code_Run_Number.h"

namespace treerun {
namespace {
// A flat form's step of any kind, on the accumulator and the stack; false where Num fails.
[[gnu::noinline]] bool GeneralStep(CodeExecContext* ctx, const NumStep* s, int32_t room, double* acc, double* stack,
                                   int32_t* sp) {
    double b = 0;
    switch (s->from) {
        case NUM_FROM_CONSTANT: b = s->k; break;
        case NUM_FROM_VARIABLE:
            if (!VariableNum(ctx, s->node, &b)) return false;
            break;
        case NUM_FROM_ELEMENT: {
            const ScriptValue* v = PeekElement(ctx, s->node, room - s->depth);
            if (!v || !IsNumber(v)) return false;
            b = v->val;
            break;
        }
        case NUM_FROM_STACK:
            b = *acc;
            *acc = stack[--*sp];
            break;
        default: break;
    }
    if (s->op == NUM_LOAD) {
        *acc = b;
    } else if (s->op == NUM_PUSH_LOAD) {
        stack[(*sp)++] = *acc;
        *acc = b;
    } else if (s->op >= NUM_UNARY) {
        return Code_RealUnary(s->op - NUM_UNARY, *acc, acc);
    } else {
        return Code_RealBinary(s->op, *acc, b, acc);
    }
    return true;
}
}  // namespace

// Num of an expression with a flat form, its steps run in one loop. An operand that is no
// number, or an operation that fails, stops it as Num stops.
bool FlatNum(CodeExecContext* ctx, const NumProgram* p, int32_t room, double* out) {
    if (room < p->need) return false;
    double stack[kNumStackMax];
    int32_t sp = 0;
    double acc = 0, b;
    for (const NumStep *s = p->steps, *end = s + p->count; s != end; ++s) {
        switch (s->code) {
            case NUM_LOAD_K: acc = s->k; break;
            case NUM_LOAD_V:
                if (!VariableNum(ctx, s->node, &acc)) return false;
                break;
            case NUM_PUSH_K:
                stack[sp++] = acc;
                acc = s->k;
                break;
            case NUM_PUSH_V:
                stack[sp++] = acc;
                if (!VariableNum(ctx, s->node, &acc)) return false;
                break;
            case NUM_ADD_K: acc = Code_RealArithmetic(TOK_PLUS, acc, s->k); break;
            case NUM_ADD_V:
                if (!VariableNum(ctx, s->node, &b)) return false;
                acc = Code_RealArithmetic(TOK_PLUS, acc, b);
                break;
            case NUM_ADD_S: acc = Code_RealArithmetic(TOK_PLUS, stack[--sp], acc); break;
            case NUM_SUB_K: acc = Code_RealArithmetic(TOK_MINUS, acc, s->k); break;
            case NUM_SUB_V:
                if (!VariableNum(ctx, s->node, &b)) return false;
                acc = Code_RealArithmetic(TOK_MINUS, acc, b);
                break;
            case NUM_SUB_S: acc = Code_RealArithmetic(TOK_MINUS, stack[--sp], acc); break;
            case NUM_MUL_K: acc = Code_RealArithmetic(TOK_TIMES, acc, s->k); break;
            case NUM_MUL_V:
                if (!VariableNum(ctx, s->node, &b)) return false;
                acc = Code_RealArithmetic(TOK_TIMES, acc, b);
                break;
            case NUM_MUL_S: acc = Code_RealArithmetic(TOK_TIMES, stack[--sp], acc); break;
            // (A constant divisor is never 0 here: the flat form leaves that to the general step.)
            case NUM_MOD_K: acc = Code_RealMod(acc, s->k); break;
            case NUM_MOD_V:
                if (!VariableNum(ctx, s->node, &b) || Code_DivisorIsZero(b)) return false;
                acc = Code_RealMod(acc, b);
                break;
            default: {
                // Copies, so that the accumulator and the stack's top stay in registers.
                double a = acc;
                int32_t top = sp;
                if (!GeneralStep(ctx, s, room, &a, stack, &top)) return false;
                acc = a;
                sp = top;
                break;
            }
        }
    }
    *out = acc;
    return true;
}

namespace {
[[gnu::noinline]] int32_t BinaryForm(const CodeNode* node) {
    if (node->numbers || node->childCount != 2) return FORM_OTHER;
    const CodeNode* right = &node->children[1];
    if (node->children[0].kind == NODE_FUNCTION || right->kind == NODE_FUNCTION) return FORM_CALL;
    if (node->children[0].kind != NODE_SIMPLE_VARIABLE) return FORM_OTHER;
    if (right->kind == NODE_SIMPLE_VARIABLE) return FORM_VARIABLES;
    if (right->kind == NODE_CONSTANT && right->constant.kind == VALUE_REAL) return FORM_VARIABLE_CONSTANT;
    return FORM_OTHER;
}
}  // namespace

[[gnu::noinline]] bool BinaryNumOther(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (node->form == FORM_UNSEEN) node->form = BinaryForm(node);
    if (node->form == FORM_CALL || room <= 0 || node->childCount < 2) return false;
    CodeNode* left = &node->children[0];
    CodeNode* right = &node->children[1];
    // A call is never worked out in place (Operand refuses it): the general road takes the node.
    double a, b;
    if (!Operand(ctx, left, room - 1, &a) || !Operand(ctx, right, room - 1, &b)) return false;
    return SpelledBinary(node->value, a, b, out);
}


namespace {
// Num for the rarer kinds, kept apart so that Num's own road for leaves and binaries is short.
[[gnu::noinline]] bool NumOther(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (node->numbers) return FlatNum(ctx, node->numbers, room, out);
    switch (node->kind) {
        case NODE_UNARY: {
            double a;
            return node->childCount >= 1 && Operand(ctx, &node->children[0], room - 1, &a) &&
                   Code_RealUnary(node->value, a, out);
        }
        case NODE_VARIABLE: {
            const ScriptValue* v = PeekElement(ctx, node, room);
            if (!v || !IsNumber(v)) return false;
            *out = v->val;
            return true;
        }
        case NODE_CHAIN: {
            double a;
            if (node->childCount < 1 || !Operand(ctx, &node->children[0], room - 1, &a)) return false;
            for (int32_t k = 1; k < node->childCount; ++k) {
                CodeNode& link = node->children[k];
                double b;
                if (link.childCount < 1 || !Operand(ctx, &link.children[0], room - 1, &b) ||
                    !Code_RealBinary(link.value, a, b, &a))
                    return false;
            }
            *out = a;
            return true;
        }
        default: return false;
    }
}}  // namespace

bool Num(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (room <= 0) return false;
    if (node->kind == NODE_BINARY) return BinaryNum(ctx, node, room, out);
    if (node->kind == NODE_CONSTANT || node->kind == NODE_SIMPLE_VARIABLE) return Operand(ctx, node, room, out);
    return NumOther(ctx, node, room, out);
}
}  // namespace treerun
