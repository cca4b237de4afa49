// Stand-in for sprites and the resource built-ins: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Sprite_FreeAll() {}
void InitResourceFunctions() {}
bool Sprite_Load(FileView) { return true; }
void Sprite_Clear() {}
void Sprite_InitTextures() {}
