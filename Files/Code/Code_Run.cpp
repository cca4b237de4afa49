#include "Files/Code/Code_Run.h"

#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_PostPass.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Variable/Variable_Node.h"
#include "Platform/MemoryManager.h"

const char kRunTooDeep[] = "Code or script calls nested too deeply.";

namespace {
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

int32_t g_depth = 0;
// The argument registers at and above this hold zero values, as far as this executor knows
// (kMaxArguments: not known). Only its script calls set it lower; whatever may write the
// registers behind its back puts it back at the top: a call of a built-in or an extension, a
// built-in variable read or written by its routine, and every run entered from outside and
// left (Code_RunUnit).
int32_t g_argsHigh = kMaxArguments;
// Whether bytecode mode was off when last asked; asked again after the same events, which are
// also all that could switch it behind a run (-1: ask).
int32_t g_treeMode = -1;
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

int32_t Fail(CodeExecContext* ctx, const CodeNode* node, const char* message) {
    Code_Error_Compile(ctx->code, node ? node->position : 0, message);
    return RUN_ERROR;
}

// Counts one active routine; the count is shared by nested runs. It is taken even when there
// is no room, for a routine that only reports that and returns, so that leaving needs no test.
struct DepthGuard {
    bool ok;
    DepthGuard() : ok(++g_depth <= kMaxRunDepth) {}
    ~DepthGuard() { --g_depth; }
};
// A leaf runs nothing below itself: it only needs the room to be one more active routine.
inline bool RoomForLeaf() { return g_depth < kMaxRunDepth; }

// Temporaries are released whatever their kind says.
inline void ReleaseString(ScriptValue* v) {
    if (v->str) {
        MEM_FREE(v->str);
        v->str = nullptr;
    }
}
inline void FreeValue(ScriptValue* v) { ReleaseString(v); }
inline void SetNumber(ScriptValue* v, double d) {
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
    if (a->kind != b->kind) return false;
    if (a->kind == VALUE_STRING) return StringsEqual(a->str, b->str);
    return a->val == b->val;
}

// ---- The result slot's owed text -----------------------------------------------------------
// `s += t` on a local leaves the unit's result slot holding a copy of the new text, which the
// next statement nearly always releases unread; copying it at every step would make building
// a text quadratic. So the slot is left released (kind, real and no block, as a release would
// leave it) and the context notes the local it owes the text of. The debt is paid before
// anything reads or writes the slot or changes the local, and when the unit ends; a release
// of the slot forgives it.
void Settle(CodeExecContext* ctx) {
    ScriptValue* slot = ctx->owedSlot;
    const VariableNode* n = ctx->owedNode;
    ctx->owedSlot = nullptr;
    ctx->owedNode = nullptr;
    ScriptValue_SetString(slot, n->value.str);
    slot->kind = n->value.kind;
    slot->val = n->value.val;
}
inline void SettleBeforeChanging(CodeExecContext* ctx, const VariableNode* n) {
    if (ctx->owedSlot && ctx->owedNode == n) Settle(ctx);
}
TREE_INLINE void SettleBeforeUsing(CodeExecContext* ctx, const ScriptValue* slot) {
    if (slot == ctx->owedSlot) Settle(ctx);
}
// The slot is about to be written whole: what it owed is no longer wanted.
inline void Forgive(CodeExecContext* ctx, const ScriptValue* slot) {
    if (slot == ctx->owedSlot) {
        ctx->owedSlot = nullptr;
        ctx->owedNode = nullptr;
    }
}

// ---- Where simple variables live ---------------------------------------------------------
// A tree node keeps the variable node it last found, with the key of the list it was found in:
// a list's key is never another list's, and changes when the list releases its nodes, so a
// memo is never taken for a list it was not found in (a new list may sit where a freed one
// was). The run's stamp is its locals' key, read without reaching the list.
CVariableList* MakeLocals(CodeExecContext* ctx) {
    ctx->locals = new CVariableList();
    ctx->stamp = ctx->locals->Key();
    return ctx->locals;
}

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
[[gnu::noinline]] VariableNode* LocalNodeFound(CodeExecContext* ctx, CodeNode* node) {
    if (!ctx->locals) return nullptr;
    ctx->stamp = ctx->locals->Key();
    return KeptNode(node, ctx->locals, node->value);
}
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
inline VariableNode* WritableNode(CodeExecContext* ctx, CodeNode* node) {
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
[[gnu::noinline]] const ScriptValue* PeekVariableFound(CodeExecContext* ctx, CodeNode* node) {
    if (VariableNode* n = StoredNode(ctx, node)) {
        Variable_IndexError = 0;
        return &n->value;
    }
    return RegisterOf(node);
}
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

bool Num(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out);
const ScriptValue* PeekElement(CodeExecContext* ctx, CodeNode* node, int32_t room);

// One operand of a number: leaves in place, operators through Num. room as for Num.
TREE_INLINE bool Operand(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (node->kind == NODE_CONSTANT) {
        if (room <= 0 || node->constant.kind != VALUE_REAL) return false;
        *out = node->constant.val;
        return true;
    }
    if (node->kind == NODE_SIMPLE_VARIABLE) {
        const ScriptValue* v = room > 0 ? PeekVariable(ctx, node) : nullptr;
        if (!v || !IsNumber(v)) return false;
        *out = v->val;
        return true;
    }
    // A call is never worked out in place.
    return node->kind != NODE_FUNCTION && Num(ctx, node, room, out);
}

// A simple variable's number in place; false when it holds none.
TREE_INLINE bool VariableNum(CodeExecContext* ctx, CodeNode* node, double* out) {
    return HeldNumber(PeekVariable(ctx, node), out);
}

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

// An operator on two numbers, the commonest tested first at each site so that the branches on
// them predict for it; each goes to its rule.
TREE_INLINE bool SpelledBinary(int32_t op, double a, double b, double* out) {
    if (op == TOK_PLUS) {
        *out = Code_RealArithmetic(TOK_PLUS, a, b);
        return true;
    }
    if (op == TOK_MINUS) {
        *out = Code_RealArithmetic(TOK_MINUS, a, b);
        return true;
    }
    if (op == TOK_TIMES) {
        *out = Code_RealArithmetic(TOK_TIMES, a, b);
        return true;
    }
    if (op == TOK_LESS) {
        *out = Code_RealCompare(TOK_LESS, a, b) ? 1.0 : 0.0;
        return true;
    }
    // mod without the operator table's switch.
    if (op == TOK_MOD && !Code_DivisorIsZero(b)) {
        *out = Code_RealMod(a, b);
        return true;
    }
    return Code_RealBinary(op, a, b, out);
}

// The shapes of a binary's operands that BinaryNum takes straight (a node's form).
enum : int32_t {
    FORM_UNSEEN = 0,
    FORM_OTHER,
    FORM_VARIABLE_CONSTANT,  // a simple variable and a real constant
    FORM_VARIABLES,          // two simple variables
    FORM_CALL,               // a call, never worked out in place
};
[[gnu::noinline]] int32_t BinaryForm(const CodeNode* node) {
    if (node->numbers || node->childCount != 2) return FORM_OTHER;
    const CodeNode* right = &node->children[1];
    if (node->children[0].kind == NODE_FUNCTION || right->kind == NODE_FUNCTION) return FORM_CALL;
    if (node->children[0].kind != NODE_SIMPLE_VARIABLE) return FORM_OTHER;
    if (right->kind == NODE_SIMPLE_VARIABLE) return FORM_VARIABLES;
    if (right->kind == NODE_CONSTANT && right->constant.kind == VALUE_REAL) return FORM_VARIABLE_CONSTANT;
    return FORM_OTHER;
}

// BinaryNum for operands of other shapes, kept apart so that its own road stays short. A
// node's first run takes it whatever its shape, and notes the shape for the next.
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

// A binary's number, as Num works it out (room as for Num). Inline: it is the commonest shape.
TREE_INLINE bool BinaryNum(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (node->numbers) return FlatNum(ctx, node->numbers, room, out);
    // Operands whose kinds the form knows: the room for the binary and its leaves, then their
    // numbers in place.
    if (node->form == FORM_VARIABLE_CONSTANT) {
        double a;
        return room > 1 && VariableNum(ctx, &node->children[0], &a) &&
               SpelledBinary(node->value, a, node->children[1].constant.val, out);
    }
    if (node->form == FORM_VARIABLES) {
        double a, b;
        return room > 1 && VariableNum(ctx, &node->children[0], &a) && VariableNum(ctx, &node->children[1], &b) &&
               SpelledBinary(node->value, a, b, out);
    }
    return BinaryNumOther(ctx, node, room, out);
}

// The number an expression gives, worked out without effects and without values: real
// constants, simple variables holding numbers, and unary, binary and chained operations on
// those that give a number without an error. False, having changed nothing, for anything
// else: the general evaluation then runs the node and reports what it must. room is how many
// routines may still become active (a node and each level below it take one).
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
}
bool Num(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (room <= 0) return false;
    if (node->kind == NODE_BINARY) return BinaryNum(ctx, node, room, out);
    if (node->kind == NODE_CONSTANT || node->kind == NODE_SIMPLE_VARIABLE) return Operand(ctx, node, room, out);
    return NumOther(ctx, node, room, out);
}
inline int32_t Room() { return kMaxRunDepth - g_depth; }

// Num, a binary and a leaf worked out here.
TREE_INLINE bool NumWithin(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (node->kind == NODE_BINARY) return BinaryNum(ctx, node, room, out);
    if (node->kind == NODE_CONSTANT || node->kind == NODE_SIMPLE_VARIABLE) return Operand(ctx, node, room, out);
    return Num(ctx, node, room, out);
}
// The same with the room left.
TREE_INLINE bool NumHere(CodeExecContext* ctx, CodeNode* node, double* out) { return NumWithin(ctx, node, Room(), out); }

// The list holding a user variable of scope, locals included, for access in place.
TREE_INLINE CVariableList* HoldingList(CodeExecContext* ctx, int32_t scope, int32_t id) {
    return scope == kScopeLocal ? ctx->locals : ListOf(ctx, scope, id);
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

// An index's operand: a simple variable, the commonest, read here, any other by Operand.
TREE_INLINE bool IndexOperand(CodeExecContext* ctx, CodeNode* node, int32_t room, double* out) {
    if (node->kind != NODE_SIMPLE_VARIABLE) return Operand(ctx, node, room, out);
    const ScriptValue* v = room > 0 ? PeekVariable(ctx, node) : nullptr;
    if (!v || !IsNumber(v)) return false;
    *out = v->val;
    return true;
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

// The shapes of an array variable's operands (a node's form) that ElementAt reads straight: a
// real constant instance and each index a simple variable or a real constant. FORM_ELEMENT_OWN
// when the instance is self or none given and the variable a user variable: the array is then
// self's, or a declared global's.
enum : int32_t { FORM_ELEMENT = FORM_CALL + 1, FORM_ELEMENT_OWN };
inline bool IsElementForm(int32_t form) { return form >= FORM_ELEMENT; }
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

// An index of an element of FORM_ELEMENT taken in place; false where InPlaceIndex refuses it or
// the variable holds no number.
TREE_INLINE bool LeafIndex(CodeExecContext* ctx, CodeNode* node, int32_t* out) {
    if (node->kind == NODE_CONSTANT) return InPlaceIndex(node->constant.val, out);
    double d;
    return VariableNum(ctx, node, &d) && InPlaceIndex(d, out);
}

// ElementTarget for the shapes FORM_ELEMENT leaves out, a node's first run noting its shape.
[[gnu::noinline]] bool ElementTargetOther(CodeExecContext* ctx, CodeNode* node, int32_t room, Target* t) {
    if (node->form == FORM_UNSEEN) node->form = ElementForm(node);
    if (room <= 1 || node->childCount < 2 || node->childCount > 3) return false;
    const CodeNode* inst = &node->children[0];
    if (inst->kind != NODE_CONSTANT || inst->constant.kind != VALUE_REAL) return false;
    double a, b;
    int32_t i, j = 0;
    if (!IndexOperand(ctx, &node->children[1], room - 1, &a) || !InPlaceIndex(a, &i)) return false;
    if (node->childCount == 3) {
        if (!IndexOperand(ctx, &node->children[2], room - 1, &b) || !InPlaceIndex(b, &j)) return false;
        *t = Target{ScopeOf(inst->constant.val), node->value, i * kArrayRowStride + j, i, j};
    } else {
        *t = Target{ScopeOf(inst->constant.val), node->value, i, 0, i};
    }
    return true;
}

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
[[gnu::noinline]] const ScriptValue* ElementAtOther(CodeExecContext* ctx, CodeNode* node, int32_t room) {
    Target t;
    if (!ElementTarget(ctx, node, room, &t)) return nullptr;
    const CVariableList* list = HoldingList(ctx, t.scope, t.id);
    VariableNode* n = list ? KeptNode(node, list, t.id) : nullptr;
    return n ? HeldElement(n, t.row, t.col) : nullptr;
}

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
const ScriptValue* PeekElement(CodeExecContext* ctx, CodeNode* node, int32_t room) { return ElementAt(ctx, node, room); }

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

int32_t UnknownVariable(CodeExecContext* ctx, const CodeNode* node, const Target& t) {
    const char* name = Code_Variable_GetName(t.id);
    std::string msg = std::string("Unknown variable ") + (name ? name : "");
    if (t.index != 0) msg += " or array index out of bounds";
    return Fail(ctx, node, msg.c_str());
}

// A read that failed: with the unset-variable option on it is the real 0, otherwise an error.
int32_t ReadOrFail(CodeExecContext* ctx, const CodeNode* node, const Target& t, ScriptValue* out) {
    if (ReadTarget(ctx, t, out)) return RUN_OK;
    if (Variable_GetUnsetIsError()) {
        ScriptValue_SetReal(out, 0.0);
        return RUN_OK;
    }
    return UnknownVariable(ctx, node, t);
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
int32_t Call(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
int32_t Evaluate(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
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

// An operation on two numbers (of an operator or a compound assignment), the commonest tested
// first here.
TREE_INLINE bool Combine(int32_t op, double a, double b, double* r) {
    if (op == TOK_PLUS) {
        *r = Code_RealArithmetic(TOK_PLUS, a, b);
        return true;
    }
    if (op == TOK_MINUS) {
        *r = Code_RealArithmetic(TOK_MINUS, a, b);
        return true;
    }
    return Code_RealBinary(op, a, b, r);
}

// result op= v, at the operator's position.
TREE_INLINE int32_t CombineValue(CodeExecContext* ctx, int32_t position, int32_t op, ScriptValue* v, ScriptValue* result) {
    double r;
    if (IsNumber(v) && IsNumber(result) && Combine(op, result->val, v->val, &r)) {
        result->val = r;
        return RUN_OK;
    }
    return Code_ApplyBinary(ctx->code, position, op, result, v) ? RUN_OK : RUN_ERROR;
}

// result op= the value of right, at the operator's position.
inline int32_t ApplyRight(CodeExecContext* ctx, int32_t position, int32_t op, CodeNode* right, ScriptValue* result) {
    double r;
    const ScriptValue* p = Peek(ctx, right);
    if (p && IsNumber(p) && IsNumber(result) && Combine(op, result->val, p->val, &r)) {
        result->val = r;
        return RUN_OK;
    }
    ScriptValue v{};
    int32_t rc = right->kind == NODE_FUNCTION ? CallInto(ctx, right, &v) : EvalInto(ctx, right, &v);
    if (rc == RUN_OK) rc = CombineValue(ctx, position, op, &v, result);
    FreeValue(&v);
    return rc;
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
        // Set field by field, cheaper than the block fill a zeroed record compiles to.
        ScriptValue v;
        v.kind = VALUE_REAL;
        v.textInfo = 0;
        v.str = nullptr;
        v.val = 0.0;
        rc = Call(ctx, &node->children[1], &v);
        if (rc == RUN_OK) rc = CombineValue(ctx, node->position, node->value, &v, result);
        FreeValue(&v);
    }
    g_depth -= 2;
    return rc;
}

int32_t EvaluateIndex(CodeExecContext* ctx, CodeNode* node, int32_t* out) {
    ScriptValue v{};
    const ScriptValue* p = Peek(ctx, node);
    int32_t rc = RUN_OK;
    if (!p || p->kind != VALUE_REAL) {
        rc = EvalInto(ctx, node, &v);
        p = &v;
    }
    if (rc == RUN_OK && p->kind == VALUE_STRING) rc = Fail(ctx, node, "Wrong type of array index");
    if (rc == RUN_OK) {
        int32_t i = ToInt(p->val);
        if (i < 0)
            rc = Fail(ctx, node, "Negative array index");
        else if (i > 31999)
            rc = Fail(ctx, node, "Array index >= 32000");
        else
            *out = i;
    }
    FreeValue(&v);
    return rc;
}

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
    if (rc == RUN_OK) t->scope = ToInt(p->val);
    FreeValue(&v);
    if (rc != RUN_OK) return rc;
    if (node->childCount >= 2) {
        int32_t first = 0;
        rc = EvaluateIndex(ctx, &node->children[1], &first);
        if (rc != RUN_OK) return rc;
        t->index = first;
        t->col = first;
        if (node->childCount >= 3) {
            int32_t second = 0;
            rc = EvaluateIndex(ctx, &node->children[2], &second);
            if (rc != RUN_OK) return rc;
            t->index = first * kArrayRowStride + second;
            t->row = first;
            t->col = second;
        }
    }
    return RUN_OK;
}

int32_t Block(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);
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

// The script a call node names, kept on the node (memo, stamped with the script table's epoch)
// while no script has been added, replaced, renamed or deleted since it was looked up.
inline CScript* CalleeOf(CodeNode* node, int32_t n) {
    if (node->memoStamp == g_ScriptEpoch) return static_cast<CScript*>(node->memo);
    CScript* script = Script_Get(n);
    node->memoStamp = g_ScriptEpoch;
    node->memo = script;
    return script;
}

inline void FreeValues(ScriptValue* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) FreeValue(&values[i]);
}

int32_t CallWithValues(CodeExecContext* ctx, CodeNode* node, int32_t argc, ScriptValue* result);

// The script a call node names, called with the argc values in args (all 16 slots are the
// call's; the values are taken: moved or freed), as Script_Execute calls it but without its
// detours: the values change places with the caller's registers rather than being copied, the
// array keeps the caller's registers meanwhile, and the script's tree runs here directly.
// With numbers set the arguments are the argc reals in nums instead, and args only keeps the
// caller's registers.
template <bool numbers>
TREE_INLINE int32_t CallScript(CodeExecContext* ctx, CodeNode* node, int32_t argc, ScriptValue* args,
                               const double* nums, ScriptValue* result) {
    const int32_t n = node->value - kScriptIndexBase;
    CScript* script = CalleeOf(node, n);
    if (!script) {
        if constexpr (!numbers) FreeValues(args, argc);
        return RUN_ERROR;
    }
    // argument_count reads the callee's count while it runs, the caller's again after it.
    const int32_t callerCount = g_ArgumentCount;
    // With bytecode mode switched on behind this run, the script runs where Script_Execute
    // sends it.
    if (BytecodeMode()) {
        // (The numbers, read without effects, are made again as values for it.)
        if constexpr (numbers) return CallWithValues(ctx, node, argc, result);
        g_ArgumentCount = argc;
        const bool ok = Script_Execute(n, ctx->self, ctx->other, argc, result, args);
        g_ArgumentCount = callerCount;
        ArgumentsUnknown();
        FreeValues(args, argc);
        return ok ? RUN_OK : RUN_ERROR;
    }
    if (!Script_Enter(script)) {
        if constexpr (!numbers) FreeValues(args, argc);
        return RUN_ERROR;
    }
    // The registers come back whole whatever the code did, so that what was known or found of
    // them holds again after the call: those up to the caller's top one in use, or all when
    // that is not known, are kept in the array (the others hold zero values).
    int32_t known = g_argsHigh;
    if (known >= kMaxArguments) {
        // Not known: found again, the registers at the top whose bytes are all zero needing
        // no keeping, and known after the call.
        static const ScriptValue kZero{};
        while (known > 0 && std::memcmp(&g_Arguments[known - 1], &kZero, sizeof kZero) == 0) --known;
    }
    const int32_t kept = argc > known ? argc : known;
    // Plain loops without a test per element: the counts are small.
    for (int32_t i = 0; i < argc; ++i) {
        const ScriptValue caller = g_Arguments[i];
        if constexpr (numbers)
            g_Arguments[i] = ScriptValue{VALUE_REAL, 0, nullptr, nums[i]};
        else
            g_Arguments[i] = args[i];
        args[i] = caller;
    }
    for (int32_t i = argc; i < kept; ++i) {
        args[i] = g_Arguments[i];
        g_Arguments[i] = ScriptValue{};
    }
    g_argsHigh = argc;
    g_ArgumentCount = argc;
    CCode* code = script->GetCode();
    bool ok = false;
    if (code) {
        Code_Error_ClearPending();
        ok = RunUnit(ctx->self, ctx->other, code, result);
        if (!ok) ScriptValue_SetString(result, "ERROR");
    }
    g_ArgumentCount = callerCount;
    // What the run left in the registers it may have written: blocks freed whatever their
    // kind says (those at and above its top one in use hold none), the caller's put back and
    // the rest cleared.
    const int32_t left = g_argsHigh;
    int32_t i = 0;
    for (; i < kept; ++i) {
        if (g_Arguments[i].str) ScriptValue_DropBlock(&g_Arguments[i]);
        g_Arguments[i] = args[i];
    }
    for (; i < left; ++i) {
        if (g_Arguments[i].str) ScriptValue_DropBlock(&g_Arguments[i]);
        g_Arguments[i] = ScriptValue{};
    }
    g_argsHigh = known;
    Script_Leave(script, ok);
    return ok ? RUN_OK : RUN_ERROR;
}

// The argc arguments of a call node evaluated into args, each zeroed just before it is made
// (a zeroing of the whole array ahead would be read back before it reaches memory); *made
// counts those that hold a value to free.
TREE_INLINE int32_t MakeArguments(CodeExecContext* ctx, CodeNode* node, int32_t argc, ScriptValue* args, int32_t* made) {
    int32_t rc = RUN_OK;
    for (CodeNode* arg = node->children; *made < argc; ++arg) {
        ScriptValue* a = &args[(*made)++];
        *a = ScriptValue{};
        // A leaf, or an argument worked out as a binary number, needs no evaluation of its own.
        if (arg->kind == NODE_SIMPLE_VARIABLE || arg->kind == NODE_CONSTANT)
            rc = LeafInto(ctx, arg, a);
        else if (arg->kind != NODE_BINARY || !BinaryNum(ctx, arg, Room(), &a->val))
            rc = EvalInto(ctx, arg, a);
        if (rc != RUN_OK) break;
    }
    return rc;
}

// The routine of built-in f (null: none) run on the made arguments.
TREE_INLINE void RunBuiltin(CodeExecContext* ctx, BuiltinFunction* f, int32_t argc, ScriptValue* args, ScriptValue* result) {
    SetNumber(result, 0.0);
    if (!f) return;
    f->calls = Int_WrapAdd(f->calls, 1);
    if (f->routine) f->routine(result, ctx->self, ctx->other, argc, args);
    ArgumentsUnknown();
}

// A call of a built-in that keeps to its arguments (see BuiltinFunction) given only leaves:
// each constant and each held variable lends its own value, so that nothing is copied,
// measured or freed, and what the routine measured of a lent text goes back to its lender for
// the next call. Nothing else runs between the reads and the routine, so the lent values stay
// as they were read.
[[gnu::noinline]] int32_t CallLending(CodeExecContext* ctx, CodeNode* node, BuiltinFunction* f, int32_t argc,
                                      ScriptValue* result) {
    ScriptValue args[kMaxArguments];
    ScriptValue* lenders[kMaxArguments];
    int32_t made = 0, rc = RUN_OK;
    for (CodeNode* arg = node->children; made < argc && rc == RUN_OK; ++arg, ++made) {
        ScriptValue* lender = !RoomForLeaf()                 ? nullptr
                              : arg->kind == NODE_CONSTANT ? &arg->constant
                                                           : const_cast<ScriptValue*>(PeekVariable(ctx, arg));
        lenders[made] = lender;
        if (lender) {
            args[made] = *lender;
        } else {
            // A variable that is not held (or no room) is read as any call reads it.
            args[made] = ScriptValue{};
            rc = LeafInto(ctx, arg, &args[made]);
        }
    }
    if (rc == RUN_OK) RunBuiltin(ctx, f, argc, args, result);
    for (int32_t i = 0; i < made; ++i) {
        if (!lenders[i])
            FreeValue(&args[i]);
        else if (lenders[i]->str && lenders[i]->str == args[i].str)
            lenders[i]->textInfo = args[i].textInfo;
    }
    return rc;
}

// A call of a built-in: one that keeps to its arguments and is given only leaves borrows them.
TREE_INLINE int32_t CallBuiltin(CodeExecContext* ctx, CodeNode* node, int32_t argc, ScriptValue* result) {
    BuiltinFunction* f = Code_Function_Get(node->value);
    if (f && f->keepsToArguments) {
        int32_t leaves = 0;
        while (leaves < argc && (node->children[leaves].kind == NODE_CONSTANT ||
                                 node->children[leaves].kind == NODE_SIMPLE_VARIABLE))
            ++leaves;
        if (leaves == argc) return CallLending(ctx, node, f, argc, result);
    }
    ScriptValue args[kMaxArguments];
    int32_t made = 0;
    const int32_t rc = MakeArguments(ctx, node, argc, args, &made);
    if (rc == RUN_OK) RunBuiltin(ctx, f, argc, args, result);
    for (int32_t i = 0; i < made; ++i) FreeValue(&args[i]);
    return rc;
}

// The arguments a call node passes: the parser allows no more than 16, and a tree with more
// passes the first 16.
inline int32_t ArgumentCount(const CodeNode* node) {
    return node->childCount < kMaxArguments ? node->childCount : kMaxArguments;
}

// The number an argument gives where it is worked out without effects (a real constant, a
// variable's number read in place, a binary number), as MakeArguments would make it; false for
// any other, having done nothing that making it then does not do again.
TREE_INLINE bool NumberArgument(CodeExecContext* ctx, CodeNode* arg, double* out) {
    if (arg->kind == NODE_BINARY) return BinaryNum(ctx, arg, Room(), out);
    const ScriptValue* p = Peek(ctx, arg);
    if (!p || !IsNumber(p)) return false;
    *out = p->val;
    return true;
}

// A call of a script or an extension whose arguments are made as values (for a script: not
// all numbers), kept apart so that Call's road of numbers stays short.
[[gnu::noinline]] int32_t CallWithValues(CodeExecContext* ctx, CodeNode* node, int32_t argc, ScriptValue* result) {
    const int32_t index = node->value;
    ScriptValue args[kMaxArguments];
    int32_t made = 0;
    int32_t rc = MakeArguments(ctx, node, argc, args, &made);
    // An extension call hands on all 16.
    if (index >= kExtensionIndexBase)
        for (; made < kMaxArguments; ++made) args[made] = ScriptValue{};
    if (rc == RUN_OK) {
        if (index >= kScriptIndexBase && index < kExtensionIndexBase)
            return CallScript<false>(ctx, node, argc, args, nullptr, result);
        if (index >= kExtensionIndexBase) {
            ScriptArgList list{kMaxArguments, args};
            if (!Extension_Call(index - kExtensionIndexBase, ctx->self, ctx->other, argc, &list, result))
                rc = RUN_ERROR;
            ArgumentsUnknown();
        }
    }
    for (int32_t i = 0; i < made; ++i) FreeValue(&args[i]);
    return rc;
}

// A call of a script, in a routine of its own so that a script's body and the calls in it
// run in a frame without the built-ins' roads. A script's arguments that are all numbers go
// to its registers as reals, made straight from the nodes; at the first that is not, all are
// made as values (those before it were read without effects).
int32_t CallScriptNode(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    const int32_t argc = ArgumentCount(node);
    double nums[kMaxArguments];
    int32_t k = 0;
    while (k < argc && NumberArgument(ctx, &node->children[k], &nums[k])) ++k;
    if (k < argc) return CallWithValues(ctx, node, argc, result);
    ScriptValue saved[kMaxArguments];
    return CallScript<true>(ctx, node, argc, saved, nums, result);
}

// A call of a built-in, an extension or an unknown index.
[[gnu::noinline]] int32_t CallOther(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    const int32_t argc = ArgumentCount(node);
    if (node->value >= 0 && node->value < kScriptIndexBase) return CallBuiltin(ctx, node, argc, result);
    return CallWithValues(ctx, node, argc, result);
}

// Only the choice of road, so that either is reached without a frame of this routine's own.
int32_t Call(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->value >= kScriptIndexBase && node->value < kExtensionIndexBase) return CallScriptNode(ctx, node, result);
    return CallOther(ctx, node, result);
}

// ---- Assignment ---------------------------------------------------------------------------
int32_t CompoundOperator(int32_t assign) {
    switch (assign) {
        case TOK_ASSIGN_PLUS: return TOK_PLUS;
        case TOK_ASSIGN_MINUS: return TOK_MINUS;
        case TOK_ASSIGN_TIMES: return TOK_TIMES;
        case TOK_ASSIGN_DIVIDE: return TOK_DIVIDE;
        case TOK_ASSIGN_OR: return TOK_BIT_OR;
        case TOK_ASSIGN_AND: return TOK_BIT_AND;
        case TOK_ASSIGN_XOR: return TOK_BIT_XOR;
        default: return -1;
    }
}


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

// ---- Numbers stored in place -----------------------------------------------------------------
// Every store of a number straight into a variable's node comes to one of these two, which do
// what the variable lists would do and leave the stored number in the slot.

// The number v written over the value at slot of node n (its scalar or an element), whatever
// it held.
TREE_INLINE void PutNumberInto(CodeExecContext* ctx, const VariableNode* n, ScriptValue* slot, double v,
                               ScriptValue* result) {
    Forgive(ctx, result);
    SettleBeforeChanging(ctx, n);
    Variable_IndexError = 0;
    if (slot->str) {
        ++Variable_TextEpoch;
        MEM_FREE(slot->str);
        slot->str = nullptr;
    }
    slot->kind = VALUE_REAL;
    slot->val = v;
    SetNumber(result, v);
}

// The number v written over the number a stored value holds (no text is owed for a number).
TREE_INLINE void ReplaceNumber(CodeExecContext* ctx, ScriptValue* slot, double v, ScriptValue* result) {
    Variable_IndexError = 0;
    slot->val = v;
    Forgive(ctx, result);
    SetNumber(result, v);
}

// The plain assignment of a number v to a simple variable, in place; false, with nothing
// changed, for a variable without a node.
inline bool NumberInPlace(CodeExecContext* ctx, CodeNode* target, double v, ScriptValue* result) {
    VariableNode* n = WritableNode(ctx, target);
    if (!n) return false;
    PutNumberInto(ctx, n, &n->value, v, result);
    return true;
}

TREE_INLINE bool NumberIntoNode(CodeExecContext* ctx, CodeNode* node, VariableNode* n, double v, ScriptValue* result);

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

// The commonest assignment, done whole here: a number stored into a simple user variable (a
// local, of self or other, or a global) that has its node, or combined with the number it
// holds, as StoreInPlace stores it. False, having changed nothing, for any other.
TREE_INLINE bool NumberIntoVariable(CodeExecContext* ctx, CodeNode* node, CodeNode* target, CodeNode* valueNode,
                                    ScriptValue* result) {
    if (target->kind != NODE_SIMPLE_VARIABLE || valueNode->kind == NODE_FUNCTION) return false;
    VariableNode* n = nullptr;
    if (target->scope == kScopeLocal) {
        n = LocalNode(ctx, target);
    } else if (target->value > kLastBuiltinId) {
        // Built-ins take their own road (BuiltinInPlace).
        const CVariableList* list = ListOf(ctx, target->scope, target->value);
        n = list ? KeptNode(target, list, target->value) : nullptr;
    }
    if (!n) return false;
    double v;
    // An element's number straight from its row, the rest worked out by Num.
    if (valueNode->kind == NODE_VARIABLE) {
        const ScriptValue* e = ElementAt(ctx, valueNode, Room());
        if (!e || !IsNumber(e)) return false;
        v = e->val;
    } else if (!NumHere(ctx, valueNode, &v)) {
        return false;
    }
    return NumberIntoNode(ctx, node, n, v, result);
}

// The number v stored into or combined with the variable's node n by the assignment node; false,
// having changed nothing, where the general road must take it.
TREE_INLINE bool NumberIntoNode(CodeExecContext* ctx, CodeNode* node, VariableNode* n, double v, ScriptValue* result) {
    if (node->value == TOK_ASSIGN) {
        PutNumberInto(ctx, n, &n->value, v, result);
        return true;
    }
    if (!IsNumber(&n->value)) return false;
    double r;
    // += first, the commonest.
    if (node->value == TOK_ASSIGN_PLUS) {
        r = Code_RealArithmetic(TOK_PLUS, n->value.val, v);
    } else {
        const int32_t op = CompoundOperator(node->value);
        if (op < 0 || !Combine(op, n->value.val, v, &r)) return false;
    }
    ReplaceNumber(ctx, &n->value, r, result);
    return true;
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

// An assignment into an array element, kept apart so that the roads into simple variables stay
// short: a number stored in place, else the general road.
[[gnu::noinline]] int32_t AssignElement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);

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
            ScriptValue value{};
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
    ScriptValue value{}, number{};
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

// A call's value assigned to a simple user variable, as AssignGeneral would take it (a call is
// never read in place), without its tests for the other kinds of value and target.
TREE_INLINE int32_t CallIntoVariable(CodeExecContext* ctx, CodeNode* node, CodeNode* target, CodeNode* valueNode, ScriptValue* result) {
    ScriptValue value{};
    int32_t rc = CallInto(ctx, valueNode, &value);
    if (rc == RUN_OK && node->value == TOK_ASSIGN && IsNumber(&value) && NumberInPlace(ctx, target, value.val, result))
        return RUN_OK;
    if (rc == RUN_OK) return CallValueStored(ctx, node, target, &value, result);
    FreeValue(&value);
    return rc;
}

// An assignment whose number stored in place has been tried and not taken.
int32_t AssignBeyondNumbers(CodeExecContext* ctx, CodeNode* node, CodeNode* target, CodeNode* valueNode,
                            ScriptValue* result) {
    if (valueNode->kind == NODE_FUNCTION && target->kind == NODE_SIMPLE_VARIABLE && target->value > kLastBuiltinId)
        return CallIntoVariable(ctx, node, target, valueNode, result);
    return AssignGeneral(ctx, node, target, valueNode, result);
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

int32_t If(CodeExecContext* ctx, CodeNode* node, ScriptValue* result);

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

// An assignment run as a statement, with the checks Code_RunStatement makes for it, a number
// into a local done here.
TREE_INLINE int32_t AssignStatement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (g_CodeAbandon) return RUN_ERROR;
    DepthGuard depth;
    if (!depth.ok) return Fail(ctx, node, kRunTooDeep);
    if (node->childCount >= 2 && node->children[0].kind == NODE_SIMPLE_VARIABLE && node->children[0].scope == kScopeLocal) {
        // Not taken in place, it goes on past that road rather than trying it again.
        CodeNode* target = &node->children[0];
        if (NumberIntoVariable(ctx, node, target, &node->children[1], result)) return RUN_OK;
        return AssignBeyondNumbers(ctx, node, target, &node->children[1], result);
    }
    if (node->childCount >= 2 && node->children[0].kind == NODE_VARIABLE) return AssignElement(ctx, node, result);
    return Assign(ctx, node, result);
}

// A counted loop's lone number assignment into the local n, whose node the loop found once:
// the value worked out with the room the statement would have (room), and stored or combined
// as NumberIntoVariable stores it. False, having changed nothing, where the statement must run by
// its own road.
TREE_INLINE bool LoneNumberIntoLocal(CodeExecContext* ctx, CodeNode* node, VariableNode* n, int32_t room,
                                     ScriptValue* result) {
    if (g_CodeAbandon) return false;
    CodeNode* value = &node->children[1];
    double v;
    // As NumWithin works it out, an element's number straight from its row.
    if (value->kind == NODE_BINARY) {
        if (!BinaryNum(ctx, value, room, &v)) return false;
    } else if (value->kind == NODE_CONSTANT || value->kind == NODE_SIMPLE_VARIABLE) {
        if (!Operand(ctx, value, room, &v)) return false;
    } else if (value->kind == NODE_VARIABLE) {
        if (!HeldNumber(ElementAt(ctx, value, room), &v)) return false;
    } else if (!Num(ctx, value, room, &v)) {
        return false;
    }
    return NumberIntoNode(ctx, node, n, v, result);
}

// A statement of a block, the slot released unread before it.
template <bool counted>
TREE_INLINE int32_t BlockStatement(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    Forgive(ctx, result);
    ReleaseString(result);
    return Statement<counted>(ctx, node, result);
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

// Loop bodies: 0 and continue go on, break ends the loop with 0, anything else ends it.
enum class LoopStep { kGoOn, kStop, kReturn };
LoopStep AfterBody(int32_t rc) {
    if (rc == RUN_OK || rc == RUN_CONTINUE) return LoopStep::kGoOn;
    if (rc == RUN_BREAK) return LoopStep::kStop;
    return LoopStep::kReturn;
}

int32_t If(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    int32_t rc = Condition(ctx, &node->children[0], result);
    if (rc != RUN_OK) return rc;
    if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "Expression expected");
    if (result->val > 0.5) return Statement(ctx, &node->children[1], result);
    if (node->childCount >= 3) return Statement(ctx, &node->children[2], result);
    return RUN_OK;
}

// A loop's or a with's body: a block goes straight to its routine, with the checks
// Code_RunStatement makes for it; any other statement as a block runs it.
inline int32_t Body(CodeExecContext* ctx, CodeNode* body, ScriptValue* result) {
    if (body->kind != NODE_BLOCK) return Statement(ctx, body, result);
    if (g_CodeAbandon) return RUN_ERROR;
    // An empty block only needs the room to be active.
    if (!body->childCount) return RoomForLeaf() ? RUN_OK : Fail(ctx, body, kRunTooDeep);
    DepthGuard depth;
    if (!depth.ok) return Fail(ctx, body, kRunTooDeep);
    return Block(ctx, body, result);
}

int32_t While(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    for (;;) {
        SettleBeforeUsing(ctx, result);
        int32_t rc = Condition(ctx, &node->children[0], result);
        if (rc != RUN_OK) return rc;
        if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "bool expression expected");
        if (static_cast<float>(result->val) < 0.5f) return RUN_OK;
        ReleaseString(result);
        rc = Body(ctx, &node->children[1], result);
        LoopStep s = AfterBody(rc);
        if (s == LoopStep::kStop) return RUN_OK;
        if (s == LoopStep::kReturn) return rc;
    }
}

int32_t Do(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    for (;;) {
        int32_t rc = Body(ctx, &node->children[0], result);
        LoopStep s = AfterBody(rc);
        if (s == LoopStep::kStop) return RUN_OK;
        if (s == LoopStep::kReturn) return rc;
        SettleBeforeUsing(ctx, result);
        rc = Condition(ctx, &node->children[1], result);
        if (rc != RUN_OK) return rc;
        if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[1], "bool expression expected");
        if (static_cast<float>(result->val) >= 0.5f) return RUN_OK;
    }
}

