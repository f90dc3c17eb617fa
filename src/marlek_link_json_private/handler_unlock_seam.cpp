#include "marlek_link_json_private/handler_unlock_seam.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace handler_unlock_seam_detail {
std::atomic<bool> set{false};
} // namespace handler_unlock_seam_detail

namespace {

// Runs share it; a change of the seam waits for them, so that no run still
// uses what the seam it replaces refers to.
std::shared_mutex seamMutex;
HandlerUnlockSeam currentSeam;

} // namespace

void setHandlerUnlockSeam(HandlerUnlockSeam seam)
{
    const std::unique_lock lock(seamMutex);
    handler_unlock_seam_detail::set = static_cast<bool>(seam);
    currentSeam = std::move(seam);
}

void runHandlerUnlockSeam(const HandlerUnlockMoment& moment)
{
    const std::shared_lock lock(seamMutex);
    if (currentSeam) {
        currentSeam(moment);
    }
}
