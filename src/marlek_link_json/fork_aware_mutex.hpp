#pragma once

#include <cstdint>
#include <mutex>

// A mutex that a child made by fork never waits for.
//
// The parent's other threads do not exist in a child made by fork, and one
// of them may have held the mutex at the fork. So in a child, a mutex made
// in the parent locks nothing. That alone does not make what it guards safe
// there: a parent thread may have been in the middle of changing it. Its
// owner must therefore neither read nor write what the mutex guards in a
// child, and checks inheritedByFork before it locks (the link, say, refuses
// every call there). The thread that forks may hold the mutex across the
// fork: the child's unlock then does nothing, and the parent unlocks as
// usual.
class ForkAwareMutex {
public:
    ForkAwareMutex();

    void lock();
    bool try_lock();
    void unlock();

    // True in a child made by fork after the mutex was made.
    bool inheritedByFork() const;

private:
    std::mutex mutex;
    const std::uint64_t generation;
};
