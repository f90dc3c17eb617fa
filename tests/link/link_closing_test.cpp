// What every let-go of a link does, whichever way it comes: the status
// callback hears DISCONNECTED once, before a let-go that waits for the close
// returns; an ended wait (Ctrl-C on Python's main thread) ends the wait for
// a workstation that never answers the close frame; and a let-go waits for
// every running callback of the link, a replaced session's included.

#include "let_go_support.hpp"
#include "link_test_support.hpp"
#include "support/server_message.hpp"
#include "support/timing_override.hpp"

#include "fake_workstation/inbox.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_process/interruptible_waits.hpp"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace {

using Status = MarlekLinkConnectionStatusEnum;
using fake_workstation::Inbox;

// Generous: only a deadlock or a lost event takes this long.
constexpr auto kBound = 20s;
// Far beyond every wait of these tests: only an ended wait or a gone
// workstation ends a close held this long.
constexpr auto kNeverAnswered = 10min;

// What a status callback heard, outliving the link.
struct Heard {
    std::mutex mutex;
    std::vector<Status> statuses;
    Inbox<int> connected;
    Inbox<int> disconnected;

    void operator()(Status status)
    {
        {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
        }
        (status == Status::DISCONNECTED ? disconnected : connected).push(1);
    }
    std::vector<Status> snapshot()
    {
        std::lock_guard lock(mutex);
        return statuses;
    }
};

// Connected, once the callback has heard so.
std::unique_ptr<MarlekLink> linkHeardBy(const FakeWorkstation& workstation, const std::shared_ptr<Heard>& heard)
{
    auto link = std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
    link->setConnectionStatusCallback([heard](Status status) { (*heard)(status); });
    EXPECT_EQ(link->connect(), ErrorObject());
    EXPECT_TRUE(heard->connected.waitForCount(1, kBound));
    return link;
}

enum class Where { PLAIN_THREAD, ANOTHER_LINKS_CALLBACK, ITS_OWN_CALLBACK };

struct HeardCase {
    const char* name;
    LetGo how;
    Where where;
};

void PrintTo(const HeardCase& heardCase, std::ostream* out)
{
    *out << heardCase.name;
}

class StatusCallbackOfALetGo : public ::testing::TestWithParam<HeardCase> {};

} // namespace

// Where the let-go waits for the close (a plain thread, another link's
// callback), DISCONNECTED has been heard when it returns; in the link's own
// callback a disconnect's close reports it once the callback has returned,
// and a destructor lets go of the status callback unheard, as the link it
// may refer to is gone. Never twice, never anything else after the let-go.
TEST_P(StatusCallbackOfALetGo, HearsDisconnectedOnce)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    FakeWorkstation otherWorkstation;
    const auto heard = std::make_shared<Heard>();
    auto link = linkHeardBy(workstation, heard);
    ASSERT_TRUE(link);
    Inbox<int> letGoReturned;
    const auto letGoHere = [&] {
        letGo(link, GetParam().how);
        letGoReturned.push(static_cast<int>(heard->snapshot().size()));
    };
    std::unique_ptr<MarlekLink> other;
    switch (GetParam().where) {
    case Where::PLAIN_THREAD:
        letGoHere();
        break;
    case Where::ANOTHER_LINKS_CALLBACK:
        other = std::make_unique<MarlekLink>("127.0.0.1", otherWorkstation.port());
        ASSERT_EQ(other->connect(), ErrorObject());
        other->setEventHandler(messageHandler([&](const auto&) { letGoHere(); }));
        otherWorkstation.sendText(kServerMessage);
        break;
    case Where::ITS_OWN_CALLBACK:
        link->setEventHandler(messageHandler([&](const auto&) { letGoHere(); }));
        workstation.sendText(kServerMessage);
        break;
    }
    ASSERT_TRUE(letGoReturned.waitForCount(1, kBound));
    const bool waitsForTheClose = GetParam().where != Where::ITS_OWN_CALLBACK;
    const bool unheard = !waitsForTheClose && GetParam().how == LetGo::DESTROY;
    if (waitsForTheClose) {
        EXPECT_EQ(letGoReturned.snapshot().front(), 2) << "DISCONNECTED came after the let-go returned";
    } else if (!unheard) {
        EXPECT_TRUE(heard->disconnected.waitForCount(1, kBound));
    }
    // The close has ended once the workstation saw the connection end and
    // every teardown thread has been joined.
    EXPECT_TRUE(workstation.waitForConnectionEnd(kBound));
    other.reset();
    link.reset();
    const std::vector<Status> expected =
        unheard ? std::vector{Status::CONNECTED} : std::vector{Status::CONNECTED, Status::DISCONNECTED};
    EXPECT_EQ(heard->snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Link, StatusCallbackOfALetGo,
    ::testing::Values(HeardCase{"DisconnectOnAPlainThread", LetGo::DISCONNECT, Where::PLAIN_THREAD},
                      HeardCase{"DestroyOnAPlainThread", LetGo::DESTROY, Where::PLAIN_THREAD},
                      HeardCase{"DisconnectInAnotherLinksCallback", LetGo::DISCONNECT, Where::ANOTHER_LINKS_CALLBACK},
                      HeardCase{"DestroyInAnotherLinksCallback", LetGo::DESTROY, Where::ANOTHER_LINKS_CALLBACK},
                      HeardCase{"DisconnectInItsOwnCallback", LetGo::DISCONNECT, Where::ITS_OWN_CALLBACK},
                      HeardCase{"DestroyInItsOwnCallback", LetGo::DESTROY, Where::ITS_OWN_CALLBACK}),
    [](const ::testing::TestParamInfo<HeardCase>& info) { return std::string(info.param.name); });

