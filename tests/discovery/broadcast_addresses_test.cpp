#include "marlek_link_json_private/broadcast_addresses.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr unsigned int upBroadcast = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;

enum class Family { ipv4, ipv6, linkLayer, none };

struct Entry {
    Family family;
    const char* address; // dotted IPv4 or IPv6 text; ignored otherwise
    unsigned int flags = upBroadcast;
};

// A list as getifaddrs gives it, linked in the given order; the nodes and
// their socket addresses live as long as the list.
class InterfaceList {
public:
    explicit InterfaceList(const std::vector<Entry>& entries)
    {
        ifaddrs* previous = nullptr;
        for (const auto& entry : entries) {
            auto& node = nodes.emplace_back();
            node.ifa_name = const_cast<char*>("card");
            node.ifa_flags = entry.flags;
            node.ifa_addr = addressOf(entry);
            if (previous != nullptr) {
                previous->ifa_next = &node;
            }
            previous = &node;
        }
    }

    const ifaddrs* first() const { return nodes.empty() ? nullptr : &nodes.front(); }

private:
    sockaddr* addressOf(const Entry& entry)
    {
        auto& storage = addresses.emplace_back();
        std::memset(&storage, 0, sizeof storage);
        switch (entry.family) {
        case Family::ipv4: {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            EXPECT_EQ(inet_pton(AF_INET, entry.address, &v4->sin_addr), 1) << entry.address;
            break;
        }
        case Family::ipv6: {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            EXPECT_EQ(inet_pton(AF_INET6, entry.address, &v6->sin6_addr), 1) << entry.address;
            break;
        }
        case Family::linkLayer:
            storage.ss_family = AF_PACKET;
            break;
        case Family::none:
            return nullptr;
        }
        return reinterpret_cast<sockaddr*>(&storage);
    }

    // Deques: a node's address stays where it is while later ones are added.
    std::deque<ifaddrs> nodes;
    std::deque<sockaddr_storage> addresses;
};

struct FilterCase {
    const char* name;
    std::vector<Entry> interfaces;
    std::vector<std::string> expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class BroadcastAddresses : public testing::TestWithParam<FilterCase> {};

} // namespace

TEST_P(BroadcastAddresses, KeepTheIpv4AddressesOfCardsThatCanBroadcast)
{
    const InterfaceList list(GetParam().interfaces);
    EXPECT_EQ(broadcastAddresses(list.first()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    AutoDiscovery, BroadcastAddresses,
    testing::Values(
        FilterCase{"NoInterfaces", {}, {}},
        FilterCase{"EveryCardInTheSystemsOrder",
                   {{Family::ipv4, "192.168.7.20"}, {Family::ipv4, "10.255.1.2"}, {Family::ipv4, "172.16.0.9"}},
                   {"192.168.7.20", "10.255.1.2", "172.16.0.9"}},
        FilterCase{"LoopbackLeftOut",
                   {{Family::ipv4, "127.0.0.1", IFF_UP | IFF_LOOPBACK | IFF_RUNNING},
                    {Family::ipv4, "10.0.0.3"},
                    // A loopback interface that says it can broadcast is
                    // still loopback.
                    {Family::ipv4, "127.0.1.1", IFF_UP | IFF_LOOPBACK | IFF_BROADCAST}},
                   {"10.0.0.3"}},
        FilterCase{"CardsThatAreDownLeftOut",
                   {{Family::ipv4, "10.0.0.3", IFF_BROADCAST | IFF_MULTICAST}, {Family::ipv4, "10.0.1.3"}},
                   {"10.0.1.3"}},
        // Up without a cable (not running) still counts: it is up.
        FilterCase{"UpWithoutCarrierKept", {{Family::ipv4, "10.0.0.3", IFF_UP | IFF_BROADCAST}}, {"10.0.0.3"}},
        FilterCase{"CardsThatCannotBroadcastLeftOut",
                   {{Family::ipv4, "10.8.0.2", IFF_UP | IFF_POINTOPOINT | IFF_RUNNING},
                    {Family::ipv4, "10.9.0.2", IFF_UP | IFF_RUNNING},
                    {Family::ipv4, "10.0.0.3"}},
                   {"10.0.0.3"}},
        FilterCase{"OtherFamiliesAndMissingAddressesLeftOut",
                   {{Family::linkLayer, ""},
                    {Family::none, ""},
                    {Family::ipv6, "fe80::1"},
                    // The IPv6 form of an IPv4 address is not one.
                    {Family::ipv6, "::ffff:10.0.0.4"},
                    {Family::ipv4, "10.0.0.3"}},
                   {"10.0.0.3"}},
        FilterCase{"AnAddressListedTwiceKeptOnceWhereItFirstAppears",
                   {{Family::ipv4, "10.0.0.3"},
                    {Family::ipv4, "10.0.1.3"},
                    {Family::ipv4, "10.0.0.3"},
                    {Family::ipv4, "10.0.1.3"}},
                   {"10.0.0.3", "10.0.1.3"}},
        // Only a usable listing counts: an unusable one of the same address
        // earlier in the list does not take its place.
        FilterCase{"DuplicateBehindAnUnusableOneKept",
                   {{Family::ipv4, "10.0.0.3", IFF_BROADCAST}, {Family::ipv4, "10.0.1.3"}, {Family::ipv4, "10.0.0.3"}},
                   {"10.0.1.3", "10.0.0.3"}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });
