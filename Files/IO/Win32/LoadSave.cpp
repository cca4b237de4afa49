#include "Files/IO/Win32/LoadSave.h"

#include "Files/Base/Common.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/FileReplace.h"
#include "Files/Base/IniFile.h"
#include "Platform/MemoryManager.h"

namespace {

LoadSave_Folders g_folders;
// Paths picked in the dialogs, newest last. Nothing removes one during the run.
std::vector<std::string> g_openList;
std::vector<std::string> g_saveList;

const char* FolderText(const char* (*source)()) {
    if (!source) return nullptr;
    const char* t = source();
    return (t && *t) ? t : nullptr;
}

std::string CurrentDirectory() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return std::string();
    return std::string(buf);
}

// Resolves ".", ".." and repeated separators on the text of an absolute path; ".." at the
// root stays at the root. Answers "/" alone for the root, never a trailing separator.
std::string NormaliseAbsolute(std::string_view p) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        std::string_view c = p.substr(i, j - i);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    if (parts.empty()) return std::string(1, '/');
    std::string out;
    for (std::string_view c : parts) {
        out.push_back('/');
        out.append(c.data(), c.size());
    }
    return out;
}

// A name or folder as an absolute, normalised path: backslashes are separators, relative texts
// are taken against the current directory. Empty when a relative text meets no current folder.
std::string MakeFull(const char* text, const std::string& cwd) {
    std::string s(text);
    for (char& c : s)
        if (c == '\\') c = '/';
    if (s.empty() || s[0] != '/') {
        if (cwd.empty()) return std::string();
        s = cwd + "/" + s;
    }
    return NormaliseAbsolute(s);
}

// True when full is prefix itself or lies below it, comparing whole components only; rest is
// what follows the prefix, without a leading separator.
bool IsUnder(const std::string& full, const std::string& prefix, std::string* rest) {
    if (prefix.empty()) return false;
    if (prefix == "/") {
        *rest = full.substr(1);
        return true;
    }
    if (full.compare(0, prefix.size(), prefix) != 0) return false;
    if (full.size() == prefix.size()) {
        rest->clear();
        return true;
    }
    if (full[prefix.size()] != '/') return false;
    *rest = full.substr(prefix.size() + 1);
    return true;
}

// base and rest are normalised, so the joined path cannot climb above base.
std::string Join(const std::string& base, const std::string& rest) {
    if (rest.empty()) return base;
    if (base == "/") return "/" + rest;
    return base + "/" + rest;
}

bool Emit(char* out, int32_t outSize, const std::string& path) {
    if (!out || outSize <= 0) return false;
    out[0] = 0;
    if (path.empty() || path.size() >= static_cast<size_t>(outSize)) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// The lexical mapping keeps a name under its folder, but a symbolic link inside the folder
// can still lead out of it. The longest part of the path that exists is resolved with links
// followed and must lie under the folder, itself resolved, and be a file or a folder; a link
// that leads nowhere is refused too, since creating the file would create its target. In the
// save area a file with a second hard link is refused as well: the other name may lie anywhere,
// and reading or changing the file would reach it.
bool StaysInside(const std::string& path, const std::string& base, bool refuseLinked) {
    char real[PATH_MAX];
    const std::string realBase = realpath(base.c_str(), real) ? std::string(real) : base;
    std::string existing = path;
    struct stat st {};
    while (lstat(existing.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return false;
        size_t cut = existing.find_last_of('/');
        if (cut == std::string::npos || existing == "/") return false;
        existing = cut == 0 ? "/" : existing.substr(0, cut);
    }
    if (!realpath(existing.c_str(), real)) return false;
    // Pipes and devices are never handed to game code: opening a pipe would wait for a writer.
    if (stat(real, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    if (refuseLinked && S_ISREG(st.st_mode) && st.st_nlink > 1) return false;
    std::string rest;
    return IsUnder(real, realBase, &rest);
}

bool EmitInside(char* out, int32_t outSize, const std::string& base, const std::string& rest, bool refuseLinked = false) {
    const std::string path = Join(base, rest);
    return StaysInside(path, base, refuseLinked) && Emit(out, outSize, path);
}

const std::string* FindPicked(const std::vector<std::string>& list, const std::string& full) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it == full) return &*it;
    return nullptr;
}

bool Resolve(char* out, int32_t outSize, const char* name, bool saveArea) {
    if (out && outSize > 0) out[0] = 0;
    if (!out || outSize <= 0 || !name) return false;
    const std::string cwd = CurrentDirectory();
    const char* baseText = FolderText(saveArea ? g_folders.saveDirectory : g_folders.gameDirectory);
    if (!baseText) return false;
    const std::string base = MakeFull(baseText, cwd);
    const std::string full = MakeFull(name, cwd);
    if (base.empty() || full.empty()) return false;
    // The player's own temporaries are removed when a game starts; a game's file of that name
    // would go with them, so game code can never name one.
    if (FileReplace_IsTemporaryName(full.c_str() + full.find_last_of('/') + 1)) return false;

    // The folders a name may be given against: the current folder, working_directory and, for
    // the save mapping, the save area itself. The longest that holds the name wins: with the
    // player started from a folder above the game's, a name in the game's folder denotes that
    // folder's file, not one of the same path below the game's folder.
    const char* wd = FolderText(g_folders.workingDirectory);
    const std::string holders[] = {cwd.empty() ? std::string() : NormaliseAbsolute(cwd),
                                   wd ? MakeFull(wd, cwd) : std::string(), saveArea ? base : std::string()};
    const std::string* holder = nullptr;
    std::string rest, below;
    for (const std::string& folder : holders) {
        if ((!holder || folder.size() > holder->size()) && IsUnder(full, folder, &below)) {
            holder = &folder;
            rest = below;
        }
    }
    if (holder) return EmitInside(out, outSize, base, rest, saveArea);
    // A picked file is matched exactly: names differ by case on this file system.
    if (const std::string* picked = FindPicked(saveArea ? g_saveList : g_openList, full))
        return Emit(out, outSize, *picked);
    return false;
}

void AddPicked(std::vector<std::string>& list, const char* path) {
    if (!path || !*path) return;
    std::string full = MakeFull(path, CurrentDirectory());
    if (!full.empty()) list.push_back(std::move(full));
}

int64_t SizeOfMapped(const char* path) {
    FILE* f = LoadSave_OpenRegularFile(path, "rb");
    if (!f) return -1;
    struct stat st {};
    int64_t size = (fstat(fileno(f), &st) == 0) ? static_cast<int64_t>(st.st_size) : -1;
    std::fclose(f);
    return size;
}

}  // namespace

namespace {
bool ReplaceFolderInside(const char* path, int folderFd);
}  // namespace

void LoadSave_SetFolders(const LoadSave_Folders& folders) {
    g_folders = folders;
    FileReplace_SetFolderCheck(ReplaceFolderInside);
}

bool LoadSave_ResolveBundlePath(char* out, int32_t outSize, const char* name) {
    return Resolve(out, outSize, name, false);
}

bool LoadSave_ResolveSaveAreaPath(char* out, int32_t outSize, const char* name) {
    return Resolve(out, outSize, name, true);
}

bool LoadSave_JoinInside(char* out, int32_t outSize, const char* folder, const char* name) {
    if (out && outSize > 0) out[0] = 0;
    if (!out || outSize <= 0 || !folder || !*folder || !name || !*name) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    const std::string cwd = CurrentDirectory();
    const std::string base = MakeFull(folder, cwd);
    if (base.empty()) return false;
    std::string relative(name);
    for (char& c : relative)
        if (c == '\\') c = '/';
    const std::string full = NormaliseAbsolute(base + "/" + relative);
    std::string rest;
    if (!IsUnder(full, base, &rest) || rest.empty()) return false;
    return EmitInside(out, outSize, base, rest);
}

namespace {
int32_t ClampSize(size_t n) { return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n); }
void IniSaveAreaMap(char* out, size_t outSize, const char* name) {
    Resolve(out, ClampSize(outSize), name, true);
}
void IniBundleMap(char* out, size_t outSize, const char* name) {
    Resolve(out, ClampSize(outSize), name, false);
}
}  // namespace

void LoadSave_InstallIniFileMaps() {
    IniFile_SetSaveAreaMap(IniSaveAreaMap);
    IniFile_SetBundleMap(IniBundleMap);
    IniFile_SetOpener([](const char* path) { return LoadSave_OpenRegularFile(path, "rb"); });
    IniFile_SetFolderMaker(LoadSave_CreateFolderOf);
}

void LoadSave_AddOpenListPath(const char* path) { AddPicked(g_openList, path); }
void LoadSave_AddSaveListPath(const char* path) { AddPicked(g_saveList, path); }

void LoadSave_FreeLists() {
    g_openList.clear();
    g_openList.shrink_to_fit();
    g_saveList.clear();
    g_saveList.shrink_to_fit();
}

