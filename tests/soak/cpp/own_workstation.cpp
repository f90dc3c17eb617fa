/*
 * Sets up a fake workstation for a soak step of its own, hands out links aimed at it, and on
 * request floods it with a server message from a background thread. TLS links dial "localhost" and
 * trust only the test CA, while plain ones dial 127.0.0.1. The destructor clears the push flag and
 * joins the pusher. startPushing may be called at most once, since assigning to a joinable thread
 * ends the process.
 */
#include "own_workstation.hpp"

#include "support/error_parts.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"
#include "marlek_link_json/tls_configuration.hpp"

using namespace std::chrono_literals;

namespace {

// Events come faster than a slow callback takes: they queue up.
constexpr auto kPushEvery = 2ms;

FakeWorkstationOptions workstationOptions(bool tls, bool hangs)
{
    FakeWorkstationOptions options;
    if (tls) {
        options.tls = TlsTestMaterial::shared().localhost;
    }
    // A hanging workstation answers the upgrade and then reads nothing, so anything the link sends
    // afterwards goes unread.
    options.pauseReadingAfterUpgrade = hangs;
    return options;
}

} // namespace

OwnWorkstation::OwnWorkstation(bool tls, bool hangs) : tls(tls), workstation(workstationOptions(tls, hangs)) {}

OwnWorkstation::~OwnWorkstation()
{
    // Cleared before the join so the pusher leaves its loop after its current sleep. Members are
    // destroyed only after this body, so the pusher never sends to a destroyed workstation.
    pushing = false;
    if (pusher.joinable()) {
        pusher.join();
    }
}

std::unique_ptr<MarlekLink> OwnWorkstation::link() const
{
    auto link = std::make_unique<MarlekLink>(
        tls ? "localhost" : "127.0.0.1", workstation.port(),
        tls ? MarlekLinkConnectionFlags::USE_SSL | MarlekLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS : 0);
    if (tls) {
        TlsConfiguration configuration;
        configuration.trusted_ca_certificates = {TlsTestMaterial::shared().ca.certificatePem};
        link->sslSetTlsConfiguration(configuration);
    }
    return link;
}

std::unique_ptr<MarlekLink> OwnWorkstation::connectedLink() const
{
    auto made = link();
    // Any code other than NONE yields null, and the unconnected link is destroyed with it.
    if (codeOf(made->connect()) != ErrorCodeEnum::NONE) {
        return nullptr;
    }
    return made;
}

void OwnWorkstation::startPushing()
{
    pusher = std::thread([this] {
        while (pushing) {
            workstation.sendText(kServerMessage);
            std::this_thread::sleep_for(kPushEvery);
        }
    });
}
