#include "marlek_link_json/link_ll_session.hpp"

#include "marlek_link_json/link_ll_session_impl.hpp"

#include "marlek_process/interruptible_waits.hpp"
#include "marlek_process/unfinished_at_exit.hpp"

#include <boost/beast/websocket/stream.hpp>

#include <random>

#ifdef MARLEK_TEST_SEAMS
#include "marlek_test_seams/worker_stop_seam.hpp"

#include <atomic>

namespace {

std::atomic<bool> stopsWorkers{false};

} // namespace

void test_seams::stopWorkersAtTheClose(bool stop)
{
    stopsWorkers = stop;
}

bool link_ll_detail::closesWithAHandshake()
{
    return !stopsWorkers;
}
#else
bool link_ll_detail::closesWithAHandshake()
{
    return true;
}
#endif

namespace {

// The key of each WebSocket handshake comes from a generator that
// Boost.Beast seeds on first use, behind a function-local static. A fork
// while another thread seeds it leaves the child a static whose
// initialisation never ends, and the child's first connect waits on it for
// good. So the library seeds it as it loads, before any of its threads
// exists, from the same source Boost.Beast would use.
[[maybe_unused]] const bool handshakeKeysSeeded = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    boost::beast::websocket::seed_prng(seed);
    return true;
}();

} // namespace

ConnectOutcome::ConnectOutcome(std::promise<MarlekLinkServiceStatusEnum>&& promise)
    : promise(std::move(promise))
{
}

ConnectOutcome::ConnectOutcome(ConnectOutcome&& other) noexcept
    : promise(std::move(other.promise)), delivered(other.delivered)
{
    other.delivered = true;
}

ConnectOutcome::~ConnectOutcome()
{
    if (!delivered) {
        set(MarlekLinkServiceStatusEnum::CONNECT_FAILED);
    }
}

void ConnectOutcome::set(MarlekLinkServiceStatusEnum outcome)
{
    if (!delivered) {
        delivered = true;
        promise.set_value(outcome);
    }
}

void LinkLlWorkerEnd::finish()
{
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
}

void LinkLlWorkerEnd::closeTakenUp(Clock::duration limit)
{
    bool awaited = false;
    {
        std::lock_guard lock(mutex);
        closeLimit = Clock::now() + limit;
        awaited = takenUpAwaited > 0;
    }
    // Only a thread that waits for this moment is woken: a close's waiter
    // wakes once, as the worker ends, in the usual case.
    if (awaited) {
        changed.notify_all();
    }
}

void LinkLlWorkerEnd::runWorker(boost::asio::io_context& context)
{
    const auto unfinished = UnfinishedAtExit::of<&LinkLlWorkerEnd::abandon>(this);
    context.run();
    finish();
}

void LinkLlWorkerEnd::abandon()
{
    {
        std::lock_guard lock(mutex);
        abandoned = true;
    }
    changed.notify_all();
}

LinkLlWorkerEnd::Wait LinkLlWorkerEnd::awaitUntil(std::optional<Clock::time_point> deadline, bool interruptible)
{
    std::unique_lock lock(mutex);
    return awaitLocked(lock, deadline, interruptible, [this] { return done; });
}

LinkLlWorkerEnd::Wait LinkLlWorkerEnd::awaitClose(Clock::duration limit, bool interruptible)
{
    std::unique_lock lock(mutex);
    const auto ended = [this] { return done; };
    // A later wait, once an earlier one was ended, has only the rest of the
    // limit that began as the close was taken up.
    if (!closeLimit) {
        // The worker takes the close up no earlier than now, so its limit
        // ends no earlier than now + limit: until then only the end is
        // awaited.
        const Wait waited = awaitLocked(lock, Clock::now() + limit, interruptible, ended);
        if (waited != Wait::TIMED_OUT) {
            return waited;
        }
        // A handler outlasted that: the limit counts from its return.
        const Wait takenUp = awaitTakenUpLocked(lock, interruptible);
        if (takenUp != Wait::ENDED || done) {
            return takenUp;
        }
    }
    return awaitLocked(lock, closeLimit, interruptible, ended);
}

LinkLlWorkerEnd::Wait LinkLlWorkerEnd::awaitTakenUp(bool interruptible)
{
    std::unique_lock lock(mutex);
    return awaitTakenUpLocked(lock, interruptible);
}

LinkLlWorkerEnd::Wait LinkLlWorkerEnd::awaitTakenUpLocked(std::unique_lock<std::mutex>& lock, bool interruptible)
{
    ++takenUpAwaited;
    const Wait waited = awaitLocked(lock, std::nullopt, interruptible, [this] { return done || closeLimit; });
    --takenUpAwaited;
    return waited;
}

template <typename Ready>
LinkLlWorkerEnd::Wait LinkLlWorkerEnd::awaitLocked(std::unique_lock<std::mutex>& lock,
                                                   std::optional<Clock::time_point> deadline, bool interruptible,
                                                   Ready ready)
{
    const bool endsIfAbandoned = UnfinishedAtExit::stopsWaitingForGivenUp();
    const auto givenUp = [&] { return abandoned && endsIfAbandoned; };
    const Wait waited = awaitLockedUntilReady(lock, deadline, interruptible, [&] { return givenUp() || ready(); });
    return givenUp() ? Wait::ABANDONED : waited;
}

template <typename Ready>
LinkLlWorkerEnd::Wait LinkLlWorkerEnd::awaitLockedUntilReady(std::unique_lock<std::mutex>& lock,
                                                             std::optional<Clock::time_point> deadline,
                                                             bool interruptible, Ready ready)
{
    if (!interruptible) {
        if (!deadline) {
            changed.wait(lock, ready);
            return Wait::ENDED;
        }
        return changed.wait_until(lock, *deadline, ready) ? Wait::ENDED : Wait::TIMED_OUT;
    }
    if (!deadline) {
        return InterruptibleWaits::wait(changed, lock, ready) ? Wait::ENDED : Wait::INTERRUPTED;
    }
    switch (InterruptibleWaits::waitUntil(changed, lock, *deadline, ready)) {
    case InterruptibleWaits::Outcome::READY:
        return Wait::ENDED;
    case InterruptibleWaits::Outcome::TIMED_OUT:
        return Wait::TIMED_OUT;
    case InterruptibleWaits::Outcome::ENDED:
        break;
    }
    return Wait::INTERRUPTED;
}

template class LinkLlSession<LinkLlPlainStream>;