// The usual counted loop, `for (...; i OP k; i += k2)` (or -=) on one simple local with real
// constants: its test and step are done on the local's node, which must hold a number, with
// the results the general road would give. The loop's routines must have room for the test's
// and the step's nodes.
struct Counted {
    CodeNode* var;   // the test's local
    CodeNode* step;  // the step's local
    int32_t op;
    double limit;
    double by;       // added at each step
};
bool CountedLoop(CodeNode* node, Counted* c) {
    CodeNode* test = &node->children[1];
    CodeNode* step = &node->children[2];
    if (test->kind != NODE_BINARY || test->childCount != 2 || step->kind != NODE_ASSIGN || step->childCount != 2)
        return false;
    CodeNode* v = &test->children[0];
    CodeNode* k = &test->children[1];
    CodeNode* sv = &step->children[0];
    CodeNode* sk = &step->children[1];
    if (v->kind != NODE_SIMPLE_VARIABLE || v->scope != kScopeLocal || k->kind != NODE_CONSTANT ||
        k->constant.kind != VALUE_REAL || sv->kind != NODE_SIMPLE_VARIABLE || sv->scope != kScopeLocal ||
        sk->kind != NODE_CONSTANT || sk->constant.kind != VALUE_REAL)
        return false;
    if (step->value != TOK_ASSIGN_PLUS && step->value != TOK_ASSIGN_MINUS) return false;
    *c = Counted{v, sv, test->value, k->constant.val, step->value == TOK_ASSIGN_PLUS ? sk->constant.val : -sk->constant.val};
    return Room() >= 2;
}

