#include "Files/Graphics/Graphics_Window.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Platform/MemoryManager.h"
#include "Port/Window/Window.h"

namespace {
char* g_caption = nullptr;

ViewMapEntry g_viewMap[kViewMapSize] = {};
int32_t g_viewMapActive = 0;
// Where each pointer device was last found in the room: a position that cannot be mapped
// (a minimised window) leaves it standing.
int32_t g_mouseRoom[6][2] = {};

constexpr float kPi = 3.1415927f;

Port::TWindow* Window() { return g_MainWindow.window; }

void Borders(int32_t* left, int32_t* top) { Port::GetWindowBorders(Window(), left, top, nullptr, nullptr); }

// The client area's size; the drawing layer's idea of it when there is no window.
void ClientSize(int32_t* w, int32_t* h) {
    if (!Port::GetClientSize(Window(), w, h)) {
        *w = g_Graphics.clientWidth;
        *h = g_Graphics.clientHeight;
    }
}

// The factors that take a client-area position to a game-screen position, letterbox removed;
// false when the client area has no size left.
bool ClientToScreenScale(double* sx, double* sy, int32_t* bx, int32_t* by) {
    Graphics::GetLetterboxOffsets(bx, by);
    int32_t cw = 0, ch = 0;
    ClientSize(&cw, &ch);
    const int64_t w = int64_t(cw) - 2 * int64_t(*bx), h = int64_t(ch) - 2 * int64_t(*by);
    if (w <= 0 || h <= 0) return false;
    *sx = double(GR_Get_Screen_Width()) / double(w);
    *sy = double(GR_Get_Screen_Height()) / double(h);
    return true;
}

bool InView(const ViewMapEntry& e, int32_t x, int32_t y) {
    return e.viewX <= float(x) && double(x) < double(e.viewX) + double(e.viewW) && e.viewY <= float(y) &&
           double(y) < double(e.viewY) + double(e.viewH);
}

// The stock cursor slot of a cursor constant; -1 for a value outside the table.
int32_t CursorSlot(int32_t value) {
    static const int8_t kSlots[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};
    return (value <= 0 && value >= -22) ? kSlots[-value] : -1;
}

void RequestDisplayChange() {
    g_Graphics.displayChangePending = true;
    Run_RequestDisplaySwitch();
}
}  // namespace

void GR_Window_Set_Caption(const char* utf8) {
    if (!utf8) utf8 = "";
    size_t n = std::strlen(utf8) + 1;
    // Copied before the old copy goes: the text may be the kept caption itself.
    char* copy = static_cast<char*>(MEM_ALLOC(n, false));
    if (!copy) return;
    std::memcpy(copy, utf8, n);
    MEM_FREE(g_caption);
    g_caption = copy;
    if (g_MainWindow.window) Port::SetWindowText(g_MainWindow.window, g_caption);
}

const char* GR_Window_Get_Caption() { return g_caption ? g_caption : ""; }

void GR_Window_Free_Caption() {
    MEM_FREE(g_caption);
    g_caption = nullptr;
}

// ---------------------------------------------------------------- window

int32_t GR_Get_Screen_Width() {
    int32_t w = 0, h = 0;
    GR_D3D_Get_Screen_Size(&w, &h);
    return w;
}
int32_t GR_Get_Screen_Height() {
    int32_t w = 0, h = 0;
    GR_D3D_Get_Screen_Size(&w, &h);
    return h;
}

void GR_Window_Set_Fullscreen(bool flag) {
    g_Graphics.fullscreen = flag;
    RequestDisplayChange();
}
bool GR_Window_Get_Fullscreen() { return g_Graphics.fullscreen; }

void GR_Window_Center() {
    int32_t dw = 0, dh = 0;
    if (!Window() || !Port::GetScreenSize(&dw, &dh)) return;
    int32_t l = 0, t = 0, r = 0, b = 0, cw = 0, ch = 0;
    Port::GetWindowBorders(Window(), &l, &t, &r, &b);
    ClientSize(&cw, &ch);
    const int64_t ww = int64_t(cw) + l + r, wh = int64_t(ch) + t + b;
    GR_Window_Set_Position(int32_t((dw - ww) / 2), int32_t((dh - wh) / 2));
}

