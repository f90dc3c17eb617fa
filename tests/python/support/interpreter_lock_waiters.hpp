#pragma once

// Keeps the interpreter lock, never letting it go, until another thread of
// the process waits for it, for at most timeoutSeconds; whether one came.
// Called with the lock held. The kernel reports the wait: a thread blocked
// in a futex wait on the lock's condition, whose address a thread of this
// function's own finds first by waiting for the lock itself.
bool holdInterpreterLockUntilAThreadWaits(double timeoutSeconds);
