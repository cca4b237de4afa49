// Stand-in for the drawing layer: does nothing until that module is built; the module replaces
// this file.
#include "Files/Run/Run_Steps.h"

void BuiltinImages_SetTable() {}
void GR_Reset_Circle_Precision() {}
void GR_View_Map_Clear() {}
void GR_D3D_Start_Frame() {}
void GR_D3D_Finish_Frame() {}
void GR_Draw_Clear(uint32_t) {}
void GR_Draw_BuiltinSplash() {}
void GR_Texture_Shutdown() {}
void GR_Text_Free_Default_Font() {}
void GR_D3D_Shutdown() {}
namespace Graphics {
void ShutdownDisplay() {}
}  // namespace Graphics
void InitGraphicsFunctions() {}
void InitD3DFunctions() {}
bool TexturePages_Load(FileView) { return true; }
bool Textures_Load(FileView) { return true; }
// Succeeds without a device: drawing comes with the graphics module.
bool GR_D3D_Init(int32_t, int32_t, uint32_t) { return true; }
void Room_Draw() {}
