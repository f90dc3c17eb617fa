// Once a link is let go of (disconnect or the destructor has returned), none
// of its callbacks starts; one running on another thread is waited for.

#include "let_go_support.hpp"
#include "link_test_support.hpp"
#include "support/action_on_release.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "fake_workstation/inbox.hpp"
#include "marlek_json_common/json_common/protocol/livedataheader_json.hpp"
#include "marlek_link/marlek_link_exc.hpp"
#include "marlek_link_private/session_closing.hpp"
#include "marlek_test_seams/session_closing_seams.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

namespace {

// Generous: only a deadlock or a lost event takes this long.
constexpr auto kBound = 20s;
constexpr int kQueued = 200;

using fake_workstation::Inbox;

// What a let-go link's callbacks did, outliving the link.
struct Calls {
    std::atomic<bool> letGo{false};
    std::atomic<int> running{0};
    std::atomic<int> late{0};
    std::atomic<int> calls{0};
    // The status callback's DISCONNECTED, the one it hears after a let-go.
    std::atomic<int> disconnected{0};

    // Counts a callback, late when it starts after the link was let go of.
    void enter()
    {
        ++running;
        ++calls;
        if (letGo) {
            ++late;
        }
    }
    void leave() { --running; }

    void heard(MarlekLinkConnectionStatusEnum status)
    {
        if (status == MarlekLinkConnectionStatusEnum::DISCONNECTED) {
            ++disconnected;
        } else if (letGo) {
            ++late;
        }
    }
};

class LetGoOnAnotherLinksThread : public ::testing::TestWithParam<LetGoCase> {};
class LetGoInItsOwnCallback : public ::testing::TestWithParam<LetGoCase> {};
class LetGoFromAPlainThread : public ::testing::TestWithParam<LetGoCase> {};

} // namespace

// Link A's callback lets go of link B while B's callback runs and more
// messages wait for B: B's running callback ends first, none starts after.
TEST_P(LetGoOnAnotherLinksThread, WaitsForItsRunningCallbackAndStartsNoMore)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstationA;
    FakeWorkstation workstationB;
    const auto calls = std::make_shared<Calls>();
    std::stop_source letGoReturned;
    auto a = std::make_unique<MarlekLink>("127.0.0.1", workstationA.port());
    auto b = std::make_unique<MarlekLink>("127.0.0.1", workstationB.port());
    ASSERT_EQ(a->connect(), ErrorObject());
    ASSERT_EQ(b->connect(), ErrorObject());
    Inbox<int> runningAtReturn;
    Inbox<bool> letGoMet;
    std::promise<void> bEntered;
    std::atomic<bool> firstOfB{true};
    b->setEventHandler(messageHandler([calls, &letGoReturned, &letGoMet, &bEntered, &firstOfB](const auto&) {
        calls->enter();
        if (firstOfB.exchange(false)) {
            bEntered.set_value();
            // Still running when a let-go that does not wait returns.
            letGoMet.push(letGoWaitsOrReturned(letGoReturned.get_token(), kBound));
        }
        calls->leave();
    }));
    a->setEventHandler(messageHandler([&](const auto&) {
        letGo(b, GetParam().how);
        calls->letGo = true;
        runningAtReturn.push(calls->running);
        letGoReturned.request_stop();
    }));

    for (int i = 0; i < kQueued; ++i) {
        workstationB.sendText(kServerMessage);
    }
    ASSERT_EQ(bEntered.get_future().wait_for(kBound), std::future_status::ready);
    workstationA.sendText(kServerMessage);
    ASSERT_TRUE(runningAtReturn.waitForCount(1, kBound));
    ASSERT_TRUE(letGoMet.waitForCount(1, kBound));
    EXPECT_TRUE(letGoMet.snapshot().front()) << "B's callback saw the let-go neither return nor wait";
    EXPECT_EQ(runningAtReturn.snapshot().front(), 0) << "B's callback still ran after its link was let go of";
    // A marker request through A: anything B still had to start would have.
    EXPECT_TRUE(a->getWorkstationStatus().has_value());
    EXPECT_EQ(calls->late, 0);
}

INSTANTIATE_TEST_SUITE_P(Link, LetGoOnAnotherLinksThread, ::testing::ValuesIn(kLetGoCases), letGoCaseName);

