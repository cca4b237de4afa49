// The drawing switches, the view projection, frame bracketing, graphics start-up and reset, and
// reading pixels back from the screen.
#pragma once
#include <cstdint>

struct SDL_Window;

void GR_Set_Blend_Mode(int32_t mode);
void GR_Set_Blend_Mode_Ext(int32_t src, int32_t dst);
void GR_Set_Culling(bool flag);
void GR_Texture_Set_Interpolation(bool flag);
bool GR_Texture_Get_Interpolation();
void GR_Texture_Set_Blending(bool flag);
void GR_Texture_Set_Repeat(bool flag);
bool GR_Texture_Get_Repeat();
void GR_D3D_Set_Perspective_Flag(bool flag);
bool GR_D3D_Get_Perspective_Flag();
void GR_Set_Hidden(bool flag);
void GR_Set_Lighting(bool flag);
void GR_Set_Shading(bool flag);
void GR_Set_Fog(bool on, uint32_t colour, double start, double end);
void GR_D3D_Apply_States();
void GR_D3D_Set_Viewport(int32_t x, int32_t y, int32_t w, int32_t h);
void GR_D3D_Get_Viewport(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
void GR_D3D_Set_View_Projection(float x, float y, float w, float h, float angle);
// The last view area given to the projection: x, y, width, height, angle.
void GR_D3D_Get_View_Area(float out[5]);
void GR_D3D_Get_Screen_Size(int32_t* w, int32_t* h);
void GR_D3D_Set_Screen_Size(int32_t w, int32_t h);
bool GR_D3D_Start_Frame();
bool GR_D3D_Finish_Frame(bool present);
// The frame loop's form: finish and show the frame.
void GR_D3D_Finish_Frame();
bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t optionFlags);
bool GR_D3D_Reset();
void GR_D3D_Shutdown();
bool GR_D3D_Has_Device();
int64_t GR_D3D_Present_Time();
// Captures w x h pixels of the game's screen at (x, y) as a block of ARGB words (rows top-down)
// from the memory manager, or null; the size actually captured is stored in outW and outH.
uint32_t* GR_Screen_Capture(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outW, int32_t* outH);
// The colour at (x, y) of the game's screen as a script colour 0x00BBGGRR, 0 when unreadable.
uint32_t GR_Screen_Get_Pixel(int32_t x, int32_t y);
