// Stand-in for the runtime core modules: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

#include <cstdio>

void DataFile_RemoveAll() {}
CDataFile* DataFile_FindByName(const char*) { return nullptr; }
void DataFile_Export(CDataFile*) {}
void DataFile_ExportTo(CDataFile*, const char*) {}
void DataFile_Discard(CDataFile*) {}
bool DataFile_Prepare() { return true; }
void TextureSlots_Free() {}
