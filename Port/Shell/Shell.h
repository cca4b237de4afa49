// Shell folder paths: the per-user data folder that stands for the local application-data
// folder ($XDG_DATA_HOME, else ~/.local/share).
#pragma once
#include <string>

// The folder without a trailing '/'; empty when the environment names none.
std::string Shell_GetLocalAppDataFolder();
// Creates path and its missing parents (mode 0700 for new folders). True when it is a folder.
bool Shell_CreateDirectoryTree(const std::string& path);

// Opens a document, folder or URL the way the desktop does (xdg-open), or starts the file
// when it is an executable program, handing it the parameters split like a command line.
// Nothing waits for either. Relative names are taken in `folder` (the current folder when
// empty). False when the name is missing or nothing could be started.
bool Shell_Open(const char* file, const char* parameters, const char* folder);
// Hands one document or address to the desktop (xdg-open with it as the only argument), never
// starting it as a program. False for an empty name, one beginning with '-' (it would be read as
// an option), or when xdg-open could not be started.
bool Shell_OpenWithDesktop(const char* target, const char* folder);
