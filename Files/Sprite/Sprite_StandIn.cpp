// Stand-in for the resource built-ins: registers nothing until that family is built; the
// family replaces this file.
#include "Files/Run/Run_Steps.h"

void InitResourceFunctions() {}
