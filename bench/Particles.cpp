// 10,000 particles with gravity, wiggle and three colours: one system update per step, and
// the system drawn into a frame. Reports the draw calls each frame cost. Run under Xvfb:
//   xvfb-run -a ./bench_Particles   (or bench/particles_vs_lua.sh for the ratio to Lua)
#include <benchmark/benchmark.h>

#include "Files/Base/Common.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Particle/Particle_Main.h"
#include "bench/BenchWindow.h"

namespace {

constexpr int32_t kParticles = 10000;

// A system of kParticles long-lived particles spread over the screen.
int32_t Fill() {
    Particle_ResetAll();
    Random_SetSeed(1);
    int32_t t = PartType_Create();
    PartType_SetShape(t, 1);
    PartType_SetSize(t, 0.1f, 0.2f, 0, 0.05f);
    PartType_SetSpeed(t, 0.5f, 2, 0, 0.5f);
    PartType_SetDirection(t, 0, 360, 0, 15);
    PartType_SetGravity(t, 0.01f, 270);
    PartType_SetColor3(t, 0x0000FF, 0x00FF00, 0xFF0000);
    PartType_SetAlpha2(t, 1, 0.2f);
    PartType_SetLife(t, 1000000, 1000000);
    int32_t s = PartSystem_Create();
    int32_t e = PartEmitter_Create(s);
    PartEmitter_SetRegion(s, e, 0, 640, 0, 480, 0, 0);
    PartEmitter_Burst(s, e, t, kParticles);
    return s;
}

void BM_ParticleUpdate(benchmark::State& state) {
    int32_t s = Fill();
    for (auto _ : state) PartSystem_Update(s);
    state.counters["particles"] = double(Particles_Count(s));
    Particle_ResetAll();
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond);

void BM_ParticleUpdateAndDraw(benchmark::State& state) {
    SDL_Window* win = bench::OpenWindow();
    if (!win) {
        state.SkipWithError("no window or device");
        return;
    }
    BuiltinImages_SetTable();
    Particle_CreateShapeTextures();
    int32_t s = Fill();
    uint64_t calls = 0, frames = 0;
    for (auto _ : state) {
        PartSystem_Update(s);
        bench::StartFrame();
        uint64_t before = Graphics::DrawCallCount();
        PartSystem_Draw(s);
        Graphics::Flush();
        calls += Graphics::DrawCallCount() - before;
        ++frames;
        GR_D3D_Finish_Frame(true);
    }
    state.counters["draw_calls_per_frame"] = frames ? double(calls) / double(frames) : 0.0;
    Particle_FreeAll();
    bench::CloseWindow(win);
}
BENCHMARK(BM_ParticleUpdateAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
