/*
 * Serves one accepted TCP connection over TLS: it builds a connection over a TLS stream using the
 * server's TLS context, then starts that connection's run coroutine, detached, on the server's
 * io_context.
 */
#include "fake_workstation/fake_connection.hpp"

#include <boost/asio/ssl/context.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace fake_workstation {

void serveTlsConnection(const ServerContext& server, boost::asio::ip::tcp::socket socket, asio::ssl::context& tls)
{
    using TlsConnection = Connection<beast::ssl_stream<beast::tcp_stream>>;
    auto connection = std::make_shared<TlsConnection>(server, std::move(socket), tls);
    asio::co_spawn(server.ioContext, TlsConnection::run(connection), asio::detached);
}

} // namespace fake_workstation
