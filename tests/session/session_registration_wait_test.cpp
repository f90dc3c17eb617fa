// Registrations made while a stream's callbacks run back to back: a thread
// outside the callbacks waits for the dispatch that runs and gets its turn
// before the next one, however soon the dispatcher would take the lock
// again, and has left before the next one starts; a job's own handlers are
// silenced without waiting at all. The
// stream's callback holds each message until the test lets it go, so that
// "the next dispatch" is a state the test sees, not a time.

#include "session_test_support.hpp"

#include "support/returns_within.hpp"
#include "support/server_message.hpp"

#include "marlek_process/interruptible_waits.hpp"
#include "marlek_test_seams/head_start_seam.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

using RawCallback = LinkJsonSession::EventCallback;

// Generous: only a registration that waits for a later dispatch, or a
// callback that is never let go, takes this long.
constexpr auto kBound = 20s;

// Holds the n-th call of the stream's callback until the test lets the
// first n go.
class Gates {
public:
    void waitForTurn(int call)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, kBound, [&] { return opened >= call; });
    }

    void open(int upTo)
    {
        std::lock_guard lock(mutex);
        opened = std::max(opened, upTo);
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int opened = 0;
};

class RegistrationWait : public ::testing::Test {
protected:
    static constexpr int kMessages = 3;

    RegistrationWait()
    {
        *stream = [this](const boost::json::object&) {
            const int call = ++calls;
            started.push(call);
            gates.waitForTurn(call);
        };
    }

    ~RegistrationWait() override
    {
        gates.open(kMessages);
        if (dispatcher.joinable()) {
            dispatcher.join();
        }
    }

    // The stream's messages, dispatched back to back as the connection's
    // thread does with messages that queued up.
    void startStream()
    {
        dispatcher = std::thread([this] {
            for (int message = 0; message < kMessages; ++message) {
                session.dispatchIncommingJson(kServerMessage);
            }
        });
    }

    LinkJsonSession session{"127.0.0.1", "1", MarlekLinkConnectionFlags::NONE, "", ""};
    std::shared_ptr<RawCallback> stream = std::make_shared<RawCallback>();
    Gates gates;
    Inbox<int> started;
    int calls = 0; // the dispatcher's own
    std::thread dispatcher;
};

} // namespace

// The registering thread waits in a scope whose look tells the test that
// it waits, and so has queued its change while the first message's callback
// runs. Once that callback returns, the registration is made before the
// second message is dispatched and returns while the second callback runs.
TEST_F(RegistrationWait, WaitsForTheRunningCallbackOnly)
{
    Inbox<std::string> heard;
    const auto fresh = std::make_shared<RawCallback>([&](const boost::json::object&) { heard.push("fresh"); });
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, stream);
    startStream();
    ASSERT_TRUE(started.waitForCount(1, kBound));

    std::promise<void> waiting;
    std::once_flag firstLook;
    std::promise<void> registered;
    std::thread registering([&] {
        const InterruptibleWaits waits(
            [&] {
                std::call_once(firstLook, [&] { waiting.set_value(); });
                return false;
            },
            10ms);
        session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, fresh);
        registered.set_value();
    });
    const bool waited = waiting.get_future().wait_for(kBound) == std::future_status::ready;
    gates.open(1);
    const bool secondStarted = started.waitForCount(2, kBound);
    const bool returnedMeanwhile = registered.get_future().wait_for(kBound) == std::future_status::ready;
    gates.open(kMessages);
    registering.join();
    dispatcher.join();

    EXPECT_TRUE(waited) << "the registration did not wait for the running callback";
    EXPECT_TRUE(secondStarted);
    EXPECT_TRUE(returnedMeanwhile) << "the registration waited beyond the running callback";
    EXPECT_EQ(heard.size(), std::size_t{kMessages - 1}) << "the registration missed the next dispatch";
}

