// The post-pass over a finished tree (locals, simple variables, constant folding) and the
// operator routines that folding and the tree executor share.
#pragma once
#include <cstdint>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_Tree.h"
#include "Files/Code/ScriptValue.h"

class CCode;

// A code unit may declare at most this many locals; more is a compile error.
constexpr int32_t kMaxLocalNames = 10000;
// A string made by + or * (folded, or at run time on either executor) may not be longer
// than this many bytes.
constexpr int64_t kMaxRepeatedString = 16 * 1024 * 1024;

// root's tree lives in arena (see Code_ParseProgram).
bool Code_PostPass(CCode* code, CodeNode* root, CodeArena* arena);

// The flat form of a number expression: operators over real constants, simple variables and
// array elements, nested at least two deep, as a list of steps on one accumulator and a short
// stack, so that the tree executor works it out in one loop instead of a call per level. The
// steps name the tree's own leaves, whose memos keep what they resolve to.
enum : int32_t {
    NUM_LOAD = 1,       // the accumulator becomes the operand
    NUM_PUSH_LOAD = 2,  // the accumulator is pushed, then becomes the operand
    NUM_UNARY = 1000,   // NUM_UNARY + op: the accumulator becomes op applied to it
    // Any other op is a binary operator's token: the accumulator becomes itself op the operand.
};
enum : int32_t {
    NUM_FROM_CONSTANT,  // k
    NUM_FROM_VARIABLE,  // the simple variable node
    NUM_FROM_ELEMENT,   // the array variable node, depth levels below the root
    NUM_FROM_STACK,     // the accumulator, the left operand popped into it first
    NUM_FROM_NONE,
};
// The commonest steps by operator and operand (K a constant, V a simple variable, S the
// stack), each of which the executor spells out; NUM_GENERAL: op and from say what it does.
enum : int32_t {
    NUM_GENERAL,
    NUM_LOAD_K,
    NUM_LOAD_V,
    NUM_PUSH_K,
    NUM_PUSH_V,
    NUM_ADD_K,
    NUM_ADD_V,
    NUM_ADD_S,
    NUM_SUB_K,
    NUM_SUB_V,
    NUM_SUB_S,
    NUM_MUL_K,
    NUM_MUL_V,
    NUM_MUL_S,
    NUM_MOD_K,  // by a constant that is not 0
    NUM_MOD_V,
};
// How many values a flat form may push at most; a deeper expression keeps the tree's road.
constexpr int32_t kNumStackMax = 16;
struct NumStep {
    int32_t code;
    int32_t op;
    int32_t from;
    int32_t depth;
    CodeNode* node;
    double k;
};
struct NumProgram {
    // The room (see the tree executor's Num) the expression needs: one more than its deepest
    // leaf's depth below the root.
    int32_t need;
    int32_t count;
    const NumStep* steps;
};
// The result replaces the operand / the left operand; false after reporting an error.
bool Code_ApplyUnary(CCode* code, int32_t position, int32_t op, ScriptValue* operand);
bool Code_ApplyBinary(CCode* code, int32_t position, int32_t op, ScriptValue* left, ScriptValue* right);

// ---- The numeric rules of folding and of the tree executor -------------------------------
// Each rule is written once, here; every road of the tree executor that works out a number
// (its operators, compound assignments, flat forms and counted loops) comes to these, so that a
// change to a rule reaches all of them. Forced inline in optimised builds: they are the inner
// steps of the executor's hottest loops.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
#define CODE_RULE inline __attribute__((always_inline))
#else
#define CODE_RULE inline
#endif

// + - * of two reals, for op one of TOK_PLUS, TOK_MINUS, TOK_TIMES.
CODE_RULE double Code_RealArithmetic(int32_t op, double a, double b) {
    return op == TOK_PLUS ? a + b : op == TOK_MINUS ? a - b : a * b;
}

// Whether op compares: its result replaces the left operand whole (a held block is freed).
inline bool Code_IsComparison(int32_t op) {
    return op == TOK_ASSIGN || (op >= TOK_LESS && op <= TOK_GREATER);
}

