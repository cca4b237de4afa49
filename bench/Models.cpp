// A 1,024-triangle model (an ellipsoid of 32 steps) drawn 500 times a frame from its recorded
// vertex buffers, against the same ellipsoid drawn immediately 500 times, in the same run.
// Reports the time of each kind of frame and their ratio. Run under Xvfb:
//   xvfb-run -a ./bench_Models
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>

#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_3D_Model.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"

namespace {

constexpr int kDraws = 500;

double FrameSeconds(bool recorded, int32_t model, int draws = kDraws) {
    const auto t0 = std::chrono::steady_clock::now();
    GR_D3D_Start_Frame();
    GR_D3D_Set_Viewport(0, 0, 640, 480);
    GR_3D_Set_Projection_Ortho(0, 0, 640, 480, 0);
    GR_Draw_Clear(0);
    GR_3D_Clear_Depth();
    for (int i = 0; i < draws; ++i) {
        const float x = float((i * 37) % 600), y = float((i * 53) % 440);
        if (recorded)
            Model_Get(model)->Draw(x, y, 0, -1);
        else
            GR_3D_Draw_Ellipsoid(x, y, 0, x + 6, y + 6, 6, -1, 1, 1, 32);
    }
    Graphics::Flush();
    GR_D3D_Finish_Frame(true);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RecordedModelAgainstImmediateShapes(benchmark::State& state) {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
    if (!win || !GR_D3D_Init(win, 640, 480, 0)) {
        state.SkipWithError("no window or device");
        return;
    }
    GR_3D_Set_Mode(true);
    GR_Draw_Set_Alpha(1);
    GR_Draw_Set_Color(0xFFFFFF);
    const int32_t model = Model_Create();
    const float p[9] = {0, 0, 0, 6, 6, 6, 1, 1, 32};
    Model_Command(model, 13, p, 9);
    FrameSeconds(true, model);  // compiles the model
    // The frame's own cost (clear, compose, present) is measured apart and taken off both.
    double recorded = 0, immediate = 0, empty = 0;
    for (auto _ : state) {
        recorded += FrameSeconds(true, model);
        immediate += FrameSeconds(false, model);
        empty += FrameSeconds(false, model, 0);
    }
    recorded -= empty;
    immediate -= empty;
    const double n = double(state.iterations());
    state.counters["recorded_ms"] = recorded / n * 1000;
    state.counters["immediate_ms"] = immediate / n * 1000;
    state.counters["empty_frame_ms"] = empty / n * 1000;
    state.counters["ratio"] = recorded > 0 ? immediate / recorded : 0;
    GR_3D_Set_Mode(false);
    GR_Texture_Shutdown();
    Graphics::ShutdownDisplay();
    GR_D3D_Shutdown();
    SDL_DestroyWindow(win);
}
BENCHMARK(BM_RecordedModelAgainstImmediateShapes)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
