// The platform's side of the platform-service family: the hooks that the family's built-ins
// and the achievement queue call. URLs, the network state and the achievement start are real;
// the queue's senders send nothing.
#pragma once
#include <cstdint>

// Opens an http:// or https:// URL (the scheme in any case) with the desktop's handler,
// leaving full screen first; any other text opens nothing. Answers 0.
int32_t OS_OpenURL(const char* url);
// Whether an interface other than the loopback is switched on and its link is running.
bool OS_IsNetworkConnected();
// Puts achievements online (the queue starts handing its entries on).
void OS_InitAchievements();
// The queue's sending hooks; the answer comes later through AchievementQueue_SetState, and
// nothing here sends, so they answer false.
bool OS_SendQueuedInt(int32_t kind, const char* name, int32_t value);
bool OS_SendQueuedFloat(int32_t kind, const char* name, float value);
