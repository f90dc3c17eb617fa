#include "marlek_test_seams/handler_unlock_seam.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace test_seams {

SeamSet handlerUnlockSeamSet;

namespace {

// Runs share it; a change of the seam waits for them, so that no run still
// uses what the seam it replaces refers to.
std::shared_mutex seamMutex;
HandlerUnlockSeam currentSeam;

} // namespace

void setHandlerUnlockSeam(HandlerUnlockSeam seam)
{
    const std::unique_lock lock(seamMutex);
    handlerUnlockSeamSet.mark(static_cast<bool>(seam));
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
