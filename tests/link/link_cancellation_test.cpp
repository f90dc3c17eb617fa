/*
 * Checks that a `MarlekLink` call held waiting by an unanswering or stalled fake workstation ends
 * with the `STOPPED_MANUALLY` error once `cancelPendingOperations` or `shutDown` is called, and
 * what the link does afterwards. `blockingCalls` builds the table of calls; each entry pairs an
 * arrange step, which silences a command or sets up a stalled state, with the call itself and a
 * way to tell when it waits. The `CancelledCall` fixture connects with a ten-minute request
 * timeout, so only the cancellation can end the wait. Each test runs the call through `std::async`
 * and waits until the workstation has the awaited command or the call signals it waits. Only then
 * does it cancel, so the cancellation hits a call already waiting. Further tests cover a half-done
 * upload, a connect stuck in the upgrade, a connect waiting on a replaced session's status
 * callback, and a cancellation from inside the CONNECTED callback.
 */
#include "link_test_support.hpp"
#include "let_go_support.hpp"

#include "support/temporary_folder.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "marlek_json_common/json_common/protocol/livedataheader_json.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stop_token>

using Mode = FakeReplyOverride::Mode;

namespace {

// Far beyond every wait of these tests: only a cancellation can end a call.
constexpr auto kNeverTimesOut = 10min;
// What a cancelled call may take on a loaded machine.
constexpr auto kCancelled = 20s;
// What a call may take to begin waiting on a loaded machine.
constexpr auto kWait = 30s;

// The error each cancelled call must return; every result is compared to it with `EXPECT_EQ`.
const ErrorObject kStoppedManually(ErrorCodeEnum::STOPPED_MANUALLY, "manually stopped");
// A handle built from an id alone for the resource calls; each case silences its `/WAVE` command,
// so the call waits before any answer about this resource.
const Resource kWave = Resource::fromId(ResourceTypeEnum::WAVE, "res-1");

// With no reply for this command, a call that sends it waits until it is cancelled;
// `clearReplyOverrides` lifts this again.
void silence(FakeWorkstation& workstation, const std::string& command)
{
    workstation.router().setReplyOverride(command, {.mode = Mode::NoReply});
}

// The first event of a running CV job, carrying a header with a single `time` column and job
// status `RUNNING`. It is what makes the `doJobRunning` job's header callback fire.
boost::json::object cvHeaderEvent()
{
    const LiveDataHeader header("Cyclic Voltammetry", "CV", {ColumnHeader("time", "s")});
    return {{"type", "LIVE_DATA_HEADER"},
            {"header", boost::json::value_from(header)},
            {"job_info", {{"status", "RUNNING"}}}};
}

// Gives every table entry one return type: success becomes a default `ErrorObject`, which then
// fails the comparison with `kStoppedManually`.
template <typename T>
ErrorObject errorOf(const std::expected<T, ErrorObject>& result)
{
    return result ? ErrorObject() : result.error();
}

// One call of the link that waits for the workstation, and how to make the
// workstation keep it waiting.
struct BlockingCall {
    // Also the test name suffix through `PrintTo` and the instantiation's name generator, so it
    // must be unique and a valid gtest name.
    const char* name;
    // Silences the workstation where the call must wait.
    std::function<void(FakeWorkstation&)> arrange;
    // The command the call waits on once the workstation has it; without
    // one, the call itself says when it waits.
    std::string waitsOn;
    // `nowWaiting` sets a promise, so an entry may call it at most once; a second `set_value`
    // throws.
    std::function<ErrorObject(MarlekLink&, const std::function<void()>& nowWaiting)> call;
};

// gtest prints the parameter through this, showing the name instead of the struct's bytes.
void PrintTo(const BlockingCall& call, std::ostream* out)
{
    *out << call.name;
}

// The common case: silence a command, treat its arrival at the workstation as the moment of
// waiting, and ignore `nowWaiting`.
BlockingCall silent(const char* name, const std::string& command,
                    std::function<ErrorObject(MarlekLink&)> call)
{
    // `command` is captured by value because the returned entry outlives this call.
    return {name, [command](FakeWorkstation& workstation) { silence(workstation, command); }, command,
            [call = std::move(call)](MarlekLink& link, const std::function<void()>&) { return call(link); }};
}

std::vector<BlockingCall> blockingCalls()
{
    return {
        silent("getWorkstationInfo", "/id", [](MarlekLink& link) { return errorOf(link.getWorkstationInfo()); }),
        silent("getWorkstationStatus", "/status",
               [](MarlekLink& link) { return errorOf(link.getWorkstationStatus()); }),
        silent("getSettings", "/settings/get", [](MarlekLink& link) { return errorOf(link.getSettings()); }),
        silent("updateSettings", "/settings/set",
               [](MarlekLink& link) {
                   // `updateSettings` reports failure per setting rather than as a return value,
                   // so the cancellation is read from the `beep` setting's failure reason.
                   SettingsSet settings({{"beep", Setting(true)}});
                   link.updateSettings(settings);
                   return settings["beep"].getUpdateFailureReason();
               }),
        silent("checkJobParameters", "/job/check_parameters",
               [](MarlekLink& link) {
                   CvJob job(CvParameters{});
                   return link.checkJobParameters(job);
               }),
        silent("getJobInfoList", "/job/list", [](MarlekLink& link) { return errorOf(link.getJobInfoList(false)); }),
        silent("getJobInfo", "/job/info",
               [](MarlekLink& link) {
                   // The job calls need a job tied to an id; `job-0001` is the id the arranged
                   // workstation states use.
                   CvJob job = jobThatRan("job-0001");
                   return errorOf(link.getJobInfo(job));
               }),
        silent("getOwnConnectionInfo", "/connection/id",
               [](MarlekLink& link) { return errorOf(link.getOwnConnectionInfo()); }),
        silent("getWorkstationConnectionList", "/connection/list",
               [](MarlekLink& link) { return errorOf(link.getWorkstationConnectionList()); }),
        silent("dropWorkstationConnection", "/connection/drop",
               [](MarlekLink& link) { return link.dropWorkstationConnection(WebsocketConnectionInfo{}); }),
        silent("doJobUnanswered", "/job/start",
               [](MarlekLink& link) {
                   // Here `/job/start` itself gets no reply, unlike `doJobRunning` below, where
                   // the job has started.
                   CvJob job(CvParameters{});
                   return link.doJob(job);
               }),
        {"doJobRunning",
         [](FakeWorkstation& workstation) {
             // The script sends the header and then sleeps ten minutes, so the job stays running
             // and `doJob` keeps waiting for it to end.
             workstation.router().setJobScript(FakeJobScript().event(cvHeaderEvent()).sleep(kNeverTimesOut));
         },
         "",
         [](MarlekLink& link, const std::function<void()>& nowWaiting) {
             // The header message is the sign that `doJob` has started the job and now waits. This
             // entry has an empty `waitsOn`, so the test waits for this signal instead of a
             // command.
             CvJob job(CvParameters{}, CvJob::Callbacks{[nowWaiting](const DcLiveDataMessage& message) {
                           if (message.kind == DcLiveDataMessageKind::HEADER) {
                               nowWaiting();
                           }
                       }});
             return link.doJob(job);
         }},
        silent("waitForJobToFinishUnlisted", "/job/list",
               [](MarlekLink& link) {
                   CvJob job = jobThatRan("job-0001");
                   return link.waitForJobToFinish(job);
               }),
        {"waitForJobToFinishRunning",
         [](FakeWorkstation& workstation) {
             // `job-0001` stays listed as `RUNNING`, so `waitForJobToFinish` keeps polling
             // `/job/list` and never sees an end.
             workstation.router().queries().setJobs(
                 boost::json::array{{{"job_id", "job-0001"}, {"status", "RUNNING"}}});
         },
         "/job/list",
         [](MarlekLink& link, const std::function<void()>&) {
             CvJob job = jobThatRan("job-0001");
             return link.waitForJobToFinish(job);
         }},
        silent("getJobResultData", "/JOB_RESULT/list",
               [](MarlekLink& link) {
                   CvJob job = jobThatRan("job-0001");
                   return errorOf(link.getJobResultData(job));
               }),
        {"getJobResultDataWithoutContent",
         [](FakeWorkstation& workstation) {
             // A `DC` result dataset for `job-0001` whose download omits the binary part.
             // `getJobResultData` thus gets past `/JOB_RESULT/list` and waits after
             // `/JOB_RESULT/download` for content that never comes.
             const LiveDataHeader header("Cyclic Voltammetry", "CV", {ColumnHeader("time", "s")});
             workstation.router().addResource(
                 resultDescription("job-0001", ResourceSubType::DATASET_DC,
                                   resultHeader(finishedJobInfo("job-0001"), boost::json::value_from(header))),
                 littleEndian({1.0}));
             workstation.router().setDownloadKnobs({.omitBinary = true});
         },
         "/JOB_RESULT/download",
         [](MarlekLink& link, const std::function<void()>&) {
             CvJob job = jobThatRan("job-0001");
             return errorOf(link.getJobResultData(job));
         }},
        silent("createResource", "/WAVE/create",
               [](MarlekLink& link) {
                   // Any failure comes back as an invalid handle.
                   const auto created = link.createResource(ResourceTypeEnum::WAVE, "w");
                   // A cancelled create yields an invalid handle rather than an error, so that
                   // case maps to `kStoppedManually`. A valid handle or an error goes through
                   // `errorOf` and fails the comparison.
                   return created && !created->isValid() ? kStoppedManually : errorOf(created);
               }),
        silent("appendToResource", "/WAVE/append",
               [](MarlekLink& link) { return link.appendToResource(kWave, {'a'}); }),
        silent("retrieveResource", "/WAVE/get",
               [](MarlekLink& link) {
                   std::vector<char> output;
                   return link.retrieveResource(kWave, output, 0, 0);
               }),
        silent("retrieveFullResourceUnanswered", "/WAVE/download",
               [](MarlekLink& link) {
                   Resource resource = kWave;
                   std::string output;
                   return link.retrieveFullResource(resource, output, 0);
               }),
        {"retrieveFullResourceWithoutContent",
         [](FakeWorkstation& workstation) { workstation.router().setDownloadKnobs({.omitBinary = true}); },
         "/WAVE/download",
         [](MarlekLink& link, const std::function<void()>&) {
             Resource resource = kWave;
             std::string output;
             return link.retrieveFullResource(resource, output, 0);
         }},
        silent("downloadResourceToFileRefreshing", "/WAVE/info",
               [](MarlekLink& link) {
                   // This entry and the next run the same download but silence different commands,
                   // `/WAVE/info` and then `/WAVE/get`, so the cancellation is tried at both steps
                   // where it waits.
                   const TemporaryFolder folder;
                   return link.downloadResourceToFile(kWave, folder / "wave");
               }),
        silent("downloadResourceToFileReading", "/WAVE/get",
               [](MarlekLink& link) {
                   const TemporaryFolder folder;
                   return link.downloadResourceToFile(kWave, folder / "wave");
               }),
        silent("deleteResource", "/WAVE/delete", [](MarlekLink& link) { return link.deleteResource(kWave); }),
        silent("getAvailableResources", "/WAVE/list",
               [](MarlekLink& link) { return errorOf(link.getAvailableResources(ResourceTypeEnum::WAVE)); }),
        silent("getUpdatedResourceInfo", "/WAVE/info",
               [](MarlekLink& link) {
                   Resource resource = kWave;
                   return link.getUpdatedResourceInfo(resource);
               }),
    };
}

// Each parameter gets a fresh workstation and connected link.
class CancelledCall : public ::testing::TestWithParam<BlockingCall> {
protected:
    void SetUp() override
    {
        link = std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
        // Ten minutes is far beyond `kCancelled`, so a call ending in time was ended by the
        // cancellation, not by a timeout.
        link->setRequestTimeout(kNeverTimesOut);
        ASSERT_EQ(link->connect(), ErrorObject());
        // A wave resource on the workstation, so a wave command the case does not silence has one
        // to act on.
        workstation.router().addResource(ResourceTypeEnum::WAVE, "w", "wave content");
    }

    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    // Declared after `workstation`, so it is destroyed first, while the fake workstation is still
    // there.
    std::unique_ptr<MarlekLink> link;
};

} // namespace

