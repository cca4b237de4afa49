// The built-ins that act on whole files and folders, split file names, start other programs
// and read the command line and the environment. Reads may come from the save area or the
// game's folder; changes happen in the save area only.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/Common.h"
#include "Files/Base/FileReplace.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_File.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Support/File_Helpers.h"
#include "Platform/MemoryManager.h"
#include "Port/Process/Process.h"
#include "Port/Shell/Shell.h"

namespace {

const char* Text(const ScriptValue& v) { return ScriptValue_Text(&v); }

// Hands a memory-manager text to the result.
void TakeText(ScriptValue* result, char* text) {
    File_SetResultText(result, text);
    MEM_FREE(text);
}

void F_FileExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    const char* name = Text(args[0]);
    ScriptValue_SetReal(result, LoadSave_ExistsInSaveArea(name) || LoadSave_ExistsInBundle(name) ? 1.0 : 0.0);
}

// Names are worked on in their folders, opened and checked: a folder swapped for a link after
// the name was mapped takes nothing outside with it.
void F_FileDelete(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    const char* name = Text(args[0]);
    if (!LoadSave_ExistsInSaveArea(name)) return;
    const std::string path = File_SaveAreaPath(name);
    const char* leaf = nullptr;
    const int dir = path.empty() ? -1 : LoadSave_OpenFolderOf(path.c_str(), &leaf);
    if (dir < 0) return;
    unlinkat(dir, leaf, 0);
    close(dir);
}

// Moves a file without ever replacing one that is already there.
bool RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing name the same way.
    if (linkat(fromDir, from, toDir, to, 0) != 0) return false;
    unlinkat(fromDir, from, 0);
    return true;
}

void F_FileRename(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    const char* from = Text(args[0]);
    if (!LoadSave_ExistsInSaveArea(from)) return;
    const std::string a = File_SaveAreaPath(from), b = File_SaveAreaPath(Text(args[1]));
    if (a.empty() || b.empty()) return;
    const char *leafA = nullptr, *leafB = nullptr;
    const int dirA = LoadSave_OpenFolderOf(a.c_str(), &leafA);
    const int dirB = dirA < 0 ? -1 : LoadSave_OpenFolderOf(b.c_str(), &leafB);
    if (dirB >= 0) RenameNoReplace(dirA, leafA, dirB, leafB);
    if (dirA >= 0) close(dirA);
    if (dirB >= 0) close(dirB);
}

// Copies into a new file beside the destination and renames it over the destination, so that
// copying a file onto itself or failing half-way leaves the destination as it was.
bool CopyInto(FILE* in, const std::string& dest) {
    FileReplace r;
    FILE* out = FileReplace_Begin(&r, dest.c_str());
    if (!out) return false;
    char buf[4096];
    bool ok = true;
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
    return FileReplace_Finish(&r, !std::ferror(in) && ok);
}

void F_FileCopy(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, -1.0);
    const char* source = Text(args[0]);
    const std::string from = File_ReadablePath(source);
    FILE* in = from.empty() ? nullptr : LoadSave_OpenRegularFile(from.c_str(), "rb");
    if (!in) {
        g_pConsole->Output("Unable to open source file %s\n", source);
        return;
    }
    const std::string dest = File_SaveAreaPath(Text(args[1]));
    const bool ok = !dest.empty() && CopyInto(in, dest);
    std::fclose(in);
    if (ok) ScriptValue_SetReal(result, 0.0);
}

// A mapped folder that opens as checked: a folder swapped for a link tells nothing of what
// lies outside.
bool FolderThere(const std::string& path) {
    const int dir = path.empty() ? -1 : LoadSave_OpenFolder(path.c_str());
    if (dir < 0) return false;
    close(dir);
    return true;
}

void F_DirectoryExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    const char* name = Text(args[0]);
    const bool found = FolderThere(File_SaveAreaPath(name)) || FolderThere(File_BundlePath(name));
    ScriptValue_SetReal(result, found ? 1.0 : 0.0);
}

void F_DirectoryCreate(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    const std::string path = File_SaveAreaPath(Text(args[0]));
    if (!path.empty()) LoadSave_CreateFolder(path.c_str());
}

