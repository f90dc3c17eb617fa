#include "support/event_flag.hpp"

void EventFlag::set()
{
    // Notified under the lock: a waiter may destroy the flag once woken.
    std::lock_guard lock(mutex);
    marked = true;
    changed.notify_all();
}

bool EventFlag::isSet() const
{
    std::lock_guard lock(mutex);
    return marked;
}

bool EventFlag::waitFor(std::chrono::steady_clock::duration bound) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, bound, [this] { return marked; });
}
