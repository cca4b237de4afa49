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

// The numbers of the draw events the room's drawing performs.
constexpr int32_t kDrawSubtypeNormal = 0;
constexpr int32_t kDrawSubtypeGui = 64;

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
// The view being drawn (0 outside view drawing).
int32_t Room_GetViewCurrent();
