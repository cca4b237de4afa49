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

    void Add(int32_t id) {
        auto it = std::lower_bound(set.begin(), set.end(), id);
        if (it == set.end() || *it != id) set.insert(it, id);
        ++count;
    }
    bool Has(int32_t id) const { return std::binary_search(set.begin(), set.end(), id); }
};
LocalNames& Locals() {
    static auto* l = new LocalNames();
    return *l;
}

void SetRealResult(ScriptValue* v, double d) {
    MEM_FREE(v->str);
    v->str = nullptr;
    v->kind = VALUE_REAL;
    v->val = d;
}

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
    node->children = nullptr;
    node->childCount = 0;
    node->constant.str = nullptr;
}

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

bool Walk(CCode* code, CodeArena* arena, CodeNode* node, int32_t depth) {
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
            if (inst->kind == NODE_CONSTANT && inst->constant.kind == VALUE_REAL && inst->constant.val == -6 &&
                Locals().Has(node->value))
                inst->constant.val = -7;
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
            ScriptValue_Copy(&l, &node->children[0].constant);
            ScriptValue_Copy(&r, &node->children[1].constant);
            bool ok = Code_ApplyBinary(code, node->position, node->value, &l, &r);
            ScriptValue_Free(&r);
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
            if (node->childCount == 1 && node->children[0].kind == NODE_CONSTANT) node->kind = NODE_CASE_CONSTANT;
            break;
        default: break;
    }
    return true;
}
}  // namespace

bool Code_PostPass(CCode* code, CodeNode* root, CodeArena* arena) {
    Locals().count = 0;
    Locals().set.clear();
    Code_Error_ClearPending();
    if (!root) return true;
    return Walk(code, arena, root, 1) && !Code_Error_Pending();
}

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
            if (static_cast<int64_t>(la + lb) > kMaxRepeatedString) return fail("String too long.");
            auto* s = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(la + lb + 1), false));
            if (!s) return fail("String too long.");
            if (la) std::memcpy(s, left->str, la);
            if (lb) std::memcpy(s + la, right->str, lb);
            s[la + lb] = 0;
            MEM_FREE(left->str);
            left->str = s;
            left->textInfo = ScriptValue_KnownLength(la + lb);
            return true;
        }
        case TOK_MINUS: return fail("Wrong type of arguments to -.");
        case TOK_TIMES: {
            if (ls || !rs) return fail("Wrong type of arguments to *.");
            int32_t count = Real_ToInt(left->val);
            size_t unit = right->str ? std::strlen(right->str) : 0;
            int64_t total = count > 0 ? static_cast<int64_t>(count) * static_cast<int64_t>(unit) : 0;
            if (total > kMaxRepeatedString) return fail("String too long.");
            auto* s = static_cast<char*>(MEM_ALLOC(total + 1, false));
            if (!s) return fail("String too long.");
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