// A comparison (Code_IsComparison) of two reals: through their difference, with no tolerance.
CODE_RULE bool Code_RealCompare(int32_t op, double a, double b) {
    const double d = a - b;
    switch (op) {
        case TOK_LESS: return d < 0;
        case TOK_LESS_EQUAL: return d <= 0;
        case TOK_GREATER_EQUAL: return d >= 0;
        case TOK_GREATER: return d > 0;
        case TOK_NOT_EQUAL: return d != 0.0;
        default: return d == 0.0;  // TOK_EQUAL and TOK_ASSIGN
    }
}

// Whether a divisor of /, div or mod is refused.
CODE_RULE bool Code_DivisorIsZero(double b) { return b == 0; }

// A quotient or an operand made whole for div and mod: truncated toward zero to 32 bits.
CODE_RULE int32_t Code_RealTruncate(double d) { return Real_Truncate(d); }

// a mod b for a divisor that Code_DivisorIsZero accepts: the quotient truncated.
CODE_RULE double Code_RealMod(double a, double b) { return a - b * static_cast<double>(Code_RealTruncate(a / b)); }

// The real that a unary op gives for a real, as Code_ApplyUnary gives it; false when op is
// no unary operator.
inline bool Code_RealUnary(int32_t op, double a, double* r) {
    switch (op) {
        case TOK_NOT: *r = a >= 0.5 ? 0.0 : 1.0; return true;
        case TOK_PLUS: *r = a; return true;
        case TOK_MINUS: *r = -a; return true;
        case TOK_BIT_NOT: *r = static_cast<double>(~Real_ToInt(a)); return true;
        default: return false;
    }
}

// The real that op gives for two reals, as Code_ApplyBinary gives it; false when op is no
// operator of two reals or fails (a zero divisor), which Code_ApplyBinary then reports. The
// folding of constants and the tree executor's roads for numbers go through here; the VM has
// rules of its own.
inline bool Code_RealBinary(int32_t op, double a, double b, double* r) {
    auto truthy = [](double d) { return d >= 0.5; };
    switch (op) {
        case TOK_ASSIGN:
        case TOK_EQUAL:
        case TOK_NOT_EQUAL:
        case TOK_LESS:
        case TOK_LESS_EQUAL:
        case TOK_GREATER_EQUAL:
        case TOK_GREATER: *r = Code_RealCompare(op, a, b) ? 1.0 : 0.0; return true;
        case TOK_AND: *r = (truthy(a) && truthy(b)) ? 1.0 : 0.0; return true;
        case TOK_OR: *r = (truthy(a) || truthy(b)) ? 1.0 : 0.0; return true;
        case TOK_XOR: *r = (truthy(a) != truthy(b)) ? 1.0 : 0.0; return true;
        case TOK_PLUS:
        case TOK_MINUS:
        case TOK_TIMES: *r = Code_RealArithmetic(op, a, b); return true;
        case TOK_DIVIDE:
            if (Code_DivisorIsZero(b)) return false;
            *r = a / b;
            return true;
        case TOK_DIV: {
            // A divisor in (-1, 1) truncates to 0; the quotient of -2147483648 by -1 does
            // not fit 32 bits, so it is taken in 64.
            if (Code_DivisorIsZero(b)) return false;
            const int64_t x = Code_RealTruncate(a), y = Code_RealTruncate(b);
            if (y == 0) return false;
            *r = static_cast<double>(x / y);
            return true;
        }
        case TOK_MOD:
            if (Code_DivisorIsZero(b)) return false;
            *r = Code_RealMod(a, b);
            return true;
        case TOK_BIT_OR:
        case TOK_BIT_AND:
        case TOK_BIT_XOR:
        case TOK_SHIFT_LEFT:
        case TOK_SHIFT_RIGHT: {
            const uint32_t x = static_cast<uint32_t>(Real_ToInt(a));
            const uint32_t y = static_cast<uint32_t>(Real_ToInt(b));
            uint32_t v = 0;
            switch (op) {
                case TOK_BIT_OR: v = x | y; break;
                case TOK_BIT_AND: v = x & y; break;
                case TOK_BIT_XOR: v = x ^ y; break;
                case TOK_SHIFT_LEFT: v = x << (y & 31u); break;
                default: {
                    // Arithmetic shift, spelled out so that it is defined for negative values.
                    const uint32_t s = y & 31u;
                    v = x >> s;
                    if ((x & 0x80000000u) && s) v |= ~(0xFFFFFFFFu >> s);
                    break;
                }
            }
            *r = static_cast<double>(static_cast<int32_t>(v));
            return true;
        }
        default: return false;
    }
}
