#pragma once

#include "marlek_link_json/discovered_device.hpp"

#include <algorithm>
#include <ostream>
#include <tuple>
#include <vector>

// In failure messages: the device's fields, not its bytes.
inline void PrintTo(const DiscoveredDevice& device, std::ostream* out)
{
    *out << "{" << device.ip_address << ":" << device.port << (device.recovery_mode ? ", recovery" : "") << "}";
}

// For results whose order the listeners' turns decide.
inline std::vector<DiscoveredDevice> sorted(std::vector<DiscoveredDevice> devices)
{
    std::ranges::sort(devices, {}, [](const DiscoveredDevice& d) { return std::tie(d.ip_address, d.port); });
    return devices;
}