// Each call ends with the cancellation, whatever it waits for, and the link
// goes on serving.
TEST_P(CancelledCall, EndsWithTheCancellationAndTheLinkStaysUsable)
{
    const BlockingCall& blocking = GetParam();
    blocking.arrange(workstation);
    // Shared so the copyable `nowWaiting` lambda can be stored in a `std::function` and keep the
    // promise alive.
    const auto waiting = std::make_shared<std::promise<void>>();
    const auto nowWaiting = [waiting] { waiting->set_value(); };
    // The lambda captures by reference. The future from `std::async` blocks in its destructor, so
    // even an early return through an `ASSERT` waits for the call to end before locals go.
    auto outcome = std::async(std::launch::async, [&] { return blocking.call(*link, nowWaiting); });

    // Entries without a command signal through `nowWaiting`; the others count as waiting once the
    // workstation has received their command.
    if (blocking.waitsOn.empty()) {
        ASSERT_EQ(waiting->get_future().wait_for(kWait), std::future_status::ready);
    } else {
        ASSERT_TRUE(askedFor(workstation, blocking.waitsOn));
    }
    link->cancelPendingOperations();
    // Twenty seconds on a loaded machine; missing it is recorded, and `disconnect` then ends the
    // call so that `outcome.get` cannot hang.
    if (outcome.wait_for(kCancelled) != std::future_status::ready) {
        ADD_FAILURE() << "the call goes on waiting after the cancellation";
        // Lets the call end, so that the test can.
        link->disconnect();
    }
    EXPECT_EQ(outcome.get(), kStoppedManually);

    // Without this, the `/status` entry's silence would make the check below wait forever.
    workstation.router().clearReplyOverrides();
    EXPECT_TRUE(link->isConnected());
    // A fresh request succeeding shows the cancellation ended only the pending call, not the
    // session.
    EXPECT_TRUE(link->getWorkstationStatus().has_value());
}

