// Joysticks for the game step: the state of joystick n as the joystick events read it.
#pragma once
#include <cstdint>

struct PortJoystickState {
    int32_t x, y;      // 0..65535, centre about 32767
    uint32_t buttons;  // bit n - 1 for button n
    int32_t axes[6];   // x, y, z, r, u, v in 0..65535; 32767 for an axis the device lacks
    uint32_t pov;      // hundredths of degrees clockwise from up; 65535 centred or no hat
};

struct PortJoystickCaps {
    char name[32];  // product name, cut to fit and always terminated
    int32_t axes;
    int32_t buttons;
    bool hasPov;    // the device has a hat
};

// False when joystick n (0 or 1) is not connected or joysticks are not available.
bool Port_Input_GetJoystick(int32_t n, PortJoystickState* out);
// False when joystick n is not connected.
bool Port_Input_GetJoystickCaps(int32_t n, PortJoystickCaps* out);