// The step of a counted loop's local: k2 added (or subtracted, as its negative).
TREE_INLINE double CountedStep(const Counted& c, double v) { return Code_RealArithmetic(TOK_PLUS, v, c.by); }

// Whether a counted loop goes on with its local holding v (1 or 0), the general test's answer
// with the commonest comparisons spelled out; -1 when the general road must answer.
inline int32_t CountedGoesOn(const Counted& c, double v) {
    if (c.op == TOK_LESS) return Code_RealCompare(TOK_LESS, v, c.limit);
    if (c.op == TOK_LESS_EQUAL) return Code_RealCompare(TOK_LESS_EQUAL, v, c.limit);
    if (c.op == TOK_GREATER) return Code_RealCompare(TOK_GREATER, v, c.limit);
    double test;
    if (!Code_RealBinary(c.op, v, c.limit, &test)) return -1;
    return !(static_cast<float>(test) < 0.5f);
}

// The local of a counted loop with an empty body, stepped in a register while its test goes
// on, each step rounded as the general road rounds it; the loop makes the last test again.
inline void Spin(const Counted& c, double* local) {
    double v = *local;
    while (CountedGoesOn(c, v) > 0) v = CountedStep(c, v);
    *local = v;
}

// A counted loop run on its locals' nodes while the tested one holds a number. True when the
// loop has ended (*rc is what ends it); false when the general loop must take the next test.
TREE_INLINE bool CountedIterations(CodeExecContext* ctx, CodeNode* node, const Counted& c, VariableNode* tested,
                                   VariableNode* stepped, ScriptValue* scratch, ScriptValue* result, int32_t* rc) {
    CodeNode* body = &node->children[3];
    // An empty block runs nothing that could stop the run or change its room: when its first
    // run would go on, so would every other (else Body reports what it must).
    const bool empty = body->kind == NODE_BLOCK && !body->childCount && !g_CodeAbandon && RoomForLeaf();
    // Nothing reads the local between the steps of an empty body.
    if (empty && tested == stepped && IsNumber(&tested->value)) Spin(c, &tested->value.val);
    // One statement, alone or in a block (whose checks are then made here), runs straight.
    const bool inBlock = body->kind == NODE_BLOCK;
    CodeNode* one = !inBlock ? body : body->childCount == 1 ? &body->children[0] : nullptr;
    // That statement a number assignment into a local: its node found once, and the room its
    // value is worked out with below the block and the statement.
    VariableNode* into = nullptr;
    const int32_t room = Room() - (inBlock ? 2 : 1);
    if (one && one->kind == NODE_ASSIGN && one->childCount >= 2) {
        const CodeNode* target = &one->children[0];
        const int32_t value = one->children[1].kind;
        if (target->kind == NODE_SIMPLE_VARIABLE && target->scope == kScopeLocal && value != NODE_FUNCTION &&
            (one->value == TOK_ASSIGN || CompoundOperator(one->value) >= 0))
            into = LocalNode(ctx, &one->children[0]);
    }
    while (IsNumber(&tested->value)) {
        const int32_t goOn = CountedGoesOn(c, tested->value.val);
        if (goOn < 0) return false;
        Variable_IndexError = 0;
        if (!goOn) {
            *rc = RUN_OK;
            return true;
        }
        int32_t r = RUN_OK;
        if (into && LoneNumberIntoLocal(ctx, one, into, room, result)) {
            r = RUN_OK;
        } else if (!one) {
            if (!empty) r = Body(ctx, body, result);
        } else if (inBlock && g_CodeAbandon) {
            r = RUN_ERROR;
        } else if (inBlock && !RoomForLeaf()) {
            r = Fail(ctx, body, kRunTooDeep);
        } else {
            // The block's own depth and its release of the slot.
            if (inBlock) {
                ++g_depth;
                Forgive(ctx, result);
                ReleaseString(result);
            }
            r = one->kind == NODE_ASSIGN ? AssignStatement(ctx, one, result) : Statement(ctx, one, result);
            if (inBlock) --g_depth;
        }
        if (r != RUN_OK && r != RUN_CONTINUE) {
            *rc = r == RUN_BREAK ? RUN_OK : r;
            return true;
        }
        if (IsNumber(&stepped->value)) {
            Variable_IndexError = 0;
            stepped->value.val = CountedStep(c, stepped->value.val);
        } else if ((*rc = Statement(ctx, &node->children[2], scratch)) != RUN_OK) {
            return true;
        }
    }
    return false;
}

