// Stand-in for the built-in constants: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Code_Constant_AddBuiltIns() {}
void Code_Constant_Free() {}
bool Code_Constant_Prepare() { return true; }
