#include "link_operations.hpp"

#include "support/server_message.hpp"
#include "support/timing_override.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <future>
#include <thread>

namespace {

// Far beyond every wait of these tests: only shutDown can end a call.
constexpr auto kNeverTimesOut = 10min;
// What an ended call may take on a loaded machine.
constexpr auto kEnded = 20s;
constexpr auto kWait = 5s;

const ErrorObject kStoppedManually(ErrorCodeEnum::STOPPED_MANUALLY, "manually stopped");

// Lets a call started at the same moment get a little further each round.
// A sleep rather than a spin of yields: under load each yield gives up a
// whole time slice, and the rounds took a third of their time-out.
void spreadOverTheWayIn(int round)
{
    std::this_thread::sleep_for(std::chrono::microseconds(round * 20));
}

bool statusRequestArrived(const std::vector<FakeConnectionRecord>& connections)
{
    return !connections.empty()
           && std::ranges::any_of(connections.back().messages, [](const FakeReceivedMessage& message) {
                  return message.bytes.find("\"/status\"") != std::string::npos;
              });
}

} // namespace

// Shut down, a link refuses work whether it has a session or not: the
// refusal must not read as "not connected", which a host would retry.
TEST(ShutDownLink, RefusesEveryCallThatStartsWork)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "never connected");
        MarlekLink link("127.0.0.1", workstation.port());
        if (connected) {
            ASSERT_EQ(link.connect(), ErrorObject());
        }
        link.shutDown();
        link.shutDown();
        for (const Operation& operation : sessionOperations()) {
            EXPECT_EQ(operation.call(link), kStoppedManually) << operation.name;
        }
        CvJob job(CvParameters{});
        EXPECT_EQ(link.doJob(job), kStoppedManually);
        EXPECT_EQ(job.getLastJobInfo().statusDetail, JobStatusDetailEnum::STOPPED_BY_USER);
        SettingsSet settings({{"beep", Setting(true)}});
        link.updateSettings(settings);
        EXPECT_EQ(settings["beep"].getUpdateFailureReason(), kStoppedManually);
        EXPECT_EQ(link.id(kWait).error(), kStoppedManually);
        EXPECT_EQ(link.connect(), kStoppedManually);
        EXPECT_EQ(link.isConnected(), connected);
        link.disconnect();
        EXPECT_FALSE(link.isConnected());
        EXPECT_EQ(link.connect(), kStoppedManually);
    }
}

TEST(ShutDownLink, EndsAConnectInProgress)
{
    const TimingOverride upgradeNeverEnds(5s, kNeverTimesOut);
    FakeWorkstationOptions options;
    options.acceptWithoutAnswer = true;
    FakeWorkstation silentPeer(options);
    MarlekLink link("127.0.0.1", silentPeer.port());
    auto connecting = std::async(std::launch::async, [&] { return link.connect(); });
    ASSERT_TRUE(silentPeer.waitForAcceptedConnections(1, kWait));
    link.shutDown();
    ASSERT_EQ(connecting.wait_for(kEnded), std::future_status::ready) << "connect goes on after shutDown";
    EXPECT_EQ(connecting.get(), kStoppedManually);
}

// For a process that is ending: from shutDown on no callback of the link
// starts, also for the events that have already arrived. shutDown alone
// silences: the link is not disconnected until every event has been read.
TEST(ShutDownLink, SilencesTheLinkAtOnce)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    MarlekLink link("127.0.0.1", workstation.port());
    ASSERT_EQ(link.connect(), ErrorObject());
    std::atomic<bool> shutDown{false};
    std::atomic<int> late{0};
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    link.setConnectionStatusCallback([&](MarlekLinkConnectionStatusEnum) {
        if (shutDown) {
            ++late;
        }
    });
    link.setEventHandler(messageHandler([&](const auto&) {
        if (shutDown) {
            ++late;
        }
        if (first.exchange(false)) {
            entered.set_value();
            static_cast<void>(released.wait_for(kEnded));
        }
    }));
    for (int i = 0; i < 50; ++i) {
        workstation.sendText(kServerMessage);
    }
    ASSERT_EQ(entered.get_future().wait_for(kWait), std::future_status::ready);
    shutDown = true;
    link.shutDown();
    release.set_value();
    // Read after the 49 events still queued: the link answers it, which ends
    // the connection, only once it has had each of them. The loss is then
    // reported to a status callback that must not run either.
    workstation.closeConnection();
    ASSERT_TRUE(workstation.waitForConnectionEnd(kEnded));
    EXPECT_EQ(late, 0) << "event callbacks started after shutDown";
    link.disconnect();
    EXPECT_EQ(late, 0) << "the status callback ran after shutDown";
}