int32_t For(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 4) return Fail(ctx, node, "Statement expected.");
    ScriptValue scratch{};
    int32_t rc = Statement(ctx, &node->children[0], &scratch);
    Counted counted{};
    const bool isCounted = rc == RUN_OK && CountedLoop(node, &counted);
    // A local's node, once there, stays for the whole run.
    VariableNode* tested = isCounted ? LocalNode(ctx, counted.var) : nullptr;
    VariableNode* stepped = isCounted ? LocalNode(ctx, counted.step) : nullptr;
    // The counted loop on its own road while both locals are there; whatever else leaves it at
    // the test for the general loop below.
    if (tested && stepped && CountedIterations(ctx, node, counted, tested, stepped, &scratch, result, &rc)) {
        FreeValue(&scratch);
        return rc;
    }
    while (rc == RUN_OK) {
        if (isCounted && !tested) tested = LocalNode(ctx, counted.var);
        int32_t goOn = tested && IsNumber(&tested->value) ? CountedGoesOn(counted, tested->value.val) : -1;
        if (goOn >= 0) {
            Variable_IndexError = 0;
        } else {
            // The scratch value is read by nothing but this test.
            double test;
            if (!Num(ctx, &node->children[1], Room(), &test)) {
                rc = EvalInto(ctx, &node->children[1], &scratch);
                if (rc != RUN_OK) break;
                if (scratch.kind == VALUE_STRING) {
                    rc = Fail(ctx, &node->children[1], "Expression expected");
                    break;
                }
                test = scratch.val;
            }
            goOn = !(static_cast<float>(test) < 0.5f);
        }
        if (!goOn) break;
        int32_t body = Body(ctx, &node->children[3], result);
        LoopStep s = AfterBody(body);
        if (s == LoopStep::kStop) break;
        if (s == LoopStep::kReturn) {
            rc = body;
            break;
        }
        if (isCounted && !stepped) stepped = LocalNode(ctx, counted.step);
        if (stepped && IsNumber(&stepped->value)) {
            Variable_IndexError = 0;
            stepped->value.val = CountedStep(counted, stepped->value.val);
        } else {
            rc = Statement(ctx, &node->children[2], &scratch);
        }
    }
    FreeValue(&scratch);
    return rc;
}

