// 10,000 textured sprites from one texture page per frame, drawn, composed and presented.
// Reports frames per second and the draw calls each frame cost. Beside it, the texture table
// alone: slots made by the 12,500 and by the 50,000, each set freed from the middle and taken
// again; a steady rate across the two sizes is linear cost. Run under Xvfb:
//   xvfb-run -a ./bench_Sprites
#include <benchmark/benchmark.h>

#include <vector>

#include "Files/Graphics/Graphics_Texture.h"
#include "bench/BenchWindow.h"

namespace {

void BM_TenThousandSprites(benchmark::State& state) {
    SDL_Window* win = bench::OpenWindow();
    if (!win) {
        state.SkipWithError("no window or device");
        return;
    }
    // A 256 x 256 page of 16 sprites of 64 x 64.
    std::vector<uint8_t> page = {'R', 'A', 'W', ' ', 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t c[4] = {uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
            page.insert(page.end(), c, c + 4);
        }
    int32_t slot = GR_Texture_Load_Page(page.data(), page.size());
    std::vector<TexturePageEntry> entries;
    for (int i = 0; i < 16; ++i)
        entries.push_back({int16_t((i % 4) * 64), int16_t((i / 4) * 64), 64, 64, 0, 0, 64, 64, 64, 64, int16_t(slot)});
    uint64_t calls = 0, frames = 0;
    for (auto _ : state) {
        bench::StartFrame();
        uint64_t before = Graphics::DrawCallCount();
        for (int i = 0; i < 10000; ++i)
            GR_Texture_Draw_Ext_TPE(&entries[i & 15], 32, 32, float((i * 37) % 640), float((i * 53) % 480), 0.5f,
                                    0.5f, float(i % 7) * 0.3f, 0xFFFFFF, 1.0f);
        Graphics::Flush();
        calls += Graphics::DrawCallCount() - before;
        ++frames;
        GR_D3D_Finish_Frame(true);
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["draw_calls_per_frame"] = frames ? double(calls) / double(frames) : 0.0;
    bench::CloseWindow(win);
}
BENCHMARK(BM_TenThousandSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

// Slots around no device texture, so that only the table is measured: n made, every other one
// freed, and n / 2 made again into the lowest free ones.
void BM_TextureSlots(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        GR_Texture_Reset_Table();
        for (int32_t i = 0; i < n; ++i) GR_Texture_Wrap(nullptr, 1, 1);
        for (int32_t i = n / 4; i < n; i += 2) GR_Texture_Free(i);
        for (int32_t i = n / 4; i < n; i += 2) benchmark::DoNotOptimize(GR_Texture_Wrap(nullptr, 1, 1));
    }
    GR_Texture_Reset_Table();
    state.counters["slots_per_s"] = benchmark::Counter(double(state.iterations()) * (n + (n * 3 / 8)),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextureSlots)->Arg(12500)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
