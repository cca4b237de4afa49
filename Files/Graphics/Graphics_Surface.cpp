/*
 * Keeps a growing table of off-screen images, each backed by a texture made as a render target, so
 * that other code can draw into them, draw with them, read them back and copy between them.
 * Callers name a surface by its table index, which Used and Drawable turn into a slot or null, so
 * a bad index ends in a no-op or a failure value. Setting a target saves the current viewport and
 * view before switching, and resetting it restores them. The drawing calls pass the slot's texture
 * on to the GR_Texture functions.
 */
#include "Files/Graphics/Graphics_Surface.h"

#include <algorithm>
#include <cstring>

#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Platform/Win32/TBitmapM.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Platform/MemoryManager.h"

namespace {

// Slots are reused but not removed before shut-down. Growing the table may move it, so a
// SurfaceSlot pointer must not be kept across GR_Surface_Create.
SurfaceSlot* g_table = nullptr;
int32_t g_count = 0;

int32_t g_target = -1;
bool g_intoSurface = false;
// These two arrays are meaningful only while a surface is the target; GR_Surface_Set_Target fills
// them just before it switches.
int32_t g_savedViewport[4] = {-1, -1, -1, -1};
float g_savedView[5] = {-1, -1, -1, -1, -1};

// Radians per degree: callers pass degrees and the texture calls get radians, so 90 becomes about
// 1.5708.
constexpr float kDegrees = 0.017453292f;

// The range test comes first, so the table is not read while it is null and g_count is 0.
SurfaceSlot* Used(int32_t i) { return (i >= 0 && i < g_count && g_table[i].inUse == 1) ? &g_table[i] : nullptr; }

// A surface that may be drawn now: it exists and is not the one being drawn into (reading a
// texture while it is written is undefined).
SurfaceSlot* Drawable(int32_t i) { return i == g_target ? nullptr : Used(i); }

// Sprites skip their view culling while they draw into a surface: the view's room rectangle
// says nothing about where a surface's pixels are.
void SetTarget(int32_t index, bool into) {
    g_target = index;
    g_intoSurface = into;
    // The sprite state mirrors the two variables above, so target changes go through this function
    // to keep them equal.
    g_SpriteDrawState.surfaceTarget = index;
    g_SpriteDrawState.projectionOverride = into;
}

// The rectangle clipped to the surface; false when nothing of it is left.
bool Clip(const SurfaceSlot& s, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    // The far edges are summed in 64 bits so that a large x plus w cannot overflow. For a surface
    // 100 wide, x = -10 and w = 30 give edges 0 and 20, so x becomes 0 and w becomes 20.
    int64_t x0 = std::max<int64_t>(*x, 0), y0 = std::max<int64_t>(*y, 0);
    int64_t x1 = std::min<int64_t>(int64_t(*x) + *w, s.width), y1 = std::min<int64_t>(int64_t(*y) + *h, s.height);
    // A zero or negative width or height ends here too, with the caller's values unchanged.
    if (x1 <= x0 || y1 <= y0) return false;
    *x = int32_t(x0);
    *y = int32_t(y0);
    *w = int32_t(x1 - x0);
    *h = int32_t(y1 - y0);
    return true;
}

}  // namespace

int32_t GR_Surface_Create(int32_t w, int32_t h) {
    if (w < 1 || h < 1 || !Graphics::PictureFits(w, h)) return -1;
    int32_t i = 0;
    while (i < g_count && g_table[i].inUse == 1) ++i;
    // Every slot is in use, so the table grows by one; the new slot starts out free until its
    // texture exists.
    if (i == g_count) {
        auto* grown = static_cast<SurfaceSlot*>(MEM_REALLOC(g_table, int64_t(sizeof(SurfaceSlot)) * (g_count + 1)));
        if (!grown) return -1;
        g_table = grown;
        g_table[g_count] = {-1, 0, 0, 0};
        ++g_count;
    }
    const int32_t texture = GR_Texture_Create(w, h, true);
    // A slot added above stays in the table as free, so the next call finds it again.
    if (texture < 0) return -1;
    g_table[i] = {texture, w, h, 1};
    return i;
}

