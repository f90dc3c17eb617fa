/*
 * Runs the test program again through /proc/self/exe, filtered to the current gtest test and given
 * its part in MARLEK_SELF_CHILD_PART, with the child's standard output piped back to the parent.
 * The constructor spawns the child. nextLine buffers the pipe and splits it into lines under a
 * deadline. waitForEnd reaps the child and caches its exit code in ended. The destructor kills and
 * reaps any child not yet reaped, then closes the pipe.
 */
#include "support/self_child.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

constexpr std::string_view kPartVariable = "MARLEK_SELF_CHILD_PART";

std::string currentTestName()
{
    // Needs a running test: outside one, current_test_info() gives null.
    const auto* const info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

} // namespace

SelfChild::SelfChild(const std::string& part)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        // On failure child and output stay -1, so nextLine gives nothing and waitForEnd gives the
        // empty ended.
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child both original ends are closed, so its standard output is the only write end it
    // keeps.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

    // For example "--gtest_filter=Suite.Case", so the child runs this one test alone.
    std::string filter = "--gtest_filter=" + currentTestName();
    std::string program = "/proc/self/exe";
    std::vector<char*> arguments{program.data(), filter.data(), nullptr};
    std::string setting = std::string(kPartVariable) + "=" + part;
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // Inherited settings of the variable are dropped, so the child sees exactly one: the new
        // part.
        if (!std::string_view(*variable).starts_with(std::string(kPartVariable) + "=")) {
            environment.push_back(*variable);
        }
    }
    environment.push_back(setting.data());
    environment.push_back(nullptr);
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environment.data()) != 0) {
        child = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so read gives end of file once the child's end is closed
    // too.
    close(pipeEnds[1]);
    output = pipeEnds[0];
}

SelfChild::~SelfChild()
{
    // Only a child not already reaped is killed, then waited for so that no zombie is left.
    if (child > 0 && !ended) {
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    if (output >= 0) {
        close(output);
    }
}

std::string SelfChild::childPart()
{
    const char* const part = std::getenv(std::string(kPartVariable).c_str());
    return part == nullptr ? std::string() : std::string(part);
}

std::optional<std::string> SelfChild::nextLine(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Buffered lines are returned before any poll; the newline itself is dropped.
        if (const auto end = unread.find('\n'); end != std::string::npos) {
            std::string line = unread.substr(0, end);
            unread.erase(0, end + 1);
            return line;
        }
        // Recomputed each round, so timeouts and interruptions never stretch the wait past the
        // bound.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (output < 0 || left.count() <= 0) {
            return std::nullopt;
        }
        pollfd readable{output, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[512];
        const ssize_t size = read(output, chunk, sizeof chunk);
        if (size <= 0) {
            // Zero means the child closed its output; text after the last newline stays in unread.
            return std::nullopt;
        }
        unread.append(chunk, static_cast<std::size_t>(size));
    }
}

std::optional<int> SelfChild::waitForEnd(std::chrono::milliseconds bound)
{
    if (ended || child <= 0) {
        // Once reaped, the cached code is given again; with no child, the empty ended gives
        // nothing.
        return ended;
    }
    // The child's end as an event to wait on: a descriptor that becomes
    // readable once it has ended.
    const int ends = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (ends >= 0) {
        pollfd ending{ends, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + bound;
        auto left = bound;
        // A poll interrupted by a signal is retried with the time left. A timeout falls through to
        // the non-blocking waitpid, which then finds the child still running.
        while (poll(&ending, 1, static_cast<int>(left.count())) < 0 && errno == EINTR) {
            left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        }
        close(ends);
    }
    int status = 0;
    // Without a pidfd, waitpid blocks until the child ends, whatever the bound.
    if (waitpid(child, &status, ends >= 0 ? WNOHANG : 0) != child) {
        return std::nullopt;
    }
    // For example, SIGKILL (9) gives 137; a normal exit gives its own status.
    ended = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return ended;
}
