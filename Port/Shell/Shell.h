// Shell folder paths: the per-user data folder that stands for the local application-data
// folder ($XDG_DATA_HOME, else ~/.local/share).
#pragma once
#include <string>

// The folder without a trailing '/'; empty when the environment names none.
std::string Shell_GetLocalAppDataFolder();
// Creates path and its missing parents (mode 0700 for new folders). True when it is a folder.
bool Shell_CreateDirectoryTree(const std::string& path);
