#include "marlek_link_json/auto_discovery.hpp"

#include "marlek_link_json/clock_deadline.hpp"
#include "marlek_link_json_private/broadcast_addresses.hpp"
#include "marlek_process/fork_generation.hpp"
#include "marlek_process/kept_forever.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <latch>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <utility>

#include <ifaddrs.h>

namespace asio = boost::asio;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr std::array<std::uint8_t, 3> discoveryProbe{0xCA, 0xFF, 0xEE};
constexpr std::size_t maxReplySize = 1024;

constexpr auto noThrow = asio::as_tuple(asio::use_awaitable);

struct DiscoveryReply {
    std::uint16_t port;
    bool recoveryMode;
};

std::optional<DiscoveryReply> parseReply(std::span<const std::uint8_t> datagram)
{
    if (datagram.size() != 2 && datagram.size() != 3) {
        return std::nullopt;
    }
    const auto port = static_cast<std::uint16_t>(datagram[0] | (datagram[1] << 8));
    const bool recovery = datagram.size() == 3 && (datagram[2] & 0x01) != 0;
    return DiscoveryReply{port, recovery};
}

// What all listeners of one run collect; they share one thread, so no lock.
struct DiscoveryFindings {
    std::vector<DiscoveredDevice> devices;
    std::set<std::pair<std::string, std::uint16_t>> seen;

    void add(const std::string& address, const DiscoveryReply& reply)
    {
        if (seen.emplace(address, reply.port).second) {
            devices.push_back(DiscoveredDevice{address, std::to_string(reply.port), reply.recoveryMode});
        }
    }
};

asio::awaitable<void> listen(std::string localAddress, udp::endpoint target,
                             std::chrono::milliseconds timeout, DiscoveryFindings& findings)
{
    boost::system::error_code ec;
    const auto local = asio::ip::make_address_v4(localAddress, ec);
    if (ec) {
        co_return;
    }
    udp::socket socket(co_await asio::this_coro::executor);
    socket.open(udp::v4(), ec);
    if (ec) {
        co_return;
    }
    // Not essential to receiving an answer, so a refusal does not stop this
    // interface. No address reuse: with it, the system may hand the port
    // that the bind below asks it to choose to two discoveries at once, and
    // one of them then loses its answers.
    socket.set_option(asio::socket_base::broadcast(true), ec);
    socket.bind(udp::endpoint(local, 0), ec);
    if (ec) {
        co_return;
    }
    const auto [sendError, sent] = co_await socket.async_send_to(asio::buffer(discoveryProbe), target, noThrow);
    if (sendError) {
        co_return;
    }

    asio::steady_timer deadline(socket.get_executor(), deadlineFromNow(timeout));
    std::array<std::uint8_t, maxReplySize> buffer{};
    udp::endpoint sender;
    for (;;) {
        auto outcome = co_await (socket.async_receive_from(asio::buffer(buffer), sender, noThrow)
                                 || deadline.async_wait(noThrow));
        if (outcome.index() == 1) {
            co_return;
        }
        const auto [receiveError, size] = std::get<0>(outcome);
        if (receiveError) {
            // Waiting out the deadline instead of receiving again keeps a
            // socket that fails at once from spinning.
            co_await deadline.async_wait(noThrow);
            co_return;
        }
        if (const auto reply = parseReply(std::span(buffer.data(), size))) {
            findings.add(sender.address().to_string(), *reply);
        }
    }
}

std::vector<DiscoveredDevice> discoverWithin(std::chrono::milliseconds timeout, const DiscoveryScope& scope,
                                             const std::stop_token& stop)
{
    const auto addresses = scope.localAddresses ? *scope.localAddresses : AutoDiscovery::getLocalInterfaceAddresses();
    if (addresses.empty()) {
        return {};
    }
    boost::system::error_code ec;
    const auto targetAddress = asio::ip::make_address_v4(scope.targetAddress, ec);
    if (ec) {
        return {};
    }
    const udp::endpoint target(targetAddress, scope.targetPort);

    asio::io_context context;
    DiscoveryFindings findings;
    for (const auto& address : addresses) {
        asio::co_spawn(context, listen(address, target, timeout, findings), asio::detached);
    }
    // Stopping the context leaves the listeners where they wait; what they
    // have found is kept.
    const std::stop_callback onStop(stop, [&context] { context.stop(); });
    context.run();
    return std::move(findings.devices);
}

} // namespace

AutoDiscovery::AutoDiscovery(std::chrono::milliseconds timeout)
    : AutoDiscovery(timeout, DiscoveryScope{})
{
}

AutoDiscovery::AutoDiscovery(std::chrono::milliseconds timeout, DiscoveryScope scope)
    : discoveryTimeout(timeout)
    , scope(std::move(scope))
{
}

AutoDiscovery::~AutoDiscovery()
{
    std::jthread last;
    std::uint64_t lastGeneration = 0;
    {
        const std::lock_guard lock(workerMutex);
        last = std::move(worker);
        lastGeneration = workerForkGeneration;
    }
    letGoOf(std::move(last), lastGeneration);
}

// A jthread asks for a stop before it is joined; the stop request does not
// cut a running discovery short.
void AutoDiscovery::letGoOf(std::jthread taken, std::uint64_t startedInGeneration)
{
    if (!taken.joinable()) {
        return;
    }
    if (startedInGeneration != forkGeneration()) {
        keepForever(std::make_shared<std::jthread>(std::move(taken)));
    } else if (taken.get_id() == std::this_thread::get_id()) {
        // After its callback the worker touches nothing of this object.
        taken.detach();
    }
}

std::vector<DiscoveredDevice> AutoDiscovery::discover() const
{
    return runDiscovery();
}

std::vector<DiscoveredDevice> AutoDiscovery::discover(std::stop_token stop) const
{
    return discoverWithin(discoveryTimeout, scope, stop);
}

std::vector<DiscoveredDevice> AutoDiscovery::runDiscovery() const
{
    return discoverWithin(discoveryTimeout, scope, std::stop_token());
}

void AutoDiscovery::discoverAsync(std::function<void(std::vector<DiscoveredDevice>)> callback)
{
    // The callback may start the next discovery or destroy this object, and
    // both look at the worker: it must hold the new thread by then.
    auto installed = std::make_shared<std::latch>(1);
    std::jthread started([this, installed, callback = std::move(callback)] {
        auto devices = runDiscovery();
        if (!callback) {
            return;
        }
        installed->wait();
        // An escaping exception would end the caller's whole program from a
        // thread it does not own.
        try {
            callback(std::move(devices));
        } catch (const std::exception& e) {
            std::cerr << "discovery callback raised: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "discovery callback raised an unknown exception\n";
        }
    });
    std::jthread previous;
    std::uint64_t previousGeneration = 0;
    {
        const std::lock_guard lock(workerMutex);
        previous = std::exchange(worker, std::move(started));
        previousGeneration = std::exchange(workerForkGeneration, forkGeneration());
    }
    installed->count_down();
    // After the new one has started, as the caller expects.
    letGoOf(std::move(previous), previousGeneration);
}

std::vector<std::string> AutoDiscovery::getLocalInterfaceAddresses()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return {};
    }
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owned(interfaces, &freeifaddrs);
    return broadcastAddresses(interfaces);
}
