// The priority the tests start at, whatever ran them (`nice make test`, a lowered job): tests of
// priorities compare against it rather than against nice 0.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace priority {

// The nice value of a thread (0: the calling one).
inline int Nice(id_t who = 0) {
    errno = 0;
    return getpriority(PRIO_PROCESS, who);
}

// Whether this process may raise its priority again (root, CAP_SYS_NICE or RLIMIT_NICE), tried
// in a child so that nothing here changes.
inline bool CanRaise() {
    const int now = Nice();
    if (now <= -20) return true;
    const pid_t pid = fork();
    if (pid == 0) {
        if (setpriority(PRIO_PROCESS, 0, now + 1) != 0) _exit(2);
        _exit(setpriority(PRIO_PROCESS, 0, now) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The nice value a process at `now` ends at when asked for `target`: lowering always works,
// raising only with the privilege.
inline int Reached(int now, int target, bool canRaise) { return target >= now || canRaise ? target : now; }

}  // namespace priority
