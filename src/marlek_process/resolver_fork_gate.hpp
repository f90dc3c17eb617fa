#pragma once

#include <cstdint>

// Keeps fork from splitting one of this library's system name lookups. The
// C library's resolver holds a lock of its own while it reads or lets go of
// its configuration, and leaves a state in each thread that used it until
// that thread ends. A child made by fork inherits both as they were: its
// own lookups, and any of its threads that the C library builds on the
// remains of a lookup's thread, then wait for that lock for good, or give
// that state back a second time, closing descriptors of the child's. So a
// lookup gives its state back before it leaves the gate, and no lookup
// starts while a fork is in progress.
//
// A fork waits only for lookups that may be inside that lock: it goes on
// at once when every lookup under way waits for a name server's answer (a
// socket wait, which the C library never makes holding that lock), so a
// lookup stuck on a name server that never answers holds up no fork. A
// lookup that neither waits on a socket nor ends (none does so for long)
// is waited for two seconds at most.
class ResolverForkGate {
public:
    // Held around one system lookup, on the thread that makes it.
    class Pass {
    public:
        Pass();
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
    };

    // The forks of this process so far that found a lookup not waiting on
    // a socket, and waited for it.
    static std::uint64_t forksThatWaited();
};
