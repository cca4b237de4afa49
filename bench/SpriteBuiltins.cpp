// 10,000 draw_sprite_ext calls from one draw event against the same sprite drawn by 10,000
// instances, both in a game packed by the writer and played by the player's own start-up and
// frame loop. Prints each frame rate and their ratio (aim: 0.8 or better). Run under an X
// server (xvfb-run), from the Release build (make bench).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Port/Dialogs/Dialogs.h"
#include "Win32/TavelorinM.h"
#include "writer/GameChunksWriter.h"
#include "writer/GameWriter.h"
#include "writer/ObjectRoomWriter.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace {

// Counts only the timed frames; Play runs ten more before them.
constexpr int kFrames = 120;

// A 640 x 480 game with one 8 x 8 sprite; `drawer` events and the room's creation code make
// the load.
std::string Pack(const std::string& dir, const std::string& name, const std::vector<tavw::ObjectEventDesc>& events,
                 int32_t sprite, const std::string& roomCode, int32_t placed) {
    tavw::GameWriter w;
    w.General().gameName = "TavelorinSpriteBench";
    // The placed instances take the ids from 100001 up, so this is the last id in use: 100001 when
    // one is placed.
    w.General().lastInstanceId = 100000 + placed;
    std::vector<uint32_t> px(64, 0xFFFF8040u);
    w.Section<tavw::TexturePagesSection>().pages.push_back(tavw::MakeRawBlock(8, 8, 0, px.data()));
    tavw::SpriteInfo s;
    s.name = "spr";
    s.width = s.height = 8;
    // The edges are inclusive, so a sprite 8 wide ends at 7.
    s.right = s.bottom = 7;
    s.precise = false;
    // The frame holds the index that Add returns for the page item. The item's last number, 0, is
    // the index of the page pushed above.
    s.frames = {w.Section<tavw::TexturePageItemsSection>().Add({0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0})};
    w.Section<tavw::SpriteSection>().sprites.push_back(s);
    tavw::ObjectDesc o;
    o.name = "obj";
    // With -1 the object has no sprite of its own, so in that game only its draw event draws.
    o.sprite = sprite;
    o.events = events;
    w.Section<tavw::ObjectSection>().Add(o);
    tavw::RoomDesc r;
    r.name = "rm";
    r.speed = 100000;  // as fast as it can draw
    r.source = roomCode;
    for (int32_t i = 0; i < placed; ++i) r.instances.push_back({0, 0, 0, 100001 + i});
    w.General().roomOrder.push_back(w.Section<tavw::RoomSection>().Add(r));
    std::vector<uint8_t> bytes;
    std::string error;
    if (!w.Build(&bytes, &error)) return std::string();
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return path;
}

// Frames a second over kFrames frames, after a few to settle.
double Play(const std::string& file, const std::vector<std::string>& options) {
    // Answers each dialog with 0 at once, so that no message box holds up the run.
    Dialogs_SetResponder([](const DialogRequest&) { return 0; });
    std::vector<std::string> args = {"Tavelorin", "-game", file};
    args.insert(args.end(), options.begin(), options.end());
    // The pointers lead into the strings of args, so args has to be complete before this loop and
    // must outlive the parsing.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ParseArguments(static_cast<int>(argv.size()), argv.data());
    Game_Install();
    InitPlayer();
    // Cleared so that a value left by an earlier game cannot start the loop; only a start-up that
    // sets it to 1 does.
    run_flag = 0;
    StartPlayer();
    double fps = 0;
    // Runs 130 frames at most: 0 to 9 settle, the clock starts before frame 10 and is read after
    // frame 129. A game that ends sooner leaves fps at 0, which Run takes as a failure.
    for (int frame = 0; run_flag == 1 && frame < 10 + kFrames; ++frame) {
        static std::chrono::steady_clock::time_point start;
        if (frame == 10) start = std::chrono::steady_clock::now();
        RunFrame();
        ProcessMessages();
        if (frame == 9 + kFrames)
            fps = kFrames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Takes the whole player down again, because the next call starts another game in the same
    // process.
    run_flag = 0;
    EndGame();
    QuitPlayer();
    MainWindow_PostQuit();
    FreePlayer();
    Dialogs_SetResponder(nullptr);
    return fps;
}

void Run(benchmark::State& state, const std::vector<std::string>& options) {
    // mkdtemp writes the final name over the six X's, so this has to be a writable array.
    char buf[] = "/tmp/tav_sprite_bench_XXXXXX";
    if (!mkdtemp(buf)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = buf;
    // One instance without a sprite makes all the calls. They fill 80 columns, 8 pixels apart, and
    // 125 rows, 3 pixels apart: call 9999 lands at (632, 372).
    const std::string calls = Pack(dir, "calls.win",
                                   {{8, 0, -1, "for (i = 0; i < 10000; i += 1) draw_sprite_ext(spr, 0, (i mod 80) * 8, (i div 80) * 3, 1, 1, 0, c_white, 1)"}},
                                   -1, "", 1);
    // The room's code creates 9,999 instances, which with the placed one make 10,000, on the same
    // grid as the calls.
    const std::string instances =
        Pack(dir, "instances.win", {}, 0, "for (i = 0; i < 9999; i += 1) instance_create((i mod 80) * 8, (i div 80) * 3, obj)", 1);
    double a = 0, b = 0;
    for (auto _ : state) {
        a = Play(calls, options);
        b = Play(instances, options);
    }
    std::filesystem::remove_all(dir);
    // Also keeps the ratio below from dividing by zero.
    if (a <= 0 || b <= 0) {
        state.SkipWithError("a game did not run (run under an X server)");
        return;
    }
    state.counters["fps_draw_sprite_ext"] = a;
    state.counters["fps_instances"] = b;
    state.counters["ratio"] = a / b;
}

void BM_DrawSpriteExtAgainstInstances_VM(benchmark::State& state) { Run(state, {}); }
void BM_DrawSpriteExtAgainstInstances_Tree(benchmark::State& state) { Run(state, {"-oldexec"}); }
// One iteration is enough, since it plays both games through. Its time includes their start-up, so
// the result is in the counters.
BENCHMARK(BM_DrawSpriteExtAgainstInstances_VM)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSpriteExtAgainstInstances_Tree)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