int32_t Repeat(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    int32_t rc = EvalInto(ctx, &node->children[0], result);
    if (rc != RUN_OK) return rc;
    if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "Repeat count must be a number");
    int32_t n = Real_ToInt(result->val);
    for (int32_t i = 0; i < n; ++i) {
        rc = Body(ctx, &node->children[1], result);
        LoopStep s = AfterBody(rc);
        if (s == LoopStep::kStop) return RUN_OK;
        if (s == LoopStep::kReturn) return rc;
    }
    return RUN_OK;
}

// ---- with ---------------------------------------------------------------------------------
// The instances a walk visits are taken before the first run of the body. The body may
// destroy, deactivate or create instances (and removal may free them), so each one is looked
// up again in the instance-id table before it runs: only an instance still listed there under
// its id, neither marked for destruction nor deactivated, is visited. Instances created by the
// body are not visited.
struct Visit {
    CInstance* instance;
    int32_t id;
};

bool StillLive(const Visit& v) {
    Hash<CInstance>* table = InstanceTable();
    for (auto* n = table->FindNode(v.id); n; n = n->next) {
        if (n->key != v.id || n->value != v.instance) continue;
        return !v.instance->marked_for_destruction && !v.instance->deactivated;
    }
    return false;
}

int32_t RunBodyFor(CodeExecContext* ctx, CodeNode* body, ScriptValue* result, CInstance* self, CInstance* other) {
    CInstance* oldSelf = ctx->self;
    CInstance* oldOther = ctx->other;
    ctx->self = self;
    ctx->other = other;
    int32_t rc = Body(ctx, body, result);
    ctx->self = oldSelf;
    ctx->other = oldOther;
    return rc;
}

