// The X11 id of a window, kept apart from Window.cpp: the X headers that SDL's window-manager
// information brings in define names (None, Cursor, Status) that clash with the layer's own.
#include "Port/Window/Window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace Port {

uint32_t GetNativeWindowId(TWindow* window) {
    SDL_Window* sdl = GetSDLWindow(window);
    if (!sdl) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<uint32_t>(info.info.x11.window);
}

}  // namespace Port
