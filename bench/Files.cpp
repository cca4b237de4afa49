// The file built-ins on a 10 MB text file written and read line by line and a binary file read
// byte by byte, each beside the same work done by Lua 5.4's io library in the same run. The
// counter "ratio" is our processor time over Lua's (at most 1 means no slower than Lua).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"

namespace {

// Times text writing, text reading and byte reading by calling the built-in routines directly,
// without a script. Once must run first: it makes the temporary folder and registers the functions
// that Routine looks up. Each benchmark hands its work to Timed, which adds up processor time over
// the iterations and then runs the matching Lua script in a process of its own. The two sides keep
// separate files in that folder, ours.txt and peer.txt.
constexpr int kLines = 169000;  // 62 bytes a line: about 10 MB
const std::string kLine(60, 'x');

std::string g_folder;
const char* Folder() { return g_folder.c_str(); }

struct Setup {
    Setup() {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/tav_bench_files_XXXXXX";
        g_folder = mkdtemp(tmpl);
        // File names are appended straight to g_folder, so it must end in a slash.
        g_folder += "/";
        LoadSave_SetFolders({Folder, Folder, nullptr});
        std::filesystem::current_path(g_folder);
        InitFileFunctions();
    }
    ~Setup() {
        // With an error code, remove_all reports a failure there instead of throwing out of a
        // destructor at program exit.
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
    }
};
Setup& Once() {
    // Built on the first call and destroyed at normal exit, before g_folder, which was constructed
    // earlier and is still needed by the destructor.
    static Setup s;
    return s;
}

BuiltinRoutine Routine(const char* name) {
    int32_t index = -1;
    const char* n = nullptr;
    BuiltinRoutine r = nullptr;
    int32_t argc = 0;
    Code_Function_Find(name, &index);
    Code_Function_GetInfo(index, &n, &r, &argc);
    return r;
}

struct Caller {
    ScriptValue args[2] = {};
    ScriptValue result = {};
    double Real(BuiltinRoutine r) {
        // Two arguments are passed whatever the routine takes, so a call for one argument also
        // gets what was last left in args[1].
        r(&result, nullptr, nullptr, 2, args);
        double v = result.val;
        // The number is copied out first, then any text result is freed, so repeated reads do not
        // pile up strings.
        ScriptValue_Free(&result);
        result = ScriptValue{};
        return v;
    }
    void SetText(int i, const char* t) {
        ScriptValue_SetString(&args[i], t);
        args[i].kind = VALUE_STRING;
    }
    void SetReal(int i, double d) {
        // The slot may still hold a file name, as when an opened file's number replaces it, so its
        // text is released before the overwrite.
        ScriptValue_Free(&args[i]);
        args[i] = ScriptValue{};
        args[i].val = d;
    }
    ~Caller() {
        for (auto& a : args) ScriptValue_Free(&a);
    }
};

// Runs the Lua peer once and answers the seconds it reports.
double Lua(const std::string& body) {
    const std::string script = g_folder + "peer.lua";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        // The script takes its own os.clock difference, which leaves the interpreter's start-up
        // out of the figure.
        std::fprintf(f, "local path = '%speer.txt'\nlocal N = %d\nlocal line = string.rep('x', 60)\n"
                        "local t = os.clock()\n%s\nio.write(os.clock() - t)\n",
                     g_folder.c_str(), kLines, body.c_str());
        std::fclose(f);
    }
    FILE* p = popen(("lua5.4 " + script).c_str(), "r");
    if (!p) return 0;
    double seconds = 0;
    // When lua5.4 cannot run, popen may still succeed but no number arrives. The answer is then 0,
    // which Timed turns into a ratio of 0.
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
    pclose(p);
    return seconds;
}

const char* kLuaWrite =
    "local f = io.open(path, 'wb')\nfor i = 1, N do f:write(line) f:write('\\r\\n') end\nf:close()";
const char* kLuaRead =
    "local f = io.open(path, 'rb')\nlocal n = 0\nfor l in f:lines() do n = n + #l end\nf:close()";
