#include "marlek_process/wait_for_graph.hpp"

#include "marlek_process/interruptible_waits.hpp"
#include "marlek_process/process_life.hpp"
#ifdef MARLEK_TEST_SEAMS
#include "marlek_test_seams/wait_for_graph_seams.hpp"
#include "marlek_test_seams/wait_for_graph_watch.hpp"
#endif

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

struct WaitForGraph::Wait {
    enum class Kind { CLOSE, ANSWER };
    Kind kind;
    // The sessions the waiting thread works for: their threads wait too.
    std::vector<SessionIdentity> waiters;
    SessionIdentity target;
    // A close wait that has ended, or that no longer waits.
    bool finished = false;
    bool released = false;
    // The registry of the process that made the wait.
    const void* process = nullptr;
    // Of a close wait: requested as the wait is released.
    std::stop_source release;

    bool waiting() const { return !finished && !released; }
};

namespace {

using Wait = WaitForGraph::Wait;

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

WaitForGraph::CloseWait::CloseWait(SessionIdentity target)
{
    std::vector<SessionIdentity> waiters = SessionThreadScope::sessions();
    std::lock_guard lock(registry().mutex);
    ring = reaches(target, waiters);
    if (!ring) {
        own = registry().waits.insert(registry().waits.end(), {Wait::Kind::CLOSE, std::move(waiters), target, false, false, &registry(), std::stop_source()});
#ifdef MARLEK_TEST_SEAMS
        test_seams::WaitForGraphWatch::registered();
#endif
    }
}

WaitForGraph::CloseWait::~CloseWait()
{
    if (!ring) {
        remove(own);
    }
}

bool WaitForGraph::CloseWait::await()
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

std::stop_token WaitForGraph::CloseWait::released() const
{
    return own->release.get_token();
}

void WaitForGraph::finish(SessionIdentity target)
{
    {
        std::lock_guard lock(registry().mutex);
        for (Wait& wait : registry().waits) {
            if (wait.kind == Wait::Kind::CLOSE && wait.target == target) {
                wait.finished = true;
            }
        }
    }
    registry().changed.notify_all();
}

#ifdef MARLEK_TEST_SEAMS
bool test_seams::closeAwaited()
{
    return closesAwaited() > 0;
}

unsigned test_seams::closesAwaited()
{
    std::lock_guard lock(registry().mutex);
    return static_cast<unsigned>(std::ranges::count_if(
        registry().waits, [](const Wait& wait) { return wait.kind == Wait::Kind::CLOSE && wait.waiting(); }));
}

bool test_seams::answerAwaited()
{
    std::lock_guard lock(registry().mutex);
    return std::ranges::any_of(registry().waits, [](const Wait& wait) { return wait.kind == Wait::Kind::ANSWER; });
}
#endif

WaitForGraph::AnswerWait::AnswerWait(SessionIdentity target)
{
    if (!SessionThreadScope::any()) {
        return;
    }
    std::vector<SessionIdentity> waiters = SessionThreadScope::sessions();
    // Requested once the lock is let go of: a request runs the waiting
    // threads' stop callbacks.
    std::vector<std::stop_source> released;
    {
        std::lock_guard lock(registry().mutex);
        own = registry().waits.insert(registry().waits.end(), {Wait::Kind::ANSWER, waiters, target, false, false, &registry(), std::stop_source(std::nostopstate)});
        // Every close wait that now waits, through this one, for itself
        // ends: its thread then reads the answer.
        for (Wait& wait : registry().waits) {
            if (wait.kind == Wait::Kind::CLOSE && wait.waiting() && reaches(wait.target, wait.waiters)) {
                wait.released = true;
                released.push_back(wait.release);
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
#ifdef MARLEK_TEST_SEAMS
        if (registered) {
            test_seams::WaitForGraphWatch::registered();
        }
#endif
    }
    if (!released.empty()) {
        registry().changed.notify_all();
    }
    for (std::stop_source& release : released) {
        release.request_stop();
    }
}

WaitForGraph::AnswerWait::~AnswerWait()
{
    if (registered) {
        remove(own);
    }
}
