// WAITING: stand-ins for the achievement queue and the URL and network hooks, until their
// module lands and replaces this file. They keep no queue, open nothing and report no network.
#include "Files/Function/Zuno_Waiting.h"

namespace {
bool g_online = false;
}  // namespace

void AchievementQueue_Load() {}
void AchievementQueue_Save() {}
void AchievementQueue_Update() {}
void AchievementQueue_SetOnline(bool flag) { g_online = flag; }
bool AchievementQueue_IsOnline() { return g_online; }

int32_t OS_OpenURL(const char*) { return 0; }
bool OS_IsNetworkConnected() { return false; }
