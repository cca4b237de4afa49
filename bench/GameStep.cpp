// The game step of a room of 10,000 instances whose step event is one line, beside the same
// room whose step event is empty, in the player itself (its own start-up, this process): the
// time a step takes per instance and the ratio of the two. Run under an X server (xvfb-run).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/VM.h"
#include "Files/Run/Run_Game.h"
#include "Port/Dialogs/Dialogs.h"
#include "support/RunInProcess.h"
#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"

namespace {

constexpr int kInstances = 10000;

// A game of one room holding kInstances instances of an object whose step event is step.
std::string Pack(const std::string& step, const char* name) {
    tavw::GameWriter w;
    w.General().gameName = "TavelorinBench";
    tavw::ObjectDesc o;
    o.name = "walker";
    tavw::ObjectEventDesc e;
    e.type = 3;
    e.number = 0;
    e.source = step;
    o.events.push_back(e);
    w.Section<tavw::ObjectSection>().Add(o);
    tavw::RoomDesc r;
    r.name = "crowd";
    r.speed = 1000;
    for (int i = 0; i < kInstances; ++i) {
        tavw::RoomInstanceDesc in;
        in.object = 0;
        in.x = i % 640;
        in.y = i / 640;
        in.id = 100001 + i;
        r.instances.push_back(in);
    }
    w.General().roomOrder.push_back(w.Section<tavw::RoomSection>().Add(r));
    w.General().lastInstanceId = 100000 + kInstances;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!w.Build(&bytes, &error)) return "";
    const std::string path = std::string("/tmp/tav_bench_") + name + ".win";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

std::string g_console;

void Step(benchmark::State& state, const std::string& step, const char* name, bool oldexec) {
    const std::string file = Pack(step, name);
    if (file.empty()) {
        state.SkipWithError("the game did not pack");
        return;
    }
    Console_SetCapture(&g_console);
    Dialogs_SetResponder([](const DialogRequest&) { return 0; });
    std::vector<std::string> args = {"Tavelorin", "-game", file};
    if (oldexec) args.push_back("-oldexec");
    inproc::Start(args, [] { VM_Hooks().terminate = [](int) {}; });
    if (run_flag != 1) {
        state.SkipWithError("the game did not start");
    } else {
        for (auto _ : state) RunGameStep();
        state.counters["ns_per_instance"] =
            benchmark::Counter(double(kInstances) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    inproc::Stop();
    Dialogs_SetResponder(nullptr);
    Console_SetCapture(nullptr);
    g_console.clear();
}

void BM_StepEmptyEvent(benchmark::State& state) { Step(state, "", "empty", false); }
void BM_StepOneLine(benchmark::State& state) { Step(state, "x += 1", "oneline", false); }
void BM_StepOneLineTree(benchmark::State& state) { Step(state, "x += 1", "oneline", true); }
BENCHMARK(BM_StepEmptyEvent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepOneLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepOneLineTree)->Unit(benchmark::kMicrosecond);

}  // namespace
