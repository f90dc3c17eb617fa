#pragma once

// The threads that run the main thread's blocking calls, so that the main
// thread itself can look at the signals while it waits. A signal handler may
// make a call while the main thread waits in another, and so on, each call
// on a thread of its own. A thread whose call has returned is back among the
// idle ones before the call counts as finished, so the next call finds it;
// unless another one waits already: then it ends. So the process keeps one
// thread per call running, and one more.
//
// A child made by fork, where the parent's threads do not exist, has a pool
// of its own.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

template <typename T>
class ProcessWide;

class CallThreadPool {
    class Worker;

public:
    // One call on a thread of the pool, made on the main thread.
    class Call {
    public:
        // Starts work, which must not throw and must outlive the call, on
        // the idle thread of the pool, or on a new one.
        explicit Call(const std::function<void()>& work);

        // True once work has returned, after at most the slice. Also
        // without the interpreter lock; never in a child made by fork
        // meanwhile, where the call's thread does not exist.
        [[nodiscard]] bool finishedWithin(std::chrono::milliseconds slice);

    private:
        CallThreadPool& pool;
        std::shared_ptr<Worker> worker;
        // The worker's calls up to this one.
        std::uint64_t number;
    };

    // Threads that pools of this process have started so far.
    static std::size_t threadsStarted();

private:
    template <typename T>
    friend class ProcessWide;

    CallThreadPool() = default;
    // On the main thread.
    static CallThreadPool& ofThisProcess();

    // The thread's body, from its first call until it ends.
    void serve(const std::shared_ptr<Worker>& worker);

    // Guards the workers' state and idle.
    std::mutex mutex;
    // Waited on by the main thread for its calls.
    std::condition_variable finished;
    // The thread that waits for a call, if any.
    std::shared_ptr<Worker> idle;
};
