/*
 * Game code reaches shared libraries through these entry points, which check and decode script
 * arguments and leave loading and calling to the DLL_ functions. A definition turns path, name and
 * type codes into an id, which F_ExternalCall takes as its first argument; F_ExternalFree goes by
 * library path instead. The variable-arity and fixed-arity definers differ only in how they lay
 * out their arguments, and both end in Define.
 */
#include "Files/Function/Function_External.h"

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Extension/DLL_Main.h"

namespace {

const char* TextOf(const ScriptValue& v) { return ScriptValue_IsString(&v) ? ScriptValue_Text(&v) : nullptr; }

// Defines through DLL_Define; a refusal raises the one message every definer shares. A path
// or name that is not a text never reaches the loader.
void Define(ScriptValue* result, const ScriptValue& path, const ScriptValue& name, int32_t callType, int32_t n,
            const int32_t* types, int32_t resultType) {
    // A null from TextOf gives id -1 here, so a wrong argument type and a refused definition end
    // in the same result and message.
    const char* p = TextOf(path);
    const char* f = TextOf(name);
    int32_t id = (p && f) ? DLL_Define(p, f, callType, n, types, resultType) : -1;
    ScriptValue_SetReal(result, id);
    if (id < 0) Code_Error_ReportRuntime("Error defining an external function.", false);
}

// Only a value that converts to 1 selects type 1; every other number counts as 0.
int32_t TypeOf(const ScriptValue& v) { return Real_ToInt(v.val) == 1 ? 1 : 0; }

}  // namespace

void F_ExternalDefine(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    // The fifth argument is read only when it exists. The sum below is made in 64 bits because a
    // count near the 32-bit maximum would overflow; a count of 2 needs exactly 7 arguments.
    int32_t n = argc >= 5 ? Real_ToInt(args[4].val) : -1;
    if (argc < 5 || static_cast<int64_t>(n) + 5 != argc) {
        Code_Error_ReportRuntime("Wrong number of arguments to external_define()", false);
        return;
    }
    if (n < 0 || n > kDLLMaxArguments) {
        Code_Error_ReportRuntime("DLL functions can have at most 16 arguments", false);
        return;
    }
    int32_t types[kDLLMaxArguments + 1] = {};
    for (int32_t k = 0; k < n; ++k) {
        // The raw value is tested, not TypeOf's result, so with five arguments a type code of 2 is
        // refused, while with four it counts as 0.
        if (n > 4 && Real_ToInt(args[5 + k].val) != 0) {
            Code_Error_ReportRuntime("DLL functions with more than 4 arguments cannot have string arguments", false);
            return;
        }
        types[k] = TypeOf(args[5 + k]);
    }
    Define(result, args[0], args[1], Real_ToInt(args[2].val), n, types, TypeOf(args[3]));
}

void F_ExternalCall(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args) {
    if (argc < 1) {
        ScriptValue_SetReal(result, 0.0);
        return;
    }
    // The id is stripped off, so the callee sees only the function's own arguments, possibly none.
    DLL_Call(Real_ToInt(args[0].val), argc - 1, args + 1, result);
}

void F_ExternalFree(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    if (const char* path = TextOf(args[0])) DLL_Free(path);
}

// The fixed-arity definers use the C convention: up to 4 arguments their types follow the
// name, from 5 on all are reals; the result type comes last.
template <int N>
void F_ExternalDefineN(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    int32_t types[kDLLMaxArguments + 1] = {};
    int32_t resultAt = 2;
    if constexpr (N <= 4) {
        for (int32_t k = 0; k < N; ++k) types[k] = TypeOf(args[2 + k]);
        // With N = 3 the types sit in args[2] to args[4] and the result type in args[5]; with N =
        // 6 the result type is args[2].
        resultAt = 2 + N;
    }
    Define(result, args[0], args[1], 0, N, types, TypeOf(args[resultAt]));
}

// The template's body is visible only in this file, so each arity used elsewhere has to be
// instantiated here or it will not link.
template void F_ExternalDefineN<0>(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
template void F_ExternalDefineN<1>(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
template void F_ExternalDefineN<2>(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
template void F_ExternalDefineN<3>(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
template void F_ExternalDefineN<4>(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
template void F_ExternalDefineN<5>(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
template void F_ExternalDefineN<6>(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
template void F_ExternalDefineN<7>(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
template void F_ExternalDefineN<8>(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
