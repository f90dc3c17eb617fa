#include "marlek_link_json/host_header.hpp"

#include "marlek_json_common/json_common/text/format.hpp"

std::string hostHeaderText(std::string_view host)
{
    // Only an IPv6 address holds a colon; one already in brackets stays.
    if (host.find(':') == std::string_view::npos || host.starts_with('[')) {
        return std::string(host);
    }
    return mfmt::format("[{}]", host);
}