// The instances of the walks under way, one walk's after another's: a walk adds its own at
// the end and takes them away when it ends, so that walking allocates nothing once warm.
std::vector<Visit> g_visits;

// Runs the body for the visits from `from` on, which it takes away at the end.
int32_t WalkSnapshot(CodeExecContext* ctx, CodeNode* body, ScriptValue* result, size_t from) {
    CInstance* oldSelf = ctx->self;
    const size_t end = g_visits.size();
    int32_t rc = RUN_OK;
    for (size_t k = from; k < end; ++k) {
        // A walk in the body may move the visits: this one is copied out first.
        const Visit v = g_visits[k];
        if (!StillLive(v)) continue;
        const int32_t r = RunBodyFor(ctx, body, result, v.instance, oldSelf);
        LoopStep s = AfterBody(r);
        if (s == LoopStep::kStop) break;
        if (s == LoopStep::kReturn) {
            rc = r;
            break;
        }
    }
    g_visits.resize(from);
    return rc;
}

int32_t With(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (node->childCount < 2) return Fail(ctx, node, "Statement expected.");
    int32_t rc = EvalInto(ctx, &node->children[0], result);
    if (rc != RUN_OK) return rc;
    if (result->kind == VALUE_STRING) return Fail(ctx, &node->children[0], "Object id expected");
    int32_t v = Real_ToInt(result->val);
    CodeNode* body = &node->children[1];
    auto once = [&](CInstance* self, CInstance* other) {
        int32_t r = RunBodyFor(ctx, body, result, self, other);
        return r == RUN_CONTINUE ? RUN_OK : r;
    };
    switch (v) {
        case kScopeLocal: return Fail(ctx, node, "Cannot use local in with statement.");
        case kScopeGlobal: return Fail(ctx, node, "Cannot use global in with statement.");
        case kScopeNoone: return RUN_OK;
        case kScopeOther: return once(ctx->other, ctx->self);
        case kScopeSelf:
        case kScopeUnspecified: return once(ctx->self, ctx->self);
        case kScopeAll: {
            const size_t from = g_visits.size();
            if (CRoom* room = Room_Current())
                for (CInstance* i = room->active.head; i; i = i->next)
                    if (!i->marked_for_destruction) g_visits.push_back({i, i->id});
            return WalkSnapshot(ctx, body, result, from);
        }
        default: break;
    }
    if (v >= 100000) {
        CInstance* inst = Instance_Find(v);
        if (!inst || inst->marked_for_destruction) return RUN_OK;
        return once(inst, ctx->self);
    }
    CObject* obj = v >= 0 ? Object_Lookup(v) : nullptr;
    if (!obj) return RUN_OK;
    const size_t from = g_visits.size();
    for (auto* n = obj->family_instances.head; n && n->value; n = n->next)
        if (!n->value->marked_for_destruction) g_visits.push_back({n->value, n->value->id});
    return WalkSnapshot(ctx, body, result, from);
}

