// Stand-in for fonts: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Font_FreeAll() {}
