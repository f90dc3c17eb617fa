#include "marlek_test_seams/handler_unlock_seam.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace test_seams {

namespace detail {
std::atomic<bool> handlerUnlockSeamSet{false};
} // namespace detail

namespace {

// Runs share it; a change of the seam waits for them, so that no run still
// uses what the seam it replaces refers to.
std::shared_mutex seamMutex;
HandlerUnlockSeam currentSeam;

} // namespace

void setHandlerUnlockSeam(HandlerUnlockSeam seam)
{
    const std::unique_lock lock(seamMutex);
    detail::handlerUnlockSeamSet = static_cast<bool>(seam);
    currentSeam = std::move(seam);
}

void runHandlerUnlockSeam(const HandlerUnlockMoment& moment)
{
    const std::shared_lock lock(seamMutex);
    if (currentSeam) {
        currentSeam(moment);
    }
}

} // namespace test_seams
