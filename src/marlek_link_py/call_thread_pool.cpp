#include "marlek_link_py/call_thread_pool.hpp"

#include "marlek_process/fork_generation.hpp"

#include <condition_variable>
#include <cstdint>
#include <thread>
#include <utility>

class CallThreadPool::Worker {
public:
    void hand(std::function<void()> task)
    {
        std::lock_guard lock(mutex);
        next = std::move(task);
        handed.notify_one();
    }

    std::function<void()> awaitTask()
    {
        std::unique_lock lock(mutex);
        handed.wait(lock, [this] { return next != nullptr; });
        return std::exchange(next, nullptr);
    }

private:
    std::mutex mutex;
    std::condition_variable handed;
    std::function<void()> next;
};

CallThreadPool& CallThreadPool::ofThisProcess()
{
    // Never destroyed: the process may end while a thread waits for work.
    // In a child, the parent's pool, whose mutex a thread of the parent may
    // have held at the fork, is left as it was.
    static CallThreadPool* pool = nullptr;
    static std::uint64_t generation = 0;
    if (pool == nullptr || generation != forkGeneration()) {
        pool = new CallThreadPool;
        generation = forkGeneration();
    }
    return *pool;
}

void CallThreadPool::start(std::function<void()> task)
{
    std::shared_ptr<Worker> worker;
    {
        std::lock_guard lock(mutex);
        if (!idle.empty()) {
            worker = std::move(idle.back());
            idle.pop_back();
        }
    }
    if (worker) {
        worker->hand(std::move(task));
        return;
    }
    worker = std::make_shared<Worker>();
    std::thread([this, worker, first = std::move(task)]() mutable { serve(worker, std::move(first)); }).detach();
}

void CallThreadPool::serve(const std::shared_ptr<Worker>& worker, std::function<void()> task)
{
    for (;;) {
        task();
        // Whatever the task holds goes before the thread waits or ends.
        task = nullptr;
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                return;
            }
            idle.push_back(worker);
        }
        task = worker->awaitTask();
    }
}
