// Stand-in for motion planning: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void MotionGrid_FreeAll() {}
