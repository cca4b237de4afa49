// The tree executor's calls: of scripts, their arguments changing places with the caller's
// registers, and of built-ins and extensions.
#include <cstring>

#include "Files/Code/Code_Run_Statement.h"
#include "Files/Code/VM.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Script/Script_Main.h"

namespace treerun {
namespace {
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
        ClearToZero(a);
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
}  // namespace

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
}  // namespace treerun
