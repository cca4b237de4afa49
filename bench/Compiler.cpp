// Compile throughput of the run-time compiler and the speed of variable-list access.
#include <benchmark/benchmark.h>

#include <string>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Variable/Variable_Class.h"

namespace {
// Builds a script in memory and compiles it afresh in each timed pass, then times SetValue and
// GetValue on a CVariableList, across 256 scalar ids and across the indexes of one array. Set-up
// stays outside the timed loops, except in the array fill, where growing a new list is the work
// measured. The two functions the script calls are registered with an empty body, since the script
// is compiled but not run.
void Nop(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}

std::string TenThousandLines() {
    std::string s;
    for (int i = 0; i < 10000; ++i) {
        switch (i % 5) {
            case 0: s += "var v" + std::to_string(i % 97) + "; v" + std::to_string(i % 97) + " = " + std::to_string(i) + " * 2 + 1;\n"; break;
            case 1: s += "if (score > " + std::to_string(i) + " and lives < 3) { hp -= 1 } else hp += 0.5\n"; break;
            case 2: s += "grid[" + std::to_string(i % 31) + ", 2] = 'name' + string_of(" + std::to_string(i) + ")\n"; break;
            case 3: s += "for (i = 0; i < 10; i += 1) total = total + arr[i] div 3 mod 7\n"; break;
            default: s += "with (other) { x = x + lengthdir(speed, direction); y -= 2 }\n"; break;
        }
    }
    return s;
}

void BM_CompileTenThousandLines(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count, and
    // the registrations outlast a call, so the names are added only while the table is empty.
    if (Code_Function_Count() == 0) {
        Code_Function_Add("string_of", Nop, 1);
        Code_Function_Add("lengthdir", Nop, 2);
    }
    Code_SetBytecodeMode(false);  // the tree only: the generator is measured elsewhere
    std::string src = TenThousandLines();
    for (auto _ : state) {
        CCode c(src.c_str(), false);
        bool ok = c.Compile("bench");
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("compile failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CompileTenThousandLines)->Unit(benchmark::kMillisecond);

void BM_VariableSetScalar(benchmark::State& state) {
    CVariableList l;
    ScriptValue v{VALUE_REAL, 0, nullptr, 1};
    int32_t i = 0;
    for (auto _ : state) {
        // The mask keeps the ids within 100000 to 100255, so after the first 256 passes each set
        // overwrites a value already there.
        l.SetValue(100000 + (i++ & 255), 0, &v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariableSetScalar);

void BM_VariableGetScalar(benchmark::State& state) {
    CVariableList l;
    ScriptValue v{VALUE_REAL, 0, nullptr, 1};
    for (int i = 0; i < 256; ++i) l.SetValue(100000 + i, 0, &v);
    ScriptValue out{};
    int32_t i = 0;
    for (auto _ : state) {
        l.GetValue(100000 + (i++ & 255), 0, &out);
        benchmark::DoNotOptimize(out.val);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariableGetScalar);

void BM_VariableFillArray32000(benchmark::State& state) {
    ScriptValue v{VALUE_REAL, 0, nullptr, 1};
    for (auto _ : state) {
        CVariableList l;
        for (int32_t i = 1; i < 32000; ++i) l.SetValue(100000, i, &v);
    }
    state.SetItemsProcessed(state.iterations() * 31999);
}
BENCHMARK(BM_VariableFillArray32000)->Unit(benchmark::kMicrosecond);

void BM_VariableGetArray(benchmark::State& state) {
    CVariableList l;
    ScriptValue v{VALUE_REAL, 0, nullptr, 1};
    for (int32_t i = 1; i < 32000; ++i) l.SetValue(100000, i, &v);
    ScriptValue out{};
    int32_t i = 0;
    for (auto _ : state) {
        // The remainder is 0 to 31998, so adding 1 reads just the indexes filled above, 1 to
        // 31999.
        l.GetValue(100000, 1 + (i++ % 31999), &out);
        benchmark::DoNotOptimize(out.val);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariableGetArray);
}  // namespace
