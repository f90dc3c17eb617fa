#include "marlek_link_py/interpreter_entry.hpp"

#include "marlek_process/fork_generation.hpp"

#include <pybind11/pybind11.h>

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>

namespace {

// Entries in progress, and whether the gate is closed, to the library's
// threads and then to those coming back from a call too. Threads of Python
// coming back from a call are counted apart: they pass while the exit hook
// waits, and may come again and again, which the hook's count must not
// wait out. Sequentially consistent: an entry counts itself before it
// looks at the gate, each step closes the gate before it looks at its
// count, so one of the two always sees the other.
std::atomic<std::size_t> entries{0};
std::atomic<std::size_t> returns{0};
std::atomic<bool> closed{false};
std::atomic<bool> closedToReturns{false};
// The thread that finalizes the interpreter: it keeps the right to enter
// once the gate is closed.
std::atomic<std::thread::id> closer{};

// In a child made by fork, where only async-signal-safe work is allowed:
// atomic stores. The child's one thread is the one that forked, and once
// the parent's exit has closed the gate it is the child's only way back
// into the interpreter: it returns from its calls as the finalizing thread
// does.
void forgetEntriesOfParent()
{
    entries.store(0);
    returns.store(0);
    closer.store(std::this_thread::get_id());
}

const int registered = pthread_atfork(nullptr, nullptr, &forgetEntriesOfParent);

// The places held by this thread, counted in one fork generation: in a
// child made by fork, the forking thread's places are the parent's.
struct HeldPlaces {
    std::uint64_t generation = 0;
    std::size_t count = 0;
};

thread_local HeldPlaces held;

bool holdsPlace()
{
    return held.count != 0 && held.generation == forkGeneration();
}

void holdPlace(std::uint64_t generation)
{
    if (held.generation != generation) {
        held = HeldPlaces{generation, 0};
    }
    ++held.count;
}

std::atomic<std::size_t>& countOf(bool returning)
{
    return returning ? returns : entries;
}

void leave(std::uint64_t generation, bool heldHere, bool returning)
{
    if (generation != forkGeneration()) {
        return;
    }
    if (heldHere && held.generation == generation) {
        --held.count;
    }
    std::atomic<std::size_t>& count = countOf(returning);
    if (count.fetch_sub(1) == 1 && closed.load()) {
        count.notify_all();
    }
}

std::uint64_t countEntry(bool returning)
{
    static_cast<void>(registered);
    countOf(returning).fetch_add(1);
    return forkGeneration();
}

void waitForNone(std::atomic<std::size_t>& count)
{
    for (std::size_t inProgress = count.load(); inProgress != 0; inProgress = count.load()) {
        count.wait(inProgress);
    }
}

// On the finalizing thread, with the interpreter lock, which those passing
// need.
void closeToReturns()
{
    // The exit functions dropped without the exit (atexit._clear): nothing
    // ends yet.
    if (!closed.load()) {
        return;
    }
    closedToReturns.store(true);
    PyThreadState* const state = PyEval_SaveThread();
    waitForNone(returns);
    PyEval_RestoreThread(state);
}

// The Python thread state a thread of the library keeps once it has called
// a callback. Deleted when the thread ends, under the interpreter lock,
// unless the interpreter is closing: its finalization deletes every thread
// state that is left.
class KeptThreadState {
public:
    KeptThreadState() = default;
    KeptThreadState(const KeptThreadState&) = delete;
    KeptThreadState& operator=(const KeptThreadState&) = delete;

    ~KeptThreadState()
    {
        if (state == nullptr) {
            return;
        }
        const InterpreterEntry entry = InterpreterEntry::enter();
        if (!entry) {
            return;
        }
        PyEval_RestoreThread(state);
        // The last reference of the thread state: clears and deletes it and
        // lets go of the lock.
        PyGILState_Release(PyGILState_UNLOCKED);
    }

    PyThreadState* state = nullptr;
};

thread_local KeptThreadState kept;

} // namespace

InterpreterEntry::InterpreterEntry(bool admitted, bool heldHere, bool returning)
    : admitted(admitted), heldHere(admitted && heldHere), returning(returning),
      generation(admitted ? countEntry(returning) : 0)
{
    if (this->heldHere) {
        holdPlace(generation);
    }
}

InterpreterEntry InterpreterEntry::enter()
{
    // Looked at before this entry counts itself.
    const bool inside = holdsPlace();
    InterpreterEntry entry(true, true);
    if (!inside && (closed.load() || Py_IsFinalizing())) {
        return InterpreterEntry(false, false);
    }
    return entry;
}

InterpreterEntry InterpreterEntry::enterForNewThread()
{
    return InterpreterEntry(true, false);
}

InterpreterEntry InterpreterEntry::enterToReturn()
{
    if (holdsPlace() || closer.load() == std::this_thread::get_id()) {
        return InterpreterEntry(true, true);
    }
    InterpreterEntry entry(true, false, true);
    if (closedToReturns.load() || Py_IsFinalizing()) {
        return InterpreterEntry(false, false);
    }
    return entry;
}

InterpreterEntry::InterpreterEntry(InterpreterEntry&& other) noexcept
    : admitted(other.admitted), heldHere(other.heldHere), returning(other.returning), generation(other.generation)
{
    other.admitted = false;
    other.heldHere = false;
}

InterpreterEntry::~InterpreterEntry()
{
    if (admitted) {
        leave(generation, heldHere, returning);
    }
}

InterpreterLock::InterpreterLock(ThreadState threadState, InterpreterEntry admission) : entry(std::move(admission))
{
    // The finalizing thread, too, holds the lock here and goes on.
    if (PyThreadState_GetUnchecked() != nullptr) {
        state = State::AlreadyHeld;
        return;
    }
    if (!entry) {
        return;
    }
    const bool withoutThreadState = kept.state == nullptr && PyGILState_GetThisThreadState() == nullptr;
    previous = PyGILState_Ensure();
    if (withoutThreadState && threadState == ThreadState::KeptByThread) {
        // One more reference, owned by the thread, keeps the new thread state
        // past this scope.
        PyGILState_Ensure();
        kept.state = PyThreadState_Get();
    }
    state = State::Taken;
}

InterpreterLock::~InterpreterLock()
{
    if (state == State::Taken) {
        PyGILState_Release(previous);
    }
}

void closeInterpreterEntry(std::thread::id finalizingThread)
{
    closer.store(finalizingThread);
    closed.store(true);
    waitForNone(entries);
}

void closeInterpreterEntryAtFinalization()
{
    namespace py = pybind11;
    // The atexit module lets go of the arguments of its functions once it
    // has called the last of them, right before the interpreter finalizes:
    // the one moment between the two that a module can take part in.
    const py::capsule watch(&closeToReturns);
    py::module_::import("atexit").attr("register")(py::cpp_function([](const py::capsule&) {}), watch);
}

bool interpreterEntryClosed()
{
    return closed.load();
}
