// The frame loop at room speed 60 with the real clock and a real window: five seconds of frames,
// then the frame rate and how evenly the frames start. Run under an X server (xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "Files/DataFile/GameFile.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"

namespace {

std::vector<double> g_starts;  // seconds of the steady clock at the end of every frame

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_FrameLoopAtSpeed60(benchmark::State& state) {
    g_GameFile.windowFlags = 0x20;
    if (!CreateMainWindow(320, 240)) {
        state.SkipWithError("no window (run under an X server)");
        return;
    }
    // An empty room at speed 60: the frames are paced, stepped and drawn by the real modules.
    CRoom room;
    room.speed = 60;
    Room_SetCurrent(&room);
    for (auto _ : state) {
        g_starts.clear();
        g_starts.reserve(400);
        run_flag = 1;
        Run_EnterMainLoop();
        const double end = Seconds() + 5.0;
        while (run_flag == 1 && Seconds() < end) {
            RunFrame();
            g_starts.push_back(Seconds());
            ProcessMessages();
        }
    }
    Room_SetCurrent(nullptr);
    const size_t n = g_starts.size();
    if (n < 2) {
        state.SkipWithError("no frames");
        return;
    }
    std::vector<double> gaps;
    for (size_t i = 1; i < n; ++i) gaps.push_back((g_starts[i] - g_starts[i - 1]) * 1000.0);
    double mean = 0;
    for (double g : gaps) mean += g;
    mean /= static_cast<double>(gaps.size());
    double var = 0;
    for (double g : gaps) var += (g - mean) * (g - mean);
    const double sd = std::sqrt(var / static_cast<double>(gaps.size()));
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    state.counters["frames"] = static_cast<double>(n);
    state.counters["fps_measured"] = static_cast<double>(n - 1) / (g_starts.back() - g_starts.front());
    state.counters["fps_counted"] = fps;
    state.counters["gap_mean_ms"] = mean;
    state.counters["gap_sd_ms"] = sd;
    state.counters["gap_min_ms"] = sorted.front();
    state.counters["gap_p99_ms"] = sorted[static_cast<size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
    state.counters["gap_max_ms"] = sorted.back();
    MainWindow_Destroy();
    run_flag = 0;
}
BENCHMARK(BM_FrameLoopAtSpeed60)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