// A thread in no callback lets go of a link while the link's callback runs
// and more events wait: from the call on, no handler starts, not even for
// the events that had already arrived, and the status callback hears
// DISCONNECTED alone, once, before the let-go returns.
TEST_P(LetGoFromAPlainThread, NoCallbackStartsOnceTheLetGoBegan)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    const auto calls = std::make_shared<Calls>();
    std::stop_source letGoReturned;
    auto link = std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
    ASSERT_EQ(link->connect(), ErrorObject());
    link->setConnectionStatusCallback([calls](MarlekLinkConnectionStatusEnum status) { calls->heard(status); });
    std::promise<void> entered;
    std::atomic<bool> first{true};
    link->setEventHandler(messageHandler([&, calls](const auto&) {
        calls->enter();
        if (first.exchange(false)) {
            entered.set_value();
            // Returns once the let-go is under way, with the events queued.
            static_cast<void>(letGoWaitsOrReturned(letGoReturned.get_token(), kBound));
        }
        calls->leave();
    }));
    for (int i = 0; i < kQueued; ++i) {
        workstation.sendText(kServerMessage);
    }
    ASSERT_EQ(entered.get_future().wait_for(kBound), std::future_status::ready);
    calls->letGo = true;
    letGo(link, GetParam().how);
    letGoReturned.request_stop();
    EXPECT_EQ(calls->running, 0);
    EXPECT_EQ(calls->late, 0);
    EXPECT_EQ(calls->calls, 1);
    EXPECT_EQ(calls->disconnected, 1);
}

INSTANTIATE_TEST_SUITE_P(Link, LetGoFromAPlainThread, ::testing::ValuesIn(kLetGoCases), letGoCaseName);

// A handler lets go of its own link with events queued and a second handler
// due for the same event: neither handler is called again, and the status
// callback hears DISCONNECTED alone, at most once (a link destroyed in its
// own callback lets go of its status callback unheard).
TEST_P(LetGoInItsOwnCallback, NoCallbackOfTheLinkStartsAfterwards)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    const auto calls = std::make_shared<Calls>();
    Inbox<int> letGoDone;
    auto link = std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
    ASSERT_EQ(link->connect(), ErrorObject());
    // May still hear of the connect before the let-go.
    link->setConnectionStatusCallback([calls](MarlekLinkConnectionStatusEnum status) { calls->heard(status); });
    // Handlers of one event run in an order of their own: each lets go of
    // the link on the first call of either.
    std::atomic<bool> first{true};
    const auto handler = [&, calls](const auto&) {
        calls->enter();
        if (first.exchange(false)) {
            letGo(link, GetParam().how);
            calls->letGo = true;
            letGoDone.push(1);
        }
        calls->leave();
    };
    link->setEventHandler(messageHandler(handler));
    link->setEventHandler(messageHandler(handler));

    for (int i = 0; i < kQueued; ++i) {
        workstation.sendText(kServerMessage);
    }
    ASSERT_TRUE(letGoDone.waitForCount(1, kBound));
    // The connection ends once the teardown has run: every message the link
    // still had has been dealt with.
    EXPECT_TRUE(workstation.waitForConnectionEnd(kBound));
    EXPECT_EQ(calls->late, 0);
    EXPECT_EQ(calls->calls, 1);
    EXPECT_LE(calls->disconnected, 1);
}

INSTANTIATE_TEST_SUITE_P(Link, LetGoInItsOwnCallback, ::testing::ValuesIn(kLetGoCases), letGoCaseName);

// Callbacks of two links let go of each other's link at the same time: one
// of the two must not wait, or both wait for good.
TEST(LetGoOfEachOther, TwoCallbacksDisconnectingEachOthersLinkEnd)
{
    ShortHeartbeat heartbeat;
    struct Rig {
        std::array<FakeWorkstation, 2> workstations;
        std::array<std::unique_ptr<MarlekLink>, 2> links;
        Inbox<int> arrived;
        Inbox<int> done;
    };
    auto rig = std::make_unique<Rig>();
    Rig& both = *rig;
    for (int side = 0; side < 2; ++side) {
        both.links[side] = std::make_unique<MarlekLink>("127.0.0.1", both.workstations[side].port());
        ASSERT_EQ(both.links[side]->connect(), ErrorObject());
    }
    for (int side = 0; side < 2; ++side) {
        both.links[side]->setEventHandler(messageHandler([&both, side](const auto&) {
            // Both callbacks run before either lets go.
            both.arrived.push(side);
            static_cast<void>(both.arrived.waitForCount(2, kBound));
            both.links[1 - side]->disconnect();
            both.done.push(side);
        }));
    }
    both.workstations[0].sendText(kServerMessage);
    both.workstations[1].sendText(kServerMessage);
    if (!both.done.waitForCount(2, kBound)) {
        // Its connection threads wait for each other for good.
        static_cast<void>(rig.release());
        FAIL() << "the two callbacks wait for each other";
    }
}

