#pragma once

// Finds threads that wait for the interpreter lock, which no event of
// Python's shows, from what the kernel reports in /proc: a thread blocked in
// a futex wait on the lock's condition. Where that is, a thread of this
// helper's own finds once per process by waiting for the lock itself while
// the caller holds it. This relies on the interpreter having one lock that
// its threads wait for on a pthread condition, beside its mutex; it was
// checked with CPython 3.13.0 (the build with that lock, not the
// free-threaded one) and glibc 2.36 on Linux x86-64.

#include <optional>
#include <string>

// Why the lock's wait cannot be found in this process, for a test to skip
// with; nothing when it can. Called with the lock held; looks once.
std::optional<std::string> interpreterLockLookupFailure();

// Keeps the interpreter lock, never letting it go, until another thread of
// the process waits for it, for at most timeoutSeconds; whether one came.
// Called with the lock held. Throws std::runtime_error, with the reason,
// when the lock's wait cannot be found.
bool holdInterpreterLockUntilAThreadWaits(double timeoutSeconds);
