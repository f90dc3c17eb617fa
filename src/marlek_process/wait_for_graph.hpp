#pragma once

#include "marlek_process/session_thread_scope.hpp"

#include <list>
#include <stop_token>

// The graph that the ring rule of MarlekLink is kept by: what threads wait
// for, one session's close (a callback of A disconnects B, which joins
// B's threads) or an answer that only a session's threads read (a callback
// of B waits for a reply on A). A wait for a close that would close a ring is
// refused (its disconnect runs on a thread of its own instead), and one
// that a later wait for an answer closes a ring with ends at once.
//
// Each wait is registered for the scope of an object, so that no path, a
// failed one included, leaves a wait behind; sessions are named by their
// identity, never by an address a later session may have.
class WaitForGraph {
public:
    struct Wait;

    // The calling thread's wait for target's threads, for the scope of the
    // object, unless it would close a ring.
    class CloseWait {
    public:
        explicit CloseWait(SessionIdentity target);
        ~CloseWait();
        CloseWait(const CloseWait&) = delete;
        CloseWait& operator=(const CloseWait&) = delete;

        bool closesRing() const { return ring; }
        // Waits until finish(target), the end of the thread's interruptible
        // waits (InterruptibleWaits), or a wait for an answer that would
        // close a ring through this wait. True when the close finished.
        // Only when the wait was made.
        bool await();
        // Requested when a wait for an answer would close a ring through
        // this wait: for a thread that waits for part of target's close in
        // waits of its own, inside an InterruptibleWaits scope of this
        // token. Only when the wait was made.
        std::stop_token released() const;

    private:
        std::list<Wait>::iterator own;
        bool ring = false;
    };

    // The close of target has ended.
    static void finish(SessionIdentity target);

    // The calling thread waits, for the scope of the object, for an answer
    // that target's threads read. Made before the request is sent: a wait
    // that would close a ring of waits for answers (a callback of A asks B
    // while one of B asks A) is not made, and the caller must not send.
    class AnswerWait {
    public:
        explicit AnswerWait(SessionIdentity target);
        ~AnswerWait();
        AnswerWait(const AnswerWait&) = delete;
        AnswerWait& operator=(const AnswerWait&) = delete;

        bool closesRing() const { return ring; }

    private:
        std::list<Wait>::iterator own;
        // A thread that works for no session is waited for by none.
        bool registered = false;
        bool ring = false;
    };
};
