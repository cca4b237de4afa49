// The game file's readers on one kept player: the header pre-scan with its fix-ups, every
// chunk reader behind the dispatcher, the texture pages, the room order and the compiling of
// the code the chunks name, as loading runs them; the last byte picks the executor. What the
// readers built is freed after each input, the player itself stays.
#include "FuzzSupport.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace {

// Texture slots the kept player holds itself; the pages, sprites and fonts of an input take
// the ones after them.
int32_t g_playerTextures = 0;

void FreeGame() { FreeLoadedGame(g_playerTextures); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::vector<uint8_t> bytes = fuzz::PackGame("a = 1");
    fuzz::KeepPlayer(fuzz::WriteFile("kept.win", bytes.data(), bytes.size()));
    EndGame();
    InstanceTable_DeleteAll();
    FreeCarriedInstances();
    ObjectLists_Free();
    FreeGame();
    g_playerTextures = GR_Texture_Count();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    new_exec_flag = (data[size - 1] & 1) ? 0 : 1;
    fuzz::Console().clear();
    Code_Error_Reset();
    if (!g_GameFile.AdoptCopy(data, size - 1)) return 0;
    // The kept player's registry holds every built-in family already.
    g_GameFile.functionsRegistered = true;
    if (PreScanChunks(g_GameFile.block, g_GameFile.size) && LoadGameData()) {
        // A compile error is reported as the player reports it, without the error form's
        // pauses.
        Code_Error_SetShowMessages(false);
        const bool code = g_GameFile.hasBytecode;
        Script_Prepare(code) && TimeLine_Prepare(code) && Object_Prepare(code) && Room_Prepare(code);
    }
    FreeGame();
    fuzz::DropMessages();
    return 0;
}
