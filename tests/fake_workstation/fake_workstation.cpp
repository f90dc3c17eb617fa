/*
 * Runs the fake workstation on a Server object that owns the options, an optional TLS context, the
 * io_context, an acceptor on a system-chosen port, and one thread that runs the io_context. The
 * accept loop counts each TCP connection in the shared records and hands it to the plain or TLS
 * connection code, or to a coroutine that never answers. Test-thread calls do one of three things:
 * read the records under their mutex, wait on their condition variable, or post an action to the
 * server thread. A posted action applies to the last entry of the upgraded list, so actions run in
 * call order.
 */
#include "fake_workstation/fake_workstation.hpp"

#include "fake_workstation/fake_server_context.hpp"
#include "fake_workstation/raw_client_frames.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <thread>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using fake_workstation::ConnectionBase;
using fake_workstation::ServerContext;
using fake_workstation::SharedRecords;

namespace {

constexpr auto awaitTuple = asio::as_tuple(asio::use_awaitable);

} // namespace

class FakeWorkstation::Server {
public:
    // The initializers depend on declaration order: options and ioContext are declared before
    // acceptor, and acceptor before port. Binding to port 0 lets the system pick a free port,
    // which is read back once.
    explicit Server(FakeWorkstationOptions givenOptions)
        : options(std::move(givenOptions)),
          acceptor(ioContext, tcp::endpoint(asio::ip::make_address(options.listenAddress), 0)),
          port(acceptor.local_endpoint().port())
    {
        if (options.tls) {
            tlsContext.emplace(asio::ssl::context::tls_server);
            tlsContext->use_certificate_chain(asio::buffer(options.tls->certificatePem));
            tlsContext->use_private_key(asio::buffer(options.tls->privateKeyPem), asio::ssl::context::pem);
        }
        asio::co_spawn(ioContext, acceptLoop(), asio::detached);
        // The thread starts last, so every member the accept loop uses already exists when it
        // runs.
        thread = std::thread([this] { ioContext.run(); });
    }

    // Stops rather than drains, since open connections would keep run() busy. After the join, the
    // connections are released on this thread, with the server thread gone.
    ~Server()
    {
        ioContext.stop();
        thread.join();
        upgraded.clear();
    }

    std::uint16_t portNumber() const { return port; }

    // Posted so the upgraded list is read only on the server thread. When no connection has been
    // upgraded yet, the action is silently dropped.
    template <typename Action>
    void onLatest(Action action)
    {
        asio::post(ioContext, [this, action = std::move(action)]() mutable {
            if (!upgraded.empty()) {
                action(*upgraded.back());
            }
        });
    }

    // The records lock is held while condition runs. The condition is checked at once and again
    // after each notify from SharedRecords::update; false means it still failed at the timeout.
    bool waitUntil(const std::function<bool(const SharedRecords&)>& condition, std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(records.mutex);
        return records.changed.wait_for(lock, timeout, [&] { return condition(records); });
    }

    SharedRecords records;
    FakeRequestRouter router;

private:
    asio::awaitable<void> acceptLoop()
    {
        // One context, referring to this Server's members, is shared by every connection this loop
        // starts.
        const ServerContext context{ioContext, records, options, upgraded, router};
        for (;;) {
            auto [error, socket] = co_await acceptor.async_accept(awaitTuple);
            // Any accept error ends the loop, so no later connection is accepted.
            if (error) {
                co_return;
            }
            // Counted before any upgrade is read, so the count includes connections that never
            // upgrade or are never answered.
            records.update([](SharedRecords& shared) { ++shared.accepted; });
            // Without it, a small write behind one not yet acknowledged waits
            // for the client's delayed acknowledgement: some 40 ms for every
            // reply, whatever its size.
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            // acceptWithoutAnswer is checked before TLS, so such a connection gets no TLS
            // handshake either.
            if (options.acceptWithoutAnswer) {
                asio::co_spawn(ioContext, closeWhenTheClientCloses(std::move(socket)), asio::detached);
            } else if (tlsContext) {
                fake_workstation::serveTlsConnection(context, std::move(socket), *tlsContext);
            } else {
                fake_workstation::servePlainConnection(context, std::move(socket));
            }
        }
    }

