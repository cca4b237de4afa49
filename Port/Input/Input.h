// Joysticks for the game step: the state of joystick n as the joystick events read it.
#pragma once
#include <cstdint>

struct PortJoystickState {
    int32_t x, y;      // 0..65535, centre about 32767
    uint32_t buttons;  // bit n - 1 for button n
};

// False when joystick n (0 or 1) is not connected or joysticks are not available.
bool Port_Input_GetJoystick(int32_t n, PortJoystickState* out);
// Closes the joysticks that were opened.
void Port_Input_CloseJoysticks();
