/*
 * Draws the current room: background layers, tiles, particles, instances, GUI layer and cursor.
 * Room_Draw drives it. Room_UpdateViews first moves the views after the instances they follow and
 * works out the port scales, then Room_DrawRegion runs once per visible view, or once for the
 * whole room when views are off. Inside a region, DrawContents merges tiles, particles and
 * instances by depth, between the back and the front layers. Draw events run in the middle of this
 * and may change the room, so instances are walked through a snapshot and checked again before
 * each is drawn.
 */
#include "Files/Room/Room_Draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Function/Zuno_Functions.h"
#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Game.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// A particle depth at or below this means that no particle system is left to draw.
constexpr double kNoParticleDepth = -1e8;

// Screen pixels per port unit, set by Room_UpdateViews and used by Room_Draw to place each
// viewport.
float g_portScaleX = 1.0f, g_portScaleY = 1.0f;
RoomRegion g_region = {0, 0, 0, 0};

int32_t& ViewCurrent() { return g_RunGlobals.view_current; }

int32_t ScreenWidth() { return GR_Get_Screen_Width(); }
int32_t ScreenHeight() { return GR_Get_Screen_Height(); }

// Caps items at 11000 so they stay in front of the back layers, which Room_DrawRegion puts at
// 12000. An item of depth 15000 is still drawn in its sorted turn, but at 11000.
void SetItemDepth(float depth) { GR_3D_Set_Depth(std::min(depth, 11000.0f)); }

// Clamps a 64-bit intermediate of the view arithmetic back to a view coordinate.
int32_t ToInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Values from 100000 up are instance ids, smaller ones object indices. For an object, the first
// instance in its family list that is not marked for destruction is taken.
CInstance* FollowedInstance(int32_t object) {
    if (object > 99999) {
        CInstance* inst = Instance_Find(object);
        return (inst && !inst->marked_for_destruction) ? inst : nullptr;
    }
    CObject* obj = Object_Lookup(object);
    if (!obj) return nullptr;
    for (auto* n = obj->family_instances.head; n; n = n->next)
        if (n->value && !n->value->marked_for_destruction) return n->value;
    return nullptr;
}

// One axis of view following: the new position of a view of size `size` at `pos` that keeps
// point p at least `border` inside, limited to the room and to `speed` per step.
int32_t FollowAxis(int32_t pos, int32_t size, int32_t border, int32_t speed, int32_t p, int32_t roomSize) {
    int64_t n;
    // A border of half the view or more leaves no free zone in the middle, so the view is centred
    // on the point instead. With size 640, a border of 32 leaves a zone and one of 320 does not.
    if (2 * int64_t(border) < size) {
        if (int64_t(p) - border < pos) n = int64_t(p) - border;
        else if (int64_t(pos) + size < int64_t(p) + border) n = int64_t(p) + border - size;
        else n = pos;
    } else {
        n = int64_t(p) - size / 2;
    }
    // The far limit is applied second and wins when the room is smaller than the view: size 640 in
    // a room of 500 gives -140.
    if (n < 0) n = 0;
    if (n + size > roomSize) n = int64_t(roomSize) - size;
    // Comes last, so even the return into the room is limited to speed per step: a wanted move
    // from 0 to 92 at speed 5 gives 5. A negative speed means no limit.
    if (speed >= 0) n = std::clamp<int64_t>(n, int64_t(pos) - speed, int64_t(pos) + speed);
    return ToInt32(n);
}

// A view whose target has no live instance stays where it is.
void FollowObject(CRoom* room, RoomView* v) {
    CInstance* inst = FollowedInstance(v->object);
    if (!inst) return;
    int32_t px = Real_ToInt(inst->x), py = Real_ToInt(inst->y);
    int32_t nx = FollowAxis(v->xview, v->wview, v->hborder, v->hspeed, px, room->width);
    int32_t ny = FollowAxis(v->yview, v->hview, v->vborder, v->vspeed, py, room->height);
    v->xview = nx;
    v->yview = ny;
}

