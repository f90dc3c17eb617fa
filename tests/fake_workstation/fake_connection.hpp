/*
 * Serves one accepted connection of the fake workstation, over either a plain TCP stream or a TLS
 * stream. run drives serve, which does the TLS handshake and reads the HTTP request. serve then
 * answers an /id request, or records the request and refuses, holds or accepts the WebSocket
 * upgrade. After an upgrade it either reads messages and answers them through the router, or reads
 * raw frames so that it can handle a close frame itself. Answers go through queueAnswer and
 * optional timed coroutines into the outbox, which pumpWrites drains with one writeAll at a time.
 * Everything tests see goes through server.records.update at this connection's index, and
 * markEnded flags that entry as ended.
 */
#pragma once

#include "fake_workstation/fake_server_context.hpp"
#include "fake_workstation/raw_client_frames.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <type_traits>

// One connection of the fake workstation over a stream, plain or TLS. Only
// fake_plain_connection.cpp and fake_tls_connection.cpp include it, each for
// its own stream.

namespace fake_workstation {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

// Awaited operations return their error as a tuple element instead of throwing, so each step
// checks the error itself.
inline constexpr auto awaitTuple = asio::as_tuple(asio::use_awaitable);

template <typename Stream>
class Connection : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
public:
    // Any stream other than beast::tcp_stream counts as TLS, which turns on the handshake in
    // handshakeTls.
    static constexpr bool isTls = !std::is_same_v<Stream, beast::tcp_stream>;

    template <typename... StreamArgs>
    Connection(const ServerContext& server, StreamArgs&&... streamArgs)
        : server(server), ws(std::forward<StreamArgs>(streamArgs)...), resumeTimer(server.ioContext),
          // Paused from the start rather than once the upgrade is done: a
          // resume that comes while the upgrade completes must stay in force.
          paused(server.options.pauseReadingAfterUpgrade)
    {
    }

    // Takes the shared_ptr by value, so the connection lives at least as long as this coroutine.
    static asio::awaitable<void> run(std::shared_ptr<Connection> self) { co_await self->serve(); }

    // A frame queued before the upgrade completes waits in the outbox, because pumpWrites does
    // nothing until open is set.
    void queueFrame(bool binary, std::string bytes) override
    {
        outbox.push_back({binary, std::move(bytes)});
        pumpWrites();
    }

    void close(std::uint16_t code) override
    {
        // The captured shared_ptr keeps the connection alive until the close completes; the
        // close's result is ignored.
        ws.async_close(websocket::close_reason(code), [self = this->shared_from_this()](auto) {});
    }

    void drop() override
    {
        // Set before the timer is cancelled, so that waitWhilePaused, once woken, leaves its loop
        // instead of waiting again.
        dropped = true;
        beast::get_lowest_layer(ws).close();
        resumeTimer.cancel();
    }

    // Takes effect before the next read; a read already under way is not cut short.
    void pause() override { paused = true; }

    void resume() override
    {
        // Cleared before the cancel, so that the woken waitWhilePaused sees it and goes back to
        // reading.
        paused = false;
        resumeTimer.cancel();
    }

private:
    struct Frame {
        bool binary;
        std::string bytes;
    };

    asio::awaitable<void> serve()
    {
        const std::optional<std::string> serverName = co_await handshakeTls();
        if (!serverName) {
            co_return;
        }
        beast::flat_buffer buffer;
        const std::optional<http::request<http::string_body>> request = co_await readUpgradeRequest(buffer);
        if (!request) {
            co_return;
        }
        if (isIdRequest(*request)) {
            co_await answerId(*request);
            co_return;
        }
        // A status of 0 gets no answer at all. The socket is held until the client closes it, and
        // then closed so that it does not stay in CLOSE_WAIT.
        const unsigned status = recordUpgradeRequest(*request, *serverName);
        if (status == 0) {
            co_await waitForClientToClose(beast::get_lowest_layer(ws).socket());
            beast::get_lowest_layer(ws).close();
            markEnded();
            co_return;
        }
        // Any other status than 101 is written as a plain HTTP response, and the connection ends.
        if (status != 101) {
            co_await refuseUpgrade(*request, status);
            co_return;
        }
        if (!co_await acceptUpgrade(*request)) {
            co_return;
        }
        // Empties the buffer that the HTTP read used before the WebSocket reads reuse it.
        buffer.consume(buffer.size());
        // Any close-frame answer other than Orderly needs the raw reader, which meets the close
        // frame without the WebSocket layer.
        if (server.options.closeFrameAnswer != FakeWorkstationOptions::CloseFrameAnswer::Orderly) {
            co_await meetCloseFrameRaw();
        } else {
            co_await readMessages(buffer);
        }
        // Clearing open stops pumpWrites from starting writes and ends playInOrder's wait for
        // pending writes.
        open = false;
        // The connection is kept for the test's actions, its socket is not:
        // left open after the client went, it would stay in CLOSE_WAIT.
        beast::get_lowest_layer(ws).close();
        markEnded();
    }

