// Drawing the current room: the views follow their objects, then each visible view shows the
// room colour, the background layers, the tiles, instances and particle systems interleaved by
// depth and the foreground layers; then the GUI draw events and the cursor sprite go over the
// whole screen.
#pragma once
#include <cstdint>

struct Texture;

// A rectangle of room coordinates.
struct RoomRegion {
    int32_t left, top, right, bottom;
};

// What room drawing asks of the modules around it. Each entry has a neutral answer when left
// null, so the room draws with whatever is installed.
struct RoomDrawHooks {
    // The storage of the built-in `view_current`; null keeps it inside this module.
    int32_t* (*viewCurrent)() = nullptr;
    // The view-mapping table of the mouse functions.
    void (*viewMapSet)(int32_t i, float xport, float yport, float wport, float hport, float xview, float yview,
                       float wview, float hview, float angle, int32_t visible) = nullptr;
    void (*viewMapRemove)(int32_t i) = nullptr;
    // The colour behind the views (0x00BBGGRR); null gives black.
    uint32_t (*windowColour)() = nullptr;
    // The texture of a surface, null when it does not exist; the surface game code has made
    // the render target (-1 for none).
    Texture* (*surfaceTexture)(int32_t surface) = nullptr;
    int32_t (*targetSurface)() = nullptr;
    // The GUI size set by display_set_gui_size (negative: the screen size).
    void (*guiSize)(int32_t* w, int32_t* h) = nullptr;
    // The cursor sprite (-1 for none), the step counter for its frame, and the room position of
    // pointer device 0 as if no view were active (false when unknown: no cursor is drawn).
    int32_t (*cursorSprite)() = nullptr;
    int64_t (*stepCounter)() = nullptr;
    bool (*cursorPosition)(float* x, float* y) = nullptr;
};
void Room_SetDrawHooks(const RoomDrawHooks& hooks);
const RoomDrawHooks& Room_GetDrawHooks();

// The whole frame of the current room; nothing without a current room.
void Room_Draw();
// Moves the visible views after their objects and records the views in the view map; keeps
// the port scale.
void Room_UpdateViews();
// Draws the current room's layers and depth-ordered contents over one region.
void Room_DrawRegion(const RoomRegion& region);
// The GUI draw events of the visible instances.
void Room_DrawGui(const RoomRegion& region);

// The screen size over the union of the visible screen views' ports (1 when the ports fill the
// screen, or while a view draws into a surface).
float Room_GetPortScaleX();
float Room_GetPortScaleY();
// The room region being drawn, as last stored.
RoomRegion Room_GetCurrentRegion();
// The view being drawn (0 outside view drawing).
int32_t Room_GetViewCurrent();
