// external_call of a two-real library function against a two-argument built-in (power), the
// same loop through the VM in the same run; the "ratio" counter is the external call's time
// over the built-in's. The library is the test library, built beside this program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/ScriptBench.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Generate.h"
#include "Files/Extension/DLL_Main.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/Instance.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"


namespace {

// Times a script loop of 200,000 external_call calls against the same loop calling power, both run
// by Code_Execute. Self prepares the shared instance, the function table and the folders once. The
// benchmark then compiles both texts and runs them in turn, external first, adding up the two
// times separately, and ends by releasing the libraries.
const char* LibraryFolder() { return TAV_BENCH_LIBRARY_DIR; }

CInstance* Self() {
    // The lambda runs on the first call and its instance is kept, so a repeated benchmark does not
    // register the functions again.
    static CInstance* self = [] {
        CInstance* s = Bench_Self();
        InitMiscFunctions();
        LoadSave_SetFolders({LibraryFolder, nullptr, LibraryFolder});
        return s;
    }();
    return self;
}

// external_define sits inside the timed text, so each run pays for it once, spread over 200,000
// calls.
const std::string kExternal = std::string("var i, f, s; f = external_define(\"") + TAV_BENCH_LIBRARY_DIR +
                              "/tavbenchext.so\", \"s_111\", dll_cdecl, ty_real, 2, ty_real, ty_real); s = 0; "
                              "for (i = 0; i < 200000; i += 1) s += external_call(f, i, 1); r = s > 0;";
const char* const kBuiltin = "var i, s; s = 0; for (i = 0; i < 200000; i += 1) s += power(i, 1); r = s > 0;";

void BM_ExternalCallAgainstBuiltin(benchmark::State& state) {
    CInstance* self = Self();
    CCode external(kExternal.c_str(), false), builtin(kBuiltin, false);
    // Compiling before the loop keeps parsing out of both times. If the first text fails, the
    // second is not compiled.
    if (!external.Compile("external") || !builtin.Compile("builtin")) {
        state.SkipWithError(Code_Error_PendingText());
        return;
    }
    double externalTime = 0, builtinTime = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Code_Execute(self, self, &external, nullptr);
        auto t1 = Clock::now();
        Code_Execute(self, self, &builtin, nullptr);
        auto t2 = Clock::now();
        externalTime += std::chrono::duration<double>(t1 - t0).count();
        builtinTime += std::chrono::duration<double>(t2 - t1).count();
    }
    ScriptValue v{};
    Variable_GetValue(self, Code_Variable_FindOrAdd("r"), 0, &v);
    if (v.val != 1) state.SkipWithError("the external function was not called");
    // A ratio of totals, not a mean of ratios: 30 ms against 20 ms gives 1.5.
    state.counters["ratio"] = builtinTime > 0 ? externalTime / builtinTime : 0;
    DLL_FreeAll();
}
BENCHMARK(BM_ExternalCallAgainstBuiltin)->Unit(benchmark::kMillisecond);

}  // namespace
