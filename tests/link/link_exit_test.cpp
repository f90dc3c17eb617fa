// A program that exits while closes are under way, each in a child process
// of its own: the exit cuts every close short, since nothing will read the
// close frame's answer, and every close ends before OpenSSL's exit clean-up
// begins, whichever kind of link was let go of first.

#include "link_test_support.hpp"

#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"
#include "marlek_test_seams/session_closing_seams.hpp"

#include <openssl/crypto.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

namespace {

using Status = MarlekLinkConnectionStatusEnum;

// Generous: only a hang takes this long.
constexpr auto kBound = 20s;
// The exit cut short takes a moment; waiting out the close frame's limit
// takes 30 s. The margin is for a loaded two-core machine.
constexpr auto kExitBound = 20s;

enum class Kind { PLAIN, TLS };

std::unique_ptr<FakeWorkstation> hungWorkstation(Kind kind)
{
    FakeWorkstationOptions options;
    options.pauseReadingAfterUpgrade = true;
    if (kind == Kind::TLS) {
        options.tls = TlsTestMaterial::shared().localhost;
    }
    return std::make_unique<FakeWorkstation>(options);
}

std::unique_ptr<MarlekLink> linkTo(const FakeWorkstation& workstation, Kind kind)
{
    return linkToFake(workstation, kind == Kind::TLS);
}

// Disconnects the link in its own status callback, as it hears CONNECTED:
// the close goes on on a thread of its own. Returns once the callback has.
void disconnectInItsOwnCallback(MarlekLink& link)
{
    std::promise<void> done;
    std::atomic<bool> first{true};
    link.setConnectionStatusCallback([&](Status status) {
        if (status == Status::CONNECTED && first.exchange(false)) {
            link.disconnect();
            done.set_value();
        }
    });
    if (link.connect() != ErrorObject() || done.get_future().wait_for(kBound) != std::future_status::ready) {
        std::fputs("no let-go in the callback\n", stderr);
        _exit(2);
    }
}

// OpenSSL runs this first in its exit clean-up.
void noCloseMayStillRun()
{
    if (test_seams::closesUnderWay() != 0) {
        std::fputs("a close still ran as OpenSSL cleaned up\n", stderr);
        _exit(3);
    }
}

class ExitWhileClosing : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

// A link disconnected in its own callback closes on a thread that the exit
// joins: with a workstation that never answers the close frame, the exit
// takes a moment, not the closing handshake's limit.
TEST_P(ExitWhileClosing, CutsTheCloseShort)
{
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            ShortHeartbeat heartbeat;
            const auto hung = hungWorkstation(GetParam());
            const auto link = linkTo(*hung, GetParam());
            disconnectInItsOwnCallback(*link);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_LT(std::chrono::steady_clock::now() - began, kExitBound);
}

INSTANTIATE_TEST_SUITE_P(Link, ExitWhileClosing, ::testing::Values(Kind::PLAIN, Kind::TLS),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param == Kind::PLAIN ? "Plain" : "Tls");
                         });

// A plain link let go of first makes the teardowns' join at exit; a TLS
// link let go of afterwards in its own callback still closes, joined,
// before OpenSSL's clean-up, which ends the process with code 3 should a
// close still run.
TEST(ExitWhileClosingTls, EveryCloseEndsBeforeOpenSslCleansUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ShortHeartbeat heartbeat;
            {
                FakeWorkstation plain;
                MarlekLink first("127.0.0.1", plain.port());
                disconnectInItsOwnCallback(first);
            }
            const auto hung = hungWorkstation(Kind::TLS);
            const auto link = linkTo(*hung, Kind::TLS);
            OPENSSL_atexit(noCloseMayStillRun);
            disconnectInItsOwnCallback(*link);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
