// A child made by fork has only the thread that forked: the threads of the
// parent's links, and any lock they held at that moment, stay behind. What
// the child inherited must never wait for them.

#include "fork/fork_child.hpp"
#include "link/link_operations.hpp"
#include "link/link_test_support.hpp"
#include "support/server_message.hpp"
#include "support/timing_override.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "fake_workstation/udp_responder.hpp"
#include "marlek_json_common/json_common/protocol/livedataheader_json.hpp"
#include "marlek_link_json/auto_discovery.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/link_json_session.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"

#include <boost/scope/scope_exit.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>

namespace {

constexpr auto kWait = 5s;

// Every call of a link inherited from the parent: each answers as without a
// session, none waits. The numbers are the child's exit codes.
int checkInheritedLink(MarlekLink& inherited)
{
    const auto operations = sessionOperations();
    for (std::size_t index = 0; index < operations.size(); ++index) {
        if (operations[index].call(inherited) != std::optional(kNotConnected)) {
            return 100 + static_cast<int>(index);
        }
    }
    if (inherited.connect() != kNotConnected) {
        return 10;
    }
    if (inherited.isConnected() || inherited.getConnectionStatus() != MarlekLinkConnectionStatusEnum::DISCONNECTED) {
        return 11;
    }
    CvJob job(CvParameters{});
    if (inherited.doJob(job) != kNotConnected || job.getLastJobInfo().statusDetail != JobStatusDetailEnum::NOT_CONNECTED) {
        return 12;
    }
    SettingsSet settings({{"beep", Setting(true)}});
    inherited.updateSettings(settings);
    if (settings["beep"].successfullyUpdated() || settings["beep"].getUpdateFailureReason() != kNotConnected) {
        return 13;
    }
    if (inherited.id(1s).error() != kNotConnected) {
        return 14;
    }
    const auto handler = MarlekLinkEventHandler::makeJobDoneEventHandler([](const JobInfo&) {});
    inherited.setEventHandler(handler);
    inherited.clearEventHandler(handler);
    inherited.setConnectionStatusCallback([](MarlekLinkConnectionStatusEnum) {});
    inherited.setConnectionStatusCallback({});
    inherited.setRequestTimeout(1s);
    inherited.setConnectionTimeout(1s);
    inherited.setDestinationHost("127.0.0.1", "1");
    inherited.setHttpAuthenticationInfo("user", "password");
    inherited.setFlag(MarlekLinkConnectionFlags::IGNORE_PROTOCOL_MISMATCH);
    inherited.sslSetTlsConfiguration(TlsConfiguration{});
    static_cast<void>(inherited.sslGetlastVerificationResult());
    inherited.sendStop(QueueStopModeEnum::QUEUE_STOP_MODE_FLUSH);
    inherited.cancelPendingOperations();
    inherited.disconnect();
    return 0;
}

// A link made in the child connects and is answered.
int checkFreshLink(const std::string& port)
{
    MarlekLink fresh("127.0.0.1", port);
    if (fresh.connect() != ErrorObject()) {
        return 20;
    }
    if (!fresh.getWorkstationStatus()) {
        return 21;
    }
    return 0;
}

// The child's whole check: the inherited link answers as without a
// session and is let go of, then a link of the child's own works.
int checkInheritedThenFreshLink(std::unique_ptr<MarlekLink>& inherited, const std::string& port)
{
    if (const int failed = checkInheritedLink(*inherited)) {
        return failed;
    }
    inherited.reset();
    return checkFreshLink(port);
}

const LiveDataHeader kHeader("Cyclic Voltammetry", "CV", {ColumnHeader("time", "s")});

// Rows every few milliseconds for far longer than any test runs.
FakeJobScript endlessRows()
{
    FakeJobScript script;
    script.event({{"type", "LIVE_DATA_HEADER"},
                  {"header", boost::json::value_from(kHeader)},
                  {"job_info", {{"status", "RUNNING"}}}});
    for (int row = 0; row < 20000; ++row) {
        script.event({{"type", "LIVE_DATA_ROWS"}, {"data", {{static_cast<double>(row)}}}})
            .sleep(std::chrono::milliseconds(3));
    }
    return script.jobDone("FINISHED", "RUN_TO_COMPLETION", ErrorObject());
}

class LinkAcrossFork : public ConnectedLinkTest<> {};

} // namespace

TEST_F(LinkAcrossFork, IdleLinkIsUnusableInTheChildAndANewOneWorks)
{
    if (kForkNeedsAQuietParent) {
        GTEST_SKIP() << "the parent's connection and workstation threads may still allocate while it forks";
    }
    const int code = exitCodeOfChild([&] { return checkInheritedThenFreshLink(link, workstation.port()); });
    EXPECT_EQ(code, 0) << (code == kKilledByAlarm ? "the child hung" : "a check of the child failed");
    // The parent's link goes on undisturbed.
    EXPECT_TRUE(link->getWorkstationStatus().has_value());
}

