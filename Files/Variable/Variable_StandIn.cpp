// Stand-in for the built-in variable table and the global store: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Variable_BuiltIn_Init() {}
void Variable_Global_Init() {}
void Variable_Free() {}
