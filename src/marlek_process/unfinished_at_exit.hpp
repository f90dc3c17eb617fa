#pragma once

#include <cstdint>

// Work that other threads wait for this thread to finish, for the scope of
// the object: a connection's worker ending, the report of a connection's
// end returning. A thread that exits the process meanwhile (std::exit in a
// callback) never finishes it, while the exit joins the threads of closes
// that may be waiting for it. So the exit gives up, on the exiting thread,
// everything that thread holds (giveUpThisThreads) before it joins
// anything: each giveUp tells the waiters that the work will never be
// finished. Scopes nest; a child made by fork gives up none of the scopes
// its forking thread was in, whose waiters are the parent's.
class UnfinishedAtExit {
public:
    // The scope of owner's work; GiveUp, a member function of Owner, is what
    // an exit inside it calls, on this thread.
    template <auto GiveUp, typename Owner>
    static UnfinishedAtExit of(Owner* owner)
    {
        return UnfinishedAtExit([](void* held) { (static_cast<Owner*>(held)->*GiveUp)(); }, owner);
    }

    ~UnfinishedAtExit();
    UnfinishedAtExit(const UnfinishedAtExit&) = delete;
    UnfinishedAtExit& operator=(const UnfinishedAtExit&) = delete;

    // By the exit, on the exiting thread: innermost first. Idempotent.
    static void giveUpThisThreads();

    // A thread's work that the exit joins (a close on a thread of its own),
    // for the scope of the object.
    class JoinedByTheExit {
    public:
        JoinedByTheExit();
        ~JoinedByTheExit();
        JoinedByTheExit(const JoinedByTheExit&) = delete;
        JoinedByTheExit& operator=(const JoinedByTheExit&) = delete;
    };

    // Whether this thread stops waiting for work once it is given up: the
    // exiting thread itself and, within JoinedByTheExit, a thread the exit
    // joins, which would otherwise hold the exit for good. Any other
    // thread goes on waiting: it is the program's own, which the exit does
    // not wait for, and which must not run on into the exit's clean-ups.
    static bool stopsWaitingForGivenUp();

private:
    UnfinishedAtExit(void (*giveUp)(void*), void* held);

    static thread_local const UnfinishedAtExit* innermost;
    static thread_local unsigned joinedScopes;
    static thread_local bool exitingHere;
    void (*const giveUp)(void*);
    void* const held;
    const UnfinishedAtExit* const outer;
    // The fork generation the scope was entered in.
    const std::uint64_t generation;
};
