#include "Files/Support/File_Helpers.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/MemoryManager.h"

namespace {

// Null when the memory ceiling refused the block (reported there).
char* NewText(const char* text, size_t len) {
    char* p = static_cast<char*>(MEM_ALLOC(static_cast<int64_t>(len) + 1, false));
    if (!p) return nullptr;
    if (len) std::memcpy(p, text, len);
    p[len] = 0;
    return p;
}

// The separator a path splits at: its last backslash, or its last slash when it has no
// backslash at all; null when it has neither.
const char* LastSeparator(const char* path) {
    const char* cut = std::strrchr(path, '\\');
    return cut ? cut : std::strrchr(path, '/');
}

// Where the file name of a path starts for the drive and extension split: after the drive and
// after the last separator of either kind.
const char* NameStart(const char* path) {
    const char* p = (path[0] && path[1] == ':') ? path + 2 : path;
    for (const char* q = p; *q; ++q)
        if (*q == '\\' || *q == '/') p = q + 1;
    return p;
}

bool StatIs(const char* path, bool folder) {
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0) return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    // The walk lists a link as a link, so remove() deletes the link and never its target.
    return std::remove(path) == 0 ? 0 : -1;
}

}  // namespace

char* File_GetWorkingDirectory() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) buf[0] = 0;
    return NewText(buf, std::strlen(buf));
}

bool File_Exists(const char* path) { return StatIs(path, false); }
bool Directory_Exists(const char* path) { return StatIs(path, true); }

char* File_GetName(const char* path) {
    if (!path) return NewText("", 0);
    const char* cut = LastSeparator(path);
    const char* name = cut ? cut + 1 : path;
    return NewText(name, std::strlen(name));
}

char* File_GetDirectory(const char* path) {
    if (!path) return NewText("", 0);
    const char* cut = LastSeparator(path);
    if (!cut || cut == path) return NewText("", 0);
    return NewText(path, static_cast<size_t>(cut - path));
}

char* File_GetDrive(const char* path) {
    if (!path || !path[0] || path[1] != ':') return NewText("", 0);
    return NewText(path, 2);
}

char* File_GetExtension(const char* path) {
    if (!path) return NewText("", 0);
    const char* dot = std::strrchr(NameStart(path), '.');
    return dot ? NewText(dot, std::strlen(dot)) : NewText("", 0);
}

bool File_CreateDirectoryTree(const char* path) {
    if (!path || !*path) return false;
    std::string p(path);
    if (p.size() >= 2 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    // The root and a folder that is already there end the climb.
    if (p == "/" || Directory_Exists(p.c_str())) return true;
    char* parent = File_GetDirectory(p.c_str());
    if (!parent) return false;
    std::string up = parent;
    MEM_FREE(parent);
    // "/x" has no parent text but stands right under the root.
    if (up.empty() && (p[0] == '/' || p[0] == '\\')) up = "/";
    if (up == p) return true;
    if (!File_CreateDirectoryTree(up.c_str())) return false;
    return mkdir(p.c_str(), 0700) == 0 || (errno == EEXIST && Directory_Exists(p.c_str()));
}

bool File_CreateParentDirectory(const char* filePath) {
    if (!filePath) return false;
    char buf[2048];
    std::snprintf(buf, sizeof buf, "%s", filePath);
    char* cut = std::strrchr(buf, '\\');
    if (!cut) cut = std::strrchr(buf, '/');
    if (!cut) return false;
    if (cut == buf) return true;  // a file right under the root
    *cut = 0;
    return File_CreateDirectoryTree(buf);
}

bool File_DeleteTree(const char* path) {
    struct stat st;
    if (!path || !*path || lstat(path, &st) != 0) return true;
    return nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool File_IsDotEntry(const char* name) {
    return name && name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}
