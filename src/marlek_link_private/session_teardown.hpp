#pragma once

#include <cstddef>
#include <memory>

class LinkJsonSession;

// Ends sessions that a link gives up. Disconnecting a session joins its
// threads: done before dispose returns, from any thread that does not work
// for that session, so that no callback of it is left running or starts
// afterwards. On one of the session's own threads (in its callbacks), where
// waiting would close a ring of waiting threads (callbacks disconnecting
// each other's links, or one waiting for an answer that only the
// disconnecting thread reads; see TeardownWaits), or once a stop request
// ends the wait (InterruptibleWaits), no further callback of the session
// starts from then on, and the disconnect goes on on a thread of its own,
// joined by a later teardown or at exit at the latest.
class SessionTeardown {
public:
    // Disconnects the session and drops this reference to it; the session
    // object goes when its last user has finished with it.
    static void dispose(std::shared_ptr<LinkJsonSession> session);

    // Joins the teardown threads that have finished.
    static void reap();

    // The teardown threads not joined yet.
    static std::size_t unjoinedForTesting();
};
