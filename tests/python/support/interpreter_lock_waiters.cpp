#include "interpreter_lock_waiters.hpp"

#include <Python.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The lookup normally takes a few milliseconds; this only bounds a thread
// that never blocks where it should.
constexpr auto kLookupBound = std::chrono::seconds(30);

// A thread's system call as /proc reports it: its number and its first
// argument (a futex's address), number -1 while the thread runs or is in
// no call.
struct SystemCall {
    long number = -1;
    std::uintptr_t firstArgument = 0;
};

// Nothing when the file cannot be read.
std::optional<SystemCall> systemCallOf(const std::string& thread)
{
    std::ifstream file("/proc/self/task/" + thread + "/syscall");
    std::string first;
    if (!(file >> first)) {
        return std::nullopt;
    }
    SystemCall call;
    if (first == "running") {
        return call;
    }
    call.number = std::stol(first);
    std::string argument;
    if (call.number >= 0 && file >> argument) {
        call.firstArgument = static_cast<std::uintptr_t>(std::stoull(argument, nullptr, 16));
    }
    return call;
}

std::optional<std::uintptr_t> futexOf(const std::string& thread)
{
    const std::optional<SystemCall> call = systemCallOf(thread);
    if (!call || call->number != SYS_futex) {
        return std::nullopt;
    }
    return call->firstArgument;
}

struct LockLookup {
    std::optional<std::uintptr_t> futex;
    std::string failure;
};

std::string checkedWith()
{
    return std::string(" (checked with CPython 3.13.0 and glibc 2.36; this is CPython ") + Py_GetVersion() + ")";
}

// A thread waits for the lock while the caller holds it. After it has
// announced the wait, the only place it can block is the lock's (the thread
// state is made before). Lets the lock go for a moment at the end, so that
// the thread can take it and end.
LockLookup findInterpreterLockFutex()
{
    std::atomic<pid_t> waiter{0};
    std::atomic<bool> tookTheLock{false};
    PyInterpreterState* const interpreter = PyInterpreterState_Get();
    std::thread thread([&waiter, &tookTheLock, interpreter] {
        PyThreadState* const state = PyThreadState_New(interpreter);
        waiter = static_cast<pid_t>(::syscall(SYS_gettid));
        waiter.notify_all();
        PyEval_RestoreThread(state);
        tookTheLock = true;
        PyThreadState_Clear(state);
        PyThreadState_DeleteCurrent();
    });
    waiter.wait(0);
    const std::string task = std::to_string(waiter.load());
    const auto deadline = Clock::now() + kLookupBound;
    LockLookup lookup;
    SystemCall last;
    while (!lookup.futex && lookup.failure.empty()) {
        const std::optional<SystemCall> call = systemCallOf(task);
        if (!call) {
            lookup.failure = "/proc/self/task/" + task + "/syscall cannot be read";
        } else if (call->number == SYS_futex) {
            lookup.futex = call->firstArgument;
        } else if (tookTheLock) {
            lookup.failure = "a thread took the interpreter lock while another held it: no lock of that kind";
        } else if (Clock::now() > deadline) {
            lookup.failure = "a thread waiting for the interpreter lock was not seen blocked on a futex (last "
                             "system call: " + std::to_string(last.number) + ")";
        } else {
            last = *call;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Py_BEGIN_ALLOW_THREADS
    thread.join();
    Py_END_ALLOW_THREADS
    if (!lookup.failure.empty()) {
        lookup.failure = "the interpreter lock's wait was not found: " + lookup.failure + checkedWith();
    }
    return lookup;
}

const LockLookup& interpreterLockLookup()
{
    static const LockLookup lookup = findInterpreterLockFutex();
    return lookup;
}

// A wait within the lock's condition or the mutex beside it: a waiter
// blocks on one of the condition's two sequence words, or on the mutex.
bool nearTheLock(std::uintptr_t futex, std::uintptr_t lock)
{
    constexpr std::uintptr_t kReach = 128;
    return futex + kReach >= lock && futex <= lock + kReach;
}

bool anotherThreadWaitsAt(std::uintptr_t lock)
{
    const std::string self = std::to_string(::syscall(SYS_gettid));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string thread = task.path().filename();
        if (thread == self) {
            continue;
        }
        if (const auto futex = futexOf(thread); futex && nearTheLock(*futex, lock)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> interpreterLockLookupFailure()
{
    const LockLookup& lookup = interpreterLockLookup();
    if (lookup.futex) {
        return std::nullopt;
    }
    return lookup.failure;
}

bool holdInterpreterLockUntilAThreadWaits(double timeoutSeconds)
{
    const LockLookup& lookup = interpreterLockLookup();
    if (!lookup.futex) {
        throw std::runtime_error(lookup.failure);
    }
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    // The kernel gives no event for a thread that starts to wait.
    while (!anotherThreadWaitsAt(*lookup.futex)) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
