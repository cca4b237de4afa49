// Whole files the player writes (saved games, INI files, "hiscore.dat", the achievement cache,
// images, models, copies) are written beside their target under a temporary name, flushed to
// the disk and only then renamed over the target. A kill, a full disk or a failed write leaves
// the old file or the new one, whole, never a cut one; on failure the temporary is removed.
//
// Temporaries are named ".tavtmp-<pid>-<start>-<serial>" (<start>: the writer's start time, so
// a pid used again by another process is told apart). A run killed during a write leaves one;
// FileReplace_RemoveStale removes those whose writer has ended.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr size_t kFileReplacePathSize = 4096 + 64;

// One replacement in progress. Plain buffers only: the PNG writer keeps one across a setjmp.
struct FileReplace {
    FILE* file;
    int folder;                         // the target's folder, held open so that the temporary
                                        // and the rename stay in the folder that was checked
    char target[kFileReplacePathSize];  // what is replaced: a symbolic link's target, not the link
    char temp[kFileReplacePathSize];
};

// Whether a file named path may be replaced in the folder open as folderFd (the folder of
// path's target, links followed). The sandbox installs its own, so that a link swapped in
// after a name was mapped cannot move the write out of the folder the name was mapped into;
// null (the start) allows every folder.
using FileReplaceFolderCheck = bool (*)(const char* path, int folderFd);
void FileReplace_SetFolderCheck(FileReplaceFolderCheck check);

// Makes the temporary beside path and answers it open for writing ("wb"); null when path is
// empty, names something other than a regular file (or a link to one), names a file this
// process may not write, or the temporary cannot be made. A file that is replaced keeps its
// permission bits.
FILE* FileReplace_Begin(FileReplace* r, const char* path);
// Flushes and syncs the temporary and renames it over the target when ok; on any failure (ok
// false, a failed write, flush, sync, close or rename) removes it. Answers whether the target
// now holds the new file. Safe to call after a failed begin (answers false).
bool FileReplace_Finish(FileReplace* r, bool ok);
// Begin, one write, finish.
bool FileReplace_WriteWhole(const char* path, const void* data, size_t size);

// True for a name (no folder) that has the temporaries' form.
bool FileReplace_IsTemporaryName(const char* name);
// Removes, below folder (its subfolders too, links never followed), the temporaries whose
// writer is no longer running. Answers how many it removed.
int FileReplace_RemoveStale(const char* folder);
