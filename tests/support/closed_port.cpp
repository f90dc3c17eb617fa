#include "support/closed_port.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace {

// Without address reuse, so that no listener can share the port either.
struct HeldPort {
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket{context};

    HeldPort()
    {
        socket.open(boost::asio::ip::tcp::v4());
        socket.bind(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
    }
};

} // namespace

std::string closedPort()
{
    static const HeldPort held;
    return std::to_string(held.socket.local_endpoint().port());
}
