#include "marlek_link_py/call_thread_pool.hpp"

#include "marlek_process/process_life.hpp"

#include <atomic>
#include <thread>
#include <utility>

namespace {

std::atomic<std::size_t> started{0};

} // namespace

// A thread of the pool. Guarded by the pool's mutex.
class CallThreadPool::Worker {
public:
    std::condition_variable handed;
    // The call to run next, until it runs.
    const std::function<void()>* work = nullptr;
    // Numbered from 1; a call has finished once its number is among those.
    std::uint64_t calls = 0;
    std::uint64_t finishedCalls = 0;
};

CallThreadPool::Call::Call(const std::function<void()>& work) : pool(ofThisProcess())
{
    std::unique_lock lock(pool.mutex);
    worker = std::exchange(pool.idle, nullptr);
    const bool isNew = !worker;
    if (isNew) {
        worker = std::make_shared<Worker>();
    }
    worker->work = &work;
    number = ++worker->calls;
    lock.unlock();
    if (!isNew) {
        worker->handed.notify_one();
        return;
    }
    std::thread([&pool = pool, worker = worker] { pool.serve(worker); }).detach();
    started.fetch_add(1, std::memory_order_relaxed);
}

bool CallThreadPool::Call::finishedWithin(std::chrono::milliseconds slice)
{
    std::unique_lock lock(pool.mutex);
    return pool.finished.wait_for(lock, slice, [this] { return worker->finishedCalls >= number; });
}

std::size_t CallThreadPool::threadsStarted()
{
    return started.load(std::memory_order_relaxed);
}

CallThreadPool& CallThreadPool::ofThisProcess()
{
    // Never destroyed: the process may end while a thread waits for work.
    // In a child, the parent's pool, whose mutex a thread of the parent may
    // have held at the fork, is left as it was.
    static constinit ProcessWide<CallThreadPool> pool;
    return pool.get();
}

void CallThreadPool::serve(const std::shared_ptr<Worker>& worker)
{
    for (;;) {
        const std::function<void()>* task = nullptr;
        {
            std::unique_lock lock(mutex);
            worker->handed.wait(lock, [&] { return worker->work != nullptr; });
            task = std::exchange(worker->work, nullptr);
        }
        (*task)();
        bool another = false;
        {
            std::lock_guard lock(mutex);
            another = idle != nullptr;
            if (!another) {
                idle = worker;
            }
            ++worker->finishedCalls;
        }
        // Only the main thread waits, for one call at a time.
        finished.notify_one();
        if (another) {
            return;
        }
    }
}
