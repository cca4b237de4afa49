// execute_string as game code calls it: a ten-statement text compiled and run 1,000 times per
// iteration, with one argument. bench/execute_vs_lua.sh runs the same code through Lua 5.4's
// load and call.
#include <benchmark/benchmark.h>

#include "ScriptBench.h"
#include "Files/Code/Code_Function.h"
#include "Files/Run/Run_Game.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kTenStatements =
    "var a, b, c, d, e, f, g; a = argument0; b = a * 2 + 1; c = b - a; if (c > 3) c = c / 2; "
    "d = a + b + c; e = d mod 7; f = e * e; g = f + 1; return g;";

void BM_ExecuteString(benchmark::State& state) {
    CInstance* self = Bench_Self();
    int32_t index = 0;
    if (!Code_Function_Find("execute_string", &index)) {
        Variable_Game_Register();
        Variable_BuiltIn_Init();
        InitMiscFunctions();
        Code_Function_Find("execute_string", &index);
    }
    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t argc = 0;
    Code_Function_GetInfo(index, &name, &routine, &argc);
    ScriptValue args[2]{};
    ScriptValue_SetString(&args[0], kTenStatements);
    ScriptValue result{};
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            ScriptValue_SetReal(&args[1], i);
            routine(&result, self, self, 2, args);
            sum += result.val;
        }
    }
    // a = 999: b = 1999, c = 500, d = 3498, e = 5, g = 26.
    ScriptValue_SetReal(&args[1], 999);
    routine(&result, self, self, 2, args);
    if (result.val != 26) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(sum);
    ScriptValue_Free(&result);
    ScriptValue_Free(&args[0]);
}
BENCHMARK(BM_ExecuteString)->Unit(benchmark::kMillisecond);

}  // namespace