// ---- switch -------------------------------------------------------------------------------
bool IsLabel(int32_t kind) { return kind == NODE_CASE || kind == NODE_CASE_CONSTANT || kind == NODE_DEFAULT; }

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
            rc = EvalInto(ctx, &c->children[0], &label);
            if (rc == RUN_OK && ValuesMatch(&key, &label)) start = i + 1;
            FreeValue(&label);
        }
    }
    FreeValue(&key);
    if (rc != RUN_OK || start < 0) return rc;
    for (int32_t i = start; i < node->childCount; ++i) {
        CodeNode* c = &node->children[i];
        if (IsLabel(c->kind)) continue;
        rc = Statement(ctx, c, result);
        if (rc == RUN_BREAK) return RUN_OK;
        if (rc != RUN_OK) return rc;
    }
    return RUN_OK;
}

// A block's statements; a script's body runs them straight from its call.
TREE_INLINE int32_t BlockStatements(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    for (int32_t i = 0; i < node->childCount; ++i) {
        int32_t rc = BlockStatement(ctx, &node->children[i], result);
        if (rc != RUN_OK) return rc;
    }
    return RUN_OK;
}

int32_t Block(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) { return BlockStatements(ctx, node, result); }
}  // namespace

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
            return EvalInto(ctx, &node->children[0], result) == RUN_OK ? RUN_EXIT : RUN_ERROR;
        case NODE_WITH: return With(ctx, node, result);
        case NODE_SWITCH: return Switch(ctx, node, result);
        case NODE_CASE:
        case NODE_CASE_CONSTANT: return Fail(ctx, node, "Case statement only allowed inside switch statement.");
        case NODE_DEFAULT: return Fail(ctx, node, "Default statement only allowed inside switch statement.");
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