    // The name the client asked for (empty without TLS or without the
    // extension), or nothing when the TLS handshake failed.
    asio::awaitable<std::optional<std::string>> handshakeTls()
    {
        std::string serverName;
        if constexpr (isTls) {
            auto& tcpLayer = beast::get_lowest_layer(ws);
            // The handshake is bounded at five seconds through the TCP layer's expiry.
            tcpLayer.expires_after(5s);
            auto [error] = co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server, awaitTuple);
            if (error) {
                co_return std::nullopt;
            }
            // The SNI host name, when the client sent one; it is recorded with the request so that
            // tests can check it.
            if (const char* name = SSL_get_servername(ws.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name)) {
                serverName = name;
            }
        }
        co_return serverName;
    }

    asio::awaitable<std::optional<http::request<http::string_body>>> readUpgradeRequest(beast::flat_buffer& buffer)
    {
        auto& tcpLayer = beast::get_lowest_layer(ws);
        // The request gets ten seconds; the expiry is then cleared so that it does not cut off the
        // long WebSocket phase that follows.
        tcpLayer.expires_after(10s);
        http::request<http::string_body> request;
        auto [readError, readSize] = co_await http::async_read(ws.next_layer(), buffer, request, awaitTuple);
        tcpLayer.expires_never();
        // A failed or timed-out read ends the connection before any record is made.
        if (readError) {
            co_return std::nullopt;
        }
        co_return request;
    }

    // Records the request as a new connection; the status it is answered with.
    unsigned recordUpgradeRequest(const http::request<http::string_body>& request, const std::string& serverName)
    {
        FakeConnectionRecord record;
        record.request.method = std::string(request.method_string());
        record.request.target = std::string(request.target());
        for (const auto& field : request) {
            record.request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        record.request.serverName = serverName;
        record.requested = std::chrono::steady_clock::now();
        record.answeredStatus = decideUpgrade(server.options, request);
        // The index is taken in the same update that appends the record, so it always points at
        // this connection's entry. The update then lets ended connections give up their frames as
        // the new one is recorded.
        server.records.update([&](SharedRecords& records) {
            index = records.connections.size();
            records.connections.push_back(record);
            records.releaseFramesOfEndedConnections();
        });
        return record.answeredStatus;
    }

    asio::awaitable<void> refuseUpgrade(const http::request<http::string_body>& request, unsigned status)
    {
        // The body is the standard reason text of the status; for example, 503 gives "Service
        // Unavailable".
        http::response<http::string_body> response{static_cast<http::status>(status), request.version()};
        response.set(http::field::server, "fake-workstation");
        response.keep_alive(false);
        response.body() = std::string(http::obsolete_reason(response.result()));
        response.prepare_payload();
        co_await http::async_write(ws.next_layer(), response, awaitTuple);
        beast::get_lowest_layer(ws).close();
        markEnded();
    }

    // Not a connection of the records: those count the link's upgrades.
    bool isIdRequest(const http::request<http::string_body>& request) const
    {
        // This holds only when idBody is set. Without it, a GET /id falls through to the upgrade
        // path and is recorded like any other request.
        return server.options.idBody && request.method() == http::verb::get && request.target() == "/id"
               && !websocket::is_upgrade(request);
    }

    asio::awaitable<void> answerId(const http::request<http::string_body>& request)
    {
        http::response<http::string_body> response{http::status::ok, request.version()};
        response.set(http::field::server, "fake-workstation");
        response.set(http::field::content_type, "application/json");
        response.keep_alive(false);
        response.body() = *server.options.idBody;
        response.prepare_payload();
        co_await http::async_write(ws.next_layer(), response, awaitTuple);
        beast::get_lowest_layer(ws).close();
    }

    // Completes the upgrade with pings recorded; false when it failed.
    asio::awaitable<bool> acceptUpgrade(const http::request<http::string_body>& request)
    {
        // Registered with the server before the handshake is answered.
        server.upgraded.push_back(this->shared_from_this());
        // Sets a five-second handshake limit, no idle limit and no pings of its own, so only the
        // client's heartbeat keeps traffic going.
        ws.set_option(websocket::stream_base::timeout{5s, websocket::stream_base::none(), false});
        // Zero removes the practical limit on message size, so large uploads are read whole.
        ws.read_message_max(0);
        // Called for control frames seen during reads. Only pings are recorded, with their payload
        // and arrival time; replying to them is left to the WebSocket layer.
        ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::ping) {
                const auto now = std::chrono::steady_clock::now();
                server.records.update([&](SharedRecords& records) {
                    records.connections[index].pings.push_back({std::string(payload), now});
                });
            }
        });
        auto [acceptError] = co_await ws.async_accept(request, awaitTuple);
        if (acceptError) {
            beast::get_lowest_layer(ws).close();
            markEnded();
            co_return false;
        }
        // Set only now, so that pumpWrites can start sending the frames queued while the upgrade
        // was under way.
        open = true;
        pumpWrites();
        co_return true;
    }

    // Reads, records and answers messages until the connection ends.
    asio::awaitable<void> readMessages(beast::flat_buffer& buffer)
    {
        for (;;) {
            co_await waitWhilePaused();
            auto [error, size] = co_await ws.async_read(buffer, awaitTuple);
            if (error) {
                // Only a close frame from the client carries a code; other errors leave closeCode
                // as it was.
                if (error == websocket::error::closed) {
                    const std::uint16_t code = ws.reason().code;
                    server.records.update(
                        [&](SharedRecords& records) { records.connections[index].closeCode = code; });
                }
                co_return;
            }
            // The copy is taken before the buffer is emptied for the next message.
            FakeReceivedMessage message{ws.got_binary(), beast::buffers_to_string(buffer.data()),
                                        std::chrono::steady_clock::now()};
            buffer.consume(buffer.size());
            // Only text messages go to the router; binary ones are recorded but not answered. The
            // answer is queued before the message is recorded.
            if (!message.binary) {
                queueAnswer(server.router.route(message.bytes));
            }
            server.records.update([&](SharedRecords& records) {
                records.connections[index].messages.push_back(std::move(message));
            });
        }
    }

    // Reads the client's frames itself: the WebSocket layer would answer the
    // close frame and close the connection on its own.
    asio::awaitable<void> meetCloseFrameRaw()
    {
        constexpr std::uint8_t closeOpcode = 0x8;
        std::string bytes;
        std::array<char, 4096> chunk{};
        for (;;) {
            // Frames are taken one by one from the bytes collected so far; any frame that is not a
            // close frame is passed over without an answer.
            while (auto frame = takeClientFrame(bytes)) {
                if (frame->opcode != closeOpcode) {
                    continue;
                }
                const auto code = closeCodeOf(*frame);
                server.records.update([&](SharedRecords& records) { records.connections[index].closeCode = code; });
                using Answer = FakeWorkstationOptions::CloseFrameAnswer;
                // AnswerAndHoldConnection writes the close reply and then keeps the socket until
                // the client closes. Any other non-Orderly answer closes at once without a reply.
                if (server.options.closeFrameAnswer == Answer::AnswerAndHoldConnection) {
                    const std::string answer = closeAnswerFor(*frame);
                    co_await asio::async_write(ws.next_layer(), asio::buffer(answer), awaitTuple);
                    co_await waitForClientToClose(beast::get_lowest_layer(ws).socket());
                }
                beast::get_lowest_layer(ws).close();
                co_return;
            }
            auto [error, size] = co_await ws.next_layer().async_read_some(asio::buffer(chunk), awaitTuple);
            if (error) {
                co_return;
            }
            bytes.append(chunk.data(), size);
        }
    }

    asio::awaitable<void> waitWhilePaused()
    {
        // The timer is set to the far future, so only a cancel from resume or drop wakes it. The
        // loop checks again in case it wakes with paused still set.
        while (paused && !dropped) {
            resumeTimer.expires_at(std::chrono::steady_clock::time_point::max());
            co_await resumeTimer.async_wait(awaitTuple);
        }
    }

    void queueAnswer(std::vector<FakeOutgoingFrame> frames)
    {
        // A frame that waits on the previous one, or that closes or drops, makes the whole answer
        // scripted, so one coroutine plays it in order. Otherwise each frame is sent on its own
        // delay.
        const bool scripted = std::ranges::any_of(frames, [](const FakeOutgoingFrame& frame) {
            return frame.afterPrevious || frame.action != FakeOutgoingFrame::Action::Send;
        });
        if (scripted) {
            asio::co_spawn(server.ioContext, playInOrder(this->shared_from_this(), std::move(frames)), asio::detached);
            return;
        }
        for (auto& frame : frames) {
            queueAfter(std::move(frame));
        }
    }

    // One coroutine per answer, so its steps happen in their order while the
    // connection goes on reading and answering.
    static asio::awaitable<void> playInOrder(std::shared_ptr<Connection> self, std::vector<FakeOutgoingFrame> frames)
    {
        asio::steady_timer timer(self->server.ioContext);
        const auto start = std::chrono::steady_clock::now();
        auto due = start;
        for (auto& frame : frames) {
            // An afterPrevious delay counts from the previous frame's due time, any other from the
            // start. For example, delays of 100ms, 50ms after previous and 30ms come due at 100,
            // 150 and 30ms; the third time has already passed when it is reached, so that frame
            // goes at once.
            due = (frame.afterPrevious ? due : start) + frame.delay;
            timer.expires_at(due);
            co_await timer.async_wait(awaitTuple);
            if (frame.action == FakeOutgoingFrame::Action::Send) {
                self->queueFrame(frame.binary, std::move(frame.bytes));
                continue;
            }
            // What was sent before the end must reach the client first.
            while (self->open && (self->writing || !self->outbox.empty())) {
                timer.expires_after(2ms);
                co_await timer.async_wait(awaitTuple);
            }
            if (frame.action == FakeOutgoingFrame::Action::Drop) {
                self->drop();
            } else {
                self->close(frame.closeCode);
            }
            // A close or a drop ends the answer, so any frames listed after it are never played.
            co_return;
        }
    }

    void queueAfter(FakeOutgoingFrame frame)
    {
        // A frame with no delay is queued at once, so frames without delay keep the router's
        // order.
        if (frame.delay.count() == 0) {
            queueFrame(frame.binary, std::move(frame.bytes));
            return;
        }
        asio::co_spawn(server.ioContext, sendLater(this->shared_from_this(), std::move(frame)), asio::detached);
    }

    static asio::awaitable<void> sendLater(std::shared_ptr<Connection> self, FakeOutgoingFrame frame)
    {
        asio::steady_timer timer(self->server.ioContext, frame.delay);
        co_await timer.async_wait(awaitTuple);
        self->queueFrame(frame.binary, std::move(frame.bytes));
    }

    void pumpWrites()
    {
        // At most one writeAll runs per connection, since WebSocket writes must not overlap; this
        // keeps frames in outbox order.
        if (!open || writing || outbox.empty()) {
            return;
        }
        writing = true;
        asio::co_spawn(server.ioContext, writeAll(this->shared_from_this()), asio::detached);
    }

    static asio::awaitable<void> writeAll(std::shared_ptr<Connection> self)
    {
        // Frames queued while a write is being awaited are picked up by this same loop.
        while (!self->outbox.empty()) {
            Frame frame = std::move(self->outbox.front());
            self->outbox.pop_front();
            self->ws.binary(frame.binary);
            auto [error, size] = co_await self->ws.async_write(asio::buffer(frame.bytes), awaitTuple);
            // A failed write stops the drain and leaves the remaining frames in the outbox;
            // writing is still cleared, so a later queueFrame starts a new drain if the connection
            // is open.
            if (error) {
                break;
            }
            // Counts, after a successful write, each text frame that contains the quoted JOB_DONE
            // token.
            if (!frame.binary && frame.bytes.find("\"JOB_DONE\"") != std::string::npos) {
                self->server.records.update(
                    [&](SharedRecords& records) { ++records.connections[self->index].jobDonesSent; });
            }
        }
        self->writing = false;
    }

    void markEnded()
    {
        server.records.update([&](SharedRecords& records) {
            records.connections[index].ended = true;
            records.releaseFramesOfEndedConnections();
        });
    }

    ServerContext server;
    websocket::stream<Stream> ws;
    asio::steady_timer resumeTimer;
    // This connection's position in records.connections, set in recordUpgradeRequest and used by
    // every later update.
    std::size_t index = 0;
    std::deque<Frame> outbox;
    // True from a successful upgrade until serve finishes reading; writes start only while it is
    // set.
    bool open = false;
    // True while a writeAll coroutine is draining the outbox.
    bool writing = false;
    bool paused = false;
    // Set by drop, so that a paused reader stops waiting for a resume.
    bool dropped = false;
};

} // namespace fake_workstation
