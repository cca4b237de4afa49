// Stand-in for the system services (high scores, platform services): does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void Zuno_Shutdown() {}
void InitZunoFunctions() {}
void Zuno_Step() {}
