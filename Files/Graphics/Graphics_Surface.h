// Surfaces: off-screen images game code makes, draws into and draws with. Each is a texture
// slot whose device texture is a render target. Targets do not nest: making a surface the
// target saves the screen's viewport and view, resetting the target puts them back.
#pragma once
#include <cstdint>

class TBitmap;
struct Texture;

struct SurfaceSlot {
    int32_t textureIndex;  // -1 once freed
    int32_t width, height;
    uint8_t inUse;
};

// A new surface index; -1 for a size below 1 or above the device's largest texture, or when
// its texture cannot be made. A freed index is taken again first.
int32_t GR_Surface_Create(int32_t w, int32_t h);
bool GR_Surface_Exists(int32_t index);
int32_t GR_Surface_Get_Width(int32_t index);
int32_t GR_Surface_Get_Height(int32_t index);
int32_t GR_Surface_Get_Texture(int32_t index);
// The surface's device texture; null for a bad or free index.
Texture* GR_Surface_Get_D3D(int32_t index);
// The surface drawing goes into; -1 for the screen.
int32_t GR_Surface_Get_Target();
// Whether drawing goes into a surface (the 3D projections also set and clear it).
bool GR_Surface_Drawing_Into();
bool GR_Surface_Set_Target(int32_t index);
bool GR_Surface_Reset_Target();
// The frame end has popped every render target: drawing goes to the screen again.
void GR_Surface_Frame_Ended();

// Drawing a surface; nothing for a bad or free index or for the surface being drawn into.
void GR_Surface_Draw(int32_t index, float x, float y);
void GR_Surface_Draw_Ext(int32_t index, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
void GR_Surface_Draw_Stretched(int32_t index, float x, float y, float w, float h, uint32_t colour, float alpha);
void GR_Surface_Draw_Part(int32_t index, float left, float top, float w, float h, float x, float y, float xs, float ys,
                          uint32_t colour, float alpha);
void GR_Surface_Draw_General(int32_t index, float left, float top, float w, float h, float x, float y, float xs,
                             float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Surface_Draw_Tiled(int32_t index, float x, float y, float xs, float ys, bool htiled, bool vtiled,
                           float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                           float alpha);

// The rectangle, clipped to the surface, as ARGB words (rows top-down) from the memory
// manager; null when nothing can be read. *outW and *outH get the size read.
uint32_t* GR_Surface_Read(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outW, int32_t* outH);
// A new 32-bit bitmap of the rectangle as far as it lies on the surface, or null.
TBitmap* GR_Surface_To_Bitmap(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h);
// Copies a part of one surface into another (or into itself) at (x, y).
void GR_Surface_Copy(int32_t dst, int32_t x, int32_t y, int32_t src, int32_t left, int32_t top, int32_t w, int32_t h);

void GR_Surface_Free(int32_t index);
// Every surface in use, freed (a device reset: game code makes them again).
void GR_Surface_Free_All();
// Frees the table itself (shut-down, tests).
void GR_Surface_Shutdown();
