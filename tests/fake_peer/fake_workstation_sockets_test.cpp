// The fake workstation closes its end of every connection that a client
// closed, so that a test counting a process's descriptors counts the
// library's alone.

#include "support/short_heartbeat.hpp"

#include "fake_workstation/fake_workstation.hpp"
#include "fake_workstation/http_id_server.hpp"
#include "marlek_link/marlek_link.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using tcp = boost::asio::ip::tcp;

namespace {

// Generous: the fake closes at once; only a socket left open waits this long.
constexpr auto kBound = 20s;
constexpr int kClients = 5;
// The kernel's number for a socket whose peer has closed while it has not.
constexpr unsigned kCloseWait = 0x08;

// Sockets of this machine whose local port is port and that are in
// CLOSE_WAIT: on loopback, the fake's ends (the clients' ends have other
// local ports).
int socketsInCloseWait(std::uint16_t port)
{
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line); // the column names
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot;
            std::string local;
            std::string remote;
            std::string state;
            fields >> slot >> local >> remote >> state;
            const auto localPort = std::stoul(local.substr(local.rfind(':') + 1), nullptr, 16);
            if (localPort == port && std::stoul(state, nullptr, 16) == kCloseWait) {
                ++count;
            }
        }
    }
    return count;
}

// The kernel gives no event for it: polled until none is left.
bool noneInCloseWaitWithin(std::uint16_t port, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (socketsInCloseWait(port) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

const std::string kUpgradeRequest = "GET /default HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                   "Sec-WebSocket-Version: 13\r\n\r\n";

// Connects with a raw TCP socket, sends request (if any), reads the
// answer's head when one is expected, then closes without a closing
// handshake.
void connectAndCloseRaw(std::uint16_t port, const std::string& request = {}, bool answered = false)
{
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    boost::asio::write(socket, boost::asio::buffer(request));
    if (answered) {
        boost::asio::streambuf answer;
        boost::asio::read_until(socket, answer, "\r\n\r\n");
    }
    socket.close();
}

struct ClosingCase {
    const char* name;
    FakeWorkstationOptions options;
    // One client's connection, closed by the client.
    std::function<void(FakeWorkstation&)> connectAndClose;
};

void PrintTo(const ClosingCase& closingCase, std::ostream* out)
{
    *out << closingCase.name;
}

const std::vector<ClosingCase> kClosingCases{
    {"LinkDisconnects", {},
     [](FakeWorkstation& workstation) {
         MarlekLink link("127.0.0.1", workstation.port());
         ASSERT_EQ(link.connect(), ErrorObject());
         link.disconnect();
     }},
    {"UpgradedClientDropsTheConnection", {},
     [](FakeWorkstation& workstation) { connectAndCloseRaw(workstation.portNumber(), kUpgradeRequest, true); }},
    {"ClientClosesBeforeItsUpgrade", {},
     [](FakeWorkstation& workstation) { connectAndCloseRaw(workstation.portNumber()); }},
    {"ClientOfAWorkstationThatNeverAnswersCloses", {.acceptWithoutAnswer = true},
     [](FakeWorkstation& workstation) { connectAndCloseRaw(workstation.portNumber(), kUpgradeRequest); }},
};

class FakeWorkstationSockets : public ::testing::TestWithParam<ClosingCase> {};

} // namespace

TEST_P(FakeWorkstationSockets, EndOfEachConnectionTheClientClosedIsClosed)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstation(GetParam().options);
    for (int client = 0; client < kClients; ++client) {
        GetParam().connectAndClose(workstation);
    }
    ASSERT_TRUE(workstation.waitForAcceptedConnections(kClients, kBound));
    EXPECT_TRUE(noneInCloseWaitWithin(workstation.portNumber(), kBound))
        << socketsInCloseWait(workstation.portNumber()) << " of the fake's sockets are left in CLOSE_WAIT";
}

INSTANTIATE_TEST_SUITE_P(FakeWorkstation, FakeWorkstationSockets, ::testing::ValuesIn(kClosingCases),
                         [](const ::testing::TestParamInfo<ClosingCase>& info) { return info.param.name; });

// The "/id" server that never answers holds the connection open while the
// client waits, and closes its end once the client has given up.
TEST(FakeHttpIdServerSockets, EndOfEachConnectionTheClientClosedIsClosed)
{
    fake_workstation::HttpIdServer server({.behaviour = fake_workstation::HttpIdBehaviour::NEVER_ANSWER});
    for (int client = 0; client < kClients; ++client) {
        connectAndCloseRaw(server.port(), "GET /id HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    }
    ASSERT_TRUE(server.waitForRequests(kClients, kBound));
    EXPECT_TRUE(noneInCloseWaitWithin(server.port(), kBound))
        << socketsInCloseWait(server.port()) << " of the fake's sockets are left in CLOSE_WAIT";
}
