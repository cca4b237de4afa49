// Stand-in for paths: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Path_Init() {}
bool Path_Load(FileView) { return true; }
void Path_Clear() {}
// No path exists until paths are loaded.
bool Path_Exists(int32_t) { return false; }
// No path built-ins until paths exist.
void InitPathFunctions() {}
