#pragma once

#include "marlek_process/fork_generation.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>

// Lets a stop request end the calling thread's waits for a link's running
// callbacks (a disconnect's, a registration's, a connect's for the session
// it replaces), for the scope of the object: what a caller that must stay
// responsive (a main thread that looks at signals) sets up around such a
// call. An ended wait leaves its work to be done once the callback has
// returned; each wait says what that is. Outside any scope such a wait
// lasts until what it waits for has happened.
class InterruptibleWaits {
public:
    // The stop is requested by another thread.
    explicit InterruptibleWaits(std::stop_token stop);
    // The waiting thread itself calls look every slice while it waits,
    // without the wait's lock; look may request the stop (a main thread
    // whose signal handler raised), and it may fork (a signal handler
    // again): in the child the wait ends at once and touches nothing of
    // what it waited on, which the parent's threads own.
    InterruptibleWaits(std::stop_token stop, std::function<void()> look, std::chrono::milliseconds slice);
    ~InterruptibleWaits();
    InterruptibleWaits(const InterruptibleWaits&) = delete;
    InterruptibleWaits& operator=(const InterruptibleWaits&) = delete;

    // True inside a scope: a wait of this thread may end early.
    static bool active();

    // Waits on changed, under lock, until ready() holds or the innermost
    // scope ends the wait; ready() at the end. The lock is held again on
    // return, except in a child made by fork during a look: there it is
    // let go of, and what it guards belongs to the parent.
    template <typename Mutex, typename Ready>
    static bool wait(std::condition_variable_any& changed, std::unique_lock<Mutex>& lock, Ready ready);

private:
    static const InterruptibleWaits* innermost();

    const std::stop_token stop;
    const std::function<void()> look;
    const std::chrono::milliseconds slice{};
    const InterruptibleWaits* const outer;
};

template <typename Mutex, typename Ready>
bool InterruptibleWaits::wait(std::condition_variable_any& changed, std::unique_lock<Mutex>& lock, Ready ready)
{
    const InterruptibleWaits* const scope = innermost();
    if (scope == nullptr) {
        changed.wait(lock, ready);
        return true;
    }
    if (!scope->look) {
        return changed.wait(lock, scope->stop, ready);
    }
    const std::uint64_t generation = forkGeneration();
    while (!changed.wait_for(lock, scope->stop, scope->slice, ready)) {
        if (scope->stop.stop_requested()) {
            return false;
        }
        lock.unlock();
        scope->look();
        if (forkGeneration() != generation) {
            return false;
        }
        lock.lock();
    }
    return true;
}
