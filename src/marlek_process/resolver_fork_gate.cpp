#include "marlek_process/resolver_fork_gate.hpp"

#include <netinet/in.h>
#include <pthread.h>
#include <resolv.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

// Long enough for any lookup answered from local files or a reachable name
// server; short enough that a fork is never held up for long.
constexpr auto forkWaitsAtMost = std::chrono::seconds(2);

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int lookups = 0;
    bool forking = false;
};

Gate gate;

void beforeFork()
{
    std::unique_lock lock(gate.mutex);
    gate.forking = true;
    gate.changed.wait_for(lock, forkWaitsAtMost, [] { return gate.lookups == 0; });
    // Held across the fork, so that no lookup starts or ends in between.
    lock.release();
}

void afterForkInParent()
{
    gate.forking = false;
    gate.mutex.unlock();
    gate.changed.notify_all();
}

// The parent's other threads, waiting at the gate or in a lookup, do not
// exist here: the child starts with a gate of its own, over the old one.
void afterForkInChild()
{
    new (&gate) Gate;
}

// Registered when the library is loaded, before any of its threads exists.
const int registered = pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild);

} // namespace

ResolverForkGate::Pass::Pass()
{
    static_cast<void>(registered);
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [] { return !gate.forking; });
    ++gate.lookups;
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
    {
        const std::lock_guard lock(gate.mutex);
        --gate.lookups;
    }
    gate.changed.notify_all();
}
