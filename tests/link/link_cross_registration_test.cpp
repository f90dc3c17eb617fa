// Callbacks of two links, running at the same time, register handlers on
// each other: neither may wait for the other's dispatch, which waits for it.

#include "link_test_support.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/inbox.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

namespace {

// Generous: only a deadlock takes this long.
constexpr auto kBound = 20s;
constexpr auto kWait = 5s;

using fake_workstation::Inbox;

// Lets two threads on once both have come, or once the bound has passed.
class Meeting {
public:
    void arriveAndWait()
    {
        std::unique_lock lock(mutex);
        ++arrived;
        met.notify_all();
        met.wait_for(lock, kBound, [this] { return arrived == 2; });
    }

private:
    std::mutex mutex;
    std::condition_variable met;
    int arrived = 0;
};

// Two links, each on a fake workstation of its own, and all their callbacks
// use; on the heap, so that a deadlock can leave it to its stuck threads.
struct TwoLinks {
    std::array<FakeWorkstation, 2> workstations;
    std::array<std::unique_ptr<MarlekLink>, 2> links;
    Meeting meeting;
    std::array<std::atomic<bool>, 2> firstCall{true, true};
    Inbox<int> registered;
    Inbox<std::string> heard;
};

} // namespace

// Each link's first callback, with the other's in progress, registers on the
// other link; the changes take effect in the order made.
TEST(CrossLinkRegistration, CallbacksOfTwoLinksRegisterOnEachOtherWhileBothDispatch)
{
    ShortHeartbeat heartbeat;
    auto rig = std::make_unique<TwoLinks>();
    TwoLinks& both = *rig;
    for (int side = 0; side < 2; ++side) {
        both.links[side] = std::make_unique<MarlekLink>("127.0.0.1", both.workstations[side].port());
        both.links[side]->setRequestTimeout(kRequestTimeout);
        ASSERT_EQ(codeOf(both.links[side]->connect()), ErrorCodeEnum::NONE);
    }
    for (int side = 0; side < 2; ++side) {
        const int other = 1 - side;
        const std::string name = std::to_string(other);
        const auto added = messageHandler([&both, name](const auto&) { both.heard.push("added on " + name); });
        const auto kept = messageHandler([&both, name](const auto&) { both.heard.push("kept on " + name); });
        both.links[side]->setEventHandler(messageHandler([&both, side, other, added, kept](const auto&) {
            if (!both.firstCall[side].exchange(false)) {
                return;
            }
            both.meeting.arriveAndWait();
            MarlekLink& target = *both.links[other];
            target.setEventHandler(added);
            target.clearEventHandler(added);
            target.setEventHandler(kept);
            both.registered.push(side);
        }));
    }

    both.workstations[0].sendText(kServerMessage);
    both.workstations[1].sendText(kServerMessage);
    if (!both.registered.waitForCount(2, kBound)) {
        // Its connection threads wait for each other for good.
        static_cast<void>(rig.release());
        FAIL() << "the two links' callbacks deadlocked";
    }

    both.workstations[0].sendText(kServerMessage);
    both.workstations[1].sendText(kServerMessage);
    ASSERT_TRUE(both.heard.waitForCount(2, kWait));
    // One marker request per link: nothing else is still on its way.
    EXPECT_TRUE(both.links[0]->getWorkstationStatus().has_value());
    EXPECT_TRUE(both.links[1]->getWorkstationStatus().has_value());
    auto heard = both.heard.snapshot();
    std::ranges::sort(heard);
    EXPECT_EQ(heard, (std::vector<std::string>{"kept on 0", "kept on 1"}));
}

// A status callback runs on a thread of its link as well: registering on
// another link whose callback waits for it, it must not wait for that one.
TEST(CrossLinkRegistration, StatusCallbackRegistersOnALinkWhoseCallbackWaitsForIt)
{
    ShortHeartbeat heartbeat;
    // Outlive the links, whose callbacks use them.
    std::promise<void> registeredOnSecond;
    auto registration = registeredOnSecond.get_future();
    TwoLinks both;
    for (int side = 0; side < 2; ++side) {
        both.links[side] = std::make_unique<MarlekLink>("127.0.0.1", both.workstations[side].port());
        both.links[side]->setRequestTimeout(kRequestTimeout);
        ASSERT_EQ(codeOf(both.links[side]->connect()), ErrorCodeEnum::NONE);
    }
    const auto kept = messageHandler([&both](const auto&) { both.heard.push("kept"); });
    both.links[0]->setConnectionStatusCallback([&](MarlekLinkConnectionStatusEnum status) {
        if (status == MarlekLinkConnectionStatusEnum::DISCONNECTED && both.firstCall[0].exchange(false)) {
            both.links[1]->setEventHandler(kept);
            registeredOnSecond.set_value();
        }
    });
    both.links[1]->setEventHandler(messageHandler([&](const auto&) {
        if (!both.firstCall[1].exchange(false)) {
            return;
        }
        both.heard.push("inside");
        // Bounded, so that the failure is seen rather than a hang.
        both.registered.push(registration.wait_for(kBound) == std::future_status::ready ? 1 : 0);
    }));

    both.workstations[1].sendText(kServerMessage);
    ASSERT_TRUE(both.heard.waitForCount(1, kWait));
    both.workstations[0].dropConnection();
    ASSERT_TRUE(both.registered.waitForCount(1, 2 * kBound));
    EXPECT_EQ(both.registered.snapshot(), (std::vector<int>{1}));

    both.workstations[1].sendText(kServerMessage);
    ASSERT_TRUE(both.heard.waitForCount(2, kWait));
    EXPECT_EQ(both.heard.snapshot(), (std::vector<std::string>{"inside", "kept"}));
}