// Shut down instead, the call ends the same way, and from then on every call
// that would start work is refused at once, the link staying connected.
TEST_P(CancelledCall, ShutDownEndsItAndRefusesEveryLaterCall)
{
    const BlockingCall& blocking = GetParam();
    blocking.arrange(workstation);
    const auto waiting = std::make_shared<std::promise<void>>();
    const auto nowWaiting = [waiting] { waiting->set_value(); };
    auto outcome = std::async(std::launch::async, [&] { return blocking.call(*link, nowWaiting); });

    if (blocking.waitsOn.empty()) {
        ASSERT_EQ(waiting->get_future().wait_for(kWait), std::future_status::ready);
    } else {
        ASSERT_TRUE(askedFor(workstation, blocking.waitsOn));
    }
    // Same flow as above, but with `shutDown` in place of `cancelPendingOperations`.
    link->shutDown();
    if (outcome.wait_for(kCancelled) != std::future_status::ready) {
        ADD_FAILURE() << "the call goes on waiting after shutDown";
        link->disconnect();
    }
    EXPECT_EQ(outcome.get(), kStoppedManually);

    // Answered now, the workstation would let a call through that shutDown
    // failed to refuse.
    workstation.router().clearReplyOverrides();
    EXPECT_TRUE(link->isConnected());
    // A no-op, because `doJobRunning` already set the promise, and calling `nowWaiting` again
    // would throw.
    const auto neverWaits = [] {};
    // The workstation now answers, so only `shutDown`'s refusal can make this return
    // `kStoppedManually`.
    EXPECT_EQ(blocking.call(*link, neverWaits), kStoppedManually);
}

