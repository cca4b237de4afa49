// Runs one script compiled at run time, whole, per benchmark iteration, then checks the
// variable it leaves on self.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Files/Base/Console.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Generate.h"
#include "Files/Object/Instance.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"

// The instance the scripts run on, made once with the VM installed and the maths built-ins
// registered.
inline CInstance* Bench_Self() {
    struct Setup {
        CInstance self;
        Setup() {
            Variable_Global_Init();
            Code_SetBytecodeMode(true);
            VM_Hooks().terminate = [](int) {};
            InitMathFunctions();
            self.variables = new CVariableList();
            self.id = 100001;
        }
    };
    static Setup s;
    return &s.self;
}

inline void Bench_RunScript(benchmark::State& state, CInstance* self, const char* src, const char* check, double expected) {
    CCode code(src, false);
    if (!code.Compile("bench")) {
        state.SkipWithError(Code_Error_PendingText());
        return;
    }
    // TAV_BENCH_LIST=1 prints the code each benchmark runs (for tuning the VM).
    if (std::getenv("TAV_BENCH_LIST") && code.Bytecode()) {
        TConsole out;
        out.Output("--- %s\n", src);
        VM_ListCode(code.Bytecode(), &out);
    }
    for (auto _ : state) Code_Execute(self, self, &code, nullptr);
    ScriptValue v{};
    Variable_GetValue(self, Code_Variable_FindOrAdd(check), 0, &v);
    if (v.val != expected) state.SkipWithError("wrong result");
    ScriptValue_Free(&v);
}
