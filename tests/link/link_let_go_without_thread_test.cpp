// A let-go whose teardown thread cannot be had: it neither throws nor ends
// the process, the connection still closes, and it leaves nothing behind
// that a later let-go could take for a wait of its own.

#include "let_go_support.hpp"
#include "link_test_support.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/inbox.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_process/interruptible_waits.hpp"
#include "marlek_link_private/session_closing.hpp"
#include "marlek_test_seams/session_closing_seams.hpp"

#include <atomic>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

namespace {

constexpr auto kBound = 20s;
constexpr int kQueued = 50;

using fake_workstation::Inbox;

std::unique_ptr<MarlekLink> connectedLink(const FakeWorkstation& workstation)
{
    auto link = std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
    EXPECT_EQ(link->connect(), ErrorObject());
    return link;
}

// Teardown threads fail to start for the scope of the object.
struct NoTeardownThreads {
    explicit NoTeardownThreads(unsigned count) { test_seams::failClosingThreadStarts(count); }
    ~NoTeardownThreads() { test_seams::failClosingThreadStarts(0); }
};

// A callback of `asking` lets go of `target` while target's first callback
// runs with more events queued: the let-go waits for that callback, and
// none of target's starts afterwards.
void expectLetGoWaitsForTheRunningCallback(MarlekLink& asking, FakeWorkstation& askingWorkstation,
                                           std::unique_ptr<MarlekLink>& target, FakeWorkstation& targetWorkstation,
                                           LetGo how)
{
    std::atomic<int> running{0};
    std::atomic<int> late{0};
    std::atomic<bool> letGoBegun{false};
    std::stop_source letGoReturned;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    Inbox<int> runningAtReturn;
    const auto targetHandler = messageHandler([&](const auto&) {
        ++running;
        if (letGoBegun) {
            ++late;
        }
        if (first.exchange(false)) {
            entered.set_value();
            static_cast<void>(released.wait_for(kBound));
        }
        --running;
    });
    const auto askingHandler = messageHandler([&](const auto&) {
        letGoBegun = true;
        // A let-go that wrongly does not wait returns while the callback
        // still waits for this.
        std::thread releaser([&release, returned = letGoReturned.get_token()] {
            static_cast<void>(letGoWaitsOrReturned(returned, kBound));
            release.set_value();
        });
        letGo(target, how);
        runningAtReturn.push(running);
        letGoReturned.request_stop();
        releaser.join();
    });
    target->setEventHandler(targetHandler);
    asking.setEventHandler(askingHandler);
    for (int i = 0; i < kQueued; ++i) {
        targetWorkstation.sendText(kServerMessage);
    }
    ASSERT_EQ(entered.get_future().wait_for(kBound), std::future_status::ready);
    askingWorkstation.sendText(kServerMessage);
    ASSERT_TRUE(runningAtReturn.waitForCount(1, kBound));
    asking.clearEventHandler(askingHandler);
    EXPECT_EQ(runningAtReturn.snapshot().front(), 0) << "the let-go did not wait for the running callback";
    EXPECT_EQ(late, 0);
}

class LetGoWithoutAThread : public ::testing::TestWithParam<LetGoCase> {};

} // namespace

// In another link's callback, where the let-go waits on a thread of its own:
// without one, the link is closed by the next teardown that finds one, and
// the waits of later let-gos, at whatever addresses their sessions are, are
// neither refused nor left waiting.
TEST_P(LetGoWithoutAThread, InAnotherLinksCallbackClosesLaterAndLeavesNothingBehind)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstationA;
    FakeWorkstation workstationB;
    auto a = connectedLink(workstationA);
    auto b = connectedLink(workstationB);
    Inbox<bool> threw;
    {
        // The thread of its own and the one of the later close.
        const NoTeardownThreads none(2);
        a->setEventHandler(messageHandler([&](const auto&) {
            try {
                letGo(b, GetParam().how);
                threw.push(false);
            } catch (...) {
                threw.push(true);
            }
        }));
        workstationA.sendText(kServerMessage);
        ASSERT_TRUE(threw.waitForCount(1, kBound));
        EXPECT_FALSE(threw.snapshot().front());
    }
    SessionClosing::reap();
    EXPECT_TRUE(workstationB.waitForConnectionEnd(kBound));
    a = connectedLink(workstationA);

    // Both ways round: a wait left behind by the failed let-go would refuse
    // one of them as closing a ring.
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<MarlekLink> other = connectedLink(workstationB);
        if (round == 0) {
            expectLetGoWaitsForTheRunningCallback(*a, workstationA, other, workstationB, GetParam().how);
        } else {
            expectLetGoWaitsForTheRunningCallback(*other, workstationB, a, workstationA, GetParam().how);
            a = connectedLink(workstationA);
        }
    }
}

// On a thread in no callback whose waits are interruptible (a main thread
// that looks at signals), a let-go that finds a callback of the link running
// asks for a thread of its own to wait for it: without one, the let-go
// closes the link itself, the callback having returned, before it returns.
TEST_P(LetGoWithoutAThread, OnAnInterruptibleThreadClosesBeforeItReturns)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    auto link = connectedLink(workstation);
    std::atomic<int> running{0};
    std::atomic<bool> first{true};
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    link->setEventHandler(messageHandler([&](const auto&) {
        ++running;
        if (first.exchange(false)) {
            entered.set_value();
            static_cast<void>(released.wait_for(kBound));
        }
        --running;
    }));
    workstation.sendText(kServerMessage);
    ASSERT_EQ(entered.get_future().wait_for(kBound), std::future_status::ready);

    // The callback runs on until the let-go waits for it.
    std::stop_source letGoReturned;
    std::thread releaser([&release, returned = letGoReturned.get_token()] {
        static_cast<void>(letGoWaitsOrReturned(returned, kBound));
        release.set_value();
    });
    {
        const NoTeardownThreads none(1);
        const std::stop_source stop;
        const InterruptibleWaits waits(stop.get_token());
        letGo(link, GetParam().how);
    }
    letGoReturned.request_stop();
    const int runningAtReturn = running;
    releaser.join();
    EXPECT_EQ(runningAtReturn, 0) << "the let-go did not wait for the running callback";
    // Nothing else would close it: a closing left for later waits for a
    // later teardown or the exit.
    EXPECT_TRUE(workstation.waitForConnectionEnd(kBound)) << "the let-go left the closing for later";
    EXPECT_EQ(workstation.connections().back().closeCode, std::optional<std::uint16_t>(1000));
}

INSTANTIATE_TEST_SUITE_P(Link, LetGoWithoutAThread, ::testing::ValuesIn(kLetGoCases), letGoCaseName);
