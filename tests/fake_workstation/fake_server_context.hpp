#pragma once

#include "fake_workstation/fake_request_router.hpp"
#include "fake_workstation/fake_workstation_options.hpp"
#include "fake_workstation/fake_workstation_records.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace boost::asio::ssl {
class context;
}

// What the fake workstation's server and its connections share. The
// connections, plain and TLS, are compiled apart from the server, each in a
// file of its own: the WebSocket layer over each stream is heavy to compile.

namespace fake_workstation {

struct SharedRecords {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<FakeConnectionRecord> connections;
    std::size_t accepted = 0;

    template <typename Change>
    void update(Change&& change)
    {
        {
            std::lock_guard lock(mutex);
            change(*this);
        }
        changed.notify_all();
    }

    // Let go of the frames of every connection that has ended, but the
    // latest's: what a client sent is asked of the latest connection, and
    // a long run of connections kept every frame it was ever sent (tens of
    // megabytes for each large upload) until the process ran out of memory.
    // Called with the lock held.
    void releaseFramesOfEndedConnections()
    {
        for (std::size_t i = 0; i + 1 < connections.size(); ++i) {
            if (connections[i].ended) {
                std::vector<FakeReceivedMessage>().swap(connections[i].messages);
                std::vector<FakeReceivedPing>().swap(connections[i].pings);
            }
        }
    }
};

class ConnectionBase {
public:
    virtual ~ConnectionBase() = default;
    virtual void queueFrame(bool binary, std::string bytes) = 0;
    virtual void close(std::uint16_t code) = 0;
    virtual void drop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
};

// What every connection shares of its server; touched on the server thread only,
// except the records, which have their own lock.
struct ServerContext {
    boost::asio::io_context& ioContext;
    SharedRecords& records;
    const FakeWorkstationOptions& options;
    std::vector<std::shared_ptr<ConnectionBase>>& upgraded;
    FakeRequestRouter& router;
};

// The status an upgrade request is answered with (101 when accepted; 0 when
// it is left unanswered).
unsigned decideUpgrade(const FakeWorkstationOptions& options,
                       const boost::beast::http::request<boost::beast::http::string_body>& request);

// Serves a connection the server accepted, plain or over TLS, on the
// server's thread until it ends.
void servePlainConnection(const ServerContext& server, boost::asio::ip::tcp::socket socket);
void serveTlsConnection(const ServerContext& server, boost::asio::ip::tcp::socket socket,
                        boost::asio::ssl::context& tls);

} // namespace fake_workstation
