/*
 * Prints the built-in functions and then the built-in variables, one a line, from the registry
 * that ScriptCode_Prepare has to set up first.
 */
#include "writer/BuiltinList.h"

#include "Files/Code/Code_Function.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "writer/ScriptCode.h"

namespace tavw {

void PrintBuiltins(std::FILE* out) {
    ScriptCode_Prepare();
    for (int32_t i = 0; i < Code_Function_Count(); ++i) {
        const char* name = nullptr;
        int32_t argc = 0;
        if (!Code_Function_GetInfo(i, &name, nullptr, &argc) || !name || !*name) continue;
        // A negative count marks a function that takes any number of arguments, up to
        // kMaxArguments.
        if (argc < 0)
            std::fprintf(out, "function %s any 0..%d\n", name, kMaxArguments);
        else
            std::fprintf(out, "function %s %d\n", name, argc);
    }
    for (int32_t slot = 0; slot < Variable_BuiltIn_Count(); ++slot)
        if (const char* name = Variable_BuiltIn_Name(slot); name && *name) std::fprintf(out, "variable %s\n", name);
}

}  // namespace tavw