// The table is built once here; test names come from each entry's name.
INSTANTIATE_TEST_SUITE_P(Link, CancelledCall, ::testing::ValuesIn(blockingCalls()),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancelled mid-upload, the partly filled resource still goes, without the
// caller waiting for that.
TEST(CancelledUpload, DeletesThePartResourceWithoutWaiting)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    MarlekLink link("127.0.0.1", workstation.port());
    link.setRequestTimeout(kNeverTimesOut);
    ASSERT_EQ(link.connect(), ErrorObject());
    // Both silenced: the upload hangs at `append`, and the cleanup `delete` never gets an answer,
    // which the caller must not wait for.
    silence(workstation, "/WAVE/append");
    silence(workstation, "/WAVE/delete");
    const TemporaryFolder folder;
    const auto file = folder / "upload";
    std::ofstream(file) << "content";

    auto upload = std::async(std::launch::async,
                             [&] { return link.createResourceFromFile(ResourceTypeEnum::WAVE, file, "w"); });
    // The resource has been created and the append sent, so the cancellation leaves a partly
    // filled resource.
    ASSERT_TRUE(askedFor(workstation, "/WAVE/append"));
    link.cancelPendingOperations();
    ASSERT_EQ(upload.wait_for(kCancelled), std::future_status::ready);
    const auto uploaded = upload.get();
    ASSERT_FALSE(uploaded);
    EXPECT_EQ(uploaded.error(), kStoppedManually);
    // The `delete` reaches the workstation even though the upload returned first and its answer
    // never comes.
    EXPECT_TRUE(askedFor(workstation, "/WAVE/delete"));
}

