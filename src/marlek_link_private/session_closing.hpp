#pragma once

#include <memory>
#include <vector>

class LinkJsonSession;

// The one closing path of a session that a link gives up: a disconnect, the
// destructor, a connect replacing the session, on any thread, in any
// callback, ended early or not, and the exit all pass through dispose, and
// differ only in who waits for the close. Its steps:
//   1. The session is silenced: no event handler starts from then on; the
//      status callback hears the end of a connection that was made once,
//      from the close or from the connection's thread, whichever reports
//      it first (LinkJsonSession::silence).
//   2. The close: the close frame after what is queued, the workstation's
//      answer awaited within the closing-handshake limit; it runs on the
//      connection's own thread once the link's running callback has
//      returned, so that closing waits for that callback. It ends once the
//      connection's DISCONNECTED has returned, also one that another
//      let-go's thread reports: until then no waiting let-go returns and no
//      connect builds the link's next session.
//   3. Who waits for it: a thread in no callback waits itself (Python's
//      main thread interruptibly, see InterruptibleWaits: an ended wait
//      leaves the rest to a thread of its own). A thread in another link's
//      callback waits through the ring rule's graph (WaitForGraph) for a
//      thread of its own that closes; where that wait would close a ring,
//      and on the session's own threads (in its callbacks), nobody waits:
//      the close goes on on a thread of its own.
//   4. Every close under way is known here: once the process exits
//      (cutShortForExit), each one, and every later one, gives the
//      workstation's answer a moment instead of the limit; the closes left
//      to threads of their own end, joined, before the C++ runtime's and
//      OpenSSL's own exit clean-ups begin.
// Where no thread can be had, a thread in no callback closes the session
// itself; a callback's thread leaves it, silenced, to a later let-go or to
// the exit.
class SessionClosing {
public:
    // The close of one session, from the let-go that takes the session out
    // of its link to the close's end: what every let-go of the link waits
    // for meanwhile, two at once included.
    struct Unfinished;
    using Pending = std::shared_ptr<Unfinished>;

    // Made as a let-go takes the session out of its link, before any wait,
    // so that every other let-go of the link finds it.
    [[nodiscard]] static Pending track(const std::shared_ptr<LinkJsonSession>& session);
    static bool hasEnded(const Pending& unfinished);

    // The closing path above for the session that unfinished tracks; drops
    // this reference to the session, whose object goes when its last user
    // has finished with it. Never throws for want of a thread. Whether the
    // close went on past the return: hasEnded.
    static void dispose(std::shared_ptr<LinkJsonSession> session, const Pending& unfinished);

    // The closing path where nobody waits: the close goes on on a thread of
    // its own (as in the session's own callback). For a connect that a
    // cancellation ended: it returns at once, whatever its attempt
    // connected meanwhile.
    static void leave(std::shared_ptr<LinkJsonSession> session, const Pending& unfinished);

    // For the other closes of the link still under way: those that earlier
    // let-gos left running (a replaced session's callback still running, a
    // close whose wait Ctrl-C ended), and those that let-gos on other
    // threads wait for right now. Waits, interruptibly as dispose waits,
    // until each session's callbacks have returned and the status callback
    // has heard its end where that was due; the workstation's answer to its
    // close frame is not waited for: that close goes on by itself. The
    // ring rule's graph knows each wait, so that in a callback it is never
    // made, or ends, where it would close a ring. True when every one was
    // waited for; one this thread may not wait for (its own session's, a
    // ring), or whose wait was ended, it leaves running. Once the process exits
    // (cutShortForExit) it waits for none: the exit ends them.
    static bool awaitPending(const std::vector<Pending>& pending);

    // The process is ending: nothing will read a close frame's answer.
    // Idempotent, any thread.
    static void cutShortForExit();

    // Joins the closing threads that have finished.
    static void reap();
};