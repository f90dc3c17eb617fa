#include "marlek_link_py/blocking_call.hpp"

#include "marlek_link_py/call_thread_pool.hpp"
#include "marlek_link_py/interpreter_entry.hpp"

#include "marlek_link/marlek_link.hpp"
#include "marlek_process/fork_generation.hpp"
#include "marlek_process/interruptible_waits.hpp"

#include <pybind11/pybind11.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace py = pybind11;

namespace {

// How long a call on the main thread waits between two looks at the
// signals: Ctrl-C is acted on within about this time.
constexpr std::chrono::milliseconds kSignalCheckInterval{50};

// A thread that must not come back into the interpreter: it stays here,
// owing nothing to anyone (the call's locks are gone with the call), until
// the process ends. Signals are left to the other threads.
[[noreturn]] void waitForProcessEnd()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
        pause();
    }
}

class ReleasedLock;

// The lock this thread let go of last, while it is let go of.
constinit thread_local ReleasedLock* releasedHere = nullptr;

// The lock let go by this thread, with what it needs to come back.
class ReleasedLock {
public:
    // With the interpreter lock held. A thread that lets it go while the
    // interpreter finalizes is the finalizing thread itself (no other may
    // hold the lock then), which always comes back.
    ReleasedLock()
        : finalizingThread(Py_IsFinalizing() != 0), state(PyEval_SaveThread()),
          outer(std::exchange(releasedHere, this))
    {
    }
    ~ReleasedLock() { releasedHere = outer; }
    ReleasedLock(const ReleasedLock&) = delete;
    ReleasedLock& operator=(const ReleasedLock&) = delete;

    // Takes the lock back, or never returns (see blocking_call.hpp). An
    // admitted entry keeps the exit hook, and with it the interpreter's
    // finalization, waiting until the lock is held.
    void takeBack()
    {
        const InterpreterEntry entry = InterpreterEntry::enterToReturn();
        if (!entry && !finalizingThread) {
            waitForProcessEnd();
        }
        PyEval_RestoreThread(state);
    }

    void releaseAgain() { state = PyEval_SaveThread(); }

private:
    const bool finalizingThread;
    PyThreadState* state;
    ReleasedLock* const outer;
};

void interruptWithoutThrowing(const std::function<void()>& interrupt) noexcept
{
    interrupt();
}

// How a wait of the main thread for its call thread ended. The interpreter
// lock is held again in each case.
enum class Wait {
    Finished,
    // A signal handler raised; its exception is pending.
    Interrupted,
    // A signal handler forked, and this is the child: the call's thread
    // stayed in the parent. An exception of the handler may be pending.
    Forked,
};

// The main thread's look at the signals between two slices of a wait
// without the interpreter lock: Finished when the wait goes on, the lock
// let go of again; otherwise the lock is held.
Wait lookAtSignals(ReleasedLock& released, std::uint64_t generation)
{
    released.takeBack();
    const bool raised = PyErr_CheckSignals() != 0;
    // Checked first: in the child, the call's state must not be waited on
    // again.
    if (forkGeneration() != generation) {
        return Wait::Forked;
    }
    if (raised) {
        return Wait::Interrupted;
    }
    released.releaseAgain();
    return Wait::Finished;
}

// Started on the pool; waits for it with the lock released, looking at the
// signals between slices.
class CallOnPool {
public:
    explicit CallOnPool(const std::function<void()>& work) : call(work) {}

    Wait wait()
    {
        const std::uint64_t generation = forkGeneration();
        while (!call.finishedWithin(kSignalCheckInterval)) {
            if (const Wait looked = lookAtSignals(released, generation); looked != Wait::Finished) {
                return looked;
            }
        }
        released.takeBack();
        return Wait::Finished;
    }

    // After an interruption: until the work has returned, without the lock.
    void endWith(const std::function<void()>& interrupt)
    {
        released.releaseAgain();
        // Again and again: an operation that the call starts after the
        // first interruption would otherwise wait to its end.
        do {
            interruptWithoutThrowing(interrupt);
        } while (!call.finishedWithin(kSignalCheckInterval));
        released.takeBack();
    }

private:
    CallThreadPool::Call call;
    // Let go of once the call has started.
    ReleasedLock released;
};

// Signal handlers run on the main thread only. With the interpreter lock
// held.
bool onMainThread()
{
    static std::uint64_t knownGeneration = 0;
    static unsigned long mainThread = 0;
    if (mainThread == 0 || knownGeneration != forkGeneration()) {
        mainThread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
        knownGeneration = forkGeneration();
    }
    return PyThread_get_thread_ident() == mainThread;
}

} // namespace

namespace blocking_call_detail {

void runWithoutInterpreterLock(const std::function<void()>& work)
{
    ReleasedLock released;
    work();
    released.takeBack();
}

bool runInterruptibly(const std::function<void()>& work, const std::function<void()>& interrupt)
{
    if (!onMainThread()) {
        runWithoutInterpreterLock(work);
        return true;
    }
    CallOnPool call(work);
    switch (call.wait()) {
    case Wait::Finished:
        return true;
    case Wait::Forked:
        if (PyErr_Occurred() == nullptr) {
            PyErr_SetString(PyExc_RuntimeError,
                            "the process forked during the call; the call goes on in the parent alone");
        }
        return false;
    case Wait::Interrupted:
        break;
    }
    call.endWith(interrupt);
    // The handler's exception, pending since the check.
    throw py::error_already_set();
}

bool runEndingCallbackWaits(const std::function<void()>& work)
{
    if (!onMainThread()) {
        runWithoutInterpreterLock(work);
        return true;
    }
    // The main thread waits itself, in the waits of the call that have
    // something to wait for, and looks at the signals between slices there.
    struct Looking {
        const std::uint64_t generation = forkGeneration();
        ReleasedLock released;
        bool ended = false;
    } looking;
    {
        const InterruptibleWaits waits(
            [&looking] {
                if (lookAtSignals(looking.released, looking.generation) != Wait::Finished) {
                    // The rest of the call, which no longer waits, goes
                    // without the lock as it began.
                    looking.released.releaseAgain();
                    looking.ended = true;
                }
                return looking.ended;
            },
            kSignalCheckInterval);
        work();
    }
    looking.released.takeBack();
    if (forkGeneration() != looking.generation) {
        if (PyErr_Occurred() == nullptr) {
            PyErr_SetString(PyExc_RuntimeError,
                            "the process forked during the call; the call goes on in the parent alone");
        }
        return false;
    }
    // The handler's exception, pending since the look.
    return !looking.ended;
}

void throwPythonError()
{
    throw py::error_already_set();
}

void cancelPendingOperations(MarlekLink& link)
{
    link.cancelPendingOperations();
}

} // namespace blocking_call_detail

bool signalHandlerRaised()
{
    ReleasedLock* const released = releasedHere;
    if (released == nullptr) {
        return false;
    }
    released->takeBack();
    const bool raised = PyErr_CheckSignals() != 0;
    released->releaseAgain();
    return raised;
}

bool runUnlessInterrupted(const std::function<void()>& work)
{
    if (!onMainThread()) {
        blocking_call_detail::runWithoutInterpreterLock(work);
        return true;
    }
    CallOnPool call(work);
    switch (call.wait()) {
    case Wait::Finished:
        return true;
    case Wait::Forked:
        PyErr_Clear();
        blocking_call_detail::runWithoutInterpreterLock(work);
        return true;
    case Wait::Interrupted:
        break;
    }
    return false;
}