TEST_F(LinkAcrossFork, LinkStreamingLiveDataIsUnusableInTheChild)
{
    if (kForkNeedsAQuietParent) {
        GTEST_SKIP() << "the parent's connection allocates for every row while it forks";
    }
    router().setJobScript(endlessRows());
    std::atomic<int> rows{0};
    CvJob job(CvParameters{}, CvJob::Callbacks{[&rows](const DcLiveDataMessage& message) {
                  if (message.kind == DcLiveDataMessageKind::ROWS) {
                      ++rows;
                  }
              }});
    const auto handler = MarlekLinkEventHandler::makeLiveDataRowsEventHandler(
        [](const std::vector<std::vector<double>>&) {});
    link->setEventHandler(handler);
    auto run = std::async(std::launch::async, [&] { return link->doJob(job); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (rows < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(rows.load(), 20) << "no live data";

    const int code = exitCodeOfChild([&] { return checkInheritedThenFreshLink(link, workstation.port()); });
    EXPECT_EQ(code, 0) << (code == kKilledByAlarm ? "the child hung" : "a check of the child failed");

    // The parent's run goes on until it is ended here.
    const int before = rows;
    while (rows == before && std::chrono::steady_clock::now() < deadline + 20s) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(rows.load(), before);
    link->cancelPendingOperations();
    ASSERT_EQ(run.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(codeOf(run.get()), ErrorCodeEnum::STOPPED_MANUALLY);
}

// A callback forks: the child's one thread is the parent's connection
// thread, in the middle of a callback, but in the child it works for no
// session, and the child's own links take it for a thread of theirs.
TEST_F(LinkAcrossFork, ChildForkedInACallbackWorksForNoSession)
{
    if (kForkNeedsAQuietParent) {
        GTEST_SKIP() << "the parent's connection and workstation threads may still allocate while it forks";
    }
    std::promise<int> childCode;
    link->setEventHandler(messageHandler([&](const boost::json::object&) {
        childCode.set_value(exitCodeOfChild([&] {
            if (LinkJsonSession::inSessionCallback()) {
                return 30;
            }
            return checkFreshLink(workstation.port());
        }));
    }));
    workstation.sendText(kServerMessage);
    auto code = childCode.get_future();
    ASSERT_EQ(code.wait_for(2 * std::chrono::seconds(kChildSecondsAtMost)), std::future_status::ready);
    const int exitCode = code.get();
    EXPECT_EQ(exitCode, 0) << (exitCode == kKilledByAlarm ? "the child hung" : "a check of the child failed");
}

// Child threads churn the registrations and settings of a link that was
// streaming in the parent: they must change nothing of it, neither of the
// link nor of the parent's session, whose locks lock nothing there.
TEST_F(LinkAcrossFork, ChildThreadsChurningAnInheritedStreamingLinkChangeNothing)
{
    if (kForkNeedsAQuietParent) {
        GTEST_SKIP() << "the parent's connection allocates for every row while it forks";
    }
    router().setJobScript(endlessRows());
    std::atomic<int> rows{0};
    link->setEventHandler(MarlekLinkEventHandler::makeLiveDataRowsEventHandler(
        [&rows](const std::vector<std::vector<double>>&) { ++rows; }));
    CvJob job(CvParameters{});
    auto run = std::async(std::launch::async, [&] { return link->doJob(job); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (rows < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(rows.load(), 20) << "no live data";

    const int code = exitCodeOfChild([&] {
        std::vector<std::thread> churners;
        for (int thread = 0; thread < 8; ++thread) {
            churners.emplace_back([&link = *link] {
                for (int round = 0; round < 500; ++round) {
                    const auto handler = MarlekLinkEventHandler::makeLiveDataRowsEventHandler(
                        [](const std::vector<std::vector<double>>&) {});
                    link.setEventHandler(handler);
                    link.setConnectionStatusCallback([](MarlekLinkConnectionStatusEnum) {});
                    link.setRequestTimeout(std::chrono::milliseconds(round));
                    link.setDestinationHost("127.0.0.1", std::to_string(round));
                    link.clearEventHandler(handler);
                    link.setConnectionStatusCallback({});
                }
            });
        }
        for (auto& churner : churners) {
            churner.join();
        }
        return checkInheritedThenFreshLink(link, workstation.port());
    });
    EXPECT_EQ(code, 0) << (code == kKilledByAlarm ? "the child hung" : "a check of the child failed");

    link->cancelPendingOperations();
    ASSERT_EQ(run.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(codeOf(run.get()), ErrorCodeEnum::STOPPED_MANUALLY);
}

TEST(SessionAcrossFork, ConnectedSessionIsUnusableInTheChild)
{
    FakeWorkstation workstation;
    auto session = std::make_unique<LinkJsonSession>("127.0.0.1", workstation.port(), MarlekLinkConnectionFlags::NONE,
                                                     "", "");
    ASSERT_EQ(session->connect(), ErrorObject());
    const int code = exitCodeOfChild([&] {
        const auto reply = session->sendRequest(boost::json::object{{"do", "/status"}}, -1);
        if (LinkJsonSession::getError(reply) != kNotConnected) {
            return 30;
        }
        if (session->getConnectionStatus() != MarlekLinkConnectionStatusEnum::DISCONNECTED) {
            return 31;
        }
        if (session->connect() != kNotConnected) {
            return 32;
        }
        CvJob job(CvParameters{});
        if (session->doJob(job) != kNotConnected) {
            return 33;
        }
        session->setEventHandler(MarlekLinkEventHandler::makeJobDoneEventHandler([](const JobInfo&) {}));
        session->setConnectionStatusCallback({});
        session->cancelPendingOperations();
        session->disconnect();
        session.reset();
        return 0;
    });
    EXPECT_EQ(code, 0) << (code == kKilledByAlarm ? "the child hung" : "a check of the child failed");
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(session->sendRequest(boost::json::object{{"do", "/status"}}, -1)));
}

// A session given up from one of its callbacks is torn down on a thread of
// its own, which the program joins at exit: a child must not join the
// parent's.
TEST(TeardownAcrossFork, ChildEndsWhileTheParentTearsASessionDown)
{
    if (kForkNeedsAQuietParent) {
        GTEST_SKIP() << "the parent's teardown may still allocate while it forks";
    }
    // The peer reads nothing, so the closing handshake takes its whole limit.
    const TimingOverride closingTakesLong(5s, 10s);
    FakeWorkstationOptions options;
    options.pauseReadingAfterUpgrade = true;
    FakeWorkstation workstation(options);
    auto link = std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
    ASSERT_EQ(link->connect(), ErrorObject());
    std::promise<void> givenUp;
    link->setEventHandler(std::make_shared<MarlekLinkEventHandler>(
        EventTypeEnum::MESSAGE_FROM_SERVER, std::make_shared<MarlekLinkEventHandler::RawCallback>(
                                                [&](const boost::json::object&) {
                                                    link->disconnect();
                                                    givenUp.set_value();
                                                })));
    workstation.sendText(kServerMessage);
    ASSERT_EQ(givenUp.get_future().wait_for(kWait), std::future_status::ready);

    // The child's own threads may take over what the parent's threads left
    // behind in memory, which joining those would then meet.
    FakeWorkstation answering;
    const int code = exitCodeOfChild([&] { return checkFreshLink(answering.port()); });
    EXPECT_EQ(code, 0) << (code == kKilledByAlarm ? "the child hung at exit" : "the child failed");
    workstation.resumeReading();
}

// The parent's discovery is still running at the fork: its worker waits in
// the callback until the child has ended. Waiting there, rather than in the
// middle of its discovery, it allocates nothing at the fork (see
// kForkNeedsAQuietParent).
TEST(DiscoveryAcrossFork, ChildLetsGoOfTheParentsDiscovery)
{
    fake_workstation::UdpResponder responder;
    auto discovery = std::make_unique<AutoDiscovery>(
        1s, DiscoveryScope{std::vector<std::string>{"127.0.0.1"}, "127.0.0.1", responder.port()});
    std::promise<void> parentsDiscoveryEnded;
    std::promise<void> childEnded;
    // Before the discovery is destroyed, which waits for its worker.
    const boost::scope::scope_exit letTheParentsWorkerEnd([&] { childEnded.set_value(); });
    discovery->discoverAsync([&](std::vector<DiscoveredDevice>) {
        parentsDiscoveryEnded.set_value();
        childEnded.get_future().wait();
    });
    ASSERT_EQ(parentsDiscoveryEnded.get_future().wait_for(kWait * 4), std::future_status::ready);

    const int code = exitCodeOfChild([&] {
        // A discovery of the child's own runs while the parent's is left
        // behind. Whether the parent's responder answers it within the
        // listening time is up to the machine's load, so only its probe is
        // checked, by the parent.
        std::promise<void> ended;
        discovery->discoverAsync([&ended](std::vector<DiscoveredDevice>) { ended.set_value(); });
        if (ended.get_future().wait_for(20s) != std::future_status::ready) {
            return 40;
        }
        discovery.reset();
        return 0;
    });
    EXPECT_EQ(code, 0) << (code == kKilledByAlarm ? "the child hung" : "a check of the child failed");
    EXPECT_TRUE(responder.waitForProbes(2, kWait)) << "the child's discovery sent no probe";
}
