#pragma once

#include <vector>

class LinkJsonSession;

// The waits of threads that work for sessions and disconnect another
// session, which joins its threads. Two such waits that close a ring (a
// callback of A disconnects B while one of B disconnects A) would wait for
// each other for good; the wait that would close it is refused, and its
// disconnect runs on a thread of its own instead.
class TeardownWaits {
public:
    // Registers the calling thread's wait for target's threads, unless that
    // closes a ring; false then. Each true is followed by end(target).
    static bool begin(const LinkJsonSession* target);
    static void end(const LinkJsonSession* target);
};
