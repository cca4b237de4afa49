// The VM on the player's hot paths, each a script compiled at run time and run whole. The
// same algorithms for lua5.4 are in vm_bench.lua; vm_vs_lua.sh runs both side by side.
#include <benchmark/benchmark.h>

#include "bench/ScriptBench.h"

#include <cstring>
#include <memory>
#include <string>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Generate.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"

namespace {

struct Script {
    std::unique_ptr<CCode> code;
    std::string name;
};
Script g_fib;

bool Arg0(CInstance*, int32_t, ScriptValue* out) {
    ScriptValue_Copy(out, &g_Arguments[0]);
    return true;
}

bool GetScript(int32_t index, VMScriptInfo* out) {
    if (index != 0 || !g_fib.code) return false;
    out->code = g_fib.code->Bytecode();
    out->debug = nullptr;
    out->source = g_fib.code->Source();
    out->name = "fib";
    return true;
}

bool FindScript(const char* name, int32_t* index) {
    if (std::strcmp(name, "fib")) return false;
    *index = 0;
    return true;
}

bool Names(const char* name, ScriptValue* v) {
    if (!std::strcmp(name, "global")) {
        v->kind = VALUE_REAL;
        v->val = -5;
        return true;
    }
    return false;
}

struct Setup {
    CInstance self;
    Setup() {
        Variable_Global_Init();
        if (Variable_BuiltIn_Find("argument0") < 0) Variable_BuiltIn_Add("argument0", Arg0, nullptr, 0);
        Code_SetIdentifierResolver(Names);
        Code_Function_SetScriptFinder(FindScript);
        Code_SetBytecodeMode(true);
        VM_Hooks().getScript = GetScript;
        VM_Hooks().terminate = [](int) {};
        self.variables = new CVariableList();
        self.id = 100001;
        g_fib.code = std::make_unique<CCode>("if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);", false);
        if (!g_fib.code->Compile("fib")) std::abort();
    }
};
Setup& World() {
    static Setup s;
    return s;
}

void RunSource(benchmark::State& state, const char* src, const char* check, double expected) {
    Bench_RunScript(state, &World().self, src, check, expected);
}

void BM_NumericLoop(benchmark::State& state) {
    RunSource(state,
              "var i, s; s = 0; for (i = 0; i < 1000000; i += 1) { s += (i * 3 + 1) mod 7 } r_numeric = s;",
              "r_numeric", 2999998);
}
BENCHMARK(BM_NumericLoop)->Unit(benchmark::kMillisecond);

void BM_FibRecursive(benchmark::State& state) {
    RunSource(state, "r_fib = fib(25);", "r_fib", 75025);
}
BENCHMARK(BM_FibRecursive)->Unit(benchmark::kMillisecond);

void BM_StringBuilding(benchmark::State& state) {
    RunSource(state,
              "var i, s, t; s = \"\"; for (i = 0; i < 20000; i += 1) { t = \"ab\"; s += t; } r_string = (s == \"\");",
              "r_string", 0);
}
BENCHMARK(BM_StringBuilding)->Unit(benchmark::kMillisecond);

void BM_ArrayFillAndRead(benchmark::State& state) {
    RunSource(state,
              "var i, s; for (i = 0; i < 100000; i += 1) arr[i] = i; s = 0; for (i = 0; i < 100000; i += 1) s += arr[i]; r_array = s;",
              "r_array", 4999950000.0);
}
BENCHMARK(BM_ArrayFillAndRead)->Unit(benchmark::kMillisecond);

void BM_InstanceAndGlobal(benchmark::State& state) {
    RunSource(state,
              "var i; px = 0; global.g = 0; for (i = 0; i < 500000; i += 1) { px += 1; global.g += px; } r_vars = global.g;",
              "r_vars", 125000250000.0);
}
BENCHMARK(BM_InstanceAndGlobal)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
void BM_EmptyLoop(benchmark::State& state) {
    RunSource(state, "var i; for (i = 0; i < 1000000; i += 1) {} r_empty = i;", "r_empty", 1000000);
}
BENCHMARK(BM_EmptyLoop)->Unit(benchmark::kMillisecond);
}  // namespace

namespace {
// One short run, as an event with a single line is: what each run costs before and after
// its code (the stack it needs is kept between runs).
void BM_ShortRun(benchmark::State& state) {
    RunSource(state, "r_short = 1;", "r_short", 1);
}
BENCHMARK(BM_ShortRun);
}  // namespace
