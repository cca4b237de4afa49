// The debug-information file read beside one kept game, then used as the errors of that game's
// code use it: each code entry runs into its error, whose report finds the line in the pairs
// and shows it from the source text.
#include "FuzzSupport.h"
#include "Files/Code/Code_Code.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Object/Instance_List.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::vector<uint8_t> bytes = fuzz::PackBytecodeGame(fuzz::kDebuggedCreate, fuzz::kDebuggedStep);
    fuzz::KeepPlayer(fuzz::WriteFile("debugged.win", bytes.data(), bytes.size()), false, {}, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The file block as loading reads it: a memory-manager block of exactly the file.
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<int64_t>(size), false));
    std::memcpy(block, data, size);
    fuzz::Console().clear();
    ReadDebugChunks(block, size);
    CInstance* self = Instance_Find(100001);
    for (size_t i = 0; i < g_GameFile.code.size(); ++i) {
        Code_Error_Reset();
        Code_Error_SetShowMessages(false);
        CCode* code = CCode::FromIndex(static_cast<int32_t>(i), false);
        ScriptValue result{};
        Code_Execute(self, self, code, &result);
        MEM_FREE(result.str);
        delete code;
    }
    ReadDebugChunks(nullptr, 0);
    MEM_FREE(block);
    fuzz::DropMessages();
    return 0;
}
