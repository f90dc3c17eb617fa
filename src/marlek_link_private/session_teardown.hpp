#pragma once

#include <cstddef>
#include <memory>

class LinkJsonSession;

// Ends sessions that a link gives up. The session is silenced first: no
// event or status callback of it starts once dispose has been called.
// Disconnecting then joins its threads: done before dispose returns, from
// any thread that does not work for that session, so that a callback of it
// still running has returned. On one of the session's own threads (in its
// callbacks), where waiting would close a ring of waits (the ring rule of
// MarlekLink, kept by TeardownWaits), or once the thread's wait is ended
// (InterruptibleWaits), the disconnect goes on on
// a thread of its own, joined by a later teardown or at exit at the latest.
// Where no thread can be had, a thread in no callback disconnects the
// session itself; a callback's thread leaves it, silenced, to a later
// teardown or to the exit.
class SessionTeardown {
public:
    // Disconnects the session and drops this reference to it; the session
    // object goes when its last user has finished with it. Never throws for
    // want of a thread.
    static void dispose(std::shared_ptr<LinkJsonSession> session);

    // Joins the teardown threads that have finished.
    static void reap();

    // The teardown threads not joined yet.
    static std::size_t unjoinedForTesting();
    // The next count teardown threads fail to start, as when the system has
    // none to give.
    static void failThreadStartsForTesting(unsigned count);
};