// One directory search at a time: every match is gathered when it starts, so that a name the
// save area and the game's folder both have is given once, and the order does not depend on
// the file system ("." and ".." first, the rest without regard to case).
struct DirectorySearch {
    bool open = false;
    std::vector<std::string> names;
    size_t next = 0;
};
DirectorySearch g_search;

int FoldCase(unsigned char c) { return std::tolower(c); }

// Adds the entries of one mapped folder that the mask matches and that are not yet listed.
void GatherMatches(const std::string& folder, const char* pattern, std::unordered_set<std::string>& seen) {
    const int fd = folder.empty() ? -1 : LoadSave_OpenFolder(folder.c_str());
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (const dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (File_MaskMatches(pattern, name.c_str()) && seen.insert(name).second) g_search.names.push_back(std::move(name));
    }
    closedir(dir);
}

std::string NextMatch() {
    if (!g_search.open || g_search.next >= g_search.names.size()) return std::string();
    return g_search.names[g_search.next++];
}

void StartSearch(const char* mask) {
    g_search = DirectorySearch();
    if (!mask) return;
    const std::string text = mask;
    const size_t sep = text.find_last_of("\\/");
    const std::string folder = sep == std::string::npos ? std::string(".") : text.substr(0, sep + 1);
    const std::string pattern = sep == std::string::npos ? text : text.substr(sep + 1);
    if (pattern.empty()) return;
    // The folder is read as any file is read: from the save area, then from the game's folder;
    // a folder outside both lists nothing.
    std::unordered_set<std::string> seen;
    GatherMatches(File_SaveAreaPath(folder.c_str()), pattern.c_str(), seen);
    GatherMatches(File_BundlePath(folder.c_str()), pattern.c_str(), seen);
    auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
    std::sort(g_search.names.begin(), g_search.names.end(), [&](const std::string& a, const std::string& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return FoldCase(static_cast<unsigned char>(x)) < FoldCase(static_cast<unsigned char>(y));
        });
    });
    g_search.open = !g_search.names.empty();
}

void F_FileFindFirst(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    StartSearch(ScriptValue_IsString(&args[0]) ? Text(args[0]) : nullptr);
    File_SetResultText(result, NextMatch().c_str());
}

void F_FileFindNext(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    File_SetResultText(result, NextMatch().c_str());
}

void F_FileFindClose(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    g_search = DirectorySearch();
    ScriptValue_SetReal(result, 0.0);
}

void F_FileAttributes(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}

void F_FilenameName(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    TakeText(result, File_GetName(Text(args[0])));
}

void F_FilenamePath(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    TakeText(result, File_GetDirectory(Text(args[0])));
}

void F_FilenameDir(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    char* dir = File_GetDirectory(Text(args[0]));
    const size_t n = std::strlen(dir);
    if (n && (dir[n - 1] == '\\' || dir[n - 1] == '/')) dir[n - 1] = 0;
    TakeText(result, dir);
}

void F_FilenameDrive(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    TakeText(result, File_GetDrive(Text(args[0])));
}

void F_FilenameExt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    TakeText(result, File_GetExtension(Text(args[0])));
}

void F_FilenameChangeExt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    File_SetResultText(result, "");
    if (!ScriptValue_IsString(&args[0]) || !ScriptValue_IsString(&args[1])) return;
    const std::string path = Text(args[0]);
    const char* ext = Text(args[1]);
    // The last dot anywhere, also one inside a folder name, is where the new extension goes.
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos) File_SetResultText(result, (path.substr(0, dot) + ext).c_str());
    else File_SetResultText(result, (path + "." + ext).c_str());
}

// The included file of that name; a missing one is reported with the text given.
CDataFile* IncludedFile(const ScriptValue& name, const char* missing) {
    CDataFile* file = DataFile_FindByName(Text(name));
    if (!file) Code_Error_ReportRuntime(missing, false);
    return file;
}

void F_ExportIncludeFile(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    if (CDataFile* file = IncludedFile(args[0], "Trying to export non-existing file.")) DataFile_Export(file);
}

void F_ExportIncludeFileLocation(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    if (CDataFile* file = IncludedFile(args[0], "Trying to export non-existing file.")) DataFile_ExportTo(file, Text(args[1]));
}

void F_DiscardIncludeFile(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) {
    if (CDataFile* file = IncludedFile(args[0], "Trying to discard non-existing file.")) DataFile_Discard(file);
}

