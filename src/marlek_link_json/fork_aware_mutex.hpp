#pragma once

#include "marlek_link_json/fork_generation.hpp"

#include <cstdint>
#include <mutex>

// A mutex that a child made by fork never waits for.
//
// The parent's other threads do not exist in a child made by fork, and one
// of them may have held the mutex at the fork. So in a child, a mutex made
// in the parent locks nothing: what it guards there belongs to the parent,
// whose objects the child only lets be (their owners refuse to connect, and
// to wait for or stop their threads, there). The thread that forks may hold
// it across the fork: the child then skips the unlock as it skipped nothing
// else, and the parent unlocks as usual.
class ForkAwareMutex {
public:
    void lock()
    {
        if (!inheritedByFork()) {
            mutex.lock();
        }
    }
    bool try_lock() { return inheritedByFork() || mutex.try_lock(); }
    void unlock()
    {
        if (!inheritedByFork()) {
            mutex.unlock();
        }
    }

    // True in a child made by fork after the mutex was made.
    bool inheritedByFork() const { return generation != forkGeneration(); }

private:
    std::mutex mutex;
    const std::uint64_t generation = forkGeneration();
};
