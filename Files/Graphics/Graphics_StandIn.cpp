// Stand-in for the parts of the drawing layer that are not built yet (the splash picture, the
// d3d built-ins); each goes when its module comes.
#include "Files/Run/Run_Steps.h"

void GR_Draw_BuiltinSplash() {}
void InitD3DFunctions() {}
