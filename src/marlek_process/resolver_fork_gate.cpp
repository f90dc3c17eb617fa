#include "marlek_process/resolver_fork_gate.hpp"

#include "marlek_process/process_life.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <resolv.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// The last resort for a lookup that neither waits on a socket nor ends.
constexpr auto forkWaitsAtMost = std::chrono::seconds(2);
// How often a waiting fork looks again: a lookup that starts waiting on a
// socket tells nobody.
constexpr auto forkLooksAgainAfter = std::chrono::milliseconds(2);

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // The threads inside a lookup.
    std::vector<pid_t> lookups;
    bool forking = false;
    std::uint64_t forksThatWaited = 0;
};

// Never destroyed: a lookup given up on by its connect goes on past the
// exit. A child made by fork starts with a gate of its own: the parent's
// lookups and waiting forks are not there.
constinit ProcessWide<Gate> gates;

// The system calls in which the C library's resolver waits for a name
// server (or for the name service cache), never holding its lock.
constexpr std::array socketWaits{
#ifdef SYS_poll
    SYS_poll,
#endif
#ifdef SYS_select
    SYS_select,
#endif
    SYS_ppoll, SYS_pselect6, SYS_recvfrom, SYS_recvmsg, SYS_connect,
};

// Whether the thread is blocked in one of those, as the kernel tells.
bool waitsOnASocket(pid_t thread)
{
    std::array<char, 64> path{};
    constexpr std::string_view prefix = "/proc/self/task/";
    std::ranges::copy(prefix, path.begin());
    const auto end = std::to_chars(path.data() + prefix.size(), path.data() + path.size() - 16, thread).ptr;
    std::ranges::copy(std::string_view("/syscall"), end);
    const int file = open(path.data(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    std::array<char, 32> text{};
    const ssize_t length = read(file, text.data(), text.size());
    close(file);
    long number = -1;
    if (length <= 0 || std::from_chars(text.data(), text.data() + length, number).ec != std::errc()) {
        return false; // "running", or nothing to read
    }
    return std::ranges::find(socketWaits, number) != socketWaits.end();
}

bool allWaitOnSockets(const Gate& gate)
{
    return std::ranges::all_of(gate.lookups, waitsOnASocket);
}

void beforeFork()
{
    Gate& gate = gates.get();
    std::unique_lock lock(gate.mutex);
    gate.forking = true;
    if (!allWaitOnSockets(gate)) {
        ++gate.forksThatWaited;
        const auto giveUp = std::chrono::steady_clock::now() + forkWaitsAtMost;
        while (!allWaitOnSockets(gate) && std::chrono::steady_clock::now() < giveUp) {
            gate.changed.wait_for(lock, forkLooksAgainAfter);
        }
    }
    // Held across the fork, so that no lookup starts or ends in between.
    lock.release();
}

void afterForkInParent()
{
    Gate& gate = gates.get();
    gate.forking = false;
    gate.mutex.unlock();
    gate.changed.notify_all();
}

// Registered when the library is loaded, before any of its threads exists.
const int registered = pthread_atfork(&beforeFork, &afterForkInParent, nullptr);

} // namespace

ResolverForkGate::Pass::Pass()
{
    static_cast<void>(registered);
    Gate& gate = gates.get();
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [&gate] { return !gate.forking; });
    gate.lookups.push_back(gettid());
}

ResolverForkGate::Pass::~Pass()
{
    // The lookup's resolver state goes back inside the gate, as the C library
    // would give it back when the thread ends (closing its name server
    // sockets too). Left until then, a fork in between would leave it to the
    // child, where a thread built on this one's remains would give it back
    // at its end against the child's own lock and descriptors. A state never
    // set up is left alone, as the C library does.
    res_state state = &_res;
    if (state->nscount != 0) {
        res_nclose(state);
        state->nscount = 0;
        state->options = 0;
    }
    Gate& gate = gates.get();
    {
        const std::lock_guard lock(gate.mutex);
        std::erase(gate.lookups, gettid());
    }
    gate.changed.notify_all();
}

std::uint64_t ResolverForkGate::forksThatWaited()
{
    Gate& gate = gates.get();
    const std::lock_guard lock(gate.mutex);
    return gate.forksThatWaited;
}
