/*
 * Polls up to two joysticks through SDL and fills the caller's structs with their state or
 * capabilities. Both entry points share one opener, which starts the subsystem on demand,
 * refreshes device state and keeps handles open between calls. When no device can be had they
 * return false and leave the output untouched.
 */
#include "Port/Input/Input.h"

#include <SDL.h>

#include <cstring>

namespace {
SDL_Joystick* g_open[2] = {nullptr, nullptr};

// The joystick subsystem is started on first use; a machine without it simply has none.
SDL_Joystick* Open(int32_t n) {
    if (n < 0 || n > 1) return nullptr;
    // Latches a failed start, so later calls return null without trying SDL again.
    static bool failed = false;
    if (failed) return nullptr;
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        failed = true;
        return nullptr;
    }
    SDL_JoystickUpdate();
    // A handle outlives unplugging; closing it frees the slot for whichever device now has index
    // n.
    if (g_open[n] && !SDL_JoystickGetAttached(g_open[n])) {
        SDL_JoystickClose(g_open[n]);
        g_open[n] = nullptr;
    }
    if (!g_open[n]) {
        if (n >= SDL_NumJoysticks()) return nullptr;
        g_open[n] = SDL_JoystickOpen(n);
    }
    return g_open[n];
}

// Hundredths of a degree clockwise from up, 65535 when centred.
uint32_t HatHundredths(uint8_t hat) {
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 65535;
    }
}
}  // namespace

bool Port_Input_GetJoystick(int32_t n, PortJoystickState* out) {
    if (!out) return false;
    SDL_Joystick* j = Open(n);
    if (!j) return false;
    const int axes = SDL_JoystickNumAxes(j);
    // Shifts SDL's -32768..32767 to 0..65535, so a centred 0 reads 32768; absent axes read 32767.
    for (int a = 0; a < 6; ++a)
        out->axes[a] = a < axes ? static_cast<int32_t>(SDL_JoystickGetAxis(j, a)) + 32768 : 32767;
    out->x = out->axes[0];
    out->y = out->axes[1];
    out->buttons = 0;
    int count = SDL_JoystickNumButtons(j);
    // Stops at 32, the width of the shifted mask.
    for (int b = 0; b < count && b < 32; ++b)
        if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
    out->pov = SDL_JoystickNumHats(j) > 0 ? HatHundredths(SDL_JoystickGetHat(j, 0)) : 65535;
    return true;
}

bool Port_Input_GetJoystickCaps(int32_t n, PortJoystickCaps* out) {
    if (!out) return false;
    SDL_Joystick* j = Open(n);
    if (!j) return false;
    // Zero-filling keeps a truncated name terminated.
    std::memset(out->name, 0, sizeof out->name);
    if (const char* name = SDL_JoystickName(j)) std::strncpy(out->name, name, sizeof out->name - 1);
    out->axes = SDL_JoystickNumAxes(j);
    out->buttons = SDL_JoystickNumButtons(j);
    out->hasPov = SDL_JoystickNumHats(j) > 0;
    return true;
}
