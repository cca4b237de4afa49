// Stand-in for the resource built-ins: registers only the path rows until that family is
// built; the family replaces this file and calls InitPathFunctions at the paths' place.
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_Steps.h"

void InitResourceFunctions() { InitPathFunctions(); }