namespace {

// The folder a mapped path was joined to, as its text shows: the save area (where a file with
// a second hard link is refused) or the bundle. The longer folder wins where one holds the
// other. False for a path in neither (a picked file, or one of the player's own).
bool GuardedFolderOf(const std::string& path, std::string* base, bool* saveArea) {
    const std::string cwd = CurrentDirectory();
    const std::string full = MakeFull(path.c_str(), cwd);
    size_t best = 0;
    std::string rest;
    for (bool save : {true, false}) {
        const char* text = FolderText(save ? g_folders.saveDirectory : g_folders.gameDirectory);
        if (!text) continue;
        const std::string folder = MakeFull(text, cwd);
        if (folder.size() > best && IsUnder(full, folder, &rest)) {
            best = folder.size();
            *base = folder;
            *saveArea = save;
        }
    }
    return best > 0;
}

// Where an open descriptor really is, by the name the kernel keeps for it. Only /proc tells
// it: without /proc nothing of the guarded folders can be checked, so each access there is
// refused, and the first refusal says why (what names the file or folder being checked).
bool DescriptorPath(int fd, std::string* out, const char* what) {
    char link[64], buf[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, buf, sizeof buf - 1);
    if (n <= 0) {
        static bool told = false;
        if (!told) {
            told = true;
            const int err = errno;
            g_pConsole->Output("Refused %s: the save area and the game's folder cannot be checked without /proc "
                               "(/proc/self/fd: %s), so their files are refused\n",
                               what, std::strerror(err));
        }
        return false;
    }
    out->assign(buf, static_cast<size_t>(n));
    return true;
}

// Whether an open folder really lies in a guarded folder (base as its text was mapped).
bool FolderInside(int folderFd, const std::string& base, const char* what) {
    char real[PATH_MAX];
    const std::string realBase = realpath(base.c_str(), real) ? std::string(real) : base;
    std::string where, rest;
    return DescriptorPath(folderFd, &where, what) && IsUnder(where, realBase, &rest);
}

// A whole-file write replaces its target in the folder the target then lies in: for a name of a
// guarded folder that folder must still lie in it.
bool ReplaceFolderInside(const char* path, int folderFd) {
    std::string base;
    bool saveArea = false;
    return !GuardedFolderOf(path, &base, &saveArea) || FolderInside(folderFd, base, path);
}

// Waits until no rename or removal is under way in the folder open as dir: such a change holds
// the folder's lock from before a file's link count shows it until after its names do, and
// reading the folder's entries takes that lock. False when the folder cannot be read.
bool AwaitNameChanges(int dir) {
    const int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
    alignas(8) char entries[512];
    const bool read = syscall(SYS_getdents64, listing, entries, sizeof entries) >= 0;
    close(listing);
    return read;
}

}  // namespace

// No look at names alone can tell it: an outside process may add and remove the name in this
// folder between any two looks, and while it removes one the count already shows the change
// and the name not yet. What cannot come back is the name the file was opened by: once removed
// or replaced, the kernel shows it as deleted for good. So the count is taken, any change of
// names in the folder that was under way then is waited for, and the name the file was opened
// by must still be this folder's leaf: it was the file's one name when the count was one.
bool LoadSave_OnlyNameIsHere(int fd, int dir, const char* leaf) {
    struct stat st {};
    std::string folder, opened;
    return leaf && fstat(fd, &st) == 0 && st.st_nlink == 1 && AwaitNameChanges(dir) &&
           DescriptorPath(dir, &folder, leaf) && DescriptorPath(fd, &opened, leaf) &&
           opened == (folder == "/" ? folder : folder + "/") + leaf;
}

namespace {

// Opens a path of a guarded folder so that what was checked is what is opened: the name was
// checked when it was mapped, but an outside process may swap in a link before the open. The
// folder that holds the file is opened first and must really lie in the guarded folder; the
// file is opened in it without following a link; the descriptor itself must be a regular file
// and, in the save area, have no other name. A link the mapping allowed (one that stays inside)
// is followed once, before any of that.
int OpenGuarded(const std::string& path, int flags, const std::string& base, bool saveArea) {
    char real[PATH_MAX];
    std::string target = path;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (!realpath(path.c_str(), real)) return -1;
        target = real;
    }
    const size_t cut = target.find_last_of('/');
    if (cut == std::string::npos || cut + 1 >= target.size()) return -1;
    const std::string parent = cut == 0 ? std::string("/") : target.substr(0, cut);
    const std::string leaf = target.substr(cut + 1);
    const int dir = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    int fd = FolderInside(dir, base, path.c_str()) ? openat(dir, leaf.c_str(), flags | O_NOFOLLOW, 0666) : -1;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (saveArea && !LoadSave_OnlyNameIsHere(fd, dir, leaf.c_str())))) {
        close(fd);
        fd = -1;
    }
    close(dir);
    return fd;
}

}  // namespace

