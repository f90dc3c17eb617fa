/*
 * Parses masked client WebSocket frames by hand, builds the close frame a server sends back, and
 * drains a socket until the peer ends it. takeClientFrame consumes one frame at a time from the
 * front of a buffer the caller owns. A partial frame stays in the buffer for a later call.
 * closeCodeOf and closeAnswerFor both read only the first two payload bytes of a close frame.
 * waitForClientToClose discards every read until any error, end of stream included, ends the wait.
 */
#include "fake_workstation/raw_client_frames.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <cstddef>

namespace fake_workstation {

std::optional<RawFrame> takeClientFrame(std::string& bytes)
{
    // Casting to unsigned keeps bytes above 0x7F from sign-extending in the masks and shifts
    // below.
    const auto byteAt = [&bytes](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    // The low seven bits give the length directly, or 126/127 announce a 2- or 8-byte big-endian
    // length that follows; the mask bit is not checked, and four mask bytes are always assumed.
    std::size_t length = byteAt(1) & 0x7F;
    std::size_t offset = 2;
    const std::size_t extended = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (bytes.size() < offset + extended) {
        return std::nullopt;
    }
    if (extended != 0) {
        length = 0;
        for (std::size_t i = 0; i < extended; ++i) {
            // Builds the length big-endian, so the bytes 0x01 0x02 after a 126 give 258.
            length = length << 8 | byteAt(offset + i);
        }
        offset += extended;
    }
    constexpr std::size_t maskSize = 4;
    // An incomplete frame returns nothing and leaves bytes untouched, so the caller can append
    // more and call again.
    if (bytes.size() < offset + maskSize + length) {
        return std::nullopt;
    }
    // The opcode is the low nibble of the first byte; FIN and the reserved bits are dropped, so
    // fragments are not joined.
    RawFrame frame{static_cast<std::uint8_t>(byteAt(0) & 0x0F), bytes.substr(offset + maskSize, length)};
    for (std::size_t i = 0; i < length; ++i) {
        // Payload byte i is XORed with mask byte i mod 4, the mask lying just before the payload.
        frame.payload[i] = static_cast<char>(static_cast<std::uint8_t>(frame.payload[i]) ^ byteAt(offset + i % maskSize));
    }
    bytes.erase(0, offset + maskSize + length);
    return frame;
}

std::optional<std::uint16_t> closeCodeOf(const RawFrame& close)
{
    if (close.payload.size() < 2) {
        return std::nullopt;
    }
    // Big-endian, so the payload bytes 0x03 0xE8 give 1000.
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(close.payload[0]) << 8
                                      | static_cast<std::uint8_t>(close.payload[1]));
}

std::string closeAnswerFor(const RawFrame& close)
{
    // Only the two code bytes are echoed and any reason text is dropped; an empty or one-byte
    // payload echoes nothing.
    const std::string code = close.payload.substr(0, closeCodeOf(close) ? 2 : 0);
    // 0x88 is FIN with opcode 8 (close), followed by an unmasked length of 0 or 2.
    return std::string{'\x88', static_cast<char>(code.size())} + code;
}

boost::asio::awaitable<void> waitForClientToClose(boost::asio::ip::tcp::socket& socket)
{
    std::array<char, 4096> dropped{};
    for (;;) {
        // as_tuple returns errors, end of stream included, as values instead of throwing them, so
        // the loop can end on any of them.
        auto [error, size] = co_await socket.async_read_some(
            boost::asio::buffer(dropped), boost::asio::as_tuple(boost::asio::use_awaitable));
        if (error) {
            co_return;
        }
    }
}

} // namespace fake_workstation
