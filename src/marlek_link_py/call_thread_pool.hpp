#pragma once

// The threads that run the main thread's blocking calls, so that the main
// thread itself can look at the signals while it waits. A signal handler may
// make a call while the main thread waits in another, and so on, each call
// on a thread of its own. A thread whose call has returned waits for the
// next, unless another one waits already: then it ends. So the process keeps
// one thread per call running, and one more.
//
// A child made by fork, where the parent's threads do not exist, has a pool
// of its own.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CallThreadPool {
public:
    // On the main thread, with the interpreter lock held.
    static CallThreadPool& ofThisProcess();

    // Runs the task, which must not throw, on a thread of the pool.
    void start(std::function<void()> task);

private:
    // One thread of the pool, waiting for its next task while idle.
    class Worker;

    CallThreadPool() = default;
    // The thread's body, from its first task until it ends.
    void serve(const std::shared_ptr<Worker>& worker, std::function<void()> task);

    std::mutex mutex;
    // At most one.
    std::vector<std::shared_ptr<Worker>> idle;
};
