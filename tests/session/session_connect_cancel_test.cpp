#include "session_test_support.hpp"

#include "support/timing_override.hpp"

#include "fake_workstation/stalled_resolver.hpp"
#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link_json/link_ll_session_factory.hpp"

#include <cstddef>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <thread>

using Connection = MarlekLinkConnectionStatusEnum;

namespace {

// Far beyond every wait of these tests: only the cancellation can end the
// attempt.
constexpr auto kNeverEnds = std::chrono::milliseconds(std::chrono::minutes(10));
constexpr auto kCancelled = 20s;

const ErrorObject kStoppedManually(ErrorCodeEnum::STOPPED_MANUALLY, "manually stopped");

// Where the attempt is when it is cancelled.
enum class Stage { BeforeTheAttempt, ResolvingTheName, AwaitingTheUpgrade };
// How it is cancelled.
enum class Means { StopToken, CancelPendingOperations };

struct CancelCase {
    const char* name;
    Stage stage;
    Means means;
};

FakeWorkstationOptions neverAnswering()
{
    FakeWorkstationOptions options;
    options.acceptWithoutAnswer = true;
    return options;
}

constexpr auto kTls = MarlekLinkConnectionFlags::USE_SSL | MarlekLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS;

// A TLS workstation for "localhost" that completes the handshake and leaves
// the upgrade request unanswered.
FakeWorkstationOptions upgradeUnanswered()
{
    FakeWorkstationOptions options;
    options.tls = TlsTestMaterial::shared().localhost;
    options.leaveUpgradeUnanswered = true;
    return options;
}

// A session's connections reach one workstation, then another: each of its
// attempts meets the next of the ports.
class OnePortAfterAnother : public LinkLlSessionAbstractFactory {
public:
    explicit OnePortAfterAnother(std::vector<std::string> ports)
    {
        for (const std::string& port : ports) {
            factories.push_back(makeLinkLlSessionFactory("localhost", port, kTls, "", ""));
        }
    }
    AbstractLinkLlSession* createSession() override { return factories.at(next++)->createSession(); }

private:
    std::vector<std::unique_ptr<LinkLlSessionAbstractFactory>> factories;
    std::size_t next = 0;
};

// Connects the session to the workstation, which leaves the upgrade
// unanswered, and cancels the attempt once the upgrade request has come: only
// after the handshake, and with it the certificate check.
void connectCancelledAfterTheHandshake(LinkJsonSession& session, const FakeWorkstation& workstation)
{
    std::stop_source stop;
    auto connecting = std::async(std::launch::async, [&] { return session.connect(stop.get_token()); });
    ASSERT_TRUE(workstation.waitUntil([](const auto& connections) { return connections.size() == 1; }, kWait));
    stop.request_stop();
    ASSERT_EQ(connecting.wait_for(kCancelled), std::future_status::ready);
    ASSERT_EQ(connecting.get(), kStoppedManually);
}

class CancelledSessionConnect : public ::testing::TestWithParam<CancelCase> {
protected:
    const TimingOverride upgradeNeverEnds{5s, kNeverEnds};
    FakeWorkstation silentPeer{neverAnswering()};
    std::optional<fake_workstation::StalledResolver> stalled;
};

} // namespace

TEST_P(CancelledSessionConnect, EndsStoppedAndLeavesNothingConnected)
{
    const CancelCase& cancel = GetParam();
    if (cancel.stage == Stage::ResolvingTheName) {
        stalled.emplace();
    }
    const std::string host = cancel.stage == Stage::ResolvingTheName ? "workstation.example" : "127.0.0.1";
    LinkJsonSession session(host, silentPeer.port(), MarlekLinkConnectionFlags::NONE, "", "");
    session.setConnectionTimeout(kNeverEnds);
    std::stop_source stop;
    const auto cancelNow = [&] {
        if (cancel.means == Means::StopToken) {
            stop.request_stop();
        } else {
            session.cancelPendingOperations();
        }
    };

    if (cancel.stage == Stage::BeforeTheAttempt) {
        // Only a stop token can be asked to stop before the attempt exists.
        ASSERT_EQ(cancel.means, Means::StopToken);
        cancelNow();
    }
    auto connecting = std::async(std::launch::async, [&] { return session.connect(stop.get_token()); });
    if (cancel.stage == Stage::ResolvingTheName) {
        ASSERT_TRUE(stalled->waitUntilAsked(kWait));
        cancelNow();
    } else if (cancel.stage == Stage::AwaitingTheUpgrade) {
        ASSERT_TRUE(silentPeer.waitForAcceptedConnections(1, kWait));
        cancelNow();
    }
    if (connecting.wait_for(kCancelled) != std::future_status::ready) {
        ADD_FAILURE() << "the attempt goes on after the cancellation";
        stalled.reset();
        session.disconnect();
    }
    EXPECT_EQ(connecting.get(), kStoppedManually);
    EXPECT_EQ(session.getConnectionStatus(), Connection::DISCONNECTED);
    EXPECT_EQ(replyCode(session.sendRequest(boost::json::object{{"do", "/status"}}, -1)),
              ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED);
}