// A status callback that destroys its link when connected, which the link
// allows: connect must not use the link afterwards (AddressSanitizer sees
// it), over plain TCP.
TEST(LinkDestroyedInCallback, ByTheStatusCallbackWhileConnectReturns)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    for (int round = 0; round < 20; ++round) {
        auto* link = new MarlekLink("127.0.0.1", workstation.port());
        std::promise<void> destroyed;
        link->setConnectionStatusCallback([link, &destroyed](MarlekLinkConnectionStatusEnum status) {
            if (status == MarlekLinkConnectionStatusEnum::CONNECTED) {
                delete link;
                destroyed.set_value();
            }
        });
        EXPECT_EQ(link->connect(), ErrorObject());
        ASSERT_EQ(destroyed.get_future().wait_for(kBound), std::future_status::ready);
    }
}

// A live-data callback that destroys its raising link while doJob waits:
// doJob must not read the link's suppressed codes afterwards.
TEST(LinkDestroyedInCallback, ByALiveDataCallbackWhileTheRaisingDoJobWaits)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    const LiveDataHeader header("Cyclic Voltammetry", "CV", {ColumnHeader("time", "s")});
    workstation.router().setJobScript(FakeJobScript()
                                          .event({{"type", "LIVE_DATA_HEADER"},
                                                  {"header", boost::json::value_from(header)},
                                                  {"job_info", {{"status", "RUNNING"}}}})
                                          .sleep(10min));
    auto* const raising = new MarlekLinkExc("127.0.0.1", workstation.port());
    ASSERT_EQ(raising->connect(), ErrorObject());
    std::atomic<MarlekLinkExc*> link{raising};
    CvJob job(CvParameters{}, CvJob::Callbacks{[&link](const DcLiveDataMessage& message) {
                  if (message.kind == DcLiveDataMessageKind::HEADER) {
                      delete link.exchange(nullptr);
                  }
              }});
    auto outcome = std::async(std::launch::async, [&] {
        try {
            return raising->doJob(job);
        } catch (const MarlekLinkException& e) {
            return e.getError();
        }
    });
    ASSERT_EQ(outcome.wait_for(kBound), std::future_status::ready) << "doJob goes on after its link is gone";
    EXPECT_NE(outcome.get(), ErrorObject());
}

// Links let go of only in their own callbacks leave no pile of unjoined
// teardown threads (a stack each) behind.
TEST(LinkDestroyedInCallback, TeardownThreadsDoNotPileUp)
{
    ShortHeartbeat heartbeat;
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        FakeWorkstation workstation;
        auto* const created = new MarlekLink("127.0.0.1", workstation.port());
        ASSERT_EQ(created->connect(), ErrorObject());
        std::atomic<MarlekLink*> link{created};
        // The handler goes with the session, which its teardown thread lets
        // go of as the last thing before it finishes.
        const auto released = std::make_shared<Inbox<int>>();
        created->setEventHandler(
            messageHandler([&link, part = ActionOnRelease([released] { released->push(1); })](const auto&) {
                delete link.exchange(nullptr);
            }));
        workstation.sendText(kServerMessage);
        ASSERT_TRUE(released->waitForCount(1, kBound)) << "the teardown never let go of the session";
    }
    // Each teardown joins the ones finished before it. Every earlier one is
    // at its last step when the next starts, so only a few that a loaded
    // machine held back there may remain; without the joins, all would.
    SessionClosing::reap();
    EXPECT_LE(test_seams::unjoinedClosingThreads(), 25U);
}

// A handler disconnects its link, which then connects again with the same
// handler, several times: the link's lock and the handler lock must be
// taken in one order on every path (ThreadSanitizer sees an inversion).
TEST(LinkDisconnectedInCallback, ConnectsAgainAndIsDisconnectedAgain)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    MarlekLink link("127.0.0.1", workstation.port());
    Inbox<int> disconnected;
    link.setEventHandler(messageHandler([&](const auto&) {
        link.disconnect();
        disconnected.push(1);
    }));
    for (std::size_t round = 1; round <= 3; ++round) {
        ASSERT_EQ(link.connect(), ErrorObject());
        workstation.sendText(kServerMessage);
        ASSERT_TRUE(disconnected.waitForCount(round, kBound));
        ASSERT_TRUE(workstation.waitForConnectionEnd(kBound));
    }
}
