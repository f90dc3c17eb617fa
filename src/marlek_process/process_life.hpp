#pragma once

// A process's life as the library sees it: what a child made by fork keeps,
// what the exit does, and which threads the library leaves running. The
// headers of this folder are the library's own and never installed.
//
// A child made by fork
//   has only the thread that forked. The parent's other threads, the
//   connections' and the calls' among them, do not exist there, and any
//   lock one of them held stays locked for good.
//   - The fork generation (fork_generation.hpp) goes up by one in each
//     child, before any other code of the child runs; everything below is
//     decided by comparing it.
//   - Objects made in the parent (links, sessions, discoveries) are inert:
//     their mutexes (ForkAwareMutex) lock nothing, they refuse every call,
//     their destructors neither join nor lock, and what they own is kept
//     for good (kept_forever.hpp).
//   - Process-wide objects (stop sources, registries, gates) are
//     ProcessWide below: the child makes fresh ones at their first use
//     there and never touches the parent's again, whatever their threads
//     left in them (a lock held, a stop callback on a stack that is gone).
//   - The forking thread's session scopes say nothing in the child
//     (session_thread_scope.hpp).
//   - A fork waits for no name lookup that waits for a name server, only,
//     briefly, for one that may hold the C library's resolver lock
//     (resolver_fork_gate.hpp).
//
// At the exit
//   the links stop themselves; static destruction runs while threads the
//   library left running may still work. So nothing those threads use is
//   ever destroyed: every process-wide object is made with new and kept
//   until the process ends (ProcessWide, or `static T& x = *new T`). Every
//   close of a session under way, wherever it runs, is known to the exit
//   (session_closing.hpp): the exit cuts each one short, since nothing
//   will read the close frame's answer, and joins the closes' own threads
//   before the C++ runtime's and OpenSSL's exit clean-ups.
//   The exit may be made inside a callback, on a thread that others wait
//   for: the connection's worker, or a thread reporting a connection's end.
//   Before it joins anything, the exit gives up what that thread was doing
//   (unfinished_at_exit.hpp): every wait for it ends, no close joins or
//   frees the connection the thread is inside, and that session is kept
//   for good (kept_forever.hpp). The exiting thread itself, when it is a
//   close's own thread, is not joined.
//
// Threads the library leaves running
//   - a name lookup whose connect or identity fetch gave up on it: the C
//     library's resolver cannot be interrupted, so the lookup finishes
//     unobserved (name_resolution.hpp);
//   - the close of a session whose wait would have closed a ring of waits
//     (wait_for_graph.hpp), of a link let go of inside a callback, and the
//     rest of a close whose wait was ended (interruptible_waits.hpp), each
//     on a thread of its own until that close is done, joined at the exit.

#include "marlek_process/fork_generation.hpp"

#include <atomic>
#include <cstdint>
#include <type_traits>

// One object of type T per process: made at its first use, made afresh at
// the first use in a child made by fork, and never destroyed. A ProcessWide
// is constant-initialized and trivially destructible, so it can be used from
// any static initializer and from any thread until the process ends.
template <typename T>
class ProcessWide {
public:
    constexpr ProcessWide() = default;
    ProcessWide(const ProcessWide&) = delete;
    ProcessWide& operator=(const ProcessWide&) = delete;

    T& get()
    {
        // So that static destruction leaves it to the threads still at work.
        static_assert(std::is_trivially_destructible_v<ProcessWide>);
        Made* made = current.load(std::memory_order_acquire);
        const std::uint64_t now = forkGeneration();
        if (made != nullptr && made->generation == now) {
            return made->object;
        }
        return replace(made, now);
    }

private:
    struct Made {
        std::uint64_t generation;
        // Kept, so that leak checkers take it for an object in use.
        Made* previous;
        T object{};
    };

    // Lock-free: in a child any lock may be held by a thread that is gone.
    T& replace(Made* seen, std::uint64_t now)
    {
        auto* const fresh = new Made{now, seen};
        while (!current.compare_exchange_weak(seen, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
            if (seen != nullptr && seen->generation == now) {
                delete fresh;
                return seen->object;
            }
            fresh->previous = seen;
        }
        return fresh->object;
    }

    std::atomic<Made*> current{nullptr};
};
