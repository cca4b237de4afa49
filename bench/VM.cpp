// The VM on the player's hot paths, each a script compiled at run time and run whole. The
// same algorithms for lua5.4 and luajit are in vm_bench.lua; vm_vs_lua.sh runs them side by
// side and prints the ratios.
#include <benchmark/benchmark.h>

#include "bench/ScriptBench.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Generate.h"
#include "Files/Object/Instance.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"

namespace {

// The scripts the benchmarks call, by index in the player's script table.
struct Script {
    const char* name;
    const char* source;
};
const Script g_scripts[] = {
    {"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);"},
    {"add2", "return argument0 + argument1;"},
};

bool FindScript(const char* name, int32_t* index) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(g_scripts)); ++i)
        if (!std::strcmp(name, g_scripts[i].name)) {
            *index = i;
            return true;
        }
    return false;
}

// The instance keywords the scripts use, as the game's constants give them.
bool Names(const char* name, ScriptValue* v) {
    if (!std::strcmp(name, "global")) {
        v->kind = VALUE_REAL;
        v->val = -5;
        return true;
    }
    return false;
}

// The instances `with (0)` visits: a thousand of object 0.
std::vector<std::unique_ptr<CInstance>> g_objects;
bool ForEachOfObject(int32_t object, InstanceVisitor visit, void* context) {
    if (object != 0) return false;
    for (auto& inst : g_objects)
        if (!visit(inst.get(), context)) break;
    return true;
}

struct Setup {
    CInstance self;
    Setup() {
        Variable_Global_Init();
        Variable_BuiltIns_Install();
        Variable_BuiltIn_Init();
        Code_SetIdentifierResolver(Names);
        Code_Function_SetScriptFinder(FindScript);
        Code_SetBytecodeMode(true);
        VM_Hooks().terminate = [](int) {};
        VariableInstanceAccess access{nullptr, nullptr, ForEachOfObject};
        VM_SetInstanceAccess(access);
        Variable_SetInstanceAccess(access);
        self.variables = new CVariableList();
        self.id = 100001;
        Script_Clear();
        for (const Script& s : g_scripts) {
            auto* code = new CCode(s.source, false);
            if (!code->Compile(s.name)) std::abort();
            if (std::getenv("TAV_BENCH_LIST") && code->Bytecode()) {
                TConsole out;
                out.Output("--- script %s: %s\n", s.name, s.source);
                VM_ListCode(code->Bytecode(), &out);
            }
            Script_Add(s.name, code);
        }
        for (int i = 0; i < 1000; ++i) {
            g_objects.push_back(std::make_unique<CInstance>());
            g_objects.back()->variables = new CVariableList();
            g_objects.back()->id = 100100 + i;
        }
    }
};
Setup& World() {
    static Setup s;
    return s;
}

void RunSource(benchmark::State& state, const char* src, const char* check, double expected) {
    Bench_RunScript(state, &World().self, src, check, expected);
}

double SumOfSquares(int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += static_cast<double>(i) * i;
    return s;
}

// The rows of the comparison table, in its order.
void BM_LocalLoop(benchmark::State& state) {
    RunSource(state, "var i, s; s = 0; for (i = 0; i < 10000000; i += 1) s += i * i; r_local = s;", "r_local",
              SumOfSquares(10000000));
}
BENCHMARK(BM_LocalLoop)->Unit(benchmark::kMillisecond);

void BM_Fib30(benchmark::State& state) { RunSource(state, "r_fib = fib(30);", "r_fib", 832040); }
BENCHMARK(BM_Fib30)->Unit(benchmark::kMillisecond);

void BM_ScriptCall(benchmark::State& state) {
    RunSource(state, "var i, s; s = 0; for (i = 0; i < 1000000; i += 1) s = add2(s, i); r_call = s;", "r_call",
              499999500000.0);
}
BENCHMARK(BM_ScriptCall)->Unit(benchmark::kMillisecond);

void BM_Array1D(benchmark::State& state) {
    RunSource(state,
              "var i, s; for (i = 0; i < 1000000; i += 1) arr[i] = i; s = 0; for (i = 0; i < 1000000; i += 1) s += arr[i]; r_array = s;",
              "r_array", 499999500000.0);
}
BENCHMARK(BM_Array1D)->Unit(benchmark::kMillisecond);

void BM_Array2D(benchmark::State& state) {
    RunSource(state,
              "var i, j, s; for (i = 0; i < 1000; i += 1) for (j = 0; j < 1000; j += 1) grid[i, j] = i + j;"
              " s = 0; for (i = 0; i < 1000; i += 1) for (j = 0; j < 1000; j += 1) s += grid[i, j]; r_grid = s;",
              "r_grid", 999000000);
}
BENCHMARK(BM_Array2D)->Unit(benchmark::kMillisecond);

void BM_AppendText(benchmark::State& state) {
    RunSource(state, "var i, s, t; t = \"ab\"; s = \"\"; for (i = 0; i < 100000; i += 1) s += t; r_text = (s == \"\");",
              "r_text", 0);
}
BENCHMARK(BM_AppendText)->Unit(benchmark::kMillisecond);

void BM_WithBuiltin(benchmark::State& state) {
    for (auto& o : g_objects) o->x = 0;
    RunSource(state, "var k; for (k = 0; k < 1000; k += 1) with (0) x += 1; r_with = 1;", "r_with", 1);
}
BENCHMARK(BM_WithBuiltin)->Unit(benchmark::kMillisecond);

void BM_InstanceVars(benchmark::State& state) {
    RunSource(state,
              "var i; px = 0; global.g = 0; for (i = 0; i < 10000000; i += 1) { px += 1; global.g += px; } r_vars = global.g;",
              "r_vars", 50000005000000.0);
}
BENCHMARK(BM_InstanceVars)->Unit(benchmark::kMillisecond);

// Beside the table.
void BM_EmptyLoop(benchmark::State& state) {
    RunSource(state, "var i; for (i = 0; i < 10000000; i += 1) {} r_empty = i;", "r_empty", 10000000);
}
BENCHMARK(BM_EmptyLoop)->Unit(benchmark::kMillisecond);

void BM_AppendLiteral(benchmark::State& state) {
    RunSource(state, "var i, s; s = \"\"; for (i = 0; i < 100000; i += 1) s += \"ab\"; r_literal = (s == \"\");",
              "r_literal", 0);
}
BENCHMARK(BM_AppendLiteral)->Unit(benchmark::kMillisecond);

void BM_WithUser(benchmark::State& state) {
    RunSource(state, "with (0) cnt = 0; var k; for (k = 0; k < 1000; k += 1) with (0) cnt += 1; r_withuser = 1;",
              "r_withuser", 1);
}
BENCHMARK(BM_WithUser)->Unit(benchmark::kMillisecond);

void BM_NumericLoop(benchmark::State& state) {
    RunSource(state,
              "var i, s; s = 0; for (i = 0; i < 1000000; i += 1) { s += (i * 3 + 1) mod 7 } r_numeric = s;",
              "r_numeric", 2999998);
}
BENCHMARK(BM_NumericLoop)->Unit(benchmark::kMillisecond);

// One short run, as an event with a single line is: what each run costs before and after
// its code.
void BM_ShortRun(benchmark::State& state) { RunSource(state, "r_short = 1;", "r_short", 1); }
BENCHMARK(BM_ShortRun);

}  // namespace
