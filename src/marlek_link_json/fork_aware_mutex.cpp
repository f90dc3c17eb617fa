/*
 * Records the fork generation when built; lock, try_lock and unlock each compare it with the
 * current one and bypass the std::mutex once they differ.
 */
#include "marlek_link_json/fork_aware_mutex.hpp"

#include "marlek_process/fork_generation.hpp"

ForkAwareMutex::ForkAwareMutex() : generation(forkGeneration()) {}

void ForkAwareMutex::lock()
{
    if (!inheritedByFork()) {
        mutex.lock();
    }
}

bool ForkAwareMutex::try_lock()
{
    // In an inherited child this reports success without taking the mutex, which matches unlock
    // skipping it there too.
    return inheritedByFork() || mutex.try_lock();
}

void ForkAwareMutex::unlock()
{
    if (!inheritedByFork()) {
        mutex.unlock();
    }
}

bool ForkAwareMutex::inheritedByFork() const
{
    return generation != forkGeneration();
}
