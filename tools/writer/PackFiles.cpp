#include "writer/PackFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavw {

namespace {

std::string Reason(int err) {
    if (err == ENOENT || err == ENOTDIR) return "no such file";
    if (err == EISDIR) return "it is a folder";
    return std::strerror(err);
}

}  // namespace

bool InputFile_Read(const std::string& path, std::vector<uint8_t>* out, std::string* why, InputFile* identity) {
    out->clear();
    // Not blocking: opening a named pipe would wait for a writer for ever. The kind is asked of
    // the file opened, so that nothing can be swapped in between the question and the read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = Reason(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        *why = S_ISDIR(st.st_mode) ? "it is a folder" : st.st_mode ? "it is not a regular file" : Reason(err);
        close(fd);
        return false;
    }
    out->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (true) {
        if (got == out->size()) out->resize(got + 65536);  // a file that grew since it was asked about
        const ssize_t n = read(fd, out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = Reason(errno);
            close(fd);
            out->clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    out->resize(got);
    if (identity) *identity = {path, st.st_dev, st.st_ino};
    return true;
}

bool PackFiles_Same(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string PackFiles_WriteProblem(const std::string& path) {
    if (path.empty()) return "no such file";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "it is a folder";
        if (!S_ISREG(st.st_mode)) return "it is not a regular file";
        if (access(path.c_str(), W_OK) != 0) return std::strerror(errno);
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "no such folder " + folder;
    // The new file is made beside the old one and renamed over it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return std::string();
}

std::string PackFiles_CannotWrite(const std::string& path, int err) {
    std::string why = PackFiles_WriteProblem(path);
    if (why.empty()) why = std::strerror(err ? err : EIO);
    return "cannot write " + path + ": " + why;
}

bool InputFile_Is(const std::string& path, const InputFile& identity) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_dev == identity.device && st.st_ino == identity.inode;
}

}  // namespace tavw
