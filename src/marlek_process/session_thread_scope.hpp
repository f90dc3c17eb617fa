#pragma once

#include <cstdint>
#include <vector>

// Names a session for as long as the process lives: a number drawn once per
// session and never drawn again, so that a record that outlives its session
// never stands for a later one made at the same address. A child made by
// fork goes on from its parent's count.
using SessionIdentity = std::uint64_t;

SessionIdentity newSessionIdentity();

// What this thread does on behalf of sessions: incoming messages, status
// changes and time-outs, and every callback they call, also a status
// callback that a let-go calls on its own thread to report the end. A scope lasts as long
// as that work; scopes nest, since a callback of one session may make
// another one's callbacks run on the same thread.
//
// Disconnecting or destroying a session joins its threads, and a session
// whose event callbacks this thread is calling holds its handler lock here:
// both decisions read this, and nothing else, to know what the thread is.
//
// In a child made by fork, the scopes the forking thread was in when it
// forked say nothing: the sessions they worked for have no threads there,
// and the child's own links must not take the thread for one of theirs.
class SessionThreadScope {
public:
    enum class Kind {
        // Work for the session.
        WORK,
        // Its event callbacks, under its handler lock.
        DISPATCH,
    };

    explicit SessionThreadScope(SessionIdentity session, Kind kind = Kind::WORK);
    ~SessionThreadScope();
    SessionThreadScope(const SessionThreadScope&) = delete;
    SessionThreadScope& operator=(const SessionThreadScope&) = delete;

    // True while this thread works for any session.
    static bool any();
    // True while this thread works for this session.
    static bool worksFor(SessionIdentity session);
    // True while this thread calls this session's event callbacks.
    static bool dispatching(SessionIdentity session);
    // The sessions this thread works for, innermost first.
    static std::vector<SessionIdentity> sessions();

private:
    static thread_local const SessionThreadScope* innermost;
    SessionIdentity session;
    Kind kind;
    const SessionThreadScope* outer;
    // The fork generation the scope was entered in.
    std::uint64_t generation;
};
