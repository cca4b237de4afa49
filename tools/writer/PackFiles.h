// The files a pack reads and writes. What a description reads (the description itself, pages,
// strips, waves) is read whole with the reason when it cannot be, and is known afterwards by
// its identity on the disk (device and inode), so that an output that is one of them is
// refused whatever names lead there. An output that cannot be written is named with why.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavw {

struct InputFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// Reads path whole into *out. False with *why: "no such file", "it is a folder", "it is not a
// regular file" or the system's reason ("Permission denied"). *identity, when given, receives
// the file's identity.
bool InputFile_Read(const std::string& path, std::vector<uint8_t>* out, std::string* why, InputFile* identity = nullptr);
// Whether path names the file of identity (false when nothing is at path).
bool InputFile_Is(const std::string& path, const InputFile& identity);
// Whether two paths name one file: the same name, or the same device and inode.
bool PackFiles_Same(const std::string& a, const std::string& b);
// Why a whole file cannot be written at path (replaced through a temporary beside it): "it is
// a folder", "no such folder F", "Permission denied", ...; empty when nothing stands in the way.
std::string PackFiles_WriteProblem(const std::string& path);
// The message for a write of path that failed with err: "cannot write PATH: WHY", WHY being
// what stands in its way, else the system's word for err.
std::string PackFiles_CannotWrite(const std::string& path, int err);

}  // namespace tavw
