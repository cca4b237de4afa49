// What the X server itself says about a window, kept apart from Window.cpp: the X headers that
// SDL's window-manager information brings in define names (None, Cursor, Status) that clash
// with the layer's own.
#include "Port/Window/Window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace Port {

namespace {

bool X11Of(SDL_Window* sdl, SDL_SysWMinfo* info) {
    if (!sdl) return false;
    SDL_VERSION(&info->version);
    return SDL_GetWindowWMInfo(sdl, info) && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

uint32_t GetNativeWindowId(TWindow* window) {
    SDL_SysWMinfo info;
    if (!X11Of(GetSDLWindow(window), &info)) return 0;
    return static_cast<uint32_t>(info.info.x11.window);
}

// SDL keeps the size and place it last asked for, and a full-screen request sets them to the
// desktop's at once. Where no window manager carries the request out (a bare X server) the
// window stays as it was, so the server is asked what the window really is.
bool ClientSizeOf(SDL_Window* sdl, int32_t* width, int32_t* height) {
    if (!sdl) return false;
    int w = 0, h = 0;
    SDL_SysWMinfo info;
    XWindowAttributes a;
    if (X11Of(sdl, &info) && XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) {
        w = a.width;
        h = a.height;
    } else {
        SDL_GetWindowSize(sdl, &w, &h);
    }
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

bool ClientOriginOf(SDL_Window* sdl, int32_t* x, int32_t* y) {
    if (!sdl) return false;
    int ox = 0, oy = 0;
    SDL_SysWMinfo info;
    XWindowAttributes a;
    ::Window child = 0;
    if (!X11Of(sdl, &info) || !XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) ||
        !XTranslateCoordinates(info.info.x11.display, info.info.x11.window, a.root, 0, 0, &ox, &oy, &child))
        SDL_GetWindowPosition(sdl, &ox, &oy);
    if (x) *x = ox;
    if (y) *y = oy;
    return true;
}

}  // namespace Port
