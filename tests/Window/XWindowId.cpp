// The X window behind an SDL window, kept apart: the X headers define names (None, Cursor, ...)
// that clash with the test framework's and the player's.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <string>

std::string XWindowIdOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::string();
    return std::to_string(info.info.x11.window);
}
