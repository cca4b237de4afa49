// 10,000 textured sprites from one texture page per frame, drawn, composed and presented.
// Reports frames per second and the draw calls each frame cost. Run under Xvfb:
//   xvfb-run -a ./bench_Sprites
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"

namespace {

void BM_TenThousandSprites(benchmark::State& state) {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
    GraphicsHooks::HalfPixelSize = [](int32_t* w, int32_t* h) {
        *w = 640;
        *h = 480;
        return true;
    };
    if (!win || !GR_D3D_Init(win, 640, 480, 0)) {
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
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, 640, 480);
        GR_D3D_Set_View_Projection(0, 0, 640, 480, 0);
        GR_Draw_Clear(0);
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
    GR_Texture_Shutdown();
    Graphics::ShutdownDisplay();
    GR_D3D_Shutdown();
    SDL_DestroyWindow(win);
}
BENCHMARK(BM_TenThousandSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