// A workstation that takes the TCP connection and never answers the upgrade
// would hold connect for the whole upgrade limit.
TEST(CancelledConnect, EndsAtOnceAndTheLinkConnectsLater)
{
    // Stretches the upgrade limit so that, within `kCancelled`, only the cancellation can end
    // `connect`.
    const TimingOverride upgradeNeverEnds(5s, kNeverTimesOut);
    FakeWorkstationOptions options;
    // The peer takes the TCP connection but never answers the upgrade.
    options.acceptWithoutAnswer = true;
    FakeWorkstation silentPeer(options);
    FakeWorkstation answering;

    MarlekLink link("127.0.0.1", silentPeer.port());
    auto connecting = std::async(std::launch::async, [&] { return link.connect(); });
    // One accepted connection means `connect` is past TCP and in the upgrade wait.
    ASSERT_TRUE(silentPeer.waitForAcceptedConnections(1, kWait));
    link.cancelPendingOperations();
    if (connecting.wait_for(kCancelled) != std::future_status::ready) {
        ADD_FAILURE() << "connect goes on waiting after the cancellation";
        link.disconnect();
    }
    EXPECT_EQ(connecting.get(), kStoppedManually);
    EXPECT_FALSE(link.isConnected());
    // No session remains: calls fail with `kNotConnected` rather than waiting.
    EXPECT_EQ(link.getWorkstationStatus().error(), kNotConnected);

    // The same link object, pointed at a workstation that answers, must connect normally after the
    // cancelled attempt.
    link.setDestinationHost("127.0.0.1", answering.port());
    ASSERT_EQ(link.connect(), ErrorObject());
    EXPECT_TRUE(link.getWorkstationStatus().has_value());
}

