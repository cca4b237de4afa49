// Stand-in for the runtime core modules: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

#include <cstdio>

void TextureSlots_Free() {}
