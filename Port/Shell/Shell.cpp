#include "Port/Shell/Shell.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

std::string Shell_GetLocalAppDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The base directory rules ignore a relative value.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share";
    return std::string();
}

bool Shell_CreateDirectoryTree(const std::string& path) {
    if (path.empty()) return false;
    std::string part;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        part = path.substr(0, next);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        pos = next + 1;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
