#include "marlek_link_json/link_ll_session_timing.hpp"

#ifdef MARLEK_TEST_SEAMS
#include "marlek_test_seams/link_ll_session_timing_override.hpp"

#include <atomic>
#include <mutex>

namespace {

std::mutex timingMutex;
LinkLlSessionTiming currentTiming;
// Read without the lock while no test has changed the values, so that a
// child made by fork never waits for a lock its parent's threads held.
std::atomic<bool> overridden{false};

} // namespace

LinkLlSessionTiming LinkLlSessionTiming::current()
{
    if (!overridden.load()) {
        return LinkLlSessionTiming{};
    }
    std::lock_guard lock(timingMutex);
    return currentTiming;
}

void test_seams::overrideLinkLlSessionTiming(const LinkLlSessionTiming& timing)
{
    std::lock_guard lock(timingMutex);
    currentTiming = timing;
    overridden = true;
}

void test_seams::restoreLinkLlSessionTiming()
{
    overrideLinkLlSessionTiming(LinkLlSessionTiming{});
}
#else
LinkLlSessionTiming LinkLlSessionTiming::current()
{
    return LinkLlSessionTiming{};
}
#endif
