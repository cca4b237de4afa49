// Stand-in for physics: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Physics_InstallAssertHandler() {}
void InitPhysicsFunctions() {}
