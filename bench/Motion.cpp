// Paths and motion planning: a grid search across a 200 x 200 grid with walls to go round, a
// 1,000-point smooth path built point by point, and a 1,000-step potential-field path.
// bench/motion_vs_lua.sh runs the same algorithms under lua5.4 and prints the ratios.
#include <benchmark/benchmark.h>

#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planner.h"
#include "Files/Object/Instance.h"
#include "Files/Path/Path_Class.h"
#include "Files/Run/Run_Commands.h"

// Walls down columns 50, 100 and 150, open at the bottom, the top and the bottom in turn: the
// search from the top-left to the bottom-right corner visits nearly every cell.
static int32_t WalledGrid() {
    const int32_t g = MotionGrid_Create(0, 0, 200, 200, 8, 8);
    for (int32_t c : {50, 100, 150}) {
        const bool openBottom = c != 100;
        for (int32_t r = 0; r < 200; ++r)
            if (openBottom ? r < 190 : r >= 10) MotionGrid_AddCell(g, c, r);
    }
    return g;
}

static void BM_GridPath200(benchmark::State& state) {
    const int32_t g = WalledGrid();
    CPath path;
    for (auto _ : state) {
        if (!MotionGrid_Path(g, &path, 4, 4, 1596, 1596, true)) state.SkipWithError("no path");
        benchmark::DoNotOptimize(path.GetPointCount());
    }
    MotionGrid_FreeAll();
}
BENCHMARK(BM_GridPath200)->Unit(benchmark::kMillisecond);

static void BM_SmoothPath1000(benchmark::State& state) {
    for (auto _ : state) {
        CPath path;
        path.SetKind(1);
        path.SetClosed(false);
        for (int i = 0; i < 1000; ++i) path.AddPoint(float(i * 10), float((i % 2) * 40), 100.0f);
        benchmark::DoNotOptimize(path.GetLength());
    }
}
BENCHMARK(BM_SmoothPath1000)->Unit(benchmark::kMillisecond);

// No room: every place is free, so the planner's own work is what is timed.
static void BM_PotentialPath1000(benchmark::State& state) {
    CInstance inst;
    CPath path;
    for (auto _ : state) {
        inst.SetPosition(0, 0);
        if (!Motion_PotentialPath(&inst, &path, 4000, 0, 4, 2, kObjectAll, false)) state.SkipWithError("not reached");
        benchmark::DoNotOptimize(path.GetPointCount());
    }
}
BENCHMARK(BM_PotentialPath1000)->Unit(benchmark::kMillisecond);