INSTANTIATE_TEST_SUITE_P(
    Session, CancelledSessionConnect,
    ::testing::Values(CancelCase{"StoppedBeforeTheAttempt", Stage::BeforeTheAttempt, Means::StopToken},
                      CancelCase{"StoppedWhileResolving", Stage::ResolvingTheName, Means::StopToken},
                      CancelCase{"CancelledWhileResolving", Stage::ResolvingTheName, Means::CancelPendingOperations},
                      CancelCase{"StoppedAwaitingTheUpgrade", Stage::AwaitingTheUpgrade, Means::StopToken},
                      CancelCase{"CancelledAwaitingTheUpgrade", Stage::AwaitingTheUpgrade,
                                 Means::CancelPendingOperations}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionConnectCancel, AfterTheAttemptEndedChangesNothing)
{
    FakeWorkstation workstation;
    LinkJsonSession session("127.0.0.1", workstation.port(), MarlekLinkConnectionFlags::NONE, "", "");
    std::stop_source stop;
    ASSERT_EQ(session.connect(stop.get_token()), ErrorObject());
    stop.request_stop();
    session.cancelPendingOperations();
    EXPECT_EQ(session.getConnectionStatus(), Connection::CONNECTED);
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(session.sendRequest(boost::json::object{{"do", "/status"}}, -1)));
}

// Cancelled after the TLS handshake, the attempt goes on awaiting the upgrade
// and ends only with the close, when its thread has the certificate check's
// outcome. The session reports the result as of connect's return, on any
// thread while that thread still runs, and still once it has ended.
TEST(SessionConnectCancel, VerificationResultStaysAsOfTheReturn)
{
    const TimingOverride upgradeNeverEnds{5s, kNeverEnds};
    FakeWorkstation workstation(upgradeUnanswered());
    LinkJsonSession session("localhost", workstation.port(), kTls, "", "");
    session.tlsConfiguration.trusted_ca_certificates = {TlsTestMaterial::shared().ca.certificatePem};
    session.setConnectionTimeout(kNeverEnds);
    ASSERT_NO_FATAL_FAILURE(connectCancelledAfterTheHandshake(session, workstation));

    // Read on a thread that is joined only once the close has ended the
    // attempt: nothing else orders its read and the attempt's end.
    TlsVerificationResult whileItRuns;
    std::thread reader([&] { whileItRuns = session.getLastVerificationResult(); });
    session.disconnect();
    reader.join();
    const TlsVerificationResult afterItEnded = session.getLastVerificationResult();
    EXPECT_TRUE(whileItRuns == TlsVerificationResult()) << whileItRuns.chain.size() << " certificates";
    EXPECT_TRUE(afterItEnded == TlsVerificationResult())
        << "the check of an attempt that went on after connect returned: " << afterItEnded.chain.size()
        << " certificates";
}

// The check of an earlier connect over TLS says nothing of the workstation
// that a later connect, cancelled before its own check was recorded, met.
TEST(SessionConnectCancel, VerificationResultOfAnEarlierConnectIsNotKept)
{
    const TimingOverride upgradeNeverEnds{5s, kNeverEnds};
    FakeWorkstationOptions answering;
    answering.tls = TlsTestMaterial::shared().localhost;
    FakeWorkstation first(answering);
    FakeWorkstation second(upgradeUnanswered());
    LinkJsonSession session(new OnePortAfterAnother({first.port(), second.port()}));
    session.tlsConfiguration.trusted_ca_certificates = {TlsTestMaterial::shared().ca.certificatePem};
    session.setConnectionTimeout(kNeverEnds);
    ASSERT_EQ(session.connect(), ErrorObject());
    ASSERT_FALSE(session.getLastVerificationResult().chain.empty());
    session.disconnect();

    ASSERT_NO_FATAL_FAILURE(connectCancelledAfterTheHandshake(session, second));
    const TlsVerificationResult afterTheCancel = session.getLastVerificationResult();
    EXPECT_TRUE(afterTheCancel == TlsVerificationResult())
        << "the earlier connect's check: " << afterTheCancel.chain.size() << " certificates";
    session.disconnect();
}
