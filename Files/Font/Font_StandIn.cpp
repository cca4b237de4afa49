// Stand-in for fonts: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Font_FreeAll() {}
bool Font_Load(FileView) { return true; }
void Font_Clear() {}
void Font_InitTextures() {}
