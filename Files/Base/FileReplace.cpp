#include "Files/Base/FileReplace.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kPrefix[] = ".tavtmp-";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

std::atomic<unsigned> g_serial{0};

// The start time of a process in clock ticks after boot (field 22 of /proc/<pid>/stat); 0 when
// it cannot be read. The command name in field 2 may hold spaces and parentheses, so the fields
// are counted from its last ')'.
unsigned long long StartTime(long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[1024];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p) return 0;
    // Field 3 follows the ')' and a space; field 22 is 19 fields further on.
    for (int field = 2; field < 22 && p; ++field) p = std::strchr(p + 1, ' ');
    return p ? std::strtoull(p + 1, nullptr, 10) : 0;
}

unsigned long long OwnStartTime() {
    static const unsigned long long start = StartTime(long(getpid()));
    return start;
}

// Reads the writer's pid and start time from a temporary's name.
bool ParseName(const char* name, long* pid, unsigned long long* start) {
    if (std::strncmp(name, kPrefix, kPrefixLength) != 0) return false;
    const char* p = name + kPrefixLength;
    char* end = nullptr;
    errno = 0;
    const long id = std::strtol(p, &end, 10);
    if (end == p || *end != '-' || id <= 0 || errno) return false;
    p = end + 1;
    const unsigned long long st = std::strtoull(p, &end, 10);
    if (end == p || *end != '-' || errno) return false;
    p = end + 1;
    std::strtoul(p, &end, 10);
    if (end == p || *end != 0 || errno) return false;
    *pid = id;
    *start = st;
    return true;
}

// A writer is running while its pid exists with the same start time. A pid that can be
// signalled but whose start time cannot be read (no /proc) counts as running.
bool WriterRunning(long pid, unsigned long long start) {
    if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) return false;
    const unsigned long long now = StartTime(pid);
    return now == 0 || now == start;
}

FileReplaceFolderCheck g_folderCheck = nullptr;

void CloseFolder(FileReplace* r) {
    if (r->folder >= 0) close(r->folder);
    r->folder = -1;
}

FILE* Fail(FileReplace* r) {
    r->file = nullptr;
    r->temp[0] = 0;
    CloseFolder(r);
    return nullptr;
}

// The last part of a path: what the folder descriptor names it by.
const char* LeafOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int g_removed = 0;

int RemoveIfStale(const char* path, const struct stat* st, int kind, struct FTW* ftw) {
    if (kind != FTW_F || !S_ISREG(st->st_mode)) return 0;
    long pid = 0;
    unsigned long long start = 0;
    if (!ParseName(path + ftw->base, &pid, &start) || WriterRunning(pid, start)) return 0;
    if (unlink(path) == 0) ++g_removed;
    return 0;
}

}  // namespace

FILE* FileReplace_Begin(FileReplace* r, const char* path) {
    r->file = nullptr;
    r->folder = -1;
    r->target[0] = r->temp[0] = 0;
    if (!path || !*path || std::strlen(path) >= PATH_MAX) return nullptr;
    struct stat st {};
    bool exists = false;
    if (lstat(path, &st) == 0) {
        exists = true;
        // A link is followed: the file it leads to is replaced, and the link stays.
        if (S_ISLNK(st.st_mode)) {
            char real[PATH_MAX];
            if (!realpath(path, real) || stat(real, &st) != 0) return nullptr;
            std::snprintf(r->target, sizeof r->target, "%s", real);
        } else {
            std::snprintf(r->target, sizeof r->target, "%s", path);
        }
        // A file that may not be written is not replaced either.
        if (!S_ISREG(st.st_mode) || access(r->target, W_OK) != 0) return nullptr;
    } else if (errno == ENOENT) {
        std::snprintf(r->target, sizeof r->target, "%s", path);
    } else {
        return nullptr;
    }
    // The temporary lies in the target's folder, so the rename stays on one file system. The
    // folder is opened once and every later step works in it.
    const char* slash = std::strrchr(r->target, '/');
    const int folderLength = slash ? int(slash - r->target + 1) : 0;
    char folder[kFileReplacePathSize];
    if (!slash) std::snprintf(folder, sizeof folder, ".");
    else std::snprintf(folder, sizeof folder, "%.*s", folderLength > 1 ? folderLength - 1 : 1, r->target);
    r->folder = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r->folder < 0 || (g_folderCheck && !g_folderCheck(path, r->folder))) return Fail(r);
    const int fd = [&] {
        for (int tries = 0; tries < 16; ++tries) {
            std::snprintf(r->temp, sizeof r->temp, "%.*s%s%ld-%llu-%u", folderLength, r->target, kPrefix, long(getpid()),
                          OwnStartTime(), g_serial.fetch_add(1));
            const int f = openat(r->folder, LeafOf(r->temp), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (f >= 0 || errno != EEXIST) return f;
        }
        return -1;
    }();
    if (fd < 0) return Fail(r);
    if (exists) fchmod(fd, st.st_mode & 07777);
    r->file = fdopen(fd, "wb");
    if (!r->file) {
        close(fd);
        unlinkat(r->folder, LeafOf(r->temp), 0);
        return Fail(r);
    }
    return r->file;
}

bool FileReplace_Finish(FileReplace* r, bool ok) {
    if (!r->file) return false;
    FILE* f = r->file;
    r->file = nullptr;
    ok = !std::ferror(f) && ok;
    ok = ok && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (ok && renameat(r->folder, LeafOf(r->temp), r->folder, LeafOf(r->target)) == 0) {
        // The folder's entries made durable too; a folder that cannot be synced is no failure
        // of the write itself.
        fsync(r->folder);
        r->temp[0] = 0;
        CloseFolder(r);
        return true;
    }
    unlinkat(r->folder, LeafOf(r->temp), 0);
    r->temp[0] = 0;
    CloseFolder(r);
    return false;
}

bool FileReplace_WriteWhole(const char* path, const void* data, size_t size) {
    if (size > 0 && !data) return false;
    FileReplace r;
    FILE* f = FileReplace_Begin(&r, path);
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return FileReplace_Finish(&r, ok);
}

void FileReplace_SetFolderCheck(FileReplaceFolderCheck check) { g_folderCheck = check; }

bool FileReplace_IsTemporaryName(const char* name) {
    long pid = 0;
    unsigned long long start = 0;
    return name && ParseName(name, &pid, &start);
}

int FileReplace_RemoveStale(const char* folder) {
    if (!folder || !*folder) return 0;
    g_removed = 0;
    nftw(folder, RemoveIfStale, 16, FTW_PHYS | FTW_MOUNT);
    return g_removed;
}