// A connect replaces only a session whose connection has ended, which the
// callback heard of already: it hears no second end of it.
TEST(StatusCallbackOfALetGo, HearsEachEndOnceWhenConnectReplacesTheSession)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    const auto heard = std::make_shared<Heard>();
    auto link = linkHeardBy(workstation, heard);
    workstation.dropConnection();
    ASSERT_TRUE(heard->disconnected.waitForCount(1, kBound));
    ASSERT_EQ(link->connect(), ErrorObject());
    ASSERT_TRUE(heard->connected.waitForCount(2, kBound));
    link->disconnect();
    EXPECT_EQ(heard->snapshot(),
              (std::vector{Status::CONNECTED, Status::DISCONNECTED, Status::CONNECTED, Status::DISCONNECTED}));
}

class LetGoOfAHungWorkstation : public ::testing::TestWithParam<LetGoCase> {};

// A workstation that reads nothing never answers the close frame: a let-go
// on a thread whose waits are interruptible (Python's main thread) returns
// once its wait is ended, with the close left to go on; the connection
// still closes once the workstation goes.
TEST_P(LetGoOfAHungWorkstation, AnEndedWaitEndsTheLetGo)
{
    ShortHeartbeat heartbeat;
    const TimingOverride closeNeverAnswered(5s, kNeverAnswered);
    FakeWorkstationOptions options;
    options.pauseReadingAfterUpgrade = true;
    auto hung = std::make_unique<FakeWorkstation>(options);
    const auto heard = std::make_shared<Heard>();
    auto link = linkHeardBy(*hung, heard);
    std::stop_source stop;
    auto letGoOnce = std::async(std::launch::async, [&] {
        const InterruptibleWaits waits(stop.get_token());
        letGo(link, GetParam().how);
    });
    // Once the let-go waits, or at once: either ends the wait.
    static_cast<void>(letGoWaitsOrReturned(std::stop_token(), kBound));
    stop.request_stop();
    EXPECT_EQ(letGoOnce.wait_for(kBound), std::future_status::ready) << "the wait for the close frame's answer goes on";
    // Gone, the workstation ends the close in any case.
    hung.reset();
    letGoOnce.wait();
    link.reset();
    // A disconnect's close reports the end as it comes; a destructor that
    // returned before it let go of the status callback unheard.
    if (GetParam().how == LetGo::DISCONNECT) {
        EXPECT_TRUE(heard->disconnected.waitForCount(1, kBound));
    }
}

INSTANTIATE_TEST_SUITE_P(Link, LetGoOfAHungWorkstation, ::testing::ValuesIn(kLetGoCases), letGoCaseName);

class LetGoAfterAnEndedConnect : public ::testing::TestWithParam<LetGoCase> {};

// A connect whose wait for the replaced session's running status callback
// was ended leaves that callback running; a later let-go on a plain thread
// waits for it all the same, so that it never returns while a callback of
// its link still runs. The connect is refused, and leaves the link no
// session of its own: the one close the let-go can wait for is the
// replaced session's.
TEST_P(LetGoAfterAnEndedConnect, WaitsForTheReplacedSessionsCallback)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    FakeWorkstationOptions refusing;
    refusing.forcedUpgradeStatus = 404;
    FakeWorkstation refusingWorkstation(refusing);
    std::atomic<bool> running{false};
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    auto link = std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
    link->setConnectionStatusCallback([&](Status status) {
        if (status == Status::DISCONNECTED && first.exchange(false)) {
            running = true;
            entered.set_value();
            static_cast<void>(released.wait_for(kBound));
            running = false;
        }
    });
    ASSERT_EQ(link->connect(), ErrorObject());
    workstation.dropConnection();
    ASSERT_EQ(entered.get_future().wait_for(kBound), std::future_status::ready);
    link->setDestinationHost("127.0.0.1", refusingWorkstation.port());
    {
        const std::stop_source ended;
        ended.request_stop();
        const InterruptibleWaits waits(ended.get_token());
        ASSERT_NE(link->connect(), ErrorObject());
    }
    ASSERT_TRUE(running);
    std::stop_source letGoReturned;
    std::atomic<bool> runningAtReturn{false};
    auto letGoOnce = std::async(std::launch::async, [&] {
        letGo(link, GetParam().how);
        runningAtReturn = running.load();
        letGoReturned.request_stop();
    });
    // Set free once the let-go waits for the close, or once a let-go that
    // does not wait has returned.
    EXPECT_TRUE(letGoWaitsOrReturned(letGoReturned.get_token(), kBound));
    release.set_value();
    ASSERT_EQ(letGoOnce.wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(runningAtReturn) << "the let-go returned while the replaced session's callback still ran";
}

INSTANTIATE_TEST_SUITE_P(Link, LetGoAfterAnEndedConnect, ::testing::ValuesIn(kLetGoCases), letGoCaseName);
