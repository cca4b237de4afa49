/*
 * Finds the per-user data folder and opens files, folders and URLs. Shell_Open starts a regular
 * file with execute permission directly and passes other existing names and URLs to xdg-open.
 * Either child is detached, so Process_ReapFinished has to collect it later.
 */
#include "Port/Shell/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "Files/Support/File_Helpers.h"
#include "Port/Process/Process.h"

std::string Shell_GetLocalAppDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The base directory rules ignore a relative value.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share";
    return std::string();
}

bool Shell_CreateDirectoryTree(const std::string& path) { return File_CreateDirectoryTree(path.c_str()); }

bool Shell_Open(const char* file, const char* parameters, const char* folder) {
    if (!file || !*file) return false;
    std::string name = file;
    const bool url = name.find("://") != std::string::npos;
    std::string local = name;
    if (!url && name[0] != '/' && folder && *folder) local = std::string(folder) + "/" + name;
    struct stat st {};
    const bool exists = !url && stat(local.c_str(), &st) == 0;
    if (!url && !exists) return false;
    // A leading '-' would be read as an option by the program that receives the name.
    if (!url && name[0] == '-') name = "./" + name;
    if (!(exists && S_ISREG(st.st_mode) && access(local.c_str(), X_OK) == 0)) return Shell_OpenWithDesktop(name.c_str(), folder);
    std::vector<std::string> argv = Process_SplitCommandLine(parameters);
    // The child changes to the folder before the program is looked up, so the name stays relative
    // to it. For "tool" in "/opt/x" the tests above used "/opt/x/tool", but the child gets
    // "./tool"; without the "./" PATH would be searched instead.
    argv.insert(argv.begin(), name.find('/') == std::string::npos ? "./" + name : name);
    pid_t pid = -1;
    if (!Process_Start(argv, folder, &pid)) return false;
    Process_Detach(pid);
    return true;
}

bool Shell_OpenWithDesktop(const char* target, const char* folder) {
    if (!target || !*target || target[0] == '-') return false;
    pid_t pid = -1;
    if (!Process_Start({"xdg-open", target}, folder, &pid)) return false;
    Process_Detach(pid);
    return true;
}
