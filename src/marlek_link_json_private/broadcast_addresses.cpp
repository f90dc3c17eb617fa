#include "marlek_link_json_private/broadcast_addresses.hpp"

#include <boost/asio/ip/address_v4.hpp>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <utility>

std::vector<std::string> broadcastAddresses(const ifaddrs* interfaces)
{
    std::vector<std::string> addresses;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        // An interface may be listed without an address; its other
        // families (link layer, IPv6) cannot carry the probe.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        // A loopback interface cannot reach a workstation, and a
        // point-to-point link has no broadcast to send the probe by.
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0
            || (entry->ifa_flags & IFF_BROADCAST) == 0) {
            continue;
        }
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        auto text = boost::asio::ip::address_v4(ntohl(address->sin_addr.s_addr)).to_string();
        // One address on two interfaces would otherwise be probed from
        // twice, each probe with a listener of its own.
        if (std::ranges::find(addresses, text) == addresses.end()) {
            addresses.push_back(std::move(text));
        }
    }
    return addresses;
}
