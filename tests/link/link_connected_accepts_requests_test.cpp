// A link that reports CONNECTED, to its status callback or through
// isConnected(), takes requests from that very moment: none of them fails
// as if no connection had been established yet. A thread polls for the
// report and asks at once, so that it asks before anything the connect
// does after the report could have happened.

#include "link_test_support.hpp"

#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"

#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

// Each round connects anew: the moment after the report is short, and one
// round does not always ask within it.
constexpr int kRounds = 25;

enum class Report { StatusCallback, IsConnected };

struct ConnectedCase {
    std::string name;
    Report report;
    bool tls;
};

void PrintTo(const ConnectedCase& c, std::ostream* os)
{
    *os << c.name;
}

FakeWorkstationOptions workstationOptions(bool tls)
{
    FakeWorkstationOptions options;
    if (tls) {
        options.tls = TlsTestMaterial::shared().localhost;
    }
    return options;
}

class ConnectedAcceptsRequests : public ::testing::TestWithParam<ConnectedCase> {
protected:
    FakeWorkstation workstation{workstationOptions(GetParam().tls)};
    MarlekLink link{"127.0.0.1", workstation.port(),
                    GetParam().tls ? MarlekLinkConnectionFlags::USE_SSL | MarlekLinkConnectionFlags::SKIP_SSL_CERT_VALIDATION
                                   : MarlekLinkConnectionFlags::NONE};
};

TEST_P(ConnectedAcceptsRequests, ARequestMadeAsSoonAsConnectedIsReportedGoesOut)
{
    std::atomic<bool> heardConnected{false};
    link.setConnectionStatusCallback([&heardConnected](MarlekLinkConnectionStatusEnum status) {
        if (status == MarlekLinkConnectionStatusEnum::CONNECTED) {
            heardConnected = true;
        }
    });
    const std::function<bool()> reported = GetParam().report == Report::StatusCallback
                                               ? std::function<bool()>([&heardConnected] { return heardConnected.load(); })
                                               : std::function<bool()>([this] { return link.isConnected(); });

    for (int round = 0; round < kRounds; ++round) {
        heardConnected = false;
        std::atomic<bool> connectFailed{false};
        std::optional<std::expected<WorkstationStatus, ErrorObject>> answer;
        // Polls rather than sleeps on a wake-up: it must ask within the
        // moment after the report, and a polling thread is already running.
        std::thread asker([&] {
            while (!reported()) {
                if (connectFailed) {
                    return;
                }
            }
            answer = link.getWorkstationStatus();
        });
        const ErrorObject connected = link.connect();
        connectFailed = connected != ErrorObject();
        asker.join();
        ASSERT_EQ(connected, ErrorObject()) << "round " << round;
        ASSERT_TRUE(answer.has_value());
        ASSERT_TRUE(answer->has_value()) << "round " << round << ": " << formatted(answer->error());
        link.disconnect();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ConnectedAcceptsRequests,
    ::testing::Values(ConnectedCase{"StatusCallbackPlain", Report::StatusCallback, false},
                      ConnectedCase{"StatusCallbackTls", Report::StatusCallback, true},
                      ConnectedCase{"IsConnectedPlain", Report::IsConnected, false},
                      ConnectedCase{"IsConnectedTls", Report::IsConnected, true}),
    [](const auto& info) { return info.param.name; });

} // namespace