void GR_Window_Set_Position(int32_t x, int32_t y) {
    int32_t l = 0, t = 0;
    Borders(&l, &t);
    Port::SetWindowPosition(Window(), int32_t(int64_t(x) + l), int32_t(int64_t(y) + t));
}

void GR_Window_Set_Size(int32_t w, int32_t h) {
    if (w < 1 || h < 1) return;
    g_Graphics.pendingWidth = w;
    g_Graphics.pendingHeight = h;
    RequestDisplayChange();
}

bool GR_Window_Set_Rectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
    GR_Window_Set_Position(x, y);
    if (w < 1 || h < 1) return true;
    GR_Window_Set_Size(w, h);
    g_Graphics.keepWindowPosition = true;
    return true;
}

int32_t GR_Window_Get_X() {
    int32_t x = 0, l = 0, t = 0;
    Port::GetWindowPosition(Window(), &x, nullptr);
    Borders(&l, &t);
    return x - l;
}
int32_t GR_Window_Get_Y() {
    int32_t y = 0, l = 0, t = 0;
    Port::GetWindowPosition(Window(), nullptr, &y);
    Borders(&l, &t);
    return y - t;
}
int32_t GR_Window_Get_Width() {
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    return w;
}
int32_t GR_Window_Get_Height() {
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    return h;
}

void GR_Window_Set_Color(uint32_t colour) { g_Options.windowColour = int32_t(colour & 0xFFFFFFu); }
uint32_t GR_Window_Get_Color() { return uint32_t(g_Options.windowColour) & 0xFFFFFFu; }

void GR_Window_Set_Cursor(int32_t value) {
    g_MainWindow.cursorIndex = value;
    const int32_t slot = CursorSlot(value);
    if (slot < 0) return;
    g_MainWindow.currentCursor = g_MainWindow.stockCursors[slot];
    Port::SetCursor(g_MainWindow.currentCursor);
}
int32_t GR_Window_Get_Cursor() { return g_MainWindow.cursorIndex; }

int32_t GR_Window_Mouse_Get_X() { return IO_GetDevicePointerX(0); }
int32_t GR_Window_Mouse_Get_Y() { return IO_GetDevicePointerY(0); }

void GR_Window_Mouse_Set(int32_t x, int32_t y) {
    if (!Window() || !g_MainWindow.hasFocus) return;
    Graphics::SetCursorPosition(int32_t(int64_t(GR_Window_Get_X()) + x), int32_t(int64_t(GR_Window_Get_Y()) + y));
}

// ---------------------------------------------------------------- view map

void GR_View_Map_Clear() {
    for (ViewMapEntry& e : g_viewMap) e = ViewMapEntry{};
    g_viewMapActive = 0;
}

void GR_View_Map_Set(int32_t i, float portX, float portY, float portW, float portH, float viewX, float viewY,
                     float viewW, float viewH, float angle, int32_t visible) {
    if (i < 0 || i >= kViewMapSize) return;
    ViewMapEntry& e = g_viewMap[i];
    if (!e.active) ++g_viewMapActive;
    e = {1, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, visible};
}

void GR_View_Map_Remove(int32_t i) {
    if (i < 0 || i >= kViewMapSize) return;
    if (g_viewMap[i].active) --g_viewMapActive;
    g_viewMap[i].active = 0;
}

int32_t GR_View_Map_Active_Count() { return g_viewMapActive; }
const ViewMapEntry* GR_View_Map_Get(int32_t i) { return (i >= 0 && i < kViewMapSize) ? &g_viewMap[i] : nullptr; }

void GR_View_Map_To_Room(int32_t i, int32_t wx, int32_t wy, int32_t* outX, int32_t* outY) {
    if (i < 0 || i >= kViewMapSize) return;
    const ViewMapEntry& e = g_viewMap[i];
    if (!e.active || e.portW == 0.0f || e.portH == 0.0f) return;
    double sx, sy;
    int32_t bx, by;
    if (!ClientToScreenScale(&sx, &sy, &bx, &by)) return;
    const double psx = Room_GetPortScaleX(), psy = Room_GetPortScaleY();
    if (psx == 0.0 || psy == 0.0) return;
    double px = double(Real_Truncate(sx / psx * wx)) - double(Real_Truncate(e.portX));
    double py = double(Real_Truncate(sy / psy * wy)) - double(Real_Truncate(e.portY));
    const double fx = px * e.viewW / e.portW, fy = py * e.viewH / e.portH;
    if (std::fabs(e.angle) < 0.01f) {
        *outX = Real_ToInt(e.viewX + fx);
        *outY = Real_ToInt(e.viewY + fy);
        return;
    }
    const double a = -double(e.angle) * double(kPi) / 180.0;
    const double dx = fx - e.viewW / 2.0, dy = fy - e.viewH / 2.0;
    *outX = Real_ToInt(e.viewX + e.viewW / 2.0 + dx * std::cos(a) + dy * std::sin(a));
    *outY = Real_ToInt(e.viewY + e.viewH / 2.0 - dx * std::sin(a) + dy * std::cos(a));
}

