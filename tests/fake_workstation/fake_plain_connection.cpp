/*
 * Serves one accepted plain TCP socket by making a shared Connection over beast::tcp_stream and
 * spawning its run coroutine, detached, on the server's io_context.
 */
#include "fake_workstation/fake_connection.hpp"

namespace fake_workstation {

void servePlainConnection(const ServerContext& server, boost::asio::ip::tcp::socket socket)
{
    using PlainConnection = Connection<beast::tcp_stream>;
    auto connection = std::make_shared<PlainConnection>(server, std::move(socket));
    asio::co_spawn(server.ioContext, PlainConnection::run(connection), asio::detached);
}

} // namespace fake_workstation
