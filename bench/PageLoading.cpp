// A game of about 100 MB of PNG texture pages from start-up to its first frame, in the player
// itself (this process), beside reading the same file whole: both in GB/s of page data.
// Run under an X server (xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Port/Dialogs/Dialogs.h"
#include "support/RunInProcess.h"
#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"
#include "writer/TextureChunks.h"

namespace {

constexpr int kSide = 2048;

struct Game {
    std::string path;
    uint64_t pageBytes = 0;
};

// Pages of noise over smooth colour, which compress about as badly as painted art does; with
// no pages, the same game for the start-up's own cost.
Game Make(bool pagesToo) {
        Game out;
        tavw::GameWriter w;
        w.General().gameName = "TavelorinBench";
        std::mt19937 random(20261219);
        std::vector<uint32_t> px(size_t(kSide) * kSide);
        auto& pages = w.Section<tavw::TexturePagesSection>().pages;
        while (pagesToo && out.pageBytes < 100u << 20) {
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    px[size_t(y) * kSide + x] = 0xFF000000u | uint32_t(x / 8) << 16 | uint32_t(y / 8) << 8 | (random() & 0xFF);
            pages.push_back(tavw::MakePng(kSide, kSide, px.data()));
            out.pageBytes += pages.back().size();
        }
        tavw::RoomDesc r;
        r.name = "first";
        w.General().roomOrder.push_back(w.Section<tavw::RoomSection>().Add(r));
        std::vector<uint8_t> bytes;
        std::string error;
        if (!w.Build(&bytes, &error)) return out;
        out.path = pagesToo ? "/tmp/tav_bench_pages.win" : "/tmp/tav_bench_nopages.win";
        if (FILE* f = std::fopen(out.path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return out;
}
const Game& Made() {
    static Game g = Make(true);
    return g;
}

void Report(benchmark::State& state, uint64_t bytes) {
    state.counters["GB_per_s"] = benchmark::Counter(double(bytes) * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
    state.counters["page_MB"] = double(bytes) / 1e6;
}

void BM_ReadTheFile(benchmark::State& state) {
    const Game& g = Made();
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        FILE* f = std::fopen(g.path.c_str(), "rb");
        if (!f) break;
        while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) {
        }
        std::fclose(f);
    }
    Report(state, g.pageBytes);
}

std::string g_console;
// One start of the game to its first frame, in seconds; negative when it did not start.
double StartOnce(const Game& g) {
    const auto t0 = std::chrono::steady_clock::now();
    inproc::Start({"Tavelorin", "-game", g.path}, nullptr);
    if (run_flag == 1) inproc::Frame();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const bool ran = run_flag == 1;
    inproc::Stop();
    g_console.clear();
    return ran ? took : -1;
}
void StartToFirstFrame(benchmark::State& state, const Game& g) {
    Console_SetCapture(&g_console);
    Dialogs_SetResponder([](const DialogRequest&) { return 0; });
    for (auto _ : state) {
        const double took = StartOnce(g);
        if (took < 0) {
            state.SkipWithError("the game did not start");
            break;
        }
        state.SetIterationTime(took);
    }
    Dialogs_SetResponder(nullptr);
    Console_SetCapture(nullptr);
    Report(state, g.pageBytes);
}
void BM_StartToFirstFrame(benchmark::State& state) { StartToFirstFrame(state, Made()); }
// The pages' own share of the start: each round starts the game without pages and then with
// them, back to back, and the page data is counted against the median of the rounds'
// differences. (The least difference says nothing: the start's own spread between rounds is
// larger than the pages' share, so it can be below zero.)
void BM_PagesOwnShare(benchmark::State& state) {
    static Game without = Make(false);
    const Game& with = Made();
    Console_SetCapture(&g_console);
    Dialogs_SetResponder([](const DialogRequest&) { return 0; });
    std::vector<double> shares;
    for (auto _ : state) {
        const double a = StartOnce(without), b = StartOnce(with);
        if (a < 0 || b < 0) {
            state.SkipWithError("the game did not start");
            break;
        }
        shares.push_back(b - a);
        state.SetIterationTime(b - a > 0 ? b - a : 1e-6);
    }
    Dialogs_SetResponder(nullptr);
    Console_SetCapture(nullptr);
    if (shares.empty()) return;
    std::sort(shares.begin(), shares.end());
    const double median = shares[shares.size() / 2];
    state.counters["share_ms_median"] = median * 1e3;
    state.counters["GB_per_s_median"] = median > 0 ? double(with.pageBytes) / median / 1e9 : 0;
}
// The start-up without pages: what of the time above is not page loading.
void BM_StartWithoutPages(benchmark::State& state) {
    static Game g = Make(false);
    StartToFirstFrame(state, g);
}

// The device's part alone: a page texture made, filled and uploaded as the loader does, with no
// decoding; the bound the main thread sets on the whole (a software rasterizer here).
void BM_UploadPagesOnly(benchmark::State& state) {
    const Game& g = Made();
    SDL_Window* win = bench::OpenWindow();
    if (!win) {
        state.SkipWithError("no window (run under an X server)");
        return;
    }
    const int pages = int(g.pageBytes / (uint64_t(kSide) * kSide * 4) + 1);
    uint64_t uploaded = 0;
    for (auto _ : state) {
        for (int p = 0; p < pages; ++p) {
            uint32_t pitch = 0;
            uint64_t room = 0;
            uint8_t* bits = Graphics::NewPageMemory(kSide, kSide, &pitch, &room);
            if (!bits) break;
            std::memset(bits, p, size_t(pitch) * kSide);
            Graphics::FreeTexture(Graphics::PageTextureFrom(bits, kSide, kSide));
            uploaded += uint64_t(pitch) * kSide;
        }
    }
    state.counters["GB_per_s"] = benchmark::Counter(double(uploaded) / 1e9, benchmark::Counter::kIsRate);
    bench::CloseWindow(win);
}

BENCHMARK(BM_ReadTheFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_StartWithoutPages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_PagesOwnShare)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();
BENCHMARK(BM_UploadPagesOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
