#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

class LinkJsonSession;

// For the library's tests, which alone set it: a moment that no event marks.
// A thread that holds a session's handler lock has applied the queued
// changes for the last time and is about to let go of the lock; a test can
// queue a change exactly there, and read what the session keeps to order
// the link's registrations.
struct HandlerUnlockMoment {
    const LinkJsonSession& session;
    // Records kept for registrations that arrived out of order.
    std::size_t registrationRecords;
};

using HandlerUnlockSeam = std::function<void(const HandlerUnlockMoment&)>;

// Runs at every such moment of every session from now on; empty for none.
// Waits for runs under way to end, so it must not be set from within one.
void setHandlerUnlockSeam(HandlerUnlockSeam seam);

namespace handler_unlock_seam_detail {
extern std::atomic<bool> set;
} // namespace handler_unlock_seam_detail

// All that the moment costs while no test has set a seam.
inline bool handlerUnlockSeamSet()
{
    return handler_unlock_seam_detail::set.load(std::memory_order_relaxed);
}

void runHandlerUnlockSeam(const HandlerUnlockMoment& moment);
