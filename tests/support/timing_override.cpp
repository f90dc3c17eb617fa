#include "support/timing_override.hpp"

#include "marlek_link_json_private/link_ll_session_timing_override.hpp"

TimingOverride::TimingOverride(std::chrono::milliseconds heartbeatWait,
                               std::chrono::milliseconds websocketHandshakeTimeout)
{
    LinkLlSessionTiming timing;
    timing.heartbeatWait = heartbeatWait;
    timing.websocketHandshakeTimeout = websocketHandshakeTimeout;
    overrideLinkLlSessionTiming(timing);
}

TimingOverride::~TimingOverride()
{
    restoreLinkLlSessionTiming();
}
