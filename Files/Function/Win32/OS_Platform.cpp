#include "Files/Function/Win32/OS_Platform.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <strings.h>

#include "Files/Function/Achievement.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Support/File_Helpers.h"
#include "Platform/MemoryManager.h"
#include "Port/Shell/Shell.h"
#include "Port/System/System.h"

int32_t OS_OpenURL(const char* url) {
    if (!url || (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "https://", 8) != 0)) return 0;
    Graphics::ExitFullscreen();
    char* folder = File_GetWorkingDirectory();
    if (!folder) return 0;  // past the memory ceiling
    Shell_Open(url, "", folder);
    MEM_FREE(folder);
    return 0;
}

std::string OS_GetLanguage() { return Port::System_Language(); }
float OS_GetDpiX() { return Port::System_DpiX(); }
float OS_GetDpiY() { return Port::System_DpiY(); }

bool OS_IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* a = list; a && !connected; a = a->ifa_next)
        connected = a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(list);
    return connected;
}

int32_t OS_GetOrientation() { return 0; }
void OS_SetOrientations(bool, bool) {}
void OS_InitAchievements() { AchievementQueue_SetOnline(true); }
int32_t OS_GetDeviceType() { return -1; }
int32_t OS_GetVersion() { return -1; }
int32_t OS_GetCPUDetails() { return 0; }
int32_t OS_GetBrowserWidth() { return GR_Get_Screen_Width(); }
int32_t OS_GetBrowserHeight() { return GR_Get_Screen_Height(); }
std::string OS_AcceptChallenge() { return std::string(); }
std::string OS_FacebookStatus() { return "IDLE"; }
bool OS_SendQueuedInt(int32_t, const char*, int32_t) { return false; }
bool OS_SendQueuedFloat(int32_t, const char*, float) { return false; }
bool OS_AdsEngagementAvailable() { return false; }
bool OS_AdsEngagementActive() { return false; }
int32_t OS_AdsGetDisplayWidth(int32_t) { return 0; }
int32_t OS_AdsGetDisplayHeight(int32_t) { return 0; }
int32_t OS_LeaveRating(const char*, const char*, const char*, const char*) { return 0; }
int32_t OS_AdsEnable(double, double, int32_t) { return 0; }
int32_t OS_AdsDisable() { return 0; }
int32_t OS_FacebookInit() { return 0; }
int32_t OS_FacebookLogin(const char*) { return 0; }
int32_t OS_FacebookGraphRequest() { return 0; }
int32_t OS_FacebookDialog() { return 0; }
int32_t OS_FacebookPostMessage() { return 0; }
int32_t OS_FacebookSendInvite() { return 0; }
int32_t OS_FacebookLogout() { return 0; }
void OS_FrameStep() {}
void OS_InitConstants() {}
void OS_LoginAchievements() {}
void OS_AdsSetup(const char*) {}
void OS_AdsMove(double, double, int32_t) {}
void OS_PostAchievement(const char*, float) {}
void OS_PostScore(const char*, int64_t) {}
void OS_MapAchievement(const char*, const char*) {}
void OS_MapLeaderboard(const char*, const char*, int32_t) {}
void OS_SendChallenge(const char*, const char*, const char*) {}
void OS_SendInvite(const char*) {}
void OS_SendSocial(const char*, const char*, const char*) {}
void OS_SetURL(const char*) {}
void OS_SendChallengeResult(int32_t, const char*) {}
void OS_PowersaveEnable(bool) {}
void OS_LockOrientation(bool) {}
void OS_AnalyticsEvent(const char*) {}