void DrawLayers(CRoom* room, const RoomRegion& r, bool foreground) {
    for (int32_t i = 0; i < kRoomLayers; ++i) {
        RoomBackground* b = room->backgrounds[i];
        if (!b || !b->visible || (b->foreground != 0) != foreground || !Background_Exists(b->index)) continue;
        // The region's size is taken in 64 bits, since edges clamped to the int32 limits can lie
        // further apart than an int32 holds.
        Background_Get(b->index)->DrawTiled(b->x, b->y, b->xscale, b->yscale, b->htiled != 0, b->vtiled != 0,
                                            float(r.left), float(r.top), float(int64_t(r.right) - r.left),
                                            float(int64_t(r.bottom) - r.top), b->blend, b->alpha);
    }
}

void DrawTile(const RoomTile& t, const RoomRegion& r) {
    if (!Background_Exists(t.background)) return;
    float x1 = t.x, x2 = t.x + float(t.width) * t.xscale;
    float y1 = t.y, y2 = t.y + float(t.height) * t.yscale;
    // A negative scale extends the tile to the left or upwards, so the edges are put in order for
    // the test below. At x = 100, width 32 and scale -1, it covers 68 to 100. The draw itself
    // keeps the original position and the signed scale.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (float(r.right) < x1 || float(r.bottom) < y1 || x2 < float(r.left) || y2 < float(r.top)) return;
    SetItemDepth(t.depth);
    Background_Get(t.background)->DrawPart(float(t.left), float(t.top), float(t.width), float(t.height), t.x, t.y,
                                           t.xscale, t.yscale, t.blend, t.alpha);
}

// `floorFrame`: the plain draw's frame is image_index rounded down (merged drawing) rather
// than truncated (instances alone).
void DrawInstance(CInstance* inst, bool floorFrame) {
    SetItemDepth(inst->depth);
    // An object with its own draw event replaces the plain sprite draw completely, even when the
    // event draws nothing.
    if (inst->object && inst->object->HasEvent(EVENT_DRAW, kDrawSubtypeNormal)) {
        Event_Perform(inst, inst, EVENT_DRAW, kDrawSubtypeNormal);
        return;
    }
    if (!Sprite_Exists(inst->sprite_index)) return;
    const CSprite* sp = Sprite_Get(inst->sprite_index);
    // An untransformed sprite takes the plain draw. The exact float comparisons are meant: the
    // smallest change in scale, angle, blend or alpha needs the extended one.
    if (inst->image_xscale == 1.0f && inst->image_yscale == 1.0f && inst->image_angle == 0.0f &&
        inst->image_blend == 0xFFFFFF && inst->image_alpha == 1.0f) {
        // The two roundings differ only below zero: for an index of -0.5, floor gives frame -1,
        // truncation frame 0.
        double f = floorFrame ? std::floor(double(inst->image_index)) : double(inst->image_index);
        sp->Draw(Real_Truncate(f), inst->x, inst->y);
    } else {
        sp->DrawExt(Real_Truncate(inst->image_index), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
                    inst->image_angle, inst->image_blend, inst->image_alpha);
    }
}

// Drawn while still an active, visible instance of the room: a draw event may destroy,
// deactivate or delete instances the walk has still to reach.
bool Drawable(const InstanceRef& r) { return InstanceRef_Active(r) && !r.inst->marked_for_destruction && r.inst->visible; }

// The next drawable entry of the walk from `from` on (the walk runs from the list's tail, so
// larger depths come first); walk.size() when none is left.
size_t NextDrawable(const std::vector<InstanceRef>& walk, size_t from) {
    while (from < walk.size() && !Drawable(walk[from])) ++from;
    return from;
}

// Returns tiles.count when no visible tile is left, which DrawContents takes as the end of the
// table.
int32_t NextTile(const CRoom* room, int32_t from) {
    while (from < room->tiles.count && !room->tiles.items[from].visible) ++from;
    return from;
}

