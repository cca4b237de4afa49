// What the platform-service family asks of the achievement queue and of the platform hooks
// that the queue's module provides (another module, built beside this one). Zuno_Waiting.cpp
// holds stand-in bodies until that module lands; it then replaces that file.
#pragma once
#include <cstdint>

// The queue of achievement and score posts kept in "achievementcache.dat".
void AchievementQueue_Load();
void AchievementQueue_Save();
void AchievementQueue_Update();
void AchievementQueue_SetOnline(bool flag);
// Whether the platform's achievement start has put achievements online.
bool AchievementQueue_IsOnline();

// Opens an http or https address in the desktop's browser; answers 0.
int32_t OS_OpenURL(const char* text);
// Whether a network interface other than the loopback one is up.
bool OS_IsNetworkConnected();