// A connect cancelled while it waits for the replaced session's running
// status callback ends before a session of its own has checked a
// certificate: the check of the connect before says nothing of it.
TEST(CancelledConnect, WaitingForTheReplacedSessionsCallbackLeavesNoVerificationResult)
{
    FakeWorkstationOptions options;
    options.tls = TlsTestMaterial::shared().localhost;
    FakeWorkstation workstation(options);
    const auto tlsLink = linkToFake(workstation, true);
    MarlekLink& link = *tlsLink;
    std::promise<void> entered;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    // Only the first `DISCONNECTED` blocks, until `release`, keeping the replaced session's
    // callback running while the second `connect` starts.
    link.setConnectionStatusCallback([&](MarlekLinkConnectionStatusEnum status) {
        if (status == MarlekLinkConnectionStatusEnum::DISCONNECTED && first.exchange(false)) {
            entered.set_value();
            static_cast<void>(released.wait_for(kNeverTimesOut));
        }
    });
    ASSERT_EQ(link.connect(), ErrorObject());
    // The first connect recorded a certificate chain, which the cancelled connect must not leave
    // behind.
    ASSERT_FALSE(link.sslGetlastVerificationResult().chain.empty());
    // Ending the connection fires the blocking `DISCONNECTED` callback on the session that
    // `connect` will replace.
    workstation.dropConnection();
    ASSERT_EQ(entered.get_future().wait_for(kWait), std::future_status::ready);

    std::stop_source returned;
    auto connecting = std::async(std::launch::async, [&] {
        ErrorObject result = link.connect();
        // Marks the return, so `letGoWaitsOrReturned` also stops if `connect` returns without
        // waiting.
        returned.request_stop();
        return result;
    });
    EXPECT_TRUE(letGoWaitsOrReturned(returned.get_token(), kWait));
    // Cancelling before release ensures the `connect` ends by the cancellation, not by the
    // callback finishing.
    link.cancelPendingOperations();
    release.set_value();
    ASSERT_EQ(connecting.wait_for(kCancelled), std::future_status::ready);
    EXPECT_EQ(connecting.get(), kStoppedManually);
    const TlsVerificationResult verified = link.sslGetlastVerificationResult();
    // A default result means the cancelled connect cleared the chain from the earlier connect and
    // no session of its own checked one.
    EXPECT_TRUE(verified == TlsVerificationResult())
        << "the check of the connect before: " << verified.chain.size() << " certificates";
}

// A status callback that cancels and disconnects its link as it hears
// CONNECTED (as the Python link's disconnect does) can end the connect after
// its attempt has connected: connect still ends at once, leaving the close,
// which a workstation that reads nothing more holds for the closing
// handshake, to a thread of its own. The rounds meet the race of the
// cancellation with the attempt's outcome.
TEST(CancelledConnect, InTheStatusCallbackOnConnectedDoesNotWaitForTheClosingHandshake)
{
    constexpr int kRounds = 20;
    // Makes the close wait for the closing handshake for ten minutes, so a connect that waited for
    // it would miss `kCancelled`.
    const TimingOverride closingNeverEnds(LinkLlSessionTiming{}.heartbeatWait, kNeverTimesOut);
    FakeWorkstationOptions options;
    // After the upgrade the workstation reads nothing, so the close frame never gets its answer.
    options.pauseReadingAfterUpgrade = true;
    for (int round = 0; round < kRounds; ++round) {
        FakeWorkstation deaf(options);
        MarlekLink link("127.0.0.1", deaf.port());
        // On `CONNECTED` the callback cancels and disconnects its own link, racing the
        // cancellation against the attempt's success.
        link.setConnectionStatusCallback([&link](MarlekLinkConnectionStatusEnum status) {
            if (status == MarlekLinkConnectionStatusEnum::CONNECTED) {
                link.cancelPendingOperations();
                link.disconnect();
            }
        });
        auto connecting = std::async(std::launch::async, [&] { return link.connect(); });
        // The result is taken before `dropConnection`, so an end that only the dropped connection
        // caused counts as a failure.
        const bool ended = connecting.wait_for(kCancelled) == std::future_status::ready;
        // Ends the close, wherever it waits, so that the round's link goes.
        deaf.dropConnection();
        ASSERT_TRUE(ended) << "connect waited for the closing handshake in round " << round;
        const ErrorObject result = connecting.get();
        // Depending on which side of the race wins, `connect` reports success or the cancellation;
        // both are accepted.
        EXPECT_TRUE(result == ErrorObject() || result == kStoppedManually) << "round " << round;
    }
}
