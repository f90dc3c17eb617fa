#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>

// Runs a check in a child made by fork. The child reports through its exit
// code (0 when every check held, else the number of the check that
// failed); an alarm ends a child that hangs. It ends through exit, so that
// the program's exit-time destructors run there as they would at the end of
// a script.

inline constexpr unsigned kChildSecondsAtMost = 60;
inline constexpr int kKilledByAlarm = 128 + SIGALRM;

// This compiler's AddressSanitizer does not hold its allocator's locks
// across fork: a thread of the parent that allocates at the fork can leave
// one of them locked in the child, whose next allocation of that size then
// waits for good. Tests whose parent is busy at the fork by design run only
// in the other builds.
inline constexpr bool kForkNeedsAQuietParent =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// The exit code of body, run in a child made by fork; 128 and the signal for
// a child ended by one.
inline int exitCodeOfChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(kChildSecondsAtMost);
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 2;
        }
        std::exit(code);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
