#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace fake_workstation {

// A client's WebSocket frames read without a WebSocket layer, for a
// workstation that meets the closing handshake in ways that layer would not.

struct RawFrame {
    std::uint8_t opcode = 0;
    std::string payload;
};

// Takes the first whole frame off the front of bytes, unmasked (a client's
// frames always are masked); nothing while it is incomplete.
std::optional<RawFrame> takeClientFrame(std::string& bytes);

// The close frame a server sends in answer: the client's code echoed, or
// none when the client gave none.
std::string closeAnswerFor(const RawFrame& close);

// The code a close frame carries, if any.
std::optional<std::uint16_t> closeCodeOf(const RawFrame& close);

// Waits until the client ends the TCP connection, reading and dropping
// whatever it still sends (under TLS its close notification).
boost::asio::awaitable<void> waitForClientToClose(boost::asio::ip::tcp::socket& socket);

} // namespace fake_workstation