// Starts "program arguments" as one command line split into an argument vector; with wait the
// window keeps answering while the program runs, and a quit of the player stops the waiting
// (the program goes on).
bool ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait) {
    if (!program) return false;
    const std::string line = std::string(program) + " " + (arguments ? arguments : "");
    pid_t pid = -1;
    Process_ReapFinished();
    if (!Process_Start(Process_SplitCommandLine(line.c_str()), folder, &pid)) return false;
    if (wait) {
        const uint8_t running = run_flag;
        while (!Process_HasEnded(pid)) {
            ProcessMessages();
            if (running == 1 && run_flag != 1) {
                Process_Detach(pid);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    Process_Detach(pid);
    return true;
}

void F_ExecuteProgram(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    char* folder = File_GetWorkingDirectory();
    const bool ok = ExecuteProgram(Text(args[0]), Text(args[1]), folder, args[2].val >= 0.5);
    MEM_FREE(folder);
    if (!ok) {
        ScriptValue_SetReal(result, -1.0);
        g_pConsole->Output("Cannot execute %s\n", Text(args[0]));
    }
}

void F_ExecuteShell(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    char* folder = File_GetWorkingDirectory();
    Process_ReapFinished();
    const bool ok = Shell_Open(Text(args[0]), Text(args[1]), folder);
    MEM_FREE(folder);
    if (!ok) {
        ScriptValue_SetReal(result, -1.0);
        g_pConsole->Output("Cannot execute %s\n", Text(args[0]));
    }
}

void F_ParameterCount(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    ScriptValue_SetReal(result, CommandLine_ArgCount());
}

void F_ParameterString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    File_SetResultText(result, CommandLine_GetArg(Real_ToInt(args[0].val)));
}

void F_EnvironmentGetVariable(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    File_SetResultText(result, std::getenv(Text(args[0])));
}

}  // namespace

bool File_MaskMatches(const char* mask, const char* name) {
    if (!mask || !name) return false;
    if (std::strcmp(mask, "*.*") == 0) return true;
    // '*' takes any run of characters, '?' exactly one; the last '*' seen is where a failed
    // comparison starts again, one character further on.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*mask == '*') {
            star = ++mask;
            resume = name;
        } else if (*mask == '?' || (*mask && FoldCase(static_cast<unsigned char>(*mask)) == FoldCase(static_cast<unsigned char>(*name)))) {
            ++mask;
            ++name;
        } else if (star) {
            mask = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    return *mask == 0;
}

void File_AddFileSystemFunctions() {
    Code_Function_Add("file_exists", F_FileExists, 1);
    Code_Function_Add("file_delete", F_FileDelete, 1);
    Code_Function_Add("file_rename", F_FileRename, 2);
    Code_Function_Add("file_copy", F_FileCopy, 2);
    Code_Function_Add("directory_exists", F_DirectoryExists, 1);
    Code_Function_Add("directory_create", F_DirectoryCreate, 1);
    Code_Function_Add("file_find_first", F_FileFindFirst, 2);
    Code_Function_Add("file_find_next", F_FileFindNext, 0);
    Code_Function_Add("file_find_close", F_FileFindClose, 0);
    Code_Function_Add("file_attributes", F_FileAttributes, 2);
    Code_Function_Add("filename_name", F_FilenameName, 1);
    Code_Function_Add("filename_path", F_FilenamePath, 1);
    Code_Function_Add("filename_dir", F_FilenameDir, 1);
    Code_Function_Add("filename_drive", F_FilenameDrive, 1);
    Code_Function_Add("filename_ext", F_FilenameExt, 1);
    Code_Function_Add("filename_change_ext", F_FilenameChangeExt, 2);
    Code_Function_Add("export_include_file", F_ExportIncludeFile, 1);
    Code_Function_Add("export_include_file_location", F_ExportIncludeFileLocation, 2);
    Code_Function_Add("discard_include_file", F_DiscardIncludeFile, 1);
    Code_Function_Add("execute_program", F_ExecuteProgram, 3);
    Code_Function_Add("execute_shell", F_ExecuteShell, 2);
    Code_Function_Add("parameter_count", F_ParameterCount, 0);
    Code_Function_Add("parameter_string", F_ParameterString, 1);
    Code_Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1);
}
