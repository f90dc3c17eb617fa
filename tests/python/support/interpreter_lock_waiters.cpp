#include "interpreter_lock_waiters.hpp"

#include <Python.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The futex a thread is blocked on, as /proc reports its system call: the
// call's number, then its arguments, the futex's address first. Nothing
// while the thread runs or waits in another call.
std::optional<std::uintptr_t> futexOf(const std::string& thread)
{
    std::ifstream call("/proc/self/task/" + thread + "/syscall");
    long number = -1;
    std::string address;
    if (!(call >> number >> address) || number != SYS_futex) {
        return std::nullopt;
    }
    return static_cast<std::uintptr_t>(std::stoull(address, nullptr, 16));
}

// Where threads that wait for the interpreter lock are blocked: found once
// per process by a thread that waits for the lock while the caller holds
// it. After it has announced the wait, the only place it can block is the
// lock's (the thread state is made before). Lets the lock go for a moment
// at the end, so that the thread can take it and end.
std::optional<std::uintptr_t> findInterpreterLockFutex(Clock::time_point deadline)
{
    std::atomic<pid_t> waiter{0};
    PyInterpreterState* const interpreter = PyInterpreterState_Get();
    std::thread thread([&waiter, interpreter] {
        PyThreadState* const state = PyThreadState_New(interpreter);
        waiter = static_cast<pid_t>(::syscall(SYS_gettid));
        waiter.notify_all();
        PyEval_RestoreThread(state);
        PyThreadState_Clear(state);
        PyThreadState_DeleteCurrent();
    });
    waiter.wait(0);
    std::optional<std::uintptr_t> futex;
    while (!futex && Clock::now() < deadline) {
        futex = futexOf(std::to_string(waiter.load()));
        if (!futex) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Py_BEGIN_ALLOW_THREADS
    thread.join();
    Py_END_ALLOW_THREADS
    return futex;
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

bool holdInterpreterLockUntilAThreadWaits(double timeoutSeconds)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    static const std::optional<std::uintptr_t> lock = findInterpreterLockFutex(deadline);
    if (!lock) {
        return false;
    }
    // The kernel gives no event for a thread that starts to wait.
    while (!anotherThreadWaitsAt(*lock)) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
