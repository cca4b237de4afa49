// Stand-in for the CRC module: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void CRC_InitTable() {}
