#include "marlek_link_json/link_ll_session.hpp"

#include "marlek_link_json/link_ll_session_impl.hpp"

#include "marlek_process/interruptible_waits.hpp"

#include <boost/beast/websocket/stream.hpp>

#include <random>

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
    {
        std::lock_guard lock(mutex);
        closeLimit = Clock::now() + limit;
    }
    changed.notify_all();
}

LinkLlWorkerEnd::Wait LinkLlWorkerEnd::awaitUntil(std::optional<Clock::time_point> deadline, bool interruptible)
{
    std::unique_lock lock(mutex);
    return awaitLocked(lock, deadline, interruptible, [this] { return done; });
}

LinkLlWorkerEnd::Wait LinkLlWorkerEnd::awaitClose(bool interruptible)
{
    std::unique_lock lock(mutex);
    // First for the worker to take the close up, then for its end within
    // the close's limit.
    const Wait takenUp = awaitLocked(lock, std::nullopt, interruptible, [this] { return done || closeLimit; });
    if (takenUp != Wait::ENDED) {
        return takenUp;
    }
    if (done) {
        return Wait::ENDED;
    }
    return awaitLocked(lock, closeLimit, interruptible, [this] { return done; });
}

LinkLlWorkerEnd::Wait LinkLlWorkerEnd::awaitTakenUp(bool interruptible)
{
    std::unique_lock lock(mutex);
    return awaitLocked(lock, std::nullopt, interruptible, [this] { return done || closeLimit; });
}

template <typename Ready>
LinkLlWorkerEnd::Wait LinkLlWorkerEnd::awaitLocked(std::unique_lock<std::mutex>& lock,
                                                   std::optional<Clock::time_point> deadline, bool interruptible,
                                                   Ready ready)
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
