// What a fork waits for among the library's name lookups: never a lookup
// that waits for a name server, which may never answer; a lookup that may
// hold the C library's resolver lock, until it has left the gate.

#include "fork_child.hpp"

#include "marlek_process/resolver_fork_gate.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The system call the thread is blocked in, as the kernel tells; -1 when
// none.
long blockedIn(pid_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    file >> number;
    return file ? number : -1;
}

bool blockedInPoll(pid_t thread)
{
    const long number = blockedIn(thread);
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
    return number == SYS_ppoll;
}

} // namespace

TEST(ResolverForkGate, AForkDoesNotWaitForALookupWaitingForANameServer)
{
    int never[2];
    ASSERT_EQ(pipe(never), 0);
    std::atomic<pid_t> lookupThread{0};
    // A lookup as one stuck on a name server that never answers looks: in
    // the gate, polling a socket.
    std::thread lookup([&] {
        const ResolverForkGate::Pass pass;
        lookupThread = gettid();
        pollfd answer{never[0], POLLIN, 0};
        static_cast<void>(poll(&answer, 1, -1));
    });
    while (lookupThread == 0 || !blockedInPoll(lookupThread)) {
        std::this_thread::yield();
    }

    const std::uint64_t before = ResolverForkGate::forksThatWaited();
    EXPECT_EQ(exitCodeOfChild([] { return 0; }), 0);
    EXPECT_EQ(ResolverForkGate::forksThatWaited(), before);

    ASSERT_EQ(write(never[1], "x", 1), 1);
    lookup.join();
    close(never[0]);
    close(never[1]);
}

TEST(ResolverForkGate, AForkWaitsForALookupThatMayHoldTheResolverLockUntilItLeaves)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
    // A lookup as one waiting for the C library's lock looks: in the gate,
    // blocked on a futex.
    std::thread lookup([&] {
        const ResolverForkGate::Pass pass;
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside; });
    }

    const std::uint64_t before = ResolverForkGate::forksThatWaited();
    // Lets the lookup go once the fork waits for it.
    std::thread releaser([&] {
        while (ResolverForkGate::forksThatWaited() == before) {
            std::this_thread::yield();
        }
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    });
    EXPECT_EQ(exitCodeOfChild([] { return 0; }), 0);
    releaser.join();
    lookup.join();
    EXPECT_EQ(ResolverForkGate::forksThatWaited(), before + 1);
}
