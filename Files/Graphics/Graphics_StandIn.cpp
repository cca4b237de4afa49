// Stand-in for the parts of the drawing layer that are not built yet (view mapping, the splash
// picture, the default font, the graphics built-ins); each goes when its module comes.
#include "Files/Run/Run_Steps.h"

void GR_View_Map_Clear() {}
void GR_Draw_BuiltinSplash() {}
void InitGraphicsFunctions() {}
void InitD3DFunctions() {}
// Succeeds without a device: drawing comes with the graphics module.
bool GR_D3D_Init(int32_t, int32_t, uint32_t) { return true; }
void Room_Draw() {}
