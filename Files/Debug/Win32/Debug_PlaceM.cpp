// Where the debugger's windows open: beside the game's window where the screen has room, and
// where it has not, over as little of the game as the screen allows.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Files/Debug/Win32/Debug_MainM.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Port/Window/Window.h"

namespace {
int64_t Overlap(const DebugRect& a, const DebugRect& b) {
    const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}
}  // namespace

void Debug_FindPlace(int width, int height, int screenWidth, int screenHeight, const DebugRect* avoid, int count,
                     int* x, int* y) {
    // The least-covering place is flush with the screen's edges or with an edge of something
    // to keep clear, so only those positions are tried; the game's window, first, weighs more
    // than everything else together.
    const int maxX = std::max(0, screenWidth - width), maxY = std::max(0, screenHeight - height);
    std::vector<int> xs = {0}, ys = {0};
    for (int i = 0; i < count; ++i) {
        xs.push_back(avoid[i].left - width);
        xs.push_back(avoid[i].right);
        ys.push_back(avoid[i].top - height);
        ys.push_back(avoid[i].bottom);
    }
    xs.push_back(maxX);
    ys.push_back(maxY);
    const int64_t gameWeight = int64_t(screenWidth) * screenHeight * std::max(count, 1) + 1;
    int64_t best = -1;
    *x = *y = 0;
    for (int cy : ys) {
        cy = std::clamp(cy, 0, maxY);
        for (int cx : xs) {
            cx = std::clamp(cx, 0, maxX);
            const DebugRect r{cx, cy, cx + width, cy + height};
            int64_t cost = 0;
            for (int i = 0; i < count; ++i) cost += Overlap(r, avoid[i]) * (i == 0 ? gameWeight : 1);
            if (best < 0 || cost < best) {
                best = cost;
                *x = cx;
                *y = cy;
            }
        }
    }
}

void Debug_PlaceBesideGame(UiPanel* panel, const std::vector<const UiPanel*>& others) {
    int32_t sw = 0, sh = 0;
    if (!panel || !Port::GetScreenSize(&sw, &sh)) return;
    // Window frames are the window system's; each window is taken with the game window's.
    int32_t bl = 0, bt = 0, br = 0, bb = 0, gx = 0, gy = 0, gw = 0, gh = 0;
    Port::GetWindowBorders(g_MainWindow.window, &bl, &bt, &br, &bb);
    std::vector<DebugRect> avoid;
    if (Port::GetWindowPosition(g_MainWindow.window, &gx, &gy) && Port::GetClientSize(g_MainWindow.window, &gw, &gh))
        avoid.push_back({gx - bl, gy - bt, gx + gw + br, gy + gh + bb});
    else
        avoid.push_back({0, 0, 0, 0});
    int l = 0, t = 0, r = 0, b = 0;
    for (const UiPanel* o : others)
        if (o && o != panel && UiPanel_GetRect(o, &l, &t, &r, &b))
            avoid.push_back({l - bl, t - bt, r + br, b + bb});
    if (!UiPanel_GetRect(panel, &l, &t, &r, &b)) return;
    int x = 0, y = 0;
    Debug_FindPlace(r - l + bl + br, b - t + bt + bb, sw, sh, avoid.data(), int(avoid.size()), &x, &y);
    UiPanel_Move(panel, x + bl, y + bt);
}