const char* kLuaBytes =
    "local f = io.open(path, 'rb')\nlocal s = 0\nwhile true do local b = f:read(1) if not b then break end "
    "s = s + b:byte() end\nf:close()";

// Times one pass of `work` per iteration and sets the counters beside the Lua peer.
template <typename Work>
void Timed(benchmark::State& state, const char* lua, Work work) {
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        // std::clock counts processor time, as os.clock does, so time spent waiting on the disk is
        // left out on both sides.
        const std::clock_t t = std::clock();
        work();
        total += static_cast<double>(std::clock() - t) / CLOCKS_PER_SEC;
        ++runs;
    }
    // This compares pointers, not text, so callers must pass the kLua constants themselves. The
    // reading scripts need peer.txt to exist, and the time of writing it is dropped.
    if (lua != kLuaWrite) Lua(kLuaWrite);  // the peer's own input file
    const double luaSeconds = Lua(lua);
    state.counters["lua_ms"] = luaSeconds * 1000;
    state.counters["ours_ms"] = total / runs * 1000;
    // Mean time per pass over Lua's single pass: 0.2 s over 4 runs is 0.05 s, and against 0.1 s
    // for Lua that gives 0.5.
    state.counters["ratio"] = luaSeconds > 0 ? total / runs / luaSeconds : 0;
}

void WriteLines() {
    // Looked up on the first call and kept, so the search by name stays out of later passes. Once
    // must already have run.
    static BuiltinRoutine open = Routine("file_text_open_write"), write = Routine("file_text_write_string"),
                          ln = Routine("file_text_writeln"), close = Routine("file_text_close");
    Caller c;
    c.SetText(0, "ours.txt");
    const double slot = c.Real(open);
    c.SetReal(0, slot);
    // The line stays in args[1] for the whole loop, so no string is set per write.
    c.SetText(1, kLine.c_str());
    for (int i = 0; i < kLines; ++i) {
        c.Real(write);
        c.Real(ln);
    }
    c.Real(close);
}

void BM_TextWriteLines(benchmark::State& state) {
    Once();
    Timed(state, kLuaWrite, WriteLines);
}
BENCHMARK(BM_TextWriteLines)->Unit(benchmark::kMillisecond);

void BM_TextReadLines(benchmark::State& state) {
    Once();
    // Makes ours.txt outside the timing, so this benchmark also works when run alone.
    WriteLines();
    static BuiltinRoutine open = Routine("file_text_open_read"), eof = Routine("file_text_eof"),
                          read = Routine("file_text_read_string"), ln = Routine("file_text_readln"),
                          close = Routine("file_text_close");
    Timed(state, kLuaRead, [&] {
        Caller c;
        c.SetText(0, "ours.txt");
        // The open runs while slot 0 still holds the name; its result then takes the name's place
        // for the calls below.
        c.SetReal(0, c.Real(open));
        while (c.Real(eof) == 0) {
            c.Real(read);
            c.Real(ln);
        }
        c.Real(close);
    });
}
BENCHMARK(BM_TextReadLines)->Unit(benchmark::kMillisecond);

void BM_BinaryReadBytes(benchmark::State& state) {
    Once();
    WriteLines();
    static BuiltinRoutine open = Routine("file_bin_open"), size = Routine("file_bin_size"),
                          read = Routine("file_bin_read_byte"), close = Routine("file_bin_close");
    Timed(state, kLuaBytes, [&] {
        Caller c;
        c.SetText(0, "ours.txt");
        // Set before the open, which reads both slots. The 0 then stays there through the later
        // calls.
        c.SetReal(1, 0);
        c.SetReal(0, c.Real(open));
        const double n = c.Real(size);
        double sum = 0;
        // One routine call per byte, about 10.5 million a pass (169,000 lines of 62 bytes).
        for (double i = 0; i < n; ++i) sum += c.Real(read);
        benchmark::DoNotOptimize(sum);
        c.Real(close);
    });
}
BENCHMARK(BM_BinaryReadBytes)->Unit(benchmark::kMillisecond);

}  // namespace
