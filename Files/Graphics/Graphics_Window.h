// The main window as game code sees it (caption, position, size, full screen, cursor, the
// colour around a letterboxed screen) and the view map through which window positions (the
// mouse) become room positions.
#pragma once
#include <cstdint>

// Keeps a copy of the text (UTF-8; null or empty is the empty caption) and shows it as the main
// window's title when the window exists.
void GR_Window_Set_Caption(const char* utf8);
// The kept caption; empty before the first one.
const char* GR_Window_Get_Caption();
// Forgets the kept caption (shut-down, tests).
void GR_Window_Free_Caption();

// ---- the game screen and the window
int32_t GR_Get_Screen_Width();
int32_t GR_Get_Screen_Height();
// Remembered at once; the frame loop switches at the start of the next frame.
void GR_Window_Set_Fullscreen(bool flag);
bool GR_Window_Get_Fullscreen();
// Centred on the first display's desktop; the size is kept.
void GR_Window_Center();
// Moves the window's outer top-left (its frame included) to (x, y).
void GR_Window_Set_Position(int32_t x, int32_t y);
// The client size asked for, applied by the next display change; below 1 pixel changes nothing.
void GR_Window_Set_Size(int32_t w, int32_t h);
// Moves the window at once, then asks for the size as above keeping that position.
bool GR_Window_Set_Rectangle(int32_t x, int32_t y, int32_t w, int32_t h);
// The outer left and top on the desktop; the client area's size.
int32_t GR_Window_Get_X();
int32_t GR_Window_Get_Y();
int32_t GR_Window_Get_Width();
int32_t GR_Window_Get_Height();
// The colour (0x00BBGGRR) of the border around a letterboxed screen and behind the views; the
// options chunk gives the first one.
void GR_Window_Set_Color(uint32_t colour);
uint32_t GR_Window_Get_Color();
// The cursor constants of the script language pick a stock cursor; any value is remembered.
void GR_Window_Set_Cursor(int32_t value);
int32_t GR_Window_Get_Cursor();
// The pointer in the client area as the input state keeps it.
int32_t GR_Window_Mouse_Get_X();
int32_t GR_Window_Mouse_Get_Y();
// Moves the pointer to (x, y) from the window's outer top-left, only while the window has the
// focus.
void GR_Window_Mouse_Set(int32_t x, int32_t y);

// ---- the view map: where each view drawn this frame lies on the game screen
constexpr int32_t kViewMapSize = 32;
struct ViewMapEntry {
    uint8_t active;
    float viewX, viewY, viewW, viewH;
    float portX, portY, portW, portH;
    float angle;
    int32_t visible;
};
void GR_View_Map_Clear();
void GR_View_Map_Set(int32_t i, float portX, float portY, float portW, float portH, float viewX, float viewY,
                     float viewW, float viewH, float angle, int32_t visible);
void GR_View_Map_Remove(int32_t i);
int32_t GR_View_Map_Active_Count();
const ViewMapEntry* GR_View_Map_Get(int32_t i);
// Window position to room position through entry i; nothing is written for an entry that is
// not active or has no size, or while the client area has none (a minimised window).
void GR_View_Map_To_Room(int32_t i, int32_t wx, int32_t wy, int32_t* outX, int32_t* outY);
// Room position to game-screen position through entry i (the rounded room position when the
// entry cannot map it).
void GR_View_Map_To_Window(int32_t i, double rx, double ry, int32_t* outX, int32_t* outY);
// The room position under a window position: through the highest active view that contains
// it, else through the lowest active one, else scaled from the client area to the screen.
void GR_Window_To_Room(int32_t wx, int32_t wy, int32_t* outX, int32_t* outY);
// The game-screen position under a window position, as if no view were active; false while
// the client area has no size.
bool GR_Window_To_Screen(int32_t wx, int32_t wy, int32_t* outX, int32_t* outY);
// Pointer device 0..5 mapped by GR_Window_To_Room; 0 for other devices.
int32_t GR_Mouse_Room_X(int32_t device);
int32_t GR_Mouse_Room_Y(int32_t device);
// The pointer mapped through view i.
int32_t GR_Window_View_Mouse_X(int32_t view);
int32_t GR_Window_View_Mouse_Y(int32_t view);
