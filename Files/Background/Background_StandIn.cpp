// Stand-in for backgrounds: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Background_FreeAll() {}
bool Background_Load(FileView) { return true; }
void Background_Clear() {}
void Background_InitTextures() {}
