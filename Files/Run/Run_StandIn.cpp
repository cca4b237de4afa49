// Stand-in for the runtime core modules: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Run_InitGlobals() {}
void IO_Init() {}
void IO_Finish() {}
bool InitGraphics() { return true; }
bool PrepareResources() { return true; }
void Run_Start() {}
void EndGame() {}
void DataFile_RemoveAll() {}
void FreeCarriedInstances() {}
void ObjectLists_Free() {}
void Script_Clear() {}
void TextureSlots_Free() {}
void InitGameFunctions() {}
void InitActionFunctions() {}
char* ChooseGameFile() { return nullptr; }
