#include "marlek_process/teardown_waits.hpp"

#include "marlek_process/interruptible_waits.hpp"
#include "marlek_process/process_life.hpp"
#include "marlek_process/teardown_wait_watch.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

struct TeardownWaits::Wait {
    enum class Kind { TEARDOWN, ANSWER };
    Kind kind;
    // The sessions the waiting thread works for: their threads wait too.
    std::vector<SessionIdentity> waiters;
    SessionIdentity target;
    // A teardown wait that has ended, or that no longer waits.
    bool finished = false;
    bool released = false;
    // The registry of the process that made the wait.
    const void* process = nullptr;

    bool waiting() const { return !finished && !released; }
};

namespace {

using Wait = TeardownWaits::Wait;

struct Registry {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::list<Wait> waits;
};

// Process-wide: a child made by fork has none of the parent's waits, a
// thread of the parent may have held the lock at the fork, and the
// condition variable may have had a waiter that the child does not have.
constinit ProcessWide<Registry> processRegistry;

Registry& registry()
{
    return processRegistry.get();
}

// True when target's threads wait, through the registered waits, for one
// of the sessions in waiters.
bool reaches(SessionIdentity target, const std::vector<SessionIdentity>& waiters)
{
    std::vector<SessionIdentity> frontier{target};
    std::vector<SessionIdentity> seen;
    while (!frontier.empty()) {
        const SessionIdentity session = frontier.back();
        frontier.pop_back();
        if (std::ranges::find(waiters, session) != waiters.end()) {
            return true;
        }
        if (std::ranges::find(seen, session) != seen.end()) {
            continue;
        }
        seen.push_back(session);
        for (const Wait& wait : registry().waits) {
            if (wait.waiting() && std::ranges::find(wait.waiters, session) != wait.waiters.end()) {
                frontier.push_back(wait.target);
            }
        }
    }
    return false;
}

void remove(std::list<Wait>::iterator wait)
{
    std::lock_guard lock(registry().mutex);
    // In a child made by fork the wait is in the parent's registry, which
    // the child never touches.
    if (wait->process == &registry()) {
        registry().waits.erase(wait);
    }
}

} // namespace

TeardownWaits::TeardownWait::TeardownWait(SessionIdentity target)
{
    std::vector<SessionIdentity> waiters = SessionThreadScope::sessions();
    std::lock_guard lock(registry().mutex);
    ring = reaches(target, waiters);
    if (!ring) {
        own = registry().waits.insert(registry().waits.end(), {Wait::Kind::TEARDOWN, std::move(waiters), target, false, false, &registry()});
        TeardownWaitWatch::registered();
    }
}

TeardownWaits::TeardownWait::~TeardownWait()
{
    if (!ring) {
        remove(own);
    }
}

bool TeardownWaits::TeardownWait::await()
{
    std::unique_lock lock(registry().mutex);
    InterruptibleWaits::wait(registry().changed, lock, [this] { return !own->waiting(); });
    // A child made by fork meanwhile has a registry of its own.
    if (!lock.owns_lock()) {
        return false;
    }
    own->released = !own->finished;
    return own->finished;
}

void TeardownWaits::finish(SessionIdentity target)
{
    {
        std::lock_guard lock(registry().mutex);
        for (Wait& wait : registry().waits) {
            if (wait.kind == Wait::Kind::TEARDOWN && wait.target == target) {
                wait.finished = true;
            }
        }
    }
    registry().changed.notify_all();
}

bool TeardownWaits::teardownAwaited()
{
    std::lock_guard lock(registry().mutex);
    return std::ranges::any_of(registry().waits,
                               [](const Wait& wait) { return wait.kind == Wait::Kind::TEARDOWN && wait.waiting(); });
}

bool TeardownWaits::answerAwaited()
{
    std::lock_guard lock(registry().mutex);
    return std::ranges::any_of(registry().waits, [](const Wait& wait) { return wait.kind == Wait::Kind::ANSWER; });
}

TeardownWaits::AnswerWait::AnswerWait(SessionIdentity target)
{
    if (!SessionThreadScope::any()) {
        return;
    }
    std::vector<SessionIdentity> waiters = SessionThreadScope::sessions();
    bool released = false;
    {
        std::lock_guard lock(registry().mutex);
        own = registry().waits.insert(registry().waits.end(), {Wait::Kind::ANSWER, waiters, target, false, false, &registry()});
        // Every teardown wait that now waits, through this one, for itself
        // ends: its thread then reads the answer.
        for (Wait& wait : registry().waits) {
            if (wait.kind == Wait::Kind::TEARDOWN && wait.waiting() && reaches(wait.target, wait.waiters)) {
                wait.released = true;
                released = true;
            }
        }
        // What still leads back to this thread are waits for answers, which
        // nothing else ends: this one is not made. Checked and registered
        // under one lock, so that of two threads asking each other one
        // always sees the other.
        ring = reaches(target, waiters);
        if (ring) {
            registry().waits.erase(own);
        }
        registered = !ring;
        if (registered) {
            TeardownWaitWatch::registered();
        }
    }
    if (released) {
        registry().changed.notify_all();
    }
}

TeardownWaits::AnswerWait::~AnswerWait()
{
    if (registered) {
        remove(own);
    }
}
