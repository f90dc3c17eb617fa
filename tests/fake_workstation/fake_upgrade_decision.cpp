/*
 * Decides the HTTP status that answers a WebSocket upgrade request, from the fake's options and
 * the request's target, Authorization, version header and upgrade headers. It also looks up
 * recorded upgrade headers by name.
 */
#include "fake_workstation/fake_server_context.hpp"

#include "marlek_json_common/json_common/text/base64.hpp"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

namespace fake_workstation {

namespace {

std::string basicAuthorization(const FakeWorkstationOptions::Credentials& credentials)
{
    return "Basic " + base64::encode(credentials.user + ":" + credentials.password);
}

} // namespace

// The first check that fails decides, in this order: unanswered 0, forced status, wrong target
// 404, credentials 401, version 409, not an upgrade 400. For example, a wrong target with bad
// credentials gets 404, not 401.
unsigned decideUpgrade(const FakeWorkstationOptions& options, const http::request<http::string_body>& request)
{
    if (options.leaveUpgradeUnanswered) {
        return 0;
    }
    if (options.forcedUpgradeStatus) {
        return *options.forcedUpgradeStatus;
    }
    if (request.target() != "/default") {
        return 404;
    }
    if (options.requiredCredentials) {
        const auto given = request.find(http::field::authorization);
        if (given == request.end() || given->value() != basicAuthorization(*options.requiredCredentials)) {
            return 401;
        }
    }
    const auto version = request.find("M-Supported-Protocol-Version");
    // A request without this header passes; only one carrying a value other than "12" is refused.
    if (version != request.end() && version->value() != "12") {
        return 409;
    }
    if (!websocket::is_upgrade(request)) {
        return 400;
    }
    return 101;
}

} // namespace fake_workstation

std::optional<std::string> FakeUpgradeRequest::header(std::string_view name) const
{
    // Returns the first match in arrival order, so a repeated header yields its first value.
    for (const auto& [key, value] : headers) {
        if (boost::beast::iequals(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}
