#include "Port/Input/Input.h"

#include <SDL.h>

namespace {
SDL_Joystick* g_open[2] = {nullptr, nullptr};
}

bool Port_Input_GetJoystick(int32_t n, PortJoystickState* out) {
    if (n < 0 || n > 1 || !out) return false;
    // Joysticks are read only when the window layer started SDL's joystick subsystem.
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return false;
    SDL_JoystickUpdate();
    if (g_open[n] && !SDL_JoystickGetAttached(g_open[n])) {
        SDL_JoystickClose(g_open[n]);
        g_open[n] = nullptr;
    }
    if (!g_open[n]) {
        if (n >= SDL_NumJoysticks()) return false;
        g_open[n] = SDL_JoystickOpen(n);
        if (!g_open[n]) return false;
    }
    out->x = static_cast<int32_t>(SDL_JoystickGetAxis(g_open[n], 0)) + 32768;
    out->y = static_cast<int32_t>(SDL_JoystickGetAxis(g_open[n], 1)) + 32768;
    out->buttons = 0;
    int count = SDL_JoystickNumButtons(g_open[n]);
    for (int b = 0; b < count && b < 32; ++b)
        if (SDL_JoystickGetButton(g_open[n], b)) out->buttons |= 1u << b;
    return true;
}

void Port_Input_CloseJoysticks() {
    for (SDL_Joystick*& j : g_open) {
        if (j) SDL_JoystickClose(j);
        j = nullptr;
    }
}
