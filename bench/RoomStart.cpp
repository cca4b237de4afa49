// A room's start with many placed instances, in the player itself (this process): a room of
// 5,000 and one of 50,000 instances of an object without events, restarted every frame by one
// more instance, beside the same room with that one alone, so that the counters give what the
// placed instances add to a frame: their ending and their start. The cost per instance should
// not grow with their number (per_instance_ratio near 1).
// Run under an X server (xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Port/Dialogs/Dialogs.h"
#include "support/RunInProcess.h"
#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"

namespace {

// A game whose one room holds n instances of an object without events and one that restarts
// the room at each step.
std::string Make(int n) {
    tavw::GameWriter w;
    w.General().gameName = "TavelorinBench";
    tavw::ObjectDesc o;
    o.name = "placed";
    w.Section<tavw::ObjectSection>().Add(o);
    tavw::ObjectDesc restarter;
    restarter.name = "restarter";
    tavw::ObjectEventDesc step;
    step.type = 3;
    step.source = "room_restart();";
    restarter.events.push_back(step);
    w.Section<tavw::ObjectSection>().Add(restarter);
    tavw::RoomDesc r;
    r.name = "full";
    r.speed = 1000;  // no pacing between frames
    tavw::RoomInstanceDesc first;
    first.object = 1;
    first.id = 100000;
    r.instances.push_back(first);
    for (int i = 0; i < n; ++i) {
        tavw::RoomInstanceDesc d;
        d.x = i % 640;
        d.y = (i / 640) % 480;
        d.object = 0;
        d.id = 100001 + i;
        r.instances.push_back(d);
    }
    w.General().roomOrder.push_back(w.Section<tavw::RoomSection>().Add(r));
    std::vector<uint8_t> bytes;
    std::string error;
    if (!w.Build(&bytes, &error)) return {};
    const std::string path = "/tmp/tav_bench_room_" + std::to_string(n) + ".win";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}
const std::string& Game(int n) {
    static std::map<int, std::string> made;
    auto it = made.find(n);
    if (it == made.end()) it = made.emplace(n, Make(n)).first;
    return it->second;
}

std::string g_console;
constexpr int kFrames = 12;
// The median time of a frame of the game (each a room start), in seconds; negative when the
// game did not run.
double FrameTime(const std::string& path) {
    inproc::Start({"Tavelorin", "-game", path, "-noaudio"}, nullptr);
    std::vector<double> times;
    for (int f = 0; f < kFrames && run_flag == 1; ++f) {
        const auto t0 = std::chrono::steady_clock::now();
        inproc::Frame();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const bool ran = run_flag == 1 && times.size() == kFrames;
    inproc::Stop();
    g_console.clear();
    if (!ran) return -1;
    times.erase(times.begin(), times.begin() + 2);  // the first frames also set up the device
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each round plays the empty room and the two full ones back to back; the counters are the
// medians over the rounds of what a full room's frame took beyond the empty one's.
void BM_RoomStartPlacedInstances(benchmark::State& state) {
    if (Game(0).empty() || Game(5000).empty() || Game(50000).empty()) {
        state.SkipWithError("the games could not be written");
        return;
    }
    Console_SetCapture(&g_console);
    Dialogs_SetResponder([](const DialogRequest&) { return 0; });
    std::vector<double> small, large;
    for (auto _ : state) {
        const double none = FrameTime(Game(0)), a = FrameTime(Game(5000)), b = FrameTime(Game(50000));
        if (none < 0 || a < 0 || b < 0) {
            state.SkipWithError("the game did not run");
            break;
        }
        small.push_back(a - none);
        large.push_back(b - none);
        state.SetIterationTime(b);
    }
    Dialogs_SetResponder(nullptr);
    Console_SetCapture(nullptr);
    const double s = Median(small), l = Median(large);
    state.counters["ms_5000"] = s * 1e3;
    state.counters["ms_50000"] = l * 1e3;
    state.counters["per_instance_ratio"] = s > 0 ? (l / 50000) / (s / 5000) : 0;
}
BENCHMARK(BM_RoomStartPlacedInstances)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace
