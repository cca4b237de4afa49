// The interaction built-ins (registered by InitInteractionFunctions).
#pragma once
#include <cstdint>

// The mouse tests of the built-ins for any device: button -1 asks whether any of buttons 1..3
// passes, 0 whether none does; 1..3 ask about themselves; other buttons never pass.
double Interaction_MouseCheck(int32_t button, int32_t device);
double Interaction_MouseCheckPressed(int32_t button, int32_t device);
double Interaction_MouseCheckReleased(int32_t button, int32_t device);

// The splash settings: shown full screen, else in the main window.
void Splash_SetWindowMode(bool fullscreen);
// The player has no splash window: a video shows nothing and answers true at once.
bool Splash_ShowVideo(const char* name, bool loop);