// Merges three sources, each expected with its largest depth first: particle systems, the tile
// table, which Room_Draw sorts beforehand, and the active instances. Each round draws the deepest
// item at hand and advances only that source.
void DrawContents(CRoom* room, const RoomRegion& r) {
    double p = PartSystem_MaxAutoDrawDepth();
    // Decided once before the loop, so the frame rounding stays the same for all instances even
    // after tiles and particles run out.
    const bool merge = room->tiles.count > 0 || p > kNoParticleDepth;
    int32_t t = NextTile(room, 0);
    InstanceWalk buffer;
    std::vector<InstanceRef>& walk = *buffer.get();
    // A copy of the list is walked because draw events may unlink instances. An instance created
    // by such an event is not in the copy, so this pass does not draw it.
    InstanceList_Snapshot(&room->active, &walk, true);
    size_t at = NextDrawable(walk, 0);
    for (;;) {
        CInstance* inst = at < walk.size() ? walk[at].inst : nullptr;
        const bool haveP = p > kNoParticleDepth;
        const bool haveT = t < room->tiles.count;
        if (!inst && !haveT && !haveP) break;
        // The strict and loose comparisons settle ties. With a particle system, a tile and an
        // instance all at depth 100, the instance is drawn first, then the particles, then the
        // tile. A source that has run out never holds back the others.
        if (haveP && (!inst || p > double(inst->depth)) && (!haveT || p >= double(room->tiles.items[t].depth))) {
            PartSystem_AutoDrawAtDepth(p);
            p = PartSystem_NextAutoDrawDepth(p);
            continue;
        }
        if (haveT && (!inst || room->tiles.items[t].depth > inst->depth)) {
            // A draw event may add or delete tiles, so the table is read afresh each time.
            RoomTile tile = room->tiles.items[t];
            DrawTile(tile, r);
            // Looked up only after the draw, so a table that has shrunk meanwhile ends the tiles
            // through the count test.
            t = NextTile(room, t + 1);
        } else if (inst) {
            DrawInstance(inst, merge);
            at = NextDrawable(walk, at + 1);
        }
    }
    // Sends out what is still batched, before the caller sets the depth for the front layers.
    Graphics::Flush();
}

void DrawCursor() {
    int32_t s = g_RunGlobals.cursor_sprite;
    if (!Sprite_Exists(s)) return;
    // The cursor goes over the whole screen, so the pointer is mapped as if no view were on.
    int32_t x = 0, y = 0;
    if (!GR_Window_To_Screen(IO_GetDevicePointerX(0), IO_GetDevicePointerY(0), &x, &y)) return;
    int64_t step = g_RunGlobals.step_counter;
    // The step count serves as the frame number. The mask keeps the low 31 bits, so the cast
    // cannot turn negative in a very long run; after 2147483647 it starts again at 0.
    Sprite_Get(s)->DrawExt(int32_t(step & 0x7FFFFFFF), float(x), float(y), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
}

}  // namespace

float Room_GetPortScaleX() { return g_portScaleX; }
float Room_GetPortScaleY() { return g_portScaleY; }
int32_t Room_GetViewCurrent() { return ViewCurrent(); }

