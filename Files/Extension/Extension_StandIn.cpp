// Stand-in for extension packages: no package is read, so preparing, starting and ending them
// succeeds; the module replaces this file.
#include "Files/Run/Run_Steps.h"

bool Extension_Load(FileView) { return true; }
bool Extension_Prepare() { return true; }
bool Extension_CallInitFunctions() { return true; }
bool Extension_CallFinalFunctions() { return true; }
