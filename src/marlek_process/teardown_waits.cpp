#include "marlek_process/teardown_waits.hpp"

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

std::mutex waitsMutex;
std::vector<Wait> waits;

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
    std::lock_guard lock(waitsMutex);
    if (reaches(target, waiters)) {
        return false;
    }
    waits.push_back({std::this_thread::get_id(), std::move(waiters), target});
    return true;
}

void TeardownWaits::end(const LinkJsonSession* target)
{
    std::lock_guard lock(waitsMutex);
    const auto own = std::ranges::find_if(waits, [target](const Wait& wait) {
        return wait.thread == std::this_thread::get_id() && wait.target == target;
    });
    if (own != waits.end()) {
        waits.erase(own);
    }
}
