#pragma once

// Entering the interpreter from threads that Python did not start: the
// connection's threads, which call Python callbacks and let go of Python
// objects.
//
// The interpreter may be finalizing at any moment, and a thread of its own
// that then asks for the interpreter lock is ended on the spot, which no
// C++ code survives. So every entry passes a gate, which closes in two
// steps, each waiting for the entries in progress that it shuts out. The
// module's exit hook, which runs while the interpreter is still intact,
// shuts out the library's threads: from then on none of them enters
// Python. Threads of Python that come back from a call still pass while the
// exit functions run, until the last of them has run: then everyone but the
// finalizing thread is shut out, just before the interpreter finalizes.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <thread>

// A place in the gate, taken before the interpreter lock is asked for.
//
// A thread that holds a place already (it entered, and may have let the
// lock go since, for a blocking call) always gets another: the exit hook
// waits for its first place anyway, so it must be able to come back to end
// it.
//
// A child made by fork starts with no entry in progress: the threads that
// held the parent's entries do not exist there, and an entry that the
// forking thread itself held leaves the parent's count, not the child's.
// When the parent's exit had closed the gate, the child's forking thread
// still comes back from its calls (see enterToReturn).
class InterpreterEntry {
public:
    // Empty once the gate is closed, unless this thread holds a place.
    static InterpreterEntry enter();
    // Taken by a thread that holds the lock, for a thread it starts, whose
    // work then goes on past the gate's closing: the exit hook waits for
    // this entry too. It lets no thread in again, and ends on the new one.
    static InterpreterEntry enterForNewThread();
    // For a thread coming back from a call it made with the lock released:
    // as enter, except that it passes until the exit functions have all run
    // (see closeInterpreterEntryAtFinalization), and that the thread that
    // finalizes the interpreter (see closeInterpreterEntry), or in a child
    // made by fork the thread that forked, always passes.
    static InterpreterEntry enterToReturn();

    InterpreterEntry(InterpreterEntry&& other) noexcept;
    InterpreterEntry& operator=(InterpreterEntry&&) = delete;
    InterpreterEntry(const InterpreterEntry&) = delete;
    ~InterpreterEntry();

    explicit operator bool() const { return admitted; }

private:
    // heldHere: a place of the thread that takes it, which must also end
    // it there. returning: a thread of Python coming back from a call,
    // counted apart (the exit hook does not wait for those, the
    // finalization does).
    InterpreterEntry(bool admitted, bool heldHere, bool returning = false);
    bool admitted;
    bool heldHere;
    bool returning;
    // The fork generation the entry was counted in.
    std::uint64_t generation;
};

// The interpreter lock for the scope of the object, on any thread. A thread
// that holds it already keeps it; any other passes the gate first, and when
// the gate is closed the lock is not taken (the object is then false).
class InterpreterLock {
public:
    // How long a thread of the library keeps the Python thread state made
    // for it: a thread that calls Python callbacks keeps it until the
    // thread ends, so that each call costs no more than the lock; one that
    // only lets go of an object has it for this scope alone.
    enum class ThreadState { KeptByThread, ForThisScope };

    explicit InterpreterLock(ThreadState threadState, InterpreterEntry entry = InterpreterEntry::enter());
    ~InterpreterLock();
    InterpreterLock(const InterpreterLock&) = delete;
    InterpreterLock& operator=(const InterpreterLock&) = delete;

    explicit operator bool() const { return state != State::Refused; }

private:
    enum class State { AlreadyHeld, Taken, Refused };

    InterpreterEntry entry;
    State state = State::Refused;
    PyGILState_STATE previous = PyGILState_UNLOCKED;
};

// The exit hook's last step, with the interpreter lock released: refuses
// every later entry but those of the finalizing thread, the one that runs
// the exit hook, and of threads coming back from a call, and waits for the
// others in progress.
void closeInterpreterEntry(std::thread::id finalizingThread);

// Whether the exit hook has closed the gate.
bool interpreterEntryClosed();
// At the module's import, with the interpreter lock: once the exit hook has
// run and the last exit function has returned, before the interpreter
// finalizes, the threads coming back from a call are refused too, and those
// in progress are waited for.
void closeInterpreterEntryAtFinalization();
