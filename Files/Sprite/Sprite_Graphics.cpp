/*
 * Routes the texture, quad and glyph calls of sprites, backgrounds and fonts through a set of
 * global function pointers, and completes resource loading once texture pages can be built. Most
 * of the local functions behind the pointers only forward to a GR_Texture routine and convert
 * colours; the image loader and the glyph reservation also look up the texture slot to hand back
 * sizes. The pointers are shared by the whole program, so an assignment to one changes what its
 * callers reach from then on, until ResetHooks assigns it again.
 */
#include "Files/Sprite/Sprite_Graphics.h"

#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"

// Until something sets a view, the rectangle reaches 100000000 units each way from the origin and
// the surface target is -1.
SpriteDrawState g_SpriteDrawState;

bool Resources_Finish_Texture_Pages() {
    // The chain runs left to right and stops at the first failure. Pages come first because the
    // three resolve steps work on their entries, and the rooms are stretched only when all four
    // steps succeeded.
    if (!(GR_Texture_Pages_Finish() && Sprite_ResolveEntries() && Background_ResolveEntries() && Font_ResolveEntries()))
        return false;
    // The rooms were read before the backgrounds had sizes.
    Room_StretchBackgrounds();
    return true;
}

namespace SpriteGraphics {

namespace {
int32_t BitmapTexture(CBitmap32* b) { return GR_Texture_Create_From_Bitmap32(b); }
// Both sizes are cleared before the first test, so each failing return gives -1 together with a
// size of 0 by 0. Either size pointer may be null.
int32_t ImageTexture(const uint8_t* data, int64_t size, int32_t* w, int32_t* h) {
    if (w) *w = 0;
    if (h) *h = 0;
    if (!data || size <= 0) return -1;
    // The cast is there because the drawing layer takes a non-const pointer. The size is known to
    // be positive here, so making it unsigned keeps its value.
    int32_t t = GR_Texture_Create_From_Image(const_cast<uint8_t*>(data), uint64_t(size));
    TextureSlot* s = GR_Texture_Get_Slot(t);
    // The new index is not tested itself; a null slot is what counts as a failed image.
    if (!s) return -1;
    if (w) *w = s->width;
    if (h) *h = s->height;
    return t;
}
int32_t AlphaTexture(int32_t w, int32_t h, const uint8_t* a) { return GR_Texture_Create_From_Alpha(w, h, a); }
void FreeTexture(int32_t t) { GR_Texture_Free(t); }
void PreloadTexture(int32_t t) { GR_Texture_Preload(t); }
void PlainDraw(int32_t t, float x, float y) { GR_Texture_Draw(t, x, y); }
void PlainDrawTPE(TexturePageEntry* e, float x, float y) { GR_Texture_Draw_TPE(e, x, y); }
// Colours arrive signed and leave unsigned with the same 32 bits, so -1 is passed on as
// 0xFFFFFFFF. The other quad writers below convert theirs the same way.
void Ext(int32_t t, float xo, float yo, float x, float y, float xs, float ys, float a, int32_t c, float al) {
    GR_Texture_Draw_Ext(t, xo, yo, x, y, xs, ys, a, uint32_t(c), al);
}
void ExtTPE(TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, float a, int32_t c, float al) {
    GR_Texture_Draw_Ext_TPE(e, xo, yo, x, y, xs, ys, a, uint32_t(c), al);
}
// The source rectangle (l, tp, w, h) comes before the position, scale and angle. All are floats,
// so the compiler cannot catch two swapped arguments.
void Part(int32_t t, float l, float tp, float w, float h, float x, float y, float xs, float ys, float a, int32_t c, float al) {
    GR_Texture_Draw_Part(t, l, tp, w, h, x, y, xs, ys, a, uint32_t(c), al);
}
void PartTPE(TexturePageEntry* e, float l, float tp, float w, float h, float x, float y, float xs, float ys, float a, int32_t c,
             float al) {
    GR_Texture_Draw_Part_TPE(e, l, tp, w, h, x, y, xs, ys, a, uint32_t(c), al);
}
void General(int32_t t, float l, float tp, float w, float h, float x, float y, float xs, float ys, float a, int32_t c1,
             int32_t c2, int32_t c3, int32_t c4, float al) {
    GR_Texture_Draw_General(t, l, tp, w, h, x, y, xs, ys, a, uint32_t(c1), uint32_t(c2), uint32_t(c3), uint32_t(c4), al);
}
void GeneralTPE(TexturePageEntry* e, float l, float tp, float w, float h, float x, float y, float xs, float ys, float a,
                int32_t c1, int32_t c2, int32_t c3, int32_t c4, float al) {
    GR_Texture_Draw_General_TPE(e, l, tp, w, h, x, y, xs, ys, a, uint32_t(c1), uint32_t(c2), uint32_t(c3), uint32_t(c4), al);
}
void Tiled(int32_t t, float xo, float yo, float x, float y, float xs, float ys, bool ht, bool vt, float l, float tp, float w,
           float h, int32_t c, float al) {
    GR_Texture_Draw_Tiled(t, xo, yo, x, y, xs, ys, ht, vt, l, tp, w, h, uint32_t(c), al);
}
void TiledTPE(TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, bool ht, bool vt, float l,
              float tp, float w, float h, int32_t c, float al) {
    GR_Texture_Draw_Tiled_TPE(e, xo, yo, x, y, xs, ys, ht, vt, l, tp, w, h, uint32_t(c), al);
}
// The corner writer takes its alpha from the drawing state.
void PosTPE(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int32_t c,
            float) {
    // The last float stays in the parameter list, unnamed, because the signature must match the
    // type of the DrawPosTPE pointer.
    GR_Texture_Draw_Pos_TPE(e, x1, y1, x2, y2, x3, y3, x4, y4, uint32_t(c));
}
// When the texture or the count is refused, both inverse sizes are 0. When the batch itself
// returns null they are already filled in, so a caller must test the returned pointer and not the
// sizes.
GlyphVertex* Glyphs(int32_t tex, int32_t n, float* iw, float* ih) {
    if (iw) *iw = 0;
    if (ih) *ih = 0;
    TextureSlot* s = GR_Texture_Get_Slot(tex);
    // A slot can be found and still not be in use, so both are tested before its fields are read.
    if (!s || !s->inUse || n <= 0) return nullptr;
    if (iw) *iw = s->inverseWidth;
    if (ih) *ih = s->inverseHeight;
    // The count is in vertices, not glyphs: a quad drawn as two triangles takes 6 of them, or 6 *
    // 24 = 144 bytes.
    return static_cast<GlyphVertex*>(
        Graphics::AllocVertices(D3D::PT_TRIANGLELIST, s->texture, int32_t(sizeof(GlyphVertex)), n));
}
// Takes a count and no address, so the caller has to keep track of how many vertices it is handing
// back.
void GiveBack(int32_t n) { Graphics::FreeVertices(n); }
// Reads the depth at the moment of the call, so a later change to it shows up in the next call.
float Depth() { return GraphicsHooks::g_DrawDepth; }
}  // namespace

// These initial values are plain function addresses, set before dynamic initialisers run, so a
// hook can be called even from a global constructor in another source file.
int32_t (*TextureFromBitmap32)(CBitmap32*) = BitmapTexture;
int32_t (*TextureFromImage)(const uint8_t*, int64_t, int32_t*, int32_t*) = ImageTexture;
int32_t (*TextureFromAlpha)(int32_t, int32_t, const uint8_t*) = AlphaTexture;
void (*TextureFree)(int32_t) = FreeTexture;
void (*TexturePreload)(int32_t) = PreloadTexture;
void (*Draw)(int32_t, float, float) = PlainDraw;
void (*DrawTPE)(TexturePageEntry*, float, float) = PlainDrawTPE;
void (*DrawExt)(int32_t, float, float, float, float, float, float, float, int32_t, float) = Ext;
void (*DrawExtTPE)(TexturePageEntry*, float, float, float, float, float, float, float, int32_t, float) = ExtTPE;
void (*DrawPart)(int32_t, float, float, float, float, float, float, float, float, float, int32_t, float) = Part;
void (*DrawPartTPE)(TexturePageEntry*, float, float, float, float, float, float, float, float, float, int32_t, float) = PartTPE;
void (*DrawGeneral)(int32_t, float, float, float, float, float, float, float, float, float, int32_t, int32_t, int32_t, int32_t, float) = General;
void (*DrawGeneralTPE)(TexturePageEntry*, float, float, float, float, float, float, float, float, float, int32_t, int32_t, int32_t, int32_t, float) = GeneralTPE;
void (*DrawTiled)(int32_t, float, float, float, float, float, float, bool, bool, float, float, float, float, int32_t, float) = Tiled;
void (*DrawTiledTPE)(TexturePageEntry*, float, float, float, float, float, float, bool, bool, float, float, float, float, int32_t, float) = TiledTPE;
void (*DrawPosTPE)(TexturePageEntry*, float, float, float, float, float, float, float, float, int32_t, float) = PosTPE;
GlyphVertex* (*AllocGlyphVertices)(int32_t, int32_t, float*, float*) = Glyphs;
void (*FreeGlyphVertices)(int32_t) = GiveBack;
float (*DrawDepth)() = Depth;

// Repeats the initial values above one by one. A new hook needs a line here too, or a replacement
// put into it would survive the reset.
void ResetHooks() {
    TextureFromBitmap32 = BitmapTexture;
    TextureFromImage = ImageTexture;
    TextureFromAlpha = AlphaTexture;
    TextureFree = FreeTexture;
    TexturePreload = PreloadTexture;
    Draw = PlainDraw;
    DrawTPE = PlainDrawTPE;
    DrawExt = Ext;
    DrawExtTPE = ExtTPE;
    DrawPart = Part;
    DrawPartTPE = PartTPE;
    DrawGeneral = General;
    DrawGeneralTPE = GeneralTPE;
    DrawTiled = Tiled;
    DrawTiledTPE = TiledTPE;
    DrawPosTPE = PosTPE;
    AllocGlyphVertices = Glyphs;
    FreeGlyphVertices = GiveBack;
    DrawDepth = Depth;
}

}  // namespace SpriteGraphics
