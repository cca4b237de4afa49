// The parts of the tree executor that all of its files share: the count of active routines,
// the kinds of scope, the values it handles, the text the result slot may owe, and the routines
// each file gives the others. Everything here is internal to the executor (Code_Run.h is its
// face to the rest of the player).
#pragma once
#include <cstdint>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Run.h"
#include "Files/Code/ScriptValue.h"
#include "Platform/MemoryManager.h"

struct VariableNode;
class CVariableList;

// The roads of variable and element access are forced inline in optimised builds, where the
// compiler would otherwise leave some apart at the cost of a call each; unoptimised and
// sanitised builds keep their frames small for deep nesting.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
#define TREE_INLINE inline __attribute__((always_inline))
// The same for the small lambdas that hand a routine to a wrapper.
#define TREE_INLINE_LAMBDA __attribute__((always_inline))
#else
#define TREE_INLINE inline
#define TREE_INLINE_LAMBDA
#endif

namespace treerun {

// The routines active now, over nested runs too (see kMaxRunDepth).
extern int32_t g_depth;
// The argument registers at and above this hold zero values, as far as this executor knows
// (kMaxArguments: not known). Only its script calls set it lower; whatever may write the
// registers behind its back puts it back at the top: a call of a built-in or an extension, a
// built-in variable read or written by its routine, and every run entered from outside and
// left (Code_RunUnit).
extern int32_t g_argsHigh;
// Whether bytecode mode was off when last asked; asked again after the same events, which are
// also all that could switch it behind a run (-1: ask).
extern int32_t g_treeMode;
inline void ArgumentsUnknown() {
    g_argsHigh = kMaxArguments;
    g_treeMode = -1;
}
inline bool BytecodeMode() {
    if (g_treeMode < 0) g_treeMode = Code_IsBytecodeMode() ? 0 : 1;
    return g_treeMode == 0;
}

constexpr int32_t kScopeSelf = -1, kScopeOther = -2, kScopeAll = -3, kScopeNoone = -4, kScopeGlobal = -5,
                  kScopeUnspecified = -6, kScopeLocal = -7;
// Ids above this are user variables, held in the lists; the others are built-in slots.
constexpr int32_t kLastBuiltinId = 9999;

// Reports message at the node's position (at 0 without one); answers RUN_ERROR.
int32_t Fail(CodeExecContext* ctx, const CodeNode* node, const char* message);

// Counts one active routine; the count is shared by nested runs. It is taken even when there
// is no room, for a routine that only reports that and returns, so that leaving needs no test.
struct DepthGuard {
    bool ok;
    DepthGuard() : ok(++g_depth <= kMaxRunDepth) {}
    ~DepthGuard() { --g_depth; }
};
// A leaf runs nothing below itself: it only needs the room to be one more active routine.
inline bool RoomForLeaf() { return g_depth < kMaxRunDepth; }
// How many routines may still become active.
inline int32_t Room() { return kMaxRunDepth - g_depth; }

// Temporaries are released whatever their kind says. These value steps, and those of the
// owed text below, are forced inline: the stores of numbers in the hottest loops are made of
// them, and left to itself the compiler calls them there.
TREE_INLINE void ReleaseString(ScriptValue* v) {
    if (v->str) {
        MEM_FREE(v->str);
        v->str = nullptr;
    }
}
inline void FreeValue(ScriptValue* v) { ReleaseString(v); }
TREE_INLINE void SetNumber(ScriptValue* v, double d) {
    ReleaseString(v);
    v->kind = VALUE_REAL;
    v->val = d;
}
// The plain-number test: a real holding no block. Forced inline: left to itself the compiler
// calls it from the largest routines.
TREE_INLINE bool IsNumber(const ScriptValue* v) { return v->kind == VALUE_REAL && !v->str; }
// v's number where v is one; false for none and for any other value.
TREE_INLINE bool HeldNumber(const ScriptValue* v, double* out) {
    if (!v || !IsNumber(v)) return false;
    *out = v->val;
    return true;
}

// A constant's copy: a non-empty string is duplicated, an empty one leaves no block.
inline void CopyConstant(ScriptValue* out, const ScriptValue* c) {
    if (c->kind == VALUE_STRING && c->str && *c->str) {
        ScriptValue_SetString(out, c->str);
    } else {
        ReleaseString(out);
    }
    out->kind = c->kind;
    out->val = c->val;
}

// A stored value copied out as the variable lists copy it.
inline void CopyStored(ScriptValue* out, const ScriptValue* src) {
    if (src->str)
        ScriptValue_AssignText(out, src);
    else
        ReleaseString(out);
    out->kind = src->kind;
    out->val = src->val;
}

// ---- The result slot's owed text -----------------------------------------------------------
// `s += t` on a local leaves the unit's result slot holding a copy of the new text, which the
// next statement nearly always releases unread; copying it at every step would make building
// a text quadratic. So the slot is left released (kind, real and no block, as a release would
// leave it) and the context notes the local it owes the text of. The debt is paid before
// anything reads or writes the slot or changes the local, and when the unit ends; a release
// of the slot forgives it.
void Settle(CodeExecContext* ctx);
TREE_INLINE void SettleBeforeChanging(CodeExecContext* ctx, const VariableNode* n) {
    if (ctx->owedSlot && ctx->owedNode == n) Settle(ctx);
}
TREE_INLINE void SettleBeforeUsing(CodeExecContext* ctx, const ScriptValue* slot) {
    if (slot == ctx->owedSlot) Settle(ctx);
}
// The slot is about to be written whole: what it owed is no longer wanted.
TREE_INLINE void Forgive(CodeExecContext* ctx, const ScriptValue* slot) {
    if (slot == ctx->owedSlot) {
        ctx->owedSlot = nullptr;
        ctx->owedNode = nullptr;
    }
}

// Real_ToInt, answered in place for the reals that indices and instance codes nearly always
// are: whole numbers that fit.
TREE_INLINE int32_t ToInt(double d) {
    const int32_t t = static_cast<int32_t>(d > -2147483648.0 && d < 2147483647.0 ? d : 0.0);
    return static_cast<double>(t) == d ? t : Real_ToInt(d);
}

// Where a variable node points: scope, id and combined array index (0 is the scalar), with
// the index's row and column apart.
struct Target {
    int32_t scope;
    int32_t id;
    int32_t index;
    int32_t row = 0;
    int32_t col = 0;
};

// The scope an instance constant names: the commonest, self and unspecified, answered first.
TREE_INLINE int32_t ScopeOf(double d) {
    if (d == kScopeUnspecified) return kScopeUnspecified;
    if (d == kScopeSelf) return kScopeSelf;
    return ToInt(d);
}

// The shapes of a binary's operands that BinaryNum takes straight (a node's form).
enum : int32_t {
    FORM_UNSEEN = 0,
    FORM_OTHER,
    FORM_VARIABLE_CONSTANT,  // a simple variable and a real constant
    FORM_VARIABLES,          // two simple variables
    FORM_CALL,               // a call, never worked out in place
};
// The shapes of an array variable's operands (a node's form) that ElementAt reads straight: a
// real constant instance and each index a simple variable or a real constant. FORM_ELEMENT_OWN
// when the instance is self or none given and the variable a user variable: the array is then
// self's, or a declared global's.
enum : int32_t { FORM_ELEMENT = FORM_CALL + 1, FORM_ELEMENT_OWN };
inline bool IsElementForm(int32_t form) { return form >= FORM_ELEMENT; }

// ---- What each file of the executor gives the others ------------------------------------

// Variables and elements (Code_Run_Access.cpp).
CVariableList* MakeLocals(CodeExecContext* ctx);
// The element PeekElement names in place (see ElementAt), for the flat forms of numbers.
const ScriptValue* PeekElement(CodeExecContext* ctx, CodeNode* node, int32_t room);
int32_t UnknownVariable(CodeExecContext* ctx, const CodeNode* node, const Target& t);
// A read that failed: with the unset-variable option on it is the real 0, otherwise an error.
int32_t ReadOrFail(CodeExecContext* ctx, const CodeNode* node, const Target& t, ScriptValue* out);
// The target of a variable node worked out by the general rules, reporting what it must.
int32_t ResolveTarget(CodeExecContext* ctx, CodeNode* node, Target* t);

// Numbers worked out in place (Code_Run_Number.cpp).
// The number an expression gives, worked out without effects and without values: real
// constants, simple variables holding numbers, and unary, binary and chained operations on
// those that give a number without an error. False, having changed nothing, for anything
// else: the general evaluation then runs the node and reports what it must. room is how many
// routines may still become active (a node and each level below it take one).
bool Num(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out);
// Num of an expression with a flat form, its steps run in one loop.
bool FlatNum(CodeExecContext* ctx, const NumProgram* p, int32_t room, double* out);

// Calls (Code_Run_Call.cpp): of a script, and of a built-in, an extension or an unknown index.
int32_t CallScriptNode(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
[[gnu::noinline]] int32_t CallOther(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);

// Assignments (Code_Run_Assign.cpp): any assignment, and one into an array element, kept apart
// so that the roads into simple variables stay short.
int32_t Assign(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
[[gnu::noinline]] int32_t AssignElement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);

// Loops and with (Code_Run_Loop.cpp).
int32_t While(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
int32_t Do(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
int32_t For(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
int32_t Repeat(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
int32_t With(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);

// Statements and expressions (Code_Run.cpp): an if, a block, and an expression that is no
// call, leaf or number worked out in place.
int32_t If(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
int32_t Block(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
int32_t Evaluate(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);

}  // namespace treerun
