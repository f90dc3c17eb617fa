#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <vector>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace file_test {

// The user and group a test becomes to save as someone else.
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

// Whether this process may make files of other users and become them.
inline bool maySwitchUsers()
{
    return ::geteuid() == 0;
}

// Runs `work` in a child process made by fork, for what changes the whole
// process (its user, its standard output, its end). What it returns comes
// back: empty when all went as expected, else what went wrong; a child that
// ended otherwise says how.
inline std::string inChildProcess(const std::function<std::string()>& work)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        return "no pipe";
    }
    // Output the parent still buffers would otherwise be written twice: under
    // ThreadSanitizer _exit flushes the child's copy of the buffers, into
    // whatever the child made its standard output.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        return "no child process: fork failed with errno " + std::to_string(error);
    }
    if (child == 0) {
        ::close(ends[0]);
        const std::string report = work();
        [[maybe_unused]] const ssize_t written = ::write(ends[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string report;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got > 0) {
            report.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        report += "; the child ended by signal " + std::to_string(WTERMSIG(status));
    }
    return report;
}

// Makes the calling process nobody, with `groups` as its supplementary
// groups; false when the system refuses.
inline bool becomeNobody(const std::vector<gid_t>& groups = {})
{
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(NOGROUP) == 0 && ::setuid(NOBODY) == 0;
}

} // namespace file_test
