// Stand-in for the part of the drawing layer that is not built yet (the d3d built-ins); it goes
// when its module comes.
#include "Files/Run/Run_Steps.h"

void InitD3DFunctions() {}
