#pragma once

#include "marlek_link_json/name_resolution.hpp"

#include <functional>
#include <string>

namespace test_seams {

// What answers the name resolutions started afterwards instead of the
// system's resolver, until restoreNameResolver.
using NameResolver = std::function<NameResolution::Answer(const std::string& host, const std::string& port)>;

void overrideNameResolver(NameResolver resolver);
void restoreNameResolver();

} // namespace test_seams