    // Never answers, yet closes its end once the client has closed its own.
    static asio::awaitable<void> closeWhenTheClientCloses(tcp::socket socket)
    {
        co_await fake_workstation::waitForClientToClose(socket);
        boost::system::error_code ignored;
        socket.close(ignored);
    }

    FakeWorkstationOptions options;
    std::optional<asio::ssl::context> tlsContext;
    asio::io_context ioContext;
    tcp::acceptor acceptor;
    const std::uint16_t port; // read from the test thread while the acceptor is busy
    std::vector<std::shared_ptr<ConnectionBase>> upgraded;
    std::thread thread;
};

FakeWorkstation::FakeWorkstation(FakeWorkstationOptions options)
    : server(std::make_unique<Server>(std::move(options)))
{
}

FakeWorkstation::~FakeWorkstation() = default;

std::uint16_t FakeWorkstation::portNumber() const
{
    return server->portNumber();
}

// The port number as decimal text, e.g. 54321 gives "54321".
std::string FakeWorkstation::port() const
{
    return std::to_string(portNumber());
}

// Copied under the lock, so the caller holds a snapshot that later changes do not touch.
std::vector<FakeConnectionRecord> FakeWorkstation::connections() const
{
    std::lock_guard lock(server->records.mutex);
    return server->records.connections;
}

std::size_t FakeWorkstation::acceptedConnectionCount() const
{
    std::lock_guard lock(server->records.mutex);
    return server->records.accepted;
}

bool FakeWorkstation::waitUntil(const std::function<bool(const std::vector<FakeConnectionRecord>&)>& condition,
                                std::chrono::milliseconds timeout) const
{
    return server->waitUntil([&](const SharedRecords& records) { return condition(records.connections); },
                             timeout);
}

bool FakeWorkstation::waitForAcceptedConnections(std::size_t count, std::chrono::milliseconds timeout) const
{
    return server->waitUntil([&](const SharedRecords& records) { return records.accepted >= count; }, timeout);
}

bool FakeWorkstation::waitForMessages(std::size_t count, std::chrono::milliseconds timeout) const
{
    // Only the last record counts. For example, 2 messages on the first connection and 1 on the
    // second do not meet a count of 3.
    return waitUntil(
        [&](const auto& connections) { return !connections.empty() && connections.back().messages.size() >= count; },
        timeout);
}

bool FakeWorkstation::waitForPings(std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitUntil(
        [&](const auto& connections) { return !connections.empty() && connections.back().pings.size() >= count; },
        timeout);
}

bool FakeWorkstation::waitForConnectionEnd(std::chrono::milliseconds timeout) const
{
    // An earlier connection that ended does not satisfy this once a later one has been recorded.
    return waitUntil([](const auto& connections) { return !connections.empty() && connections.back().ended; },
                     timeout);
}

FakeRequestRouter& FakeWorkstation::router()
{
    return server->router;
}

void FakeWorkstation::sendText(std::string text)
{
    // The text is moved into the posted action and queued on the server thread. It is lost if no
    // connection has been upgraded by then.
    server->onLatest([text = std::move(text)](ConnectionBase& connection) mutable {
        connection.queueFrame(false, std::move(text));
    });
}

void FakeWorkstation::sendBinary(std::string bytes)
{
    server->onLatest([bytes = std::move(bytes)](ConnectionBase& connection) mutable {
        connection.queueFrame(true, std::move(bytes));
    });
}

void FakeWorkstation::closeConnection(std::uint16_t code)
{
    server->onLatest([code](ConnectionBase& connection) { connection.close(code); });
}

void FakeWorkstation::dropConnection()
{
    // Like the other actions, this reaches only the most recently upgraded connection, even if
    // that one has already ended.
    server->onLatest([](ConnectionBase& connection) { connection.drop(); });
}

void FakeWorkstation::pauseReading()
{
    server->onLatest([](ConnectionBase& connection) { connection.pause(); });
}

void FakeWorkstation::resumeReading()
{
    server->onLatest([](ConnectionBase& connection) { connection.resume(); });
}
