#include "marlek_process/teardown_waits.hpp"

#include "marlek_process/process_life.hpp"
#include "marlek_process/session_thread_scope.hpp"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace {

enum class Kind { TEARDOWN, ANSWER };

struct Wait {
    Kind kind;
    std::thread::id thread;
    // The sessions the waiting thread works for: their threads wait too.
    std::vector<const LinkJsonSession*> waiters;
    const LinkJsonSession* target;
    // A teardown wait that has ended, or that no longer waits.
    bool finished = false;
    bool released = false;

    bool waiting() const { return !finished && !released; }
};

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
bool reaches(const LinkJsonSession* target, const std::vector<const LinkJsonSession*>& waiters)
{
    std::vector<const LinkJsonSession*> frontier{target};
    std::vector<const LinkJsonSession*> seen;
    while (!frontier.empty()) {
        const LinkJsonSession* const session = frontier.back();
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

std::list<Wait>::iterator ownWait(Kind kind, const LinkJsonSession* target)
{
    return std::ranges::find_if(registry().waits, [kind, target](const Wait& wait) {
        return wait.kind == kind && wait.thread == std::this_thread::get_id() && wait.target == target;
    });
}

void remove(Kind kind, const LinkJsonSession* target)
{
    std::lock_guard lock(registry().mutex);
    const auto own = ownWait(kind, target);
    if (own != registry().waits.end()) {
        registry().waits.erase(own);
    }
}

} // namespace

bool TeardownWaits::begin(const LinkJsonSession* target)
{
    std::vector<const LinkJsonSession*> waiters = SessionThreadScope::sessions();
    std::lock_guard lock(registry().mutex);
    if (reaches(target, waiters)) {
        return false;
    }
    registry().waits.push_back({Kind::TEARDOWN, std::this_thread::get_id(), std::move(waiters), target});
    return true;
}

bool TeardownWaits::await(const LinkJsonSession* target, std::stop_token stop)
{
    std::unique_lock lock(registry().mutex);
    const auto own = ownWait(Kind::TEARDOWN, target);
    if (own == registry().waits.end()) {
        return false;
    }
    registry().changed.wait(lock, stop, [&own] { return !own->waiting(); });
    own->released = !own->finished;
    return own->finished;
}

void TeardownWaits::finish(const LinkJsonSession* target)
{
    {
        std::lock_guard lock(registry().mutex);
        for (Wait& wait : registry().waits) {
            if (wait.kind == Kind::TEARDOWN && wait.target == target) {
                wait.finished = true;
            }
        }
    }
    registry().changed.notify_all();
}

void TeardownWaits::end(const LinkJsonSession* target)
{
    remove(Kind::TEARDOWN, target);
}

bool TeardownWaits::teardownAwaited()
{
    std::lock_guard lock(registry().mutex);
    return std::ranges::any_of(registry().waits,
                               [](const Wait& wait) { return wait.kind == Kind::TEARDOWN && wait.waiting(); });
}

bool TeardownWaits::answerAwaited()
{
    std::lock_guard lock(registry().mutex);
    return std::ranges::any_of(registry().waits, [](const Wait& wait) { return wait.kind == Kind::ANSWER; });
}

TeardownWaits::AnswerWait::AnswerWait(const LinkJsonSession* target)
    : target(target), registered(SessionThreadScope::any())
{
    // A thread that works for no session is waited for by none.
    if (!registered) {
        return;
    }
    std::vector<const LinkJsonSession*> waiters = SessionThreadScope::sessions();
    bool released = false;
    {
        std::lock_guard lock(registry().mutex);
        registry().waits.push_back({Kind::ANSWER, std::this_thread::get_id(), waiters, target});
        // Every teardown wait that now waits, through this one, for itself
        // ends: its thread then reads the answer.
        for (Wait& wait : registry().waits) {
            if (wait.kind == Kind::TEARDOWN && wait.waiting() && reaches(wait.target, wait.waiters)) {
                wait.released = true;
                released = true;
            }
        }
        // What still leads back to this thread are waits for answers, which
        // nothing else ends: this one is not made. Checked and registered
        // under one lock, so that of two threads asking each other one
        // always sees the other.
        if (reaches(target, waiters)) {
            registry().waits.erase(ownWait(Kind::ANSWER, target));
            ring = true;
        }
    }
    if (released) {
        registry().changed.notify_all();
    }
}

TeardownWaits::AnswerWait::~AnswerWait()
{
    if (registered && !ring) {
        remove(Kind::ANSWER, target);
    }
}
