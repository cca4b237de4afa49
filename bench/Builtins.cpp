// The maths, string and digest built-ins on their hot paths. The script loops run through the
// VM as game code calls them; builtins_bench.lua has the same loops for lua5.4 and
// builtins_vs_lua.sh runs both side by side. The digest and base64 runs work on 64 MiB, beside
// Python's hashlib and base64 in digest_vs_python.sh.
#include <benchmark/benchmark.h>

#include "bench/ScriptBench.h"

#include <string>
#include <vector>

#include "Files/Base/Digest.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Generate.h"
#include "Files/Code/Code_Function.h"
#include "Files/Object/Instance.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"

namespace {

void RunSource(benchmark::State& state, const char* src, const char* check, double expected) {
    Bench_RunScript(state, Bench_Self(), src, check, expected);
}

// The text the searches run over: 1,000 bytes of letters, then the needle.
#define TAV_TEXT "t = string_repeat(\"abcdefghij\", 100) + \"needle\"; "

void BM_StringBuilding(benchmark::State& state) {
    RunSource(state, "var i, s; s = \"\"; for (i = 0; i < 20000; i += 1) s += string(i mod 10); r_build = string_length(s);",
              "r_build", 20000);
}
BENCHMARK(BM_StringBuilding)->Unit(benchmark::kMillisecond);

void BM_StringPos(benchmark::State& state) {
    RunSource(state, "var i, n, t; " TAV_TEXT "n = 0; for (i = 0; i < 20000; i += 1) n += string_pos(\"needle\", t); r_pos = n;",
              "r_pos", 20000.0 * 1001);
}
BENCHMARK(BM_StringPos)->Unit(benchmark::kMillisecond);

void BM_StringReplaceAll(benchmark::State& state) {
    RunSource(state,
              "var i, s, t; " TAV_TEXT "for (i = 0; i < 5000; i += 1) s = string_replace_all(t, \"cde\", \"XY\"); r_replace = string_length(s);",
              "r_replace", 906);
}
BENCHMARK(BM_StringReplaceAll)->Unit(benchmark::kMillisecond);

// Many calls on a short text with a replacement longer than what it replaces: the cost of a call
// (finding the matches, making the result) more than that of the search.
#define TAV_HAY "t = \"a man, a plan, a canal: panama; a dog, a cat, a bat and a rat ate a banana at a bazaar today, ok!\"; "
void BM_StringReplaceShort(benchmark::State& state) {
    RunSource(state,
              "var i, s, t; " TAV_HAY "for (i = 0; i < 100000; i += 1) s = string_replace_all(t, \"a\", \"XY\"); r_short = string_length(s);",
              "r_short", 97 + 29);
}
BENCHMARK(BM_StringReplaceShort)->Unit(benchmark::kMillisecond);

void BM_StringUpper(benchmark::State& state) {
    RunSource(state, "var i, s, t; " TAV_TEXT "for (i = 0; i < 20000; i += 1) s = string_upper(t); r_upper = string_length(s);",
              "r_upper", 1006);
}
BENCHMARK(BM_StringUpper)->Unit(benchmark::kMillisecond);

void BM_Sin(benchmark::State& state) {
    RunSource(state, "var i, s; s = 0; for (i = 0; i < 1000000; i += 1) s += sin(i); r_sin = s > -1000000;", "r_sin", 1);
}
BENCHMARK(BM_Sin)->Unit(benchmark::kMillisecond);

void BM_Sqrt(benchmark::State& state) {
    RunSource(state, "var i, s; s = 0; for (i = 0; i < 1000000; i += 1) s += sqrt(i); r_sqrt = s > 0;", "r_sqrt", 1);
}
BENCHMARK(BM_Sqrt)->Unit(benchmark::kMillisecond);

void BM_PointDirection(benchmark::State& state) {
    RunSource(state, "var i, s; s = 0; for (i = 0; i < 1000000; i += 1) s += point_direction(0, 0, i, 1 - i); r_dir = s > 0;",
              "r_dir", 1);
}
BENCHMARK(BM_PointDirection)->Unit(benchmark::kMillisecond);

// ---- 64 MiB through the codecs ----------------------------------------------------------------
const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> d = [] {
        std::vector<uint8_t> v(64u << 20);
        uint32_t x = 12345;
        for (uint8_t& b : v) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        return v;
    }();
    return d;
}

void BM_MD5_64MiB(benchmark::State& state) {
    const auto& d = Data();
    for (auto _ : state) {
        MD5Context c;
        MD5_Init(&c);
        MD5_Update(&c, d.data(), d.size());
        MD5_Final(&c);
        benchmark::DoNotOptimize(c.digest);
    }
}
BENCHMARK(BM_MD5_64MiB)->Unit(benchmark::kMillisecond);

void BM_SHA1_64MiB(benchmark::State& state) {
    const auto& d = Data();
    for (auto _ : state) {
        SHA1Context c;
        SHA1_Reset(&c);
        SHA1_Input(&c, d.data(), d.size());
        SHA1_Result(&c);
        benchmark::DoNotOptimize(c.intermediateHash);
    }
}
BENCHMARK(BM_SHA1_64MiB)->Unit(benchmark::kMillisecond);

void BM_Base64Encode_64MiB(benchmark::State& state) {
    const auto& d = Data();
    std::string out(Base64_EncodedSize(d.size()), 0);
    for (auto _ : state) benchmark::DoNotOptimize(Base64_Encode(d.data(), d.size(), out.data()));
}
BENCHMARK(BM_Base64Encode_64MiB)->Unit(benchmark::kMillisecond);

void BM_Base64Decode_64MiB(benchmark::State& state) {
    const auto& d = Data();
    std::string text(Base64_EncodedSize(d.size()), 0);
    Base64_Encode(d.data(), d.size(), text.data());
    std::vector<uint8_t> out(d.size() + 4);
    for (auto _ : state) benchmark::DoNotOptimize(Base64_Decode(text.c_str(), out.size(), out.data()));
}
BENCHMARK(BM_Base64Decode_64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
