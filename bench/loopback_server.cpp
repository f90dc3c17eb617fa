/*
 * Runs a synchronous WebSocket server on a loopback port chosen by the system, answering each text
 * message with a fixed reply that carries the message's request id. start runs an accept thread
 * that gives each accepted socket a thread of its own and joins ended threads at the next accept;
 * serveOneConnection serves one socket on the caller's thread instead. The destructor sets
 * stopping, connects once to wake the blocking accept, then joins the accept thread and every
 * connection thread.
 */
#include "loopback_server.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <utility>

namespace bench {

namespace websocket = boost::beast::websocket;
using boost::asio::ip::tcp;

std::string requestIdOf(const std::string& request)
{
    static const std::string key = "\"request_id\":\"";
    const auto start = request.find(key);
    if (start == std::string::npos) {
        return {};
    }
    const auto first = start + key.size();
    // Without a closing quote, find returns npos and substr takes the rest of the text, so
    // "request_id":"abc at the end yields "abc".
    return request.substr(first, request.find('"', first) - first);
}

std::string statusReply(const std::string& requestId)
{
    return R"({"type":"REPLY","request_id":")" + requestId
           + R"(","status":"SUCCESS","workstation_status":{"busy":false,"uptime":1234,"last_dc_calibration":"never"}})";
}

LoopbackServer::LoopbackServer(std::string downloadContent)
    : content(std::move(downloadContent)),
      acceptor(context, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0))
{
    // Port 0 above lets the system choose; the chosen port is only known from the bound endpoint.
    listeningPort = acceptor.local_endpoint().port();
}

LoopbackServer::~LoopbackServer()
{
    if (acceptThread.joinable()) {
        // A blocking accept does not notice its acceptor closing: a last
        // connection wakes it.
        stopping = true;
        tcp::socket wake(context);
        boost::system::error_code ignored;
        wake.connect(acceptor.local_endpoint(), ignored);
        acceptThread.join();
    }
    for (auto& connection : connections) {
        connection.thread.join();
    }
}

void LoopbackServer::start()
{
    acceptThread = std::thread([this] {
        for (;;) {
            boost::system::error_code error;
            tcp::socket socket = acceptor.accept(error);
            // The destructor's wake-up connection is accepted here and dropped unserved, since
            // stopping is set before it connects.
            if (error || stopping) {
                return;
            }
            // Pruned on every accept so the vector stays small; each join here is quick because
            // ended is set only after serve has returned.
            std::erase_if(connections, [](Connection& connection) {
                if (!connection.ended->load()) {
                    return false;
                }
                connection.thread.join();
                return true;
            });
            // Held by shared_ptr so the flag keeps its address for the running thread while the
            // vector reallocates and moves its elements.
            auto ended = std::make_shared<std::atomic<bool>>(false);
            connections.push_back({std::thread([this, ended, socket = std::move(socket)]() mutable {
                                       serve(std::move(socket));
                                       ended->store(true);
                                   }),
                                   ended});
        }
    });
}

void LoopbackServer::serveOneConnection()
{
    serve(acceptor.accept());
}

void LoopbackServer::serve(tcp::socket socket)
{
    socket.set_option(tcp::no_delay(true));
    websocket::stream<tcp::socket> stream(std::move(socket));
    boost::system::error_code error;
    // Zero lifts Beast's limit on the size of an incoming message.
    stream.read_message_max(0);
    stream.accept(error);
    boost::beast::flat_buffer buffer;
    while (!error) {
        stream.read(buffer, error);
        if (error) {
            break;
        }
        const std::string request = boost::beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        const std::string id = requestIdOf(request);
        // Reset on every request because a download reply leaves the stream in binary mode.
        stream.text(true);
        if (request.find("/download\"") != std::string::npos) {
            stream.write(boost::asio::buffer(R"({"type":"REPLY","request_id":")" + id + R"(","status":"SUCCESS"})"),
                         error);
            stream.binary(true);
            stream.write(boost::asio::buffer(content), error);
        } else {
            stream.write(boost::asio::buffer(statusReply(id)), error);
        }
    }
}

} // namespace bench
