// Stand-in for the bytecode VM's breakpoints: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void VM_AddBreakpoint(const char*, int32_t) {}
