// What sprites, backgrounds and fonts need from the drawing layer: texture-page entries, the
// texture table and the textured-quad writers. Each hook starts out as the drawing layer's own
// routine; tests put recorders in their place (ResetHooks puts the drawing layer back).
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"
#include "Files/Graphics/Graphics_Texture.h"

class CBitmap32;

// Once every chunk of the game file has been read (the texture-page entries come after the
// sprites, backgrounds and fonts that name them): numbers the entries to their pages
// (GR_Texture_Pages_Finish), then finds the entry of every game-file sprite frame, background
// and font by the file offset its record gave. False when one of those offsets names no entry
// of the TPAG list; the game cannot be drawn and its load fails.
bool Resources_Finish_Texture_Pages();

// The vertex layout of glyph quads: position, ARGB colour, texture coordinates.
struct GlyphVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(GlyphVertex) == 24, "the batch's textured vertex layout");

namespace SpriteGraphics {

// ---- texture table
extern int32_t (*TextureFromBitmap32)(CBitmap32* bitmap);  // -1 for none
// An encoded image held in memory; the image's size goes to *w, *h. -1 when it cannot be made.
extern int32_t (*TextureFromImage)(const uint8_t* data, int64_t size, int32_t* w, int32_t* h);
extern int32_t (*TextureFromAlpha)(int32_t w, int32_t h, const uint8_t* alpha);
extern void (*TextureFree)(int32_t index);
extern void (*TexturePreload)(int32_t index);

// ---- quad writers (colours 0x00BBGGRR, alpha 0..1, angles in radians)
extern void (*Draw)(int32_t tex, float x, float y);
extern void (*DrawTPE)(TexturePageEntry* e, float x, float y);
extern void (*DrawExt)(int32_t tex, float xo, float yo, float x, float y, float xs, float ys, float angle, int32_t colour, float alpha);
extern void (*DrawExtTPE)(TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, float angle, int32_t colour, float alpha);
extern void (*DrawPart)(int32_t tex, float left, float top, float w, float h, float x, float y, float xs, float ys, float angle, int32_t colour, float alpha);
extern void (*DrawPartTPE)(TexturePageEntry* e, float left, float top, float w, float h, float x, float y, float xs, float ys, float angle, int32_t colour, float alpha);
extern void (*DrawGeneral)(int32_t tex, float left, float top, float w, float h, float x, float y, float xs, float ys, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
extern void (*DrawGeneralTPE)(TexturePageEntry* e, float left, float top, float w, float h, float x, float y, float xs, float ys, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
extern void (*DrawTiled)(int32_t tex, float xo, float yo, float x, float y, float xs, float ys, bool htiled, bool vtiled, float left, float top, float w, float h, int32_t colour, float alpha);
extern void (*DrawTiledTPE)(TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, bool htiled, bool vtiled, float left, float top, float w, float h, int32_t colour, float alpha);
extern void (*DrawPosTPE)(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int32_t colour, float alpha);

// ---- glyph batch: n vertices of a triangle list on a texture; the texture's inverse width and
// height go to *iw, *ih. Null when nothing can be reserved.
extern GlyphVertex* (*AllocGlyphVertices)(int32_t textureIndex, int32_t n, float* iw, float* ih);
extern void (*FreeGlyphVertices)(int32_t n);
// The z that 2D drawing writes into every vertex.
extern float (*DrawDepth)();

// Puts every hook back to its neutral default.
void ResetHooks();

}  // namespace SpriteGraphics

// Drawing state read by sprite culling: the room rectangle of the view being drawn, the 3D
// flag, the surface target (-1: the screen) and whether game code's own projection or a
// surface target is active.
struct SpriteDrawState {
    int32_t viewLeft = -100000000, viewTop = -100000000;
    int32_t viewRight = 100000000, viewBottom = 100000000;
    bool mode3D = false;
    int32_t surfaceTarget = -1;
    bool projectionOverride = false;
};
extern SpriteDrawState g_SpriteDrawState;

// Degrees to radians as drawing does it: the single-precision pi, in double, stored as a float.
inline float Sprite_Radians(float degrees) { return float(double(degrees) * 3.1415927410125732 / 180.0); }
