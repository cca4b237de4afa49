// json_decode and json_encode of a 1 MB document. json_vs_python.sh runs them beside Python's
// json.loads and json.dumps of the same text and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Files/Run/Run_Steps.h"

namespace {

// About 1 MB: records that each hold a few fields and a list, as a game's saved table would.
const std::string& Document() {
    // Built once and shared, so both benchmarks and the file written for Python use the same
    // bytes.
    static std::string text = [] {
        std::string t = "{\"title\": \"scores\", \"rows\": [";
        // The size is tested before each record, so the last one carries the text slightly past
        // 1,000,000 bytes.
        for (int i = 0; t.size() < 1000000; ++i) {
            if (i) t += ", ";
            // Scores wrap below 1000 and carry a fraction: record 143 has 1001 % 1000, written as
            // 1.5.
            t += "{\"name\": \"player " + std::to_string(i) + "\", \"score\": " + std::to_string(i * 7 % 1000) +
                 ".5, \"alive\": true, \"path\": [";
            // Forty numbers that wrap at 97: record 95 starts 95, 96, 0, 1.
            for (int k = 0; k < 40; ++k) t += (k ? ", " : "") + std::to_string((i + k) % 97);
            // The tag holds JSON escapes for a newline and quotes, so strings cannot simply be
            // copied through.
            t += "], \"tag\": \"line\\nbreak \\\"quoted\\\"\"}";
        }
        return t + "]}";
    }();
    return text;
}

BuiltinRoutine Routine(const char* name) {
    // Both benchmarks come through here, and the flag keeps the functions from being registered
    // twice.
    static bool registered = false;
    if (!registered) {
        InitDataStructureFunctions();
        Http_AddFunctions();
        registered = true;
    }
    int32_t index = -1;
    BuiltinRoutine r = nullptr;
    const char* found;
    int32_t argc;
    Code_Function_Find(name, &index);
    Code_Function_GetInfo(index, &found, &r, &argc);
    return r;
}

// Answers the number of the decoded map, negative on failure. The structures outlive the call, and
// the caller must release them with DataStructures_FreeAll.
double Decode(BuiltinRoutine decode) {
    ScriptValue arg{VALUE_STRING, 0, nullptr, 0}, result{VALUE_REAL, 0, nullptr, 0};
    ScriptValue_SetString(&arg, Document().c_str());
    decode(&result, nullptr, nullptr, 1, &arg);
    ScriptValue_Free(&arg);
    return result.val;
}

void BM_JsonDecode_1MB(benchmark::State& state) {
    BuiltinRoutine decode = Routine("json_decode");
    for (auto _ : state) {
        if (Decode(decode) < 0) state.SkipWithError("not decoded");
        // Each decode leaves a full set of structures behind. They are freed between passes so
        // that they do not accumulate, with the clock stopped so that the freeing is not counted.
        state.PauseTiming();
        DataStructures_FreeAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JsonDecode_1MB)->Unit(benchmark::kMillisecond);

void BM_JsonEncode_1MB(benchmark::State& state) {
    // Decoded once before the loop; every pass encodes this same map, so it must stay alive until
    // the loop ends.
    const double map = Decode(Routine("json_decode"));
    BuiltinRoutine encode = Routine("json_encode");
    for (auto _ : state) {
        ScriptValue arg{VALUE_REAL, 0, nullptr, map}, result{VALUE_REAL, 0, nullptr, 0};
        encode(&result, nullptr, nullptr, 1, &arg);
        benchmark::DoNotOptimize(result.str);
        // Frees the encoded text on each pass, inside the timed part.
        ScriptValue_Free(&result);
    }
    DataStructures_FreeAll();
}
BENCHMARK(BM_JsonEncode_1MB)->Unit(benchmark::kMillisecond);

}  // namespace

// Writes the document for the Python side of the comparison.
extern "C" const char* tav_json_document_path() {
    // The write happens on the first call. With TAV_JSON_DOCUMENT unset, nothing is written and
    // the path is empty.
    static std::string path = [] {
        const char* out = std::getenv("TAV_JSON_DOCUMENT");
        if (out) {
            if (FILE* f = std::fopen(out, "wb")) {
                std::fwrite(Document().data(), 1, Document().size(), f);
                std::fclose(f);
            }
        }
        return std::string(out ? out : "");
    }();
    return path.c_str();
}
// This initializer makes the call during start-up, before main, so the document is written without
// any benchmark asking for it. Document builds its text on first use, so initialization order does
// not matter.
static const char* const g_written = tav_json_document_path();