namespace {
// An expression that is no call, leaf or number worked out in place.
int32_t Evaluate(CodeExecContext* ctx, CodeNode* node, ScriptValue* result) {
    if (IsCallPair(node) && g_depth + 2 <= kMaxRunDepth) return CallPair(ctx, node, result);
    DepthGuard depth;
    if (!depth.ok) return Fail(ctx, node, kRunTooDeep);
    switch (node->kind) {
        case NODE_FUNCTION: return Call(ctx, node, result);
        case NODE_VARIABLE: {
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
            int32_t rc = left->kind == NODE_FUNCTION ? CallInto(ctx, left, result) : EvalInto(ctx, left, result);
            if (rc != RUN_OK) return rc;
            return ApplyRight(ctx, node->position, node->value, &node->children[1], result);
        }
        case NODE_CHAIN: {
            if (node->childCount < 1) break;
            int32_t rc = EvalInto(ctx, &node->children[0], result);
            for (int32_t k = 1; k < node->childCount && rc == RUN_OK; ++k) {
                CodeNode& link = node->children[k];
                if (link.childCount < 1) return Fail(ctx, node, "(Sub-)expression expected.");
                rc = ApplyRight(ctx, node->position, link.value, &link.children[0], result);
            }
            return rc;
        }
        default: break;
    }
    return Fail(ctx, node, "(Sub-)expression expected.");
}
}  // namespace