namespace {

// Opens a folder by its path; in a guarded folder the folder opened must really lie in it.
int OpenCheckedFolder(const std::string& path, int flags) {
    const int dir = open(path.c_str(), flags | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    std::string base;
    bool saveArea = false;
    if (GuardedFolderOf(path, &base, &saveArea) && !FolderInside(dir, base, path.c_str())) {
        close(dir);
        return -1;
    }
    return dir;
}

// The text before a path's last separator ("/" for a name right under the root); false when
// it has no separator or ends in one.
bool SplitLast(const char* path, std::string* parent, const char** leaf) {
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    if (!slash || !slash[1]) return false;
    *parent = slash == path ? std::string("/") : std::string(path, static_cast<size_t>(slash - path));
    *leaf = slash + 1;
    return true;
}

}  // namespace

int LoadSave_OpenFolderOf(const char* path, const char** leaf) {
    std::string parent;
    if (!leaf || !SplitLast(path, &parent, leaf)) return -1;
    return OpenCheckedFolder(parent, O_PATH);
}

int LoadSave_OpenFolder(const char* path) {
    if (!path || !*path) return -1;
    return OpenCheckedFolder(path, O_RDONLY | O_NONBLOCK);
}

bool LoadSave_CreateFolder(const char* path) {
    if (!path || !*path) return false;
    std::string base;
    bool saveArea = false;
    if (!GuardedFolderOf(path, &base, &saveArea)) {
        // One of the player's own folders, or one picked in a dialog.
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        return std::filesystem::is_directory(path, ec);
    }
    std::string rest;
    if (!IsUnder(MakeFull(path, CurrentDirectory()), base, &rest)) return false;
    // Each folder is made in its parent as opened and checked, never by its path: a folder
    // swapped for a link on the way makes nothing outside.
    int dir = OpenCheckedFolder(base, O_PATH);
    for (size_t at = 0; dir >= 0 && at < rest.size();) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(at, end - at);
        at = end + 1;
        int next = -1;
        if (mkdirat(dir, part.c_str(), 0700) == 0 || errno == EEXIST) next = openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next >= 0 && !FolderInside(next, base, path)) {
            close(next);
            next = -1;
        }
        close(dir);
        dir = next;
    }
    if (dir < 0) return false;
    close(dir);
    return true;
}

bool LoadSave_CreateFolderOf(const char* path) {
    std::string parent;
    const char* leaf = nullptr;
    return SplitLast(path, &parent, &leaf) && LoadSave_CreateFolder(parent.c_str());
}

FILE* LoadSave_OpenRegularFile(const char* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = O_CLOEXEC | O_NONBLOCK;  // a pipe must not block the open; it is refused below
    bool truncate = false;
    switch (mode[0]) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT; truncate = true; break;
    case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
    }
    std::string base;
    bool saveArea = false;
    const int fd = GuardedFolderOf(path, &base, &saveArea) ? OpenGuarded(path, flags, base, saveArea) : open(path, flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Truncated only once it proved to be a file that may be changed.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (truncate && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* outSize) {
    FILE* f = LoadSave_OpenRegularFile(path, "rb");
    if (!f) return nullptr;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0 || st.st_size >= INT32_MAX) {
        std::fclose(f);
        return nullptr;
    }
    const int64_t size = static_cast<int64_t>(st.st_size);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1, true));
    if (!block) {
        std::fclose(f);
        return nullptr;
    }
    size_t got = (size > 0) ? std::fread(block, 1, static_cast<size_t>(size), f) : 0;
    std::fclose(f);
    // A file that shrank while it was read keeps the cleared tail; the size says what was read.
    if (outSize) *outSize = static_cast<int32_t>(got);
    return block;
}

uint8_t* LoadSave_ReadFromBundle(const char* name, int32_t* outSize) {
    char path[kLoadSavePathSize];
    if (!LoadSave_ResolveBundlePath(path, sizeof path, name)) return nullptr;
    return LoadSave_ReadWholeFile(path, outSize);
}

uint8_t* LoadSave_ReadFromSaveArea(const char* name, int32_t* outSize) {
    char path[kLoadSavePathSize];
    if (!LoadSave_ResolveSaveAreaPath(path, sizeof path, name)) return nullptr;
    return LoadSave_ReadWholeFile(path, outSize);
}

