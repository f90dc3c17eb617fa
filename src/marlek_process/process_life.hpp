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
//     for good (inherited_objects.hpp).
//   - The forking thread's session scopes say nothing in the child
//     (session_thread_scope.hpp).
//   - A fork waits a short while for the library's name lookups under way
//     (resolver_fork_gate.hpp).
//
// At the exit
//   the links stop themselves; static destruction runs while threads the
//   library left running may still work. So nothing those threads use is
//   ever destroyed: process-wide objects are made with new and kept until
//   the process ends.
//
// Threads the library leaves running
//   - a name lookup whose connect or discovery gave up on it: the C
//     library's resolver cannot be interrupted, so the lookup finishes
//     unobserved (name_resolution.hpp);
//   - the close of a session whose wait would have closed a ring of waits
//     (teardown_waits.hpp), and the close of a link let go of inside a
//     callback, each on a thread of its own until that close is done.
