/*
 * Builds a MarlekLink to a fake workstation's port, either plain or over TLS whose only trusted CA
 * is the shared test CA, so that tests of both transports share one setup.
 */
#pragma once

#include "fake_workstation/fake_workstation.hpp"
#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link/marlek_link.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"
#include "marlek_link_json/tls_configuration.hpp"

#include <memory>

// A link to the fake workstation, over TLS trusting the test CA alone, or
// plain.
inline std::unique_ptr<MarlekLink> linkToFake(const FakeWorkstation& workstation, bool tls)
{
    if (!tls) {
        return std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
    }
    // The TLS link names localhost rather than the numeric address, and with the system's CAs
    // turned off only the configuration below decides which certificates are trusted.
    auto link = std::make_unique<MarlekLink>(
        "localhost", workstation.port(),
        MarlekLinkConnectionFlags::USE_SSL | MarlekLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS);
    TlsConfiguration configuration;
    configuration.trusted_ca_certificates = {TlsTestMaterial::shared().ca.certificatePem};
    link->sslSetTlsConfiguration(configuration);
    return link;
}
