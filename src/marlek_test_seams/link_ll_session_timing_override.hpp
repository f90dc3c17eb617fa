#pragma once

#include "marlek_link_json/link_ll_session_timing.hpp"

namespace test_seams {

// The values used from now on (see LinkLlSessionTiming for when each is
// read), until restoreLinkLlSessionTiming.
void overrideLinkLlSessionTiming(const LinkLlSessionTiming& timing);
void restoreLinkLlSessionTiming();

} // namespace test_seams
