// Stand-in for the parts of the drawing layer that are not built yet (view mapping and the d3d
// built-ins); each goes when its module comes.
#include "Files/Run/Run_Steps.h"

void GR_View_Map_Clear() {}
void InitD3DFunctions() {}
