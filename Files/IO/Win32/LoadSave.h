// Sandboxed file access for game code. Game code names files freely, but it may read only from
// the game's own folder (the bundle) and write only into the per-game save area, apart from
// files that the player itself picked in an open or save dialog. Every file operation that takes
// a name from game code maps the name through one of the two resolvers below first.
//
// Mapping rules: '\' is read as '/', names are made absolute against the current directory and
// normalised lexically ("." and ".." are resolved on the text, never through the file system),
// a prefix matches only whole path components, and a joined result always stays under the
// folder it was joined to. A name is taken against the longest of the folders that hold it: the
// current directory, working_directory and, for the writable path, the save area itself. A
// mapped name whose target, symbolic links followed, leaves the folder (or a link that leads
// nowhere) is refused as well, and so is a file of the save area that has more than one hard
// link. A name whose last part has the form of the player's temporary files is refused too.
// Only regular files are opened.
#pragma once
#include <cstdint>
#include <cstdio>

// Size of the path buffers of the player; a mapped path that does not fit is refused.
constexpr int32_t kLoadSavePathSize = 2048;

// Where the folders come from. Every text is read at each mapping, so changes take effect at
// once. A null routine or a null or empty answer means "none".
struct LoadSave_Folders {
    const char* (*gameDirectory)() = nullptr;     // the folder of the game data file
    const char* (*saveDirectory)() = nullptr;     // the save area (created by its provider)
    const char* (*workingDirectory)() = nullptr;  // the text of working_directory
};
// Also makes the whole-file writer keep writes of mapped names in the folder they were mapped
// into.
void LoadSave_SetFolders(const LoadSave_Folders& folders);

// The readable and the writable path of a name, written into out (outSize bytes). The empty
// path means that the access is refused; the answer is true when the path is not empty.
bool LoadSave_ResolveBundlePath(char* out, int32_t outSize, const char* name);
bool LoadSave_ResolveSaveAreaPath(char* out, int32_t outSize, const char* name);

// A name joined to a folder the player itself chose (not one of game code's): '\' is read as
// '/', the name must be relative and, normalised, lie strictly inside the folder, and so must
// its target with symbolic links followed. The empty path means that the join is refused.
bool LoadSave_JoinInside(char* out, int32_t outSize, const char* folder, const char* name);

// Makes the INI files read through the save-area mapping first and the bundle mapping second,
// and write through the save-area mapping.
void LoadSave_InstallIniFileMaps();

// Paths returned by the open and save dialogs; game code may then read (write) exactly them.
void LoadSave_AddOpenListPath(const char* path);
void LoadSave_AddSaveListPath(const char* path);
// Frees both lists (shut-down).
void LoadSave_FreeLists();

// Opens a path that is already mapped, answering null unless it names a regular file (links
// are followed; folders, devices, pipes and sockets are refused). The mode is an fopen mode;
// "w" modes create the file but truncate only after it proved to be a regular file. Every file
// whose name game code gave is opened here: in the bundle and the save area the checks of the
// mapping are made again on the file really opened, so that a link swapped in after the
// mapping reaches nothing outside.
FILE* LoadSave_OpenRegularFile(const char* path, const char* mode);
// The save area's last check on each file it opens: whether the file open as fd has one name,
// and that name is still leaf in the folder open as dir (the name it was opened by, neither
// renamed nor removed since).
bool LoadSave_OnlyNameIsHere(int fd, int dir, const char* leaf);
// The folder of a mapped path, opened (O_PATH) and checked as that open checks it, for the
// calls that work on a name in its folder (removing, renaming); *leaf points at the path's last
// part. -1 when it is refused or cannot be opened; the caller closes it.
int LoadSave_OpenFolderOf(const char* path, const char** leaf);
// A mapped folder opened for reading its entries, checked the same way; -1 when it is refused
// or is no folder. The caller closes it.
int LoadSave_OpenFolder(const char* path);
// Creates a mapped folder with every missing folder above it, or the folder a mapped file path
// lies in. In a guarded folder each one is made in its parent opened and checked, so that a
// folder swapped for a link on the way makes nothing outside. True when the folder is there.
bool LoadSave_CreateFolder(const char* path);
bool LoadSave_CreateFolderOf(const char* path);

// Whole files. Blocks come from the memory manager (one cleared byte for an empty file) and
// belong to the caller; the size goes to *outSize when outSize is given. Files of 2 GiB and
// more are refused.
uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* outSize);
uint8_t* LoadSave_ReadFromBundle(const char* name, int32_t* outSize);
uint8_t* LoadSave_ReadFromSaveArea(const char* name, int32_t* outSize);
// Creates the mapped path's missing folders and writes the bytes as the whole file.
bool LoadSave_WriteToSaveArea(const char* name, const void* data, int64_t size);
bool LoadSave_ExistsInBundle(const char* name);
bool LoadSave_ExistsInSaveArea(const char* name);
// Size in bytes, -1 when the mapped file cannot be opened.
int64_t LoadSave_SizeInBundle(const char* name);
int64_t LoadSave_SizeInSaveArea(const char* name);

// A whole file read into memory for reading: the handle through which game code reads files.
struct MemFile {
    uint8_t* data;
    int32_t size;
    int32_t position;
};

// The bundle's file first, then the save area's; null when neither gives a readable file.
MemFile* MemFile_Open(const char* name, const char* mode);
// A path that is already mapped, read whole.
MemFile* MemFile_OpenPath(const char* path);
void MemFile_Close(MemFile* f);
int32_t MemFile_Tell(const MemFile* f);
// whence 0: from the start, 1: from the position, 2: offset bytes before the end; other values
// leave the position. The new position is kept inside 0..size. Answers the old position.
int32_t MemFile_Seek(MemFile* f, int64_t offset, int whence);
bool MemFile_Eof(const MemFile* f);
// The byte at the position, or 0xFF at or past the end; the position advances in both cases.
int32_t MemFile_GetC(MemFile* f);
// Skips white space and reads a decimal number (Real_FromText), never past the end of the data.
// Answers the bytes the number took (0 when there was none).
int32_t MemFile_ReadReal(MemFile* f, double* out);
// Copies item size x item count bytes, or what is left; answers the bytes copied.
int32_t MemFile_Read(void* dest, int64_t itemSize, int64_t itemCount, MemFile* f);
