// A status callback destroys its link while connect, on another thread,
// waits for that very callback: the connect must not touch the gone link,
// nor give it a new session.

#include "link_test_support.hpp"

#include "fake_workstation/inbox.hpp"
#include "marlek_test_seams/wait_for_graph_watch.hpp"
#include "marlek_test_seams/wait_for_graph_seams.hpp"

#include <atomic>
#include <future>
#include <memory>

namespace {

// Generous: only a deadlock or a lost event takes this long.
constexpr auto kBound = 20s;

} // namespace

TEST(LinkGoneDuringConnect, ConnectFailsCleanlyAndBuildsNoSession)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    auto link = std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
    MarlekLink* const raw = link.get();
    std::promise<void> dropHeard;
    std::atomic<bool> firstDrop{true};
    fake_workstation::Inbox<bool> destroyed;
    link->setConnectionStatusCallback([&](MarlekLinkConnectionStatusEnum status) {
        if (status != MarlekLinkConnectionStatusEnum::DISCONNECTED || !firstDrop.exchange(false)) {
            return;
        }
        dropHeard.set_value();
        // The second connect takes the dropped session out of the link, then
        // waits for its teardown, and with it for this callback: the link
        // answers as one without a session from then on.
        static_cast<void>(test_seams::WaitForGraphWatch::until([] { return test_seams::closeAwaited(); }, kBound));
        const auto answer = raw->getWorkstationStatus();
        const bool taken = !answer && answer.error() == kNotConnected;
        link.reset();
        destroyed.push(taken);
    });
    ASSERT_EQ(link->connect(), ErrorObject());
    ASSERT_TRUE(workstation.waitForAcceptedConnections(1, kBound));

    workstation.dropConnection();
    ASSERT_EQ(dropHeard.get_future().wait_for(kBound), std::future_status::ready);
    std::future<ErrorObject> connected = std::async(std::launch::async, [raw] { return raw->connect(); });

    ASSERT_EQ(connected.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(connected.get(), kNotConnected);
    ASSERT_TRUE(destroyed.waitForCount(1, kBound));
    EXPECT_TRUE(destroyed.snapshot().front()) << "the callback did not see connect take the session out";
    // No session was given to the gone link: nothing connects again.
    EXPECT_FALSE(workstation.waitForAcceptedConnections(2, 1s));
}
