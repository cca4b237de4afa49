// Loaded into a program with LD_PRELOAD by the writer's tests: the program is killed (SIGKILL,
// so nothing of it runs on) just before its Nth rename, N given by TAV_KILL_AT_RENAME. A test
// can so stop tavpack at an exact step of its writing, the same on every machine.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

int g_renames = 0;

void CountRename() {
    const char* at = getenv("TAV_KILL_AT_RENAME");
    if (at && ++g_renames == atoi(at)) raise(SIGKILL);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    CountRename();
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    CountRename();
    using RenameAt = int (*)(int, const char*, int, const char*);
    static const RenameAt real = reinterpret_cast<RenameAt>(dlsym(RTLD_NEXT, "renameat"));
    return real(fromFolder, from, toFolder, to);
}