// Has to run before the views are drawn, as it sets both their positions and the port scales.
// Following comes first, so that the view maps already hold the new positions.
void Room_UpdateViews() {
    CRoom* room = Room_Current();
    if (!room) return;
    if (!room->views_enabled) {
        // Without views no mapping may remain, or pointer positions would still be converted
        // through an old view.
        for (int32_t v = 0; v < kRoomLayers; ++v) GR_View_Map_Remove(v);
        return;
    }
    for (int32_t v = 0; v < kRoomLayers; ++v) {
        RoomView* view = room->views[v];
        if (view && view->visible) FollowObject(room, view);
    }
    // Starts as an inside-out box. If no view widens it, right stays below left and the scale
    // falls back to 1 further down.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (int32_t v = 0; v < kRoomLayers; ++v) {
        RoomView* view = room->views[v];
        GR_View_Map_Remove(v);
        if (!view || !view->visible) continue;
        GR_View_Map_Set(v, float(view->xport), float(view->yport), float(view->wport), float(view->hport),
                        float(view->xview), float(view->yview), float(view->wview), float(view->hview), view->angle,
                        view->visible);
        // A view drawn to a surface is mapped, but its port lies on that surface and must not
        // stretch the box of the screen ports.
        if (view->surface_id != -1) continue;
        left = std::min<int64_t>(left, view->xport);
        top = std::min<int64_t>(top, view->yport);
        right = std::max<int64_t>(right, int64_t(view->xport) + view->wport);
        bottom = std::max<int64_t>(bottom, int64_t(view->yport) + view->hport);
    }
    // Without a visible screen view (or with ports of no size) there is nothing to scale to.
    if (right > left && bottom > top) {
        // The box around all screen ports is fitted to the screen. Ports covering 0 to 320 and 320
        // to 640 on a screen 1280 wide give 1280 / 640 = 2, so the second port starts at pixel
        // 640.
        g_portScaleX = float(ScreenWidth()) / float(right - left);
        g_portScaleY = float(ScreenHeight()) / float(bottom - top);
    } else {
        g_portScaleX = g_portScaleY = 1.0f;
    }
}

namespace {
// Makes region the one drawn into, for the room's draws and the sprites' culling.
void UseRegion(const RoomRegion& region) {
    g_region = region;
    g_SpriteDrawState.viewLeft = region.left;
    g_SpriteDrawState.viewTop = region.top;
    g_SpriteDrawState.viewRight = region.right;
    g_SpriteDrawState.viewBottom = region.bottom;
}
}  // namespace

void Room_DrawRegion(const RoomRegion& region) {
    CRoom* room = Room_Current();
    if (!room) return;
    UseRegion(region);
    // Cleared for each region, so that depths left by an earlier view cannot hide parts of this
    // one.
    GR_3D_Clear_Depth();
    // The colour's top byte is replaced by full alpha: 0xC0C0C0 becomes 0xFFC0C0C0. With
    // show_colour off, whatever the target already holds stays visible behind the room.
    if (room->show_colour) GR_Draw_Clear(0xFF000000u | (uint32_t(room->colour) & 0xFFFFFFu));
    // The depths run from back to front: 12000 for the back layers, the items' own depths in
    // between, -12000 for the front layers and -13000 for whatever is drawn after the room.
    GR_3D_Set_Depth(12000.0f);
    DrawLayers(room, region, false);
    DrawContents(room, region);
    GR_3D_Set_Depth(-12000.0f);
    DrawLayers(room, region, true);
    GR_3D_Set_Depth(-13000.0f);
}

// Runs the GUI draw events, deepest instance first. Only objects that define the event take part;
// there is no sprite draw to fall back on.
void Room_DrawGui(const RoomRegion& region) {
    CRoom* room = Room_Current();
    if (!room) return;
    UseRegion(region);
    InstanceWalk walk;
    InstanceList_Snapshot(&room->active, walk.get(), true);
    for (const InstanceRef& r : walk) {
        // Tested just before each event, because an earlier GUI event may have destroyed or
        // deactivated this instance.
        if (Drawable(r) && r.inst->object && r.inst->object->HasEvent(EVENT_DRAW, kDrawSubtypeGui))
            Event_Perform(r.inst, r.inst, EVENT_DRAW, kDrawSubtypeGui);
    }
}

