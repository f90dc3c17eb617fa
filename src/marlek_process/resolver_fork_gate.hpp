#pragma once

// Keeps fork from splitting one of this library's system name lookups. The
// C library's resolver holds a lock of its own while it reads or lets go of
// its configuration, and leaves a state in each thread that used it until
// that thread ends. A child made by fork inherits both as they were: its
// own lookups, and any of its threads that the C library builds on the
// remains of a lookup's thread, then wait for that lock for good, or give
// that state back a second time, closing descriptors of the child's. So a
// lookup gives its state back before it leaves the gate, a fork waits for
// the lookups under way (for a short while at most: one stuck on an
// unanswering name server holds no lock), and no lookup starts while a
// fork is in progress.
class ResolverForkGate {
public:
    // Held around one system lookup.
    class Pass {
    public:
        Pass();
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
    };
};