TEST(ShutDownLink, ItsClosingDoesNotWaitForAHungWorkstation)
{
    ShortHeartbeat heartbeat;
    FakeWorkstationOptions options;
    options.pauseReadingAfterUpgrade = true;
    FakeWorkstation hung(options);
    MarlekLink link("127.0.0.1", hung.port());
    ASSERT_EQ(link.connect(), ErrorObject());
    link.shutDown();
    // The closing handshake's limit is 30 s.
    auto closing = std::async(std::launch::async, [&] { link.disconnect(); });
    EXPECT_EQ(closing.wait_for(kEnded), std::future_status::ready) << "the closing waits for the close frame's answer";
}

// The link's id has no session to cancel: shutDown must still reach it,
// also when the caller set no limit.
TEST(ShutDownLink, EndsAnIdWithoutLimitInProgress)
{
    FakeWorkstationOptions options;
    options.acceptWithoutAnswer = true;
    FakeWorkstation silentPeer(options);
    MarlekLink link("127.0.0.1", silentPeer.port());
    auto asking = std::async(std::launch::async, [&] { return link.id(0ms); });
    ASSERT_TRUE(silentPeer.waitForAcceptedConnections(1, kWait));
    link.shutDown();
    ASSERT_EQ(asking.wait_for(kEnded), std::future_status::ready) << "id goes on after shutDown";
    EXPECT_EQ(asking.get().error(), kStoppedManually);
}

// A request that starts while shutDown runs is either refused or ended by
// it: never left waiting for an answer that does not come. Some rounds shut
// down once the workstation has the request, so that one certainly waits.
TEST(ShutDownLink, ARequestRacingShutDownNeverKeepsWaiting)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    workstation.router().setReplyOverride("/status", {.mode = FakeReplyOverride::Mode::NoReply});
    for (int round = 0; round < 100; ++round) {
        MarlekLink link("127.0.0.1", workstation.port());
        link.setRequestTimeout(kNeverTimesOut);
        ASSERT_EQ(link.connect(), ErrorObject());
        std::barrier start(2);
        auto asking = std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            return link.getWorkstationStatus();
        });
        start.arrive_and_wait();
        if (round % 10 == 9) {
            ASSERT_TRUE(workstation.waitUntil(statusRequestArrived, kWait)) << "round " << round;
        } else {
            spreadOverTheWayIn(round);
        }
        link.shutDown();
        if (asking.wait_for(kEnded) != std::future_status::ready) {
            ADD_FAILURE() << "round " << round << ": the request goes on after shutDown";
            link.disconnect();
        }
        EXPECT_EQ(asking.get().error(), kStoppedManually) << "round " << round;
    }
}

// A connect racing shutDown either ends stopped, or had connected first; no
// work starts afterwards either way.
TEST(ShutDownLink, AConnectRacingShutDownLeavesNoWorkToStart)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    for (int round = 0; round < 50; ++round) {
        MarlekLink link("127.0.0.1", workstation.port());
        std::barrier start(2);
        auto connecting = std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            return link.connect();
        });
        start.arrive_and_wait();
        spreadOverTheWayIn(round * 4);
        link.shutDown();
        ASSERT_EQ(connecting.wait_for(kEnded), std::future_status::ready) << "round " << round;
        const ErrorCodeEnum code = connecting.get().getErrorCodeEnum();
        EXPECT_TRUE(code == ErrorCodeEnum::NONE || code == ErrorCodeEnum::STOPPED_MANUALLY) << "round " << round;
        EXPECT_EQ(link.getWorkstationStatus().error(), kStoppedManually) << "round " << round;
    }
}
