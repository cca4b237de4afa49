// Stand-in for the runtime core modules: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

#include <cstdio>

void Run_InitGlobals() {}
bool PrepareResources() { return true; }
void EndGame() {}
void DataFile_RemoveAll() {}
void FreeCarriedInstances() {}
void ObjectLists_Free() {}
void Script_Clear() {}
void TextureSlots_Free() {}
void InitGameFunctions() {}
void InitActionFunctions() {}
char* ChooseGameFile() {
    // No open dialog yet: say what the player needs instead of ending without a word.
    std::fprintf(stderr, "No game file: place data.win beside the player or pass -game FILE\n");
    return nullptr;
}
