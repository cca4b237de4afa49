/*
 * Connects the platform-service family to the desktop: it opens web addresses through the shell,
 * reads the network state from the interface list, and switches the achievement queue online. The
 * two senders are stubs that always answer false.
 */
#include "Files/Function/Win32/OS_Platform.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <strings.h>

#include "Files/Function/Achievement.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Support/File_Helpers.h"
#include "Platform/MemoryManager.h"
#include "Port/Shell/Shell.h"

int32_t OS_OpenURL(const char* url) {
    // The scheme is tested before full screen is left, so a refused text has no visible effect.
    if (!url || (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "https://", 8) != 0)) return 0;
    Graphics::ExitFullscreen();
    char* folder = File_GetWorkingDirectory();
    if (!folder) return 0;  // past the memory ceiling
    Shell_Open(url, "", folder);
    MEM_FREE(folder);
    return 0;
}

bool OS_IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    // The walk ends at the first interface that qualifies. ifa_addr may be null for an entry,
    // which is then passed over.
    for (const ifaddrs* a = list; a && !connected; a = a->ifa_next)
        connected = a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(list);
    return connected;
}

void OS_InitAchievements() { AchievementQueue_SetOnline(true); }
bool OS_SendQueuedInt(int32_t, const char*, int32_t) { return false; }
bool OS_SendQueuedFloat(int32_t, const char*, float) { return false; }