// The registering thread is held once its wait is over, before it leaves
// the table: the next message's dispatch waits for it, calls nothing
// meanwhile, and starts once it has left. Without that head start a Python
// registration would lose the interpreter's lock to the next callback.
TEST_F(RegistrationWait, NextDispatchStartsOnceTheRegistrationHasLeft)
{
    using test_seams::HeadStartMoment;
    // Moments of the seam, and the registered callback's calls as "fresh".
    Inbox<std::string> seen;
    Gates leave;
    test_seams::setHeadStartSeam([&](HeadStartMoment moment) {
        switch (moment) {
        case HeadStartMoment::REGISTRATION_WAITS:
            seen.push("waits");
            break;
        case HeadStartMoment::REGISTRATION_LEAVES:
            seen.push("leaves");
            leave.waitForTurn(1);
            break;
        case HeadStartMoment::DISPATCH_WAITS_FOR_LEAVERS:
            seen.push("dispatch waits");
            break;
        }
    });
    const auto contains = [](const std::vector<std::string>& all, const std::string& item) {
        return std::ranges::find(all, item) != all.end();
    };
    const auto fresh = std::make_shared<RawCallback>([&](const boost::json::object&) { seen.push("fresh"); });
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, stream);
    startStream();
    ASSERT_TRUE(started.waitForCount(1, kBound));

    std::thread registering([&] { session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, fresh); });
    const bool queued = seen.waitFor([&](const auto& all) { return contains(all, "waits"); }, kBound);
    gates.open(1);
    // The next dispatch either waits for the held thread or, without a head
    // start, calls the fresh callback: whichever comes first.
    const bool decided = seen.waitFor(
        [&](const auto& all) {
            return (contains(all, "dispatch waits") && contains(all, "leaves")) || contains(all, "fresh");
        },
        kBound);
    const auto whileHeld = seen.snapshot();
    const std::size_t startedWhileHeld = started.size();
    leave.open(1);
    gates.open(kMessages);
    const bool freshCalled = seen.waitFor([&](const auto& all) { return contains(all, "fresh"); }, kBound);
    registering.join();
    dispatcher.join();
    test_seams::setHeadStartSeam({});

    ASSERT_TRUE(queued) << "the registration did not wait for the running callback";
    ASSERT_TRUE(decided);
    EXPECT_TRUE(contains(whileHeld, "dispatch waits")) << "the next dispatch did not wait for the registration";
    EXPECT_FALSE(contains(whileHeld, "fresh")) << "the next dispatch started before the registration left";
    EXPECT_EQ(startedWhileHeld, 1U);
    EXPECT_TRUE(freshCalled);
}

// A job's handler is silenced while another callback of the same message
// runs: the call returns at once, the silenced callback is called for
// nothing after it, neither later in that message nor for the next one,
// and it is let go of once the running callback has returned.
TEST_F(RegistrationWait, SilencedHandlerStopsAtOnceWithoutWaiting)
{
    // Callbacks of a message are called in the order of their addresses:
    // the silenced one comes after the running one.
    auto first = std::make_shared<RawCallback>();
    auto second = std::make_shared<RawCallback>();
    if (second.get() < first.get()) {
        std::swap(first, second);
    }
    Inbox<int> silencedCalls;
    *first = std::move(*stream);
    *second = [&](const boost::json::object&) { silencedCalls.push(0); };
    const std::weak_ptr<RawCallback> secondWatch = second;
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, first);
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, second);
    startStream();
    ASSERT_TRUE(started.waitForCount(1, kBound));

    const bool returned = returnsWithin(
        kBound, [&] { session.silenceEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, second); });
    second.reset();
    const bool keptWhileRunning = !secondWatch.expired();
    gates.open(kMessages);
    dispatcher.join();

    EXPECT_TRUE(returned) << "silencing waited for the running callback";
    EXPECT_TRUE(keptWhileRunning) << "let go of while the dispatch that holds it ran";
    EXPECT_EQ(silencedCalls.size(), 0U);
    EXPECT_TRUE(secondWatch.expired()) << "never let go of";
}
