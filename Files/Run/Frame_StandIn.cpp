// Stand-in for the frame loop: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void RunFrame() { run_flag = 0; }
