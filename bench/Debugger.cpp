// One refresh of the debugger with the Globals, Instances and a Locals window open, over a room
// of 1,000 instances, in a -debug run of the player in this process. The aim is under 2 ms;
// the counter aim_ratio is the time of one refresh over 2 ms. Run under an X server
// (xvfb-run): the player opens its main window. The debugger's own windows stay closed (the
// dialogs' responder is set), so this is the cost of filling them, not of drawing them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Debug/Win32/Debug_MainM.h"
#include "Port/Ui/Ui.h"
#include "tests/support/RunInProcess.h"
#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"

namespace {

std::string WriteGame(const std::string& dir) {
    tavw::GameWriter w;
    w.General().gameName = "TavelorinDebuggerBench";
    // An object whose create event runs the code given.
    auto object = [&w](const char* name, const char* create) {
        tavw::ObjectDesc o;
        o.name = name;
        tavw::ObjectEventDesc e;
        e.type = 0;
        e.number = 0;
        e.source = create;
        o.events.push_back(e);
        w.Section<tavw::ObjectSection>().Add(o);
    };
    object("mover", "hp = 3; label = \"unit\"; angle = id mod 360");
    object("globals", "global.g0 = 1.5; global.g1 = \"text\"; global.g2 = 1 / 3; global.g3 = 42; global.g4 = -7.25");
    tavw::RoomDesc r;
    r.name = "big";
    r.speed = 1000;
    for (int n = 0; n < 1000; ++n) {
        tavw::RoomInstanceDesc in;
        in.x = n % 640;
        in.y = n / 640 * 16;
        in.object = 0;
        in.id = 100001 + n;
        r.instances.push_back(in);
    }
    tavw::RoomInstanceDesc gi;
    gi.object = 1;
    gi.id = 101001;
    r.instances.push_back(gi);
    w.General().roomOrder.push_back(w.Section<tavw::RoomSection>().Add(r));
    std::vector<uint8_t> bytes;
    std::string error;
    if (!w.Build(&bytes, &error)) return "";
    const std::string path = dir + "/bench.win";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void BM_DebuggerRefresh1000Instances(benchmark::State& state) {
    char folder[] = "/tmp/tav_debug_bench_XXXXXX";
    const std::string dir = mkdtemp(folder);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    const std::string file = WriteGame(dir);
    Ui_SetResponder([](UiForm&) { return 2; });
    if (file.empty() || inproc::Start({"Tavelorin", "-game", file, "-debug"}, nullptr) != 0 || run_flag != 1) {
        state.SkipWithError("the player did not start (run under an X server)");
        Ui_SetResponder(nullptr);
        return;
    }
    for (int i = 0; i < 3; ++i) inproc::Frame();
    Debug_Command(kDebugCmdShowGlobals);
    Debug_Command(kDebugCmdShowInstances);
    Debug_ShowLocalsFor("100500", nullptr);
    Debug_Refresh();
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Debug_Refresh();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    state.counters["rows"] = static_cast<double>(g_DebugForm->windows[kDebugInstances].Rows());
    state.counters["ms"] = n ? total / static_cast<double>(n) : 0;
    state.counters["aim_ratio"] = n ? total / static_cast<double>(n) / 2.0 : 0;
    inproc::Stop();
    Ui_SetResponder(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_DebuggerRefresh1000Instances)->Unit(benchmark::kMillisecond);

}  // namespace