bool LoadSave_WriteToSaveArea(const char* name, const void* data, int64_t size) {
    if (size < 0 || (size > 0 && !data)) return false;
    char path[kLoadSavePathSize];
    if (!LoadSave_ResolveSaveAreaPath(path, sizeof path, name)) return false;
    LoadSave_CreateFolderOf(path);
    return FileReplace_WriteWhole(path, data, static_cast<size_t>(size));
}

bool LoadSave_ExistsInBundle(const char* name) { return LoadSave_SizeInBundle(name) >= 0; }
bool LoadSave_ExistsInSaveArea(const char* name) { return LoadSave_SizeInSaveArea(name) >= 0; }

int64_t LoadSave_SizeInBundle(const char* name) {
    char path[kLoadSavePathSize];
    if (!LoadSave_ResolveBundlePath(path, sizeof path, name)) return -1;
    return SizeOfMapped(path);
}

int64_t LoadSave_SizeInSaveArea(const char* name) {
    char path[kLoadSavePathSize];
    if (!LoadSave_ResolveSaveAreaPath(path, sizeof path, name)) return -1;
    return SizeOfMapped(path);
}

// ---- memory files ----

namespace {
MemFile* MemFile_FromBlock(uint8_t* data, int32_t size) {
    if (!data) return nullptr;
    auto* f = static_cast<MemFile*>(MEM_ALLOC(sizeof(MemFile), true));
    if (!f) {
        MEM_FREE(data);
        return nullptr;
    }
    f->data = data;
    f->size = size;
    f->position = 0;
    return f;
}
}  // namespace

MemFile* MemFile_Open(const char* name, const char* mode) {
    (void)mode;
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadFromBundle(name, &size);
    if (!data) data = LoadSave_ReadFromSaveArea(name, &size);
    return MemFile_FromBlock(data, size);
}

MemFile* MemFile_OpenPath(const char* path) {
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadWholeFile(path, &size);
    return MemFile_FromBlock(data, size);
}

void MemFile_Close(MemFile* f) {
    if (!f) return;
    MEM_FREE(f->data);
    MEM_FREE(f);
}

int32_t MemFile_Tell(const MemFile* f) { return f ? f->position : 0; }

int32_t MemFile_Seek(MemFile* f, int64_t offset, int whence) {
    if (!f) return 0;
    const int32_t old = f->position;
    // offset comes from game code: it is bounded before any arithmetic, and the position
    // never leaves the file.
    constexpr int64_t kFar = int64_t(1) << 40;
    if (offset > kFar) offset = kFar;
    if (offset < -kFar) offset = -kFar;
    int64_t target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(f->position) + offset; break;
    case 2: target = static_cast<int64_t>(f->size) - offset; break;
    default: return old;
    }
    if (target < 0) target = 0;
    if (target > f->size) target = f->size;
    f->position = static_cast<int32_t>(target);
    return old;
}

bool MemFile_Eof(const MemFile* f) { return !f || f->position >= f->size; }

int32_t MemFile_GetC(MemFile* f) {
    if (!f) return 0xFF;
    int32_t c = (f->position >= 0 && f->position < f->size) ? f->data[f->position] : 0xFF;
    if (f->position < INT32_MAX) ++f->position;
    return c;
}

int32_t MemFile_ReadReal(MemFile* f, double* out) {
    if (!f) return 0;
    if (f->position < 0) f->position = 0;
    while (f->position < f->size && std::isspace(f->data[f->position])) ++f->position;
    size_t left = f->position < f->size ? static_cast<size_t>(f->size - f->position) : 0;
    size_t n = 0;
    double v = Real_FromText(reinterpret_cast<const char*>(f->data) + (f->position < f->size ? f->position : f->size), left, &n);
    int32_t used = static_cast<int32_t>(n);
    if (out) *out = v;
    f->position += used;
    return used;
}

int32_t MemFile_Read(void* dest, int64_t itemSize, int64_t itemCount, MemFile* f) {
    if (!f || !dest || itemSize <= 0 || itemCount <= 0) return 0;
    int64_t n;
    if (__builtin_mul_overflow(itemSize, itemCount, &n)) n = INT64_MAX;
    int64_t left = static_cast<int64_t>(f->size) - f->position;
    if (left < 0) left = 0;
    if (n > left) n = left;
    if (n > 0) std::memcpy(dest, f->data + f->position, static_cast<size_t>(n));
    f->position = static_cast<int32_t>(f->position + n);
    return static_cast<int32_t>(n);
}
