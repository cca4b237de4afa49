// Audio tracks of a compact disc, driven by "cdaudio" media control commands. The player keeps
// no state of its own about the disc: every query asks the device again.
#pragma once
#include <cstdint>

void CD_Init();
bool CD_IsPresent();
int32_t CD_GetTrackCount();
bool CD_IsPlaying();
bool CD_IsPaused();
int32_t CD_GetTrack();
int32_t CD_GetLength();
int32_t CD_GetTrackLength(int32_t track);
int32_t CD_GetPosition();
int32_t CD_GetTrackPosition();
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();
