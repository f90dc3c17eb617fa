#pragma once

#include "marlek_process/fork_generation.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

// Lets a stop request end the calling thread's waits for a link's running
// callbacks and for the close that follows them (a disconnect's, a
// registration's, a connect's for the session it replaces), for the scope
// of the object: what a caller that must stay
// responsive (a main thread that looks at signals) sets up around such a
// call. An ended wait leaves its work to be done once the callback has
// returned; each wait says what that is. Outside any scope such a wait
// lasts until what it waits for has happened. Scopes nest: a wait ends as
// soon as any scope around it would end it.
class InterruptibleWaits {
public:
    // Ended by a stop request, made by another thread.
    explicit InterruptibleWaits(std::stop_token stop);
    // Ended by the waiting thread itself: it calls look every slice while
    // it waits, without the wait's lock, and true ends this wait and every
    // later one of the scope (a main thread whose signal handler raised).
    // Look may fork (a signal handler again): in the child the wait ends at
    // once and touches nothing of what it waited on, which the parent's
    // threads own.
    InterruptibleWaits(std::function<bool()> look, std::chrono::milliseconds slice);
    ~InterruptibleWaits();
    InterruptibleWaits(const InterruptibleWaits&) = delete;
    InterruptibleWaits& operator=(const InterruptibleWaits&) = delete;

    // True inside a scope: a wait of this thread may end early.
    static bool active();

    // Waits on changed, under lock, until ready() holds or the innermost
    // scope ends the wait; ready() at the end. The lock is held again on
    // return, except in a child made by fork during a look: there it is
    // let go of, and what it guards belongs to the parent. Under the lock,
    // present(false) is called before each look and present(true) after
    // it, so that others can tell a thread that waits from one that looks
    // (and may run code of any length).
    template <typename Mutex, typename Ready, typename Present>
    static bool wait(std::condition_variable_any& changed, std::unique_lock<Mutex>& lock, Ready ready,
                     Present present);
    template <typename Mutex, typename Ready>
    static bool wait(std::condition_variable_any& changed, std::unique_lock<Mutex>& lock, Ready ready)
    {
        return wait(changed, lock, ready, [](bool) {});
    }

    enum class Outcome { READY, TIMED_OUT, ENDED };
    // As wait, also ended by the deadline; READY whenever ready() holds at
    // the end. After ENDED the lock may be let go of, as after wait.
    template <typename Mutex, typename Ready>
    static Outcome waitUntil(std::condition_variable_any& changed, std::unique_lock<Mutex>& lock,
                             std::chrono::steady_clock::time_point deadline, Ready ready);

private:
    // Passes a stop request on.
    struct Forward {
        std::stop_source to;
        void operator()() const { to.request_stop(); }
    };

    static const InterruptibleWaits* innermost();
    // The look that ends this scope's waits: its own, else the nearest
    // outer scope's; none without.
    const InterruptibleWaits* looking() const;
    // Requested by this scope's stop or an outer scope's.
    std::stop_token stopped() const { return stop; }
    // Whether a look has ended this scope's waits.
    bool ended() const;

    const std::function<bool()> look;
    const std::chrono::milliseconds slice{};
    const InterruptibleWaits* const outer;
    std::stop_token stop;
    std::optional<std::stop_callback<Forward>> fromOwnStop;
    std::optional<std::stop_callback<Forward>> fromOuterStop;
    // A look has ended the scope's waits; the waiting thread's own.
    mutable bool looked = false;
};

template <typename Mutex, typename Ready, typename Present>
bool InterruptibleWaits::wait(std::condition_variable_any& changed, std::unique_lock<Mutex>& lock, Ready ready,
                              Present present)
{
    const InterruptibleWaits* const scope = innermost();
    if (scope == nullptr) {
        changed.wait(lock, ready);
        return true;
    }
    const std::stop_token stopped = scope->stopped();
    const InterruptibleWaits* const looker = scope->looking();
    if (looker == nullptr) {
        return changed.wait(lock, stopped, ready);
    }
    const std::uint64_t generation = forkGeneration();
    while (!scope->ended() && !changed.wait_for(lock, stopped, looker->slice, ready)) {
        if (stopped.stop_requested()) {
            break;
        }
        present(false);
        lock.unlock();
        looker->looked = looker->look();
        if (forkGeneration() != generation) {
            return false;
        }
        lock.lock();
        present(true);
    }
    return ready();
}

template <typename Mutex, typename Ready>
InterruptibleWaits::Outcome InterruptibleWaits::waitUntil(std::condition_variable_any& changed,
                                                          std::unique_lock<Mutex>& lock,
                                                          std::chrono::steady_clock::time_point deadline,
                                                          Ready ready)
{
    const InterruptibleWaits* const scope = innermost();
    if (scope == nullptr) {
        return changed.wait_until(lock, deadline, ready) ? Outcome::READY : Outcome::TIMED_OUT;
    }
    const std::stop_token stopped = scope->stopped();
    const InterruptibleWaits* const looker = scope->looking();
    if (looker == nullptr) {
        if (changed.wait_until(lock, stopped, deadline, ready)) {
            return Outcome::READY;
        }
        return stopped.stop_requested() ? Outcome::ENDED : Outcome::TIMED_OUT;
    }
    const std::uint64_t generation = forkGeneration();
    while (!scope->ended()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return ready() ? Outcome::READY : Outcome::TIMED_OUT;
        }
        const auto slot = std::min<std::chrono::steady_clock::duration>(looker->slice, deadline - now);
        if (changed.wait_for(lock, stopped, slot, ready)) {
            return Outcome::READY;
        }
        if (stopped.stop_requested()) {
            break;
        }
        lock.unlock();
        looker->looked = looker->look();
        if (forkGeneration() != generation) {
            return Outcome::ENDED;
        }
        lock.lock();
    }
    return ready() ? Outcome::READY : Outcome::ENDED;
}