void GR_View_Map_To_Window(int32_t i, double rx, double ry, int32_t* outX, int32_t* outY) {
    *outX = Real_ToInt(rx);
    *outY = Real_ToInt(ry);
    if (i < 0 || i >= kViewMapSize) return;
    const ViewMapEntry& e = g_viewMap[i];
    if (!e.active || e.viewW == 0.0f || e.viewH == 0.0f) return;
    const double fx = (rx - e.viewX) * e.portW / e.viewW, fy = (ry - e.viewY) * e.portH / e.viewH;
    if (std::fabs(e.angle) < 0.01f) {
        *outX = Real_ToInt(e.portX + fx);
        *outY = Real_ToInt(e.portY + fy);
        return;
    }
    const double a = double(e.angle) * double(kPi) / 180.0;
    const double dx = fx - e.portW / 2.0, dy = fy - e.portH / 2.0;
    *outX = Real_ToInt(e.portX + e.portW / 2.0 + dx * std::cos(a) + dy * std::sin(a));
    *outY = Real_ToInt(e.portY + e.portH / 2.0 - dx * std::sin(a) + dy * std::cos(a));
}

bool GR_Window_To_Screen(int32_t wx, int32_t wy, int32_t* outX, int32_t* outY) {
    double sx, sy;
    int32_t bx, by;
    if (!ClientToScreenScale(&sx, &sy, &bx, &by)) return false;
    *outX = Real_Truncate((double(wx) - bx) * sx);
    *outY = Real_Truncate((double(wy) - by) * sy);
    return true;
}

void GR_Window_To_Room(int32_t wx, int32_t wy, int32_t* outX, int32_t* outY) {
    if (g_viewMapActive == 0) {
        GR_Window_To_Screen(wx, wy, outX, outY);
        return;
    }
    int32_t bx, by;
    Graphics::GetLetterboxOffsets(&bx, &by);
    const int32_t x = int32_t(int64_t(wx) - bx), y = int32_t(int64_t(wy) - by);
    for (int32_t i = kViewMapSize - 1; i >= 0; --i) {
        if (!g_viewMap[i].active) continue;
        GR_View_Map_To_Room(i, x, y, outX, outY);
        if (InView(g_viewMap[i], *outX, *outY)) return;
    }
}

namespace {
// Where pointer device d is in the room now; a position that cannot be mapped keeps the last.
const int32_t* MouseRoom(int32_t d) {
    GR_Window_To_Room(IO_GetDevicePointerX(d), IO_GetDevicePointerY(d), &g_mouseRoom[d][0], &g_mouseRoom[d][1]);
    return g_mouseRoom[d];
}
// The pointer of device 0 through view i (0, 0 when the view cannot map it).
void ViewMouse(int32_t view, int32_t* x, int32_t* y) {
    int32_t bx, by;
    Graphics::GetLetterboxOffsets(&bx, &by);
    GR_View_Map_To_Room(view, IO_GetDevicePointerX(0) - bx, IO_GetDevicePointerY(0) - by, x, y);
}
}  // namespace

int32_t GR_Mouse_Room_X(int32_t device) { return (device < 0 || device > 5) ? 0 : MouseRoom(device)[0]; }
int32_t GR_Mouse_Room_Y(int32_t device) { return (device < 0 || device > 5) ? 0 : MouseRoom(device)[1]; }

int32_t GR_Window_View_Mouse_X(int32_t view) {
    int32_t x = 0, y = 0;
    ViewMouse(view, &x, &y);
    return x;
}
int32_t GR_Window_View_Mouse_Y(int32_t view) {
    int32_t x = 0, y = 0;
    ViewMouse(view, &x, &y);
    return y;
}
