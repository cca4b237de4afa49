// Stand-in for the file and data-structure built-ins: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void File_CloseAllBinaryFiles() {}
void InitFileFunctions() {}
