// The platform-service family: touch keys drawn on the screen, achievements, web pages, device
// and system queries, the GUI layer size, digests, a demonstration store and the pause notice,
// with the services of mobile and browser platforms that this player has not (they answer
// neutral values). InitZunoFunctions, Zuno_Step and Zuno_Shutdown are start-up, step and
// shut-down steps (Files/Run/Run_Steps.h).
#pragma once
#include <cstdint>

// The main window lost the focus to a window outside the player: the next game step is the
// paused one that os_is_paused reports.
void OS_RaisePauseEvent();

// The GUI layer size that display_set_gui_size set; each is -1 until then (the GUI layer then
// takes the screen size).
void Zuno_GetGuiSize(int32_t* width, int32_t* height);
