// Stand-in for paths: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Path_Init() {}
