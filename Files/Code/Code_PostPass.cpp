/*
 * Works over a parsed tree in two passes. Walk goes bottom up, collecting declared local names,
 * settling the scope of variables and replacing operators on constants with their result.
 * FlattenNumbers then goes over the same tree and hangs a step list on the number expressions that
 * qualify; it has to come second, because its leaves are the constants and simple variables that
 * Walk leaves behind. The name set and the step buffer are shared statics, reset before use.
 * Code_ApplyUnary and Code_ApplyBinary do the folding here and take their number rules from the
 * header.
 */
#include "Files/Code/Code_PostPass.h"

#include <cstring>
#include <algorithm>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_Parse.h"
#include "Platform/MemoryManager.h"

namespace {
// Kept between compilations, so that a compile allocates nothing here once warm.
struct LocalNames {
    int32_t count = 0;         // declarations seen, repeats included
    std::vector<int32_t> set;  // the distinct ids, sorted

    // Inserting at the lower bound keeps the set sorted and free of repeats, which the binary
    // search in Has depends on. The count rises for a repeat too: adding 7, 3, 7 leaves the set
    // {3, 7} and a count of 3.
    void Add(int32_t id) {
        auto it = std::lower_bound(set.begin(), set.end(), id);
        if (it == set.end() || *it != id) set.insert(it, id);
        ++count;
    }
    bool Has(int32_t id) const { return std::binary_search(set.begin(), set.end(), id); }
};
// Created on first use and not deleted, so the vector keeps its capacity from one compilation to
// the next.
LocalNames& Locals() {
    static auto* l = new LocalNames();
    return *l;
}

// The block is freed even if v is already a real, since a number may still hold one from an
// earlier text. Afterwards v owns no text.
void SetRealResult(ScriptValue* v, double d) {
    MEM_FREE(v->str);
    v->str = nullptr;
    v->kind = VALUE_REAL;
    v->val = d;
}

// Orders by unsigned bytes, so bytes above 127 sort after ASCII, and null counts as the empty
// string. The loop ends at the first difference or at the terminator: "ab" against "abc" gives 0 -
// 99, a negative number.
int CompareStrings(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

// The tree lives in the arena: a folded node forgets its children, and a text it takes on
// moves into the arena.
void Detach(CodeNode* node) {
    // Nothing is freed here, because the children and the old text are arena memory and go when
    // the arena does.
    node->children = nullptr;
    node->childCount = 0;
    node->constant.str = nullptr;
}

// Takes over v's text whatever the outcome: the heap block is freed before the result of StrDup is
// checked, so a caller must not free v again after a false return.
bool FoldTo(CodeArena* arena, CodeNode* node, ScriptValue* v) {
    Detach(node);
    node->kind = NODE_CONSTANT;
    node->constant = *v;
    if (v->str) {
        node->constant.str = arena->StrDup(v->str);
        node->constant.textInfo = 0;
        MEM_FREE(v->str);
        v->str = nullptr;
        if (!node->constant.str) return false;
    }
    return true;
}

// Children are finished before their parent, so folds cascade: in 1 + 2 * 3 the product becomes
// the constant 6, and then the sum sees two constants and becomes 7. Siblings go in source order,
// so a declaration affects the variables that come after it in the walk and not those before. A
// false return means that the whole pass stops.
bool Walk(CCode* code, CodeArena* arena, CodeNode* node, int32_t depth) {
    // The root is at depth 1, so a tree of the greatest permitted height stays under this bound.
    // It caps the native recursion should a higher tree arrive.
    if (depth > kMaxTreeHeight + 1) {
        Code_Error_Compile(code, node->position, "Code is nested too deeply.");
        return false;
    }
    // A node without children has nothing to fold or mark.
    for (int32_t i = 0; i < node->childCount; ++i)
        if (node->children[i].childCount > 0 && !Walk(code, arena, &node->children[i], depth + 1)) return false;

    switch (node->kind) {
        case NODE_VAR: {
            LocalNames& l = Locals();
            for (int32_t i = 0; i < node->childCount; ++i) {
                // Tested before adding, so the 10000th declaration is accepted and the next one
                // fails. Repeated names use up the limit as well, since count includes them.
                if (l.count >= kMaxLocalNames) {
                    Code_Error_Compile(code, node->children[i].position, "Too many local variables.");
                    return false;
                }
                l.Add(node->children[i].value);
            }
            break;
        }
        case NODE_VARIABLE: {
            if (node->childCount < 1) break;
            CodeNode* inst = &node->children[0];
            // The scope is rewritten before the simplification below, so that a simple variable
            // picks up -7 as its scope. An indexed variable gets the change too, but keeps its
            // scope as a child.
            if (inst->kind == NODE_CONSTANT && inst->constant.kind == VALUE_REAL && inst->constant.val == -6 &&
                Locals().Has(node->value))
                inst->constant.val = -7;
            // One child means a scope and no index. With a constant scope nothing is left to
            // evaluate, so the number moves into the node itself and the child is dropped. A
            // computed scope or an index leaves the node as NODE_VARIABLE.
            if (inst->kind == NODE_CONSTANT && node->childCount == 1) {
                if (inst->constant.kind == VALUE_STRING) {
                    Code_Error_Compile(code, inst->position, "Left hand side must be a real value.");
                    return false;
                }
                int32_t scope = Real_ToInt(inst->constant.val);
                Detach(node);
                node->kind = NODE_SIMPLE_VARIABLE;
                node->scope = scope;
            }
            break;
        }
        case NODE_UNARY: {
            if (node->childCount != 1 || node->children[0].kind != NODE_CONSTANT) break;
            ScriptValue v{};
            // The operator overwrites its operand, so it gets a copy and the child's constant
            // stays as it was if the operator fails.
            ScriptValue_Copy(&v, &node->children[0].constant);
            if (!Code_ApplyUnary(code, node->position, node->value, &v)) {
                ScriptValue_Free(&v);
                return false;
            }
            if (!FoldTo(arena, node, &v)) {
                Code_Error_Compile(code, node->position, "String too long.");
                return false;
            }
            break;
        }
        case NODE_BINARY: {
            if (node->childCount != 2 || node->children[0].kind != NODE_CONSTANT || node->children[1].kind != NODE_CONSTANT)
                break;
            ScriptValue l{}, r{};
            // Code_ApplyBinary may pass the left text to MEM_FREE, which must not be given arena
            // memory, so both operands are copied first. The right copy is finished with after the
            // call; the left one carries the result into FoldTo.
            ScriptValue_Copy(&l, &node->children[0].constant);
            ScriptValue_Copy(&r, &node->children[1].constant);
            bool ok = Code_ApplyBinary(code, node->position, node->value, &l, &r);
            ScriptValue_Free(&r);
            // The operator has already reported its error. A constant expression such as 1 / 0 is
            // therefore a compile error, even where the statement would not be run.
            if (!ok) {
                ScriptValue_Free(&l);
                return false;
            }
            if (!FoldTo(arena, node, &l)) {
                Code_Error_Compile(code, node->position, "String too long.");
                return false;
            }
            break;
        }
        case NODE_CASE:
            // The label was folded before this point, so case 1 + 2 counts as constant. The child
            // stays in place, because the executor compares the key with its constant directly.
            if (node->childCount == 1 && node->children[0].kind == NODE_CONSTANT) node->kind = NODE_CASE_CONSTANT;
            break;
        default: break;
    }
    return true;
}
// ---- Flat number forms ----------------------------------------------------------------------
struct NumBuild {
    std::vector<NumStep> steps;
    // The greatest depth of a leaf so far; one more than this becomes the program's need.
    int32_t deepest = 0;
    // Values on the stack at this point of the emission, while mostPushed keeps the highest count,
    // which must not exceed kNumStackMax.
    int32_t pushed = 0;
    int32_t mostPushed = 0;
    int32_t operators = 0;
};

// The spelled-out code of a step, or NUM_GENERAL.
int32_t StepCode(const NumStep& s) {
    // Each operator's codes follow one another in the order K, V, S.
    int32_t kind;
    // The result is an offset from an operator's K code, so the enum order in the header must be
    // kept: TOK_MINUS on a variable gives NUM_SUB_K + 1, which is NUM_SUB_V.
    switch (s.from) {
        case NUM_FROM_CONSTANT: kind = 0; break;
        case NUM_FROM_VARIABLE: kind = 1; break;
        case NUM_FROM_STACK: kind = 2; break;
        default: return NUM_GENERAL;
    }
    switch (s.op) {
        // A load has no stack form, so only offsets 0 and 1 are valid here.
        case NUM_LOAD: return kind < 2 ? NUM_LOAD_K + kind : NUM_GENERAL;
        case NUM_PUSH_LOAD: return kind < 2 ? NUM_PUSH_K + kind : NUM_GENERAL;
        case TOK_PLUS: return NUM_ADD_K + kind;
        case TOK_MINUS: return NUM_SUB_K + kind;
        case TOK_TIMES: return NUM_MUL_K + kind;
        // A constant zero divisor stays general, because NUM_MOD_K promises a divisor that is not
        // 0. A variable's value is not known yet, and a divisor from the stack has no code of its
        // own.
        case TOK_MOD: return kind == 1 || (kind == 0 && !Code_DivisorIsZero(s.k)) ? NUM_MOD_K + kind : NUM_GENERAL;
        default: return NUM_GENERAL;
    }
}

// Judges by node kind alone, so a text constant passes here and is turned down later by LeafStep.
bool IsNumberLeaf(const CodeNode* n) {
    return n->kind == NODE_CONSTANT || n->kind == NODE_SIMPLE_VARIABLE || n->kind == NODE_VARIABLE;
}

// The step that reads a leaf as the operand of op; false for a leaf that never gives a number
// in place (a text constant).
bool LeafStep(const CodeNode* n, int32_t op, int32_t depth, NumBuild* b) {
    if (n->kind == NODE_CONSTANT && n->constant.kind != VALUE_REAL) return false;
    NumStep s{NUM_GENERAL, op, NUM_FROM_CONSTANT, depth, nullptr, 0.0};
    if (n->kind == NODE_CONSTANT) {
        s.k = n->constant.val;
    } else {
        s.from = n->kind == NODE_SIMPLE_VARIABLE ? NUM_FROM_VARIABLE : NUM_FROM_ELEMENT;
        // The step keeps the tree's own node, so the node must live as long as the program; both
        // are in the arena.
        s.node = const_cast<CodeNode*>(n);
    }
    if (depth > b->deepest) b->deepest = depth;
    s.code = StepCode(s);
    b->steps.push_back(s);
    return true;
}

bool EmitNumbers(const CodeNode* n, int32_t depth, bool push, NumBuild* b);

// The right operand r of op, at depth: a leaf read by the operator's own step, anything else
// worked out on top of the stack first.
bool EmitOperand(const CodeNode* r, int32_t op, int32_t depth, NumBuild* b) {
    // For a - b * c the steps are: load a, push and load b, multiply by c, subtract from the
    // stack. That is two operators, one push at most and a deepest leaf at 2, so need is 3.
    ++b->operators;
    if (IsNumberLeaf(r)) return LeafStep(r, op, depth, b);
    if (!EmitNumbers(r, depth, true, b)) return false;
    NumStep s{NUM_GENERAL, op, NUM_FROM_STACK, depth, nullptr, 0.0};
    s.code = StepCode(s);
    b->steps.push_back(s);
    // The stack step takes back the left operand that the leftmost leaf of r pushed, so pushed
    // returns to its value before the call.
    --b->pushed;
    return true;
}

// The steps that leave n's number in the accumulator (the one before pushed when push is set).
bool EmitNumbers(const CodeNode* n, int32_t depth, bool push, NumBuild* b) {
    if (IsNumberLeaf(n)) {
        // The push flag travels down the left side only, so it reaches one leaf, the first one
        // loaded. Each call with push set thus saves the accumulator once, before anything
        // overwrites it.
        if (push && ++b->pushed > b->mostPushed) b->mostPushed = b->pushed;
        return LeafStep(n, push ? NUM_PUSH_LOAD : NUM_LOAD, depth, b);
    }
    switch (n->kind) {
        case NODE_UNARY:
            if (n->childCount != 1 || !EmitNumbers(&n->children[0], depth + 1, push, b)) return false;
            ++b->operators;
            b->steps.push_back(NumStep{NUM_GENERAL, NUM_UNARY + n->value, NUM_FROM_NONE, depth, nullptr, 0.0});
            return true;
        case NODE_BINARY:
            return n->childCount == 2 && EmitNumbers(&n->children[0], depth + 1, push, b) &&
                   EmitOperand(&n->children[1], n->value, depth + 1, b);
        case NODE_CHAIN:
            if (n->childCount < 1 || !EmitNumbers(&n->children[0], depth + 1, push, b)) return false;
            // Links apply from left to right to the one accumulator, and all sit at the same
            // depth, so a long chain costs neither stack room nor recursion here.
            for (int32_t k = 1; k < n->childCount; ++k) {
                const CodeNode& link = n->children[k];
                if (link.kind != NODE_CHAIN_LINK || link.childCount < 1 ||
                    !EmitOperand(&link.children[0], link.value, depth + 1, b))
                    return false;
            }
            return true;
        default: return false;
    }
}

// Gives each largest number expression below node that is worth it its flat form; false when
// memory ran out.
bool FlattenNumbers(CodeArena* arena, CodeNode* node, NumBuild* b) {
    if (node->kind == NODE_BINARY || node->kind == NODE_UNARY || node->kind == NODE_CHAIN) {
        // The one buffer serves every expression, so leftovers from a failed or earlier attempt
        // have to go first.
        b->steps.clear();
        b->deepest = b->pushed = b->mostPushed = b->operators = 0;
        // If a part cannot be emitted, or too many values would be pushed, control drops to the
        // loop at the end, which tries the children separately. A call inside a sum thus does not
        // stop its other operands from getting flat forms.
        if (EmitNumbers(node, 0, false, b) && b->mostPushed <= kNumStackMax) {
            // A lone operator on leaves is as quick on the tree's own road.
            if (b->operators >= 2) {
                const auto count = static_cast<int32_t>(b->steps.size());
                auto* steps = static_cast<NumStep*>(arena->Alloc(static_cast<int64_t>(count) * sizeof(NumStep)));
                auto* p = static_cast<NumProgram*>(arena->Alloc(sizeof(NumProgram)));
                if (!steps || !p) return false;
                std::copy(b->steps.begin(), b->steps.end(), steps);
                *p = NumProgram{b->deepest + 1, count, steps};
                node->numbers = p;
            }
            // The indices of its elements are expressions of their own.
            std::vector<CodeNode*> elements;
            // Collected before recursing, because the calls below clear b->steps.
            for (const NumStep& s : b->steps)
                if (s.from == NUM_FROM_ELEMENT) elements.push_back(s.node);
            for (CodeNode* e : elements)
                for (int32_t i = 0; i < e->childCount; ++i)
                    if (e->children[i].childCount > 0 && !FlattenNumbers(arena, &e->children[i], b)) return false;
            // The operators below are covered by this expression's steps, so they get no programs
            // of their own.
            return true;
        }
    }
    for (int32_t i = 0; i < node->childCount; ++i)
        if (node->children[i].childCount > 0 && !FlattenNumbers(arena, &node->children[i], b)) return false;
    return true;
}
}  // namespace

// Succeeds at once for a null root. Errors left pending by earlier work are cleared first, since
// the test after Walk would otherwise take them for this tree's own.
bool Code_PostPass(CCode* code, CodeNode* root, CodeArena* arena) {
    Locals().count = 0;
    Locals().set.clear();
    Code_Error_ClearPending();
    if (!root) return true;
    if (!Walk(code, arena, root, 1) || Code_Error_Pending()) return false;
    // Kept between compilations, as the locals' names are.
    static auto* build = new NumBuild();
    if (!FlattenNumbers(arena, root, build)) {
        Code_Error_Compile(code, 0, "Out of memory.");
        return false;
    }
    return true;
}

// The operator is checked first against the same four that Code_RealUnary accepts, which is why
// that call's result can be ignored. The number is replaced in place and v stays a real.
bool Code_ApplyUnary(CCode* code, int32_t position, int32_t op, ScriptValue* v) {
    if (op != TOK_NOT && op != TOK_PLUS && op != TOK_MINUS && op != TOK_BIT_NOT) {
        Code_Error_Compile(code, position, "Internal error: unknown unary operator.");
        return false;
    }
    if (v->kind == VALUE_STRING) {
        Code_Error_Compile(code, position, "Wrong type of arguments to unary operator.");
        return false;
    }
    Code_RealUnary(op, v->val, &v->val);
    return true;
}

// Two reals are tried first through Code_RealBinary. Whatever it refuses goes on to the switch,
// which either works on texts or picks the error message. On success left holds the result; right
// is only read, and stays the caller's to free.
bool Code_ApplyBinary(CCode* code, int32_t position, int32_t op, ScriptValue* left, ScriptValue* right) {
    auto fail = [&](const char* msg) {
        Code_Error_Compile(code, position, msg);
        return false;
    };
    bool ls = left->kind == VALUE_STRING, rs = right->kind == VALUE_STRING;
    bool reals = !ls && !rs;
    if (reals) {
        double r;
        if (Code_RealBinary(op, left->val, right->val, &r)) {
            // A comparison drops any block that left still holds, while other operators change the
            // number alone.
            if (Code_IsComparison(op))
                SetRealResult(left, r);
            else
                left->val = r;
            return true;
        }
    }
    // What is left: texts, wrong types and failing operations.
    switch (op) {
        case TOK_ASSIGN:
        case TOK_EQUAL:
        case TOK_NOT_EQUAL:
        case TOK_LESS:
        case TOK_LESS_EQUAL:
        case TOK_GREATER_EQUAL:
        case TOK_GREATER: {
            // Two reals have returned already, so at least one side is a text here, and a mixed
            // pair is an error rather than unequal.
            if (ls != rs) return fail("Cannot compare arguments.");
            const int c = CompareStrings(left->str, right->str);
            bool r = false;
            switch (op) {
                case TOK_ASSIGN:
                case TOK_EQUAL: r = c == 0; break;
                case TOK_NOT_EQUAL: r = c != 0; break;
                case TOK_LESS: r = c < 0; break;
                case TOK_LESS_EQUAL: r = c <= 0; break;
                case TOK_GREATER_EQUAL: r = c >= 0; break;
                default: r = c > 0; break;
            }
            SetRealResult(left, r ? 1.0 : 0.0);
            return true;
        }
        case TOK_AND: return fail("Wrong type of arguments for &&.");
        case TOK_OR: return fail("Wrong type of arguments for ||.");
        case TOK_XOR: return fail("Wrong type of arguments for ^^.");
        case TOK_PLUS: {
            if (!ls || !rs) return fail("Wrong type of arguments to +.");
            size_t la = left->str ? std::strlen(left->str) : 0, lb = right->str ? std::strlen(right->str) : 0;
            // The limit applies to the text without its terminator, so exactly 16 MiB is still
            // accepted.
            if (static_cast<int64_t>(la + lb) > kMaxRepeatedString) return fail("String too long.");
            auto* s = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(la + lb + 1), false));
            if (!s) return fail("String too long.");
            if (la) std::memcpy(s, left->str, la);
            if (lb) std::memcpy(s + la, right->str, lb);
            s[la + lb] = 0;
            // The old left text is a source of the copy above, so it can be freed only now.
            MEM_FREE(left->str);
            left->str = s;
            left->textInfo = ScriptValue_KnownLength(la + lb);
            return true;
        }
        case TOK_MINUS: return fail("Wrong type of arguments to -.");
        case TOK_TIMES: {
            // The number must be on the left: 3 * "ab" gives "ababab", and "ab" * 3 is an error.
            if (ls || !rs) return fail("Wrong type of arguments to *.");
            int32_t count = Real_ToInt(left->val);
            size_t unit = right->str ? std::strlen(right->str) : 0;
            // The product is taken in 64 bits, so that 100000 copies of 100000 bytes reach the
            // limit check as 10000000000 instead of wrapping. A count of zero or less gives the
            // empty string.
            int64_t total = count > 0 ? static_cast<int64_t>(count) * static_cast<int64_t>(unit) : 0;
            if (total > kMaxRepeatedString) return fail("String too long.");
            auto* s = static_cast<char*>(MEM_ALLOC(total + 1, false));
            if (!s) return fail("String too long.");
            // An empty unit makes total 0, so the loop, which could not advance by 0, is not
            // entered.
            for (int64_t i = 0; i < total; i += static_cast<int64_t>(unit)) std::memcpy(s + i, right->str, unit);
            s[total] = 0;
            MEM_FREE(left->str);
            left->str = s;
            left->textInfo = ScriptValue_KnownLength(static_cast<size_t>(total));
            left->kind = VALUE_STRING;
            left->val = 0;
            return true;
        }
        case TOK_DIVIDE:
            if (!reals) return fail("Wrong type of arguments to /.");
            return fail("Division by 0.");
        // Reals get here for a divisor that truncates to 0 as well, so 5 div 0.5 is reported as a
        // division by 0.
        case TOK_DIV:
            if (!reals) return fail("Wrong type of arguments to div.");
            return fail("Division by 0.");
        case TOK_MOD:
            if (!reals) return fail("Wrong type of arguments to mod.");
            return fail("Modulo by 0.");
        case TOK_BIT_OR: return fail("Wrong type of arguments for |.");
        case TOK_BIT_AND: return fail("Wrong type of arguments for &.");
        case TOK_BIT_XOR: return fail("Wrong type of arguments for ^.");
        case TOK_SHIFT_LEFT: return fail("Wrong type of arguments for <<.");
        case TOK_SHIFT_RIGHT: return fail("Wrong type of arguments for >>.");
        default: return fail("Internal error: unknown binary operator.");
    }
}
