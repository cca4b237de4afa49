// Path splitting, existence tests and folder trees for the file built-ins and the player's own
// start-up and shut-down steps. Names may use '\' or '/' as separators: a backslash wins when
// the text holds one, so a Windows-style path splits at its backslashes only. Every text
// returned is a new memory-manager block that the caller frees, or null when the memory ceiling
// refused it (the refusal reported).
#pragma once

char* File_GetWorkingDirectory();
// A path that exists and is neither a folder nor a device, pipe or socket.
bool File_Exists(const char* path);
bool Directory_Exists(const char* path);
// After the last backslash, else after the last slash, else the whole text.
char* File_GetName(const char* path);
// Before the last backslash (else slash), separator left out; empty when there is none or it
// is the first character.
char* File_GetDirectory(const char* path);
// Drive ("C:") and extension (".txt", dot included) split the way Windows paths split; empty
// when absent.
char* File_GetDrive(const char* path);
char* File_GetExtension(const char* path);
// Creates the folder and every missing parent; true when it exists as a folder afterwards.
bool File_CreateDirectoryTree(const char* path);
// Creates the folder a file path lies in; false when the path has no separator.
bool File_CreateParentDirectory(const char* filePath);
// Deletes a folder with everything in it, never following a link; nothing for a missing path.
// False when an entry could not be deleted (the walk stops there).
bool File_DeleteTree(const char* path);
bool File_IsDotEntry(const char* name);
