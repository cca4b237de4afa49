// Saved games read into one kept game, as game_load reads them; a save that loads is played
// for a step, drawn, and the kept game's own snapshot put back, which frees every room and
// instance the save made.
#include "FuzzSupport.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Support/Support_Stream.h"
#include "writer/GameWriter.h"

namespace {
// The kept game as it stood after its first frame.
CStream* g_snapshot = nullptr;

bool Load(const void* bytes, int64_t size) {
    CStream st;
    st.Write(bytes, size);
    st.SetPosition(0);
    return LoadGame_FromStream(&st);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The game that wrote the starting save (same game id, objects and rooms), in a small window
    // so that drawing a loaded room takes little of an input's time.
    std::vector<uint8_t> bytes = fuzz::PackGame("score = 7; global.k = \"kept\"; a[2, 3] = 1",
                                                "x += 1; if (keyboard_key == vk_left) y += 1; if (mouse_button) y = mouse_y",
                                                [](tavw::GameWriter& w) { w.General().width = w.General().height = 16; });
    fuzz::KeepPlayer(fuzz::WriteFile("loader.win", bytes.data(), bytes.size()));
    g_snapshot = new CStream();
    SaveGame_Write(g_snapshot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Console().clear();
    Code_Error_Reset();
    Code_Error_SetShowMessages(false);
    if (Load(data, static_cast<int64_t>(size))) {
        fuzz::Step(true);
        Code_Error_Reset();
        if (!Load(g_snapshot->GetBuffer(), g_snapshot->GetPosition())) std::abort();
    }
    fuzz::DropMessages();
    return 0;
}
