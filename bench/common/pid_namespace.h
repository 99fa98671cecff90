#pragma once
// Benchmarks that sample every process run, as root, in a private pid
// namespace with a /proc of its own: the processes they start are then all
// there is to see, and whatever else the machine runs (builds starting
// compilers by the hundred) neither adds to the set nor churns it.

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quelvo::bench {

// Returns true in the process that is to do the work, inside the namespace;
// the process that called it waits for that one and leaves with its status.
// False (and nothing changed) when not root or the kernel refuses.
inline bool SealInPidNamespace()
{
    if (geteuid() != 0 || unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) return false;
    std::fflush(nullptr);
    const pid_t init = fork();
    if (init < 0) return false;
    if (init > 0) {
        int status = 0;
        waitpid(init, &status, 0);
        std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        std::exit(1);
    return true;
}

}  // namespace quelvo::bench
