#include "marlek_process/teardown_waits.hpp"

#include "marlek_process/process_life.hpp"
#include "marlek_process/session_thread_scope.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

struct Wait {
    std::thread::id thread;
    // The sessions the waiting thread works for: their threads wait too.
    std::vector<const LinkJsonSession*> waiters;
    const LinkJsonSession* target;
};

struct Registry {
    std::mutex mutex;
    std::vector<Wait> waits;
};

// Process-wide: a child made by fork has none of the parent's waits, and
// a thread of the parent may have held the lock at the fork.
constinit ProcessWide<Registry> registry;

// True when target's threads wait, through the registered waits, for one
// of the sessions in waiters.
bool reaches(const LinkJsonSession* target, const std::vector<const LinkJsonSession*>& waiters,
             const std::vector<Wait>& waits)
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
        for (const Wait& wait : waits) {
            if (std::ranges::find(wait.waiters, session) != wait.waiters.end()) {
                frontier.push_back(wait.target);
            }
        }
    }
    return false;
}

} // namespace

bool TeardownWaits::begin(const LinkJsonSession* target)
{
    std::vector<const LinkJsonSession*> waiters = SessionThreadScope::sessions();
    Registry& current = registry.get();
    std::lock_guard lock(current.mutex);
    if (reaches(target, waiters, current.waits)) {
        return false;
    }
    current.waits.push_back({std::this_thread::get_id(), std::move(waiters), target});
    return true;
}

void TeardownWaits::end(const LinkJsonSession* target)
{
    Registry& current = registry.get();
    std::lock_guard lock(current.mutex);
    const auto own = std::ranges::find_if(current.waits, [target](const Wait& wait) {
        return wait.thread == std::this_thread::get_id() && wait.target == target;
    });
    if (own != current.waits.end()) {
        current.waits.erase(own);
    }
}
