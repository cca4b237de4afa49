// Stand-in for the system services (high scores, platform services): does nothing until that module is built; the module replaces
// this file.
#include "Files/Function/Achievement.h"
#include "Files/Function/Win32/OS_Platform.h"
#include "Files/Run/Run_Steps.h"

void Zuno_Shutdown() { AchievementQueue_Save(); }
void InitMultiplayerFunctions() {}
void InitZunoFunctions() {
    AchievementQueue_Load();
    OS_InitAchievements();
}
void Zuno_Step() { AchievementQueue_Update(); }