void Room_Draw() {
    CRoom* room = Room_Current();
    if (!room) return;
    Room_UpdateViews();
    // DrawContents relies on the tile order, so the sort comes before the first region is drawn.
    room->SortTiles();
    const int32_t sw = ScreenWidth(), sh = ScreenHeight();
    if (room->views_enabled) {
        GR_Draw_Clear(0xFF000000u | GR_Window_Get_Color());
        for (int32_t v = 0; v < kRoomLayers; ++v) {
            // Set before the draw events run, so that game code can ask which view is being drawn.
            ViewCurrent() = v;
            RoomView* view = room->views[v];
            if (!view || !view->visible) continue;
            // Only a target this view pushed is popped after it: a missing surface, or the one
            // game code already draws into, leaves the target stack as it was.
            bool pushed = false;
            if (view->surface_id != -1) {
                // Draws batched so far belong to the old target and must go out before it changes.
                Graphics::Flush();
                Texture* tex = GR_Surface_Get_D3D(view->surface_id);
                if (tex && GR_Surface_Get_Target() != view->surface_id) {
                    // The stack can grow even when the push reports a partial failure.
                    const int32_t depth = Graphics::RenderTargetDepth();
                    Graphics::PushRenderTarget();
                    pushed = Graphics::RenderTargetDepth() > depth;
                    if (pushed) Graphics::SetRenderTarget(tex);
                    g_portScaleX = g_portScaleY = 1.0f;
                }
            }
            GR_D3D_Set_View_Projection(float(view->xview), float(view->yview), float(view->wview), float(view->hview),
                                       view->angle);
            GR_D3D_Set_Viewport(Real_Truncate(double(float(view->xport) * g_portScaleX)),
                                Real_Truncate(double(float(view->yport) * g_portScaleY)),
                                Real_Truncate(double(float(view->wport) * g_portScaleX)),
                                Real_Truncate(double(float(view->hport) * g_portScaleY)));
            RoomRegion r;
            int64_t xv = view->xview, yv = view->yview, wv = view->wview, hv = view->hview;
            // A turned view shows corners outside its upright rectangle, so the culling region
            // grows by half the other side on each edge. A 640 x 480 view at 0, 0 gives -240, -320
            // to 880, 800, a square of 1120 that holds the 800 diagonal at any angle.
            if (std::fabs(view->angle) < 0.001f) {
                r = {ToInt32(xv), ToInt32(yv), ToInt32(xv + wv), ToInt32(yv + hv)};
            } else {
                r = {ToInt32(xv - hv / 2), ToInt32(yv - wv / 2), ToInt32(xv + wv + hv / 2), ToInt32(yv + hv + wv / 2)};
            }
            Room_DrawRegion(r);
            if (pushed) {
                // The view's last batched draws must reach its surface before the previous target
                // returns.
                Graphics::Flush();
                Graphics::PopRenderTarget();
            }
        }
        Graphics::Flush();
        GR_D3D_Set_Viewport(0, 0, sw, sh);
        GR_D3D_Set_View_Projection(0, 0, float(sw), float(sh), 0);
        g_region = {0, 0, sw, sh};
    } else {
        ViewCurrent() = 0;
        Graphics::Flush();
        GR_D3D_Set_Viewport(0, 0, sw, sh);
        // Without views the whole room is stretched over the whole screen.
        GR_D3D_Set_View_Projection(0, 0, float(room->width), float(room->height), 0);
        Room_DrawRegion({0, 0, room->width, room->height});
    }

    // The GUI layer is flat, so 3D mode is switched off for it and put back afterwards as game
    // code had set it.
    const bool was3D = GraphicsHooks::g_3DMode;
    GR_3D_Set_Mode(false);
    // The GUI layer has the size display_set_gui_size gave it, else the screen's.
    int32_t gw = -1, gh = -1;
    Zuno_GetGuiSize(&gw, &gh);
    // Each side falls back on its own. A GUI size of 320 x 240 on a 1280 x 960 screen makes every
    // GUI unit 4 pixels wide and high.
    if (gw < 0) gw = sw;
    if (gh < 0) gh = sh;
    GR_D3D_Set_Viewport(0, 0, sw, sh);
    GR_D3D_Set_View_Projection(0, 0, float(gw), float(gh), 0);
    Room_DrawGui({0, 0, gw, gh});
    GR_3D_Set_Mode(was3D);

    // Drawn last so it lies over the GUI, and after the 3D mode has been put back.
    DrawCursor();
    ViewCurrent() = 0;
}
