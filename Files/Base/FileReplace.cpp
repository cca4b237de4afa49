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

FILE* Fail(FileReplace* r) {
    r->file = nullptr;
    r->temp[0] = 0;
    return nullptr;
}

// Makes a folder's entries durable after a rename; a folder that cannot be synced is no
// failure of the write itself.
void SyncFolderOf(const char* path) {
    char folder[kFileReplacePathSize];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* cut = std::strrchr(folder, '/');
    if (!cut) std::snprintf(folder, sizeof folder, ".");
    else if (cut == folder) cut[1] = 0;
    else *cut = 0;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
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
    // The temporary lies in the target's folder, so the rename stays on one file system.
    const char* slash = std::strrchr(r->target, '/');
    const int folderLength = slash ? int(slash - r->target + 1) : 0;
    const int fd = [&] {
        for (int tries = 0; tries < 16; ++tries) {
            std::snprintf(r->temp, sizeof r->temp, "%.*s%s%ld-%llu-%u", folderLength, r->target, kPrefix, long(getpid()),
                          OwnStartTime(), g_serial.fetch_add(1));
            const int f = open(r->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (f >= 0 || errno != EEXIST) return f;
        }
        return -1;
    }();
    if (fd < 0) return Fail(r);
    if (exists) fchmod(fd, st.st_mode & 07777);
    r->file = fdopen(fd, "wb");
    if (!r->file) {
        close(fd);
        unlink(r->temp);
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
    if (ok && std::rename(r->temp, r->target) == 0) {
        SyncFolderOf(r->target);
        r->temp[0] = 0;
        return true;
    }
    unlink(r->temp);
    r->temp[0] = 0;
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
