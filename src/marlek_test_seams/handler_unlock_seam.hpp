#pragma once

#include "marlek_test_seams/seam_set.hpp"

#include <cstddef>
#include <functional>

class LinkJsonSession;

namespace test_seams {

// A moment that no event marks: a dispatch of a session has called the
// message's callbacks and is about to let go of the handler table. A test
// can make a change exactly there, which only that dispatch can then apply,
// and read what the session keeps to order the link's registrations.
struct HandlerUnlockMoment {
    const LinkJsonSession& session;
    // Records kept for registrations that arrived out of order.
    std::size_t registrationRecords;
};

using HandlerUnlockSeam = std::function<void(const HandlerUnlockMoment&)>;

// Runs at every such moment of every session from now on; empty for none.
// Waits for runs under way to end, so it must not be set from within one.
void setHandlerUnlockSeam(HandlerUnlockSeam seam);

// Whether a seam is set, asked before each of those moments.
extern SeamSet handlerUnlockSeamSet;

void runHandlerUnlockSeam(const HandlerUnlockMoment& moment);

} // namespace test_seams
