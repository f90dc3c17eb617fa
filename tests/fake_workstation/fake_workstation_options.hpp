#pragma once

#include "fake_workstation/tls_test_material.hpp"

#include <optional>
#include <string>

// How a FakeWorkstation behaves towards its clients. The defaults give a
// plain, well-behaved workstation that accepts every upgrade on "/default".
struct FakeWorkstationOptions {
    // The loopback address to listen on ("::1" for IPv6).
    std::string listenAddress = "127.0.0.1";

    // Serve TLS with this certificate and key instead of plain TCP.
    std::optional<TlsTestIdentity> tls;

    // When set, an upgrade whose Authorization is not "Basic " +
    // base64(user ":" password) is answered 401.
    struct Credentials {
        std::string user;
        std::string password;
    };
    std::optional<Credentials> requiredCredentials;

    // Answer every upgrade with this HTTP status (401, 404, 409, ...).
    std::optional<unsigned> forcedUpgradeStatus;

    // When set, a plain "GET /id" on the WebSocket port is answered 200 with
    // this body, as a workstation answers `id` on its one port; unset, it is
    // refused as any other target is.
    std::optional<std::string> idBody;

    // Take the TCP connection and never answer: no TLS, no HTTP response.
    bool acceptWithoutAnswer = false;

    // Complete the TLS handshake (under TLS), read and record the upgrade
    // request, and never answer it: the client's attempt stays in its
    // upgrade until the client closes the connection.
    bool leaveUpgradeUnanswered = false;

    // Read nothing after the upgrade (until resumeReading): pings stay
    // unanswered and the client's writes stall once the buffers are full.
    bool pauseReadingAfterUpgrade = false;

    // How the client's close frame is met. Other than Orderly (answered, then
    // the TCP connection closed, as the protocol asks), the workstation
    // reads the client's frames without a WebSocket layer: messages before
    // the close frame are neither recorded nor answered.
    enum class CloseFrameAnswer {
        Orderly,
        // Answered, and the TCP connection left open until the client closes it.
        AnswerAndHoldConnection,
        // Not answered: the TCP connection is closed on arrival.
        DropConnection,
    };
    CloseFrameAnswer closeFrameAnswer = CloseFrameAnswer::Orderly;
};
