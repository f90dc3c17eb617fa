#include "marlek_test_seams/wait_for_graph_watch.hpp"

#include "marlek_process/process_life.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace test_seams {

namespace {

struct Watch {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::uint64_t registrations = 0;
};

// Outside the watch, so that a registration nobody watches reads one
// counter and nothing else.
constinit std::atomic<int> watchers{0};
constinit ProcessWide<Watch> processWatch;

} // namespace

void WaitForGraphWatch::registered()
{
    // Under WaitForGraph's lock, which until() takes for met() only after
    // counting itself in: a registration that finds no watcher is one that
    // met() sees.
    if (watchers.load(std::memory_order_relaxed) == 0) {
        return;
    }
    Watch& watch = processWatch.get();
    {
        const std::lock_guard lock(watch.mutex);
        ++watch.registrations;
    }
    watch.changed.notify_all();
}

bool WaitForGraphWatch::until(const std::function<bool()>& met, std::chrono::steady_clock::duration bound,
                              std::stop_token stop)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    Watch& watch = processWatch.get();
    watchers.fetch_add(1);
    struct Leave {
        ~Leave() { watchers.fetch_sub(1); }
    } leave;
    std::unique_lock lock(watch.mutex);
    while (true) {
        const std::uint64_t seen = watch.registrations;
        // Not under the watch's lock, which registered() takes under
        // WaitForGraph's lock.
        lock.unlock();
        if (met()) {
            return true;
        }
        lock.lock();
        if (!watch.changed.wait_until(lock, stop, deadline, [&] { return watch.registrations != seen; })) {
            lock.unlock();
            return met();
        }
    }
}

} // namespace test_seams
