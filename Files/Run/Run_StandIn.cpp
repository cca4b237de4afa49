// Stand-in for the runtime core modules: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void DataFile_RemoveAll() {}
bool DataFile_Prepare() { return true; }
void TextureSlots_Free() {}
void InitActionFunctions() {}
char* ChooseGameFile() { return nullptr; }
