#pragma once

#include <string>
#include <vector>

struct ifaddrs;

// The IPv4 addresses a discovery probes from, out of the system's list of
// interface addresses (getifaddrs): those of interfaces that are up, can
// broadcast and are not loopback. Each address is listed once, where it
// first appears, so a discovery's probes leave in the system's own order.
std::vector<std::string> broadcastAddresses(const ifaddrs* interfaces);