bool GR_Surface_Exists(int32_t index) { return Used(index) != nullptr; }
int32_t GR_Surface_Get_Width(int32_t index) { return Used(index) ? g_table[index].width : -1; }
int32_t GR_Surface_Get_Height(int32_t index) { return Used(index) ? g_table[index].height : -1; }
int32_t GR_Surface_Get_Texture(int32_t index) { return Used(index) ? g_table[index].textureIndex : -1; }
Texture* GR_Surface_Get_D3D(int32_t index) {
    return Used(index) ? GR_Texture_Get_D3D(g_table[index].textureIndex) : nullptr;
}
int32_t GR_Surface_Get_Target() { return g_target; }
bool GR_Surface_Drawing_Into() { return g_intoSurface; }

bool GR_Surface_Set_Target(int32_t index) {
    if (!g_Graphics.device) return false;
    // Drawing queued so far belongs to the old target, so it is sent before anything changes.
    Graphics::Flush();
    SurfaceSlot* s = Used(index);
    if (!s) return false;
    // Saving again here would replace the screen's viewport and view with the surface's own.
    if (index == g_target) return true;
    Texture* t = GR_Texture_Get_D3D(s->textureIndex);
    if (!t) return false;
    // Going back to the screen first means the values saved below are the screen's, not those of
    // the previous surface.
    if (g_target != -1) GR_Surface_Reset_Target();
    GR_D3D_Get_Viewport(&g_savedViewport[0], &g_savedViewport[1], &g_savedViewport[2], &g_savedViewport[3]);
    GR_D3D_Get_View_Area(g_savedView);
    // Comparing depths after a failure shows whether the push took hold, so that only an entry
    // added here is popped.
    const int32_t depth = Graphics::RenderTargetDepth();
    const bool pushed = Graphics::PushRenderTarget();
    if (!pushed || !Graphics::SetRenderTarget(t)) {
        // A half-made switch goes back to the screen with its own viewport and view.
        if (Graphics::RenderTargetDepth() > depth) Graphics::PopRenderTarget();
        GR_D3D_Set_Viewport(g_savedViewport[0], g_savedViewport[1], g_savedViewport[2], g_savedViewport[3]);
        GR_D3D_Set_View_Projection(g_savedView[0], g_savedView[1], g_savedView[2], g_savedView[3], g_savedView[4]);
        return false;
    }
    GR_D3D_Set_View_Projection(0, 0, float(s->width), float(s->height), 0);
    GR_D3D_Set_Viewport(0, 0, s->width, s->height);
    SetTarget(index, true);
    return true;
}

bool GR_Surface_Reset_Target() {
    if (!g_Graphics.device) return false;
    Graphics::Flush();
    if (g_target == -1) return false;
    // If the pop fails, the recorded target stays as it is, in step with what is still bound.
    if (!Graphics::PopRenderTarget()) return false;
    GR_D3D_Set_Viewport(g_savedViewport[0], g_savedViewport[1], g_savedViewport[2], g_savedViewport[3]);
    GR_D3D_Set_View_Projection(g_savedView[0], g_savedView[1], g_savedView[2], g_savedView[3], g_savedView[4]);
    SetTarget(-1, false);
    return true;
}

// Clears only the record: it pops nothing and does not restore the saved viewport or view.
void GR_Surface_Frame_Ended() { SetTarget(-1, false); }

void GR_Surface_Draw(int32_t index, float x, float y) {
    if (SurfaceSlot* s = Drawable(index)) GR_Texture_Draw(s->textureIndex, x, y);
}
void GR_Surface_Draw_Ext(int32_t index, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
    if (SurfaceSlot* s = Drawable(index))
        GR_Texture_Draw_Ext(s->textureIndex, 0, 0, x, y, xs, ys, angle * kDegrees, colour, alpha);
}
void GR_Surface_Draw_Stretched(int32_t index, float x, float y, float w, float h, uint32_t colour, float alpha) {
    SurfaceSlot* s = Drawable(index);
    // The size is turned into scale factors, so a surface 64 wide drawn at w = 128 gets a scale of
    // 2. The slot's size is tested because it is the divisor.
    if (!s || w <= 0 || h <= 0 || s->width <= 0 || s->height <= 0) return;
    GR_Texture_Draw_Ext(s->textureIndex, 0, 0, x, y, w / float(s->width), h / float(s->height), 0, colour, alpha);
}
void GR_Surface_Draw_Part(int32_t index, float left, float top, float w, float h, float x, float y, float xs, float ys,
                          uint32_t colour, float alpha) {
    if (SurfaceSlot* s = Drawable(index))
        GR_Texture_Draw_Part(s->textureIndex, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
}
void GR_Surface_Draw_General(int32_t index, float left, float top, float w, float h, float x, float y, float xs,
                             float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    if (SurfaceSlot* s = Drawable(index))
        GR_Texture_Draw_General(s->textureIndex, left, top, w, h, x, y, xs, ys, angle * kDegrees, c1, c2, c3, c4, alpha);
}
void GR_Surface_Draw_Tiled(int32_t index, float x, float y, float xs, float ys, bool htiled, bool vtiled,
                           float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                           float alpha) {
    if (SurfaceSlot* s = Drawable(index))
        GR_Texture_Draw_Tiled(s->textureIndex, 0, 0, x, y, xs, ys, htiled, vtiled, areaLeft, areaTop, areaWidth,
                              areaHeight, colour, alpha);
}

uint32_t* GR_Surface_Read(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outW, int32_t* outH) {
    *outW = *outH = 0;
    // Used, not Drawable: the surface being drawn into may be read as well. The caller owns the
    // returned block and releases it with MEM_FREE, as GR_Surface_To_Bitmap does.
    SurfaceSlot* s = Used(index);
    Texture* t = s ? GR_Texture_Get_D3D(s->textureIndex) : nullptr;
    if (!g_Graphics.device || !t || !Clip(*s, &x, &y, &w, &h)) return nullptr;
    uint32_t* px = Graphics::ReadTexture(t, x, y, w, h);
    if (!px) return nullptr;
    *outW = w;
    *outH = h;
    return px;
}

TBitmap* GR_Surface_To_Bitmap(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t rw = 0, rh = 0;
    uint32_t* px = GR_Surface_Read(index, x, y, w, h, &rw, &rh);
    if (!px) return nullptr;
    // The bitmap is as large as what was read, so no row is copied from beyond the block.
    TBitmap* b = TBitmap::FromPixels32(px, rw, rh);
    MEM_FREE(px);
    return b;
}

void GR_Surface_Copy(int32_t dst, int32_t x, int32_t y, int32_t src, int32_t left, int32_t top, int32_t w, int32_t h) {
    Texture* d = GR_Surface_Get_D3D(dst);
    Texture* s = GR_Surface_Get_D3D(src);
    if (!d || !s) return;
    if (dst != src) {
        Graphics::CopyTextureArea(d, x, y, s, left, top, w, h);
        return;
    }
    // A copy within one texture goes through a temporary one.
    SurfaceSlot& slot = g_table[src];
    if (!Clip(slot, &left, &top, &w, &h)) return;
    // The temporary texture is just as large as the clipped part, so the second copy reads it from
    // (0, 0).
    Texture* temp = Graphics::CreateTexture(w, h, 1, 1, 6);
    if (!temp) return;
    Graphics::CopyTextureArea(temp, 0, 0, s, left, top, w, h);
    Graphics::CopyTextureArea(d, x, y, temp, 0, 0, w, h);
    Graphics::FreeTexture(temp);
}

void GR_Surface_Free(int32_t index) {
    SurfaceSlot* s = Used(index);
    if (!s) return;
    // Queued drawing may still refer to this texture, and a bound target must be released first,
    // so both steps come before the texture is freed.
    Graphics::Flush();
    if (index == g_target) GR_Surface_Reset_Target();
    GR_Texture_Free(s->textureIndex);
    s->textureIndex = -1;
    s->inUse = 0;
}

void GR_Surface_Free_All() {
    // Freeing leaves g_count as it is, so the loop bound holds; slots already free are skipped by
    // GR_Surface_Free.
    for (int32_t i = 0; i < g_count; ++i) GR_Surface_Free(i);
}

void GR_Surface_Shutdown() {
    // Only the slot array goes here, not the textures it names, so surfaces still in use are to be
    // freed first with GR_Surface_Free_All.
    MEM_FREE(g_table);
    g_table = nullptr;
    g_count = 0;
    SetTarget(-1, false);
}
