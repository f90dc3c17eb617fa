/*
 * Replaces the link session's heartbeat wait and WebSocket handshake timeout for as long as the
 * object lives, and restores the session's usual timing when it is destroyed.
 */
#include "support/timing_override.hpp"

#include "marlek_test_seams/link_ll_session_timing_override.hpp"

TimingOverride::TimingOverride(std::chrono::milliseconds heartbeatWait,
                               std::chrono::milliseconds websocketHandshakeTimeout)
{
    LinkLlSessionTiming timing;
    timing.heartbeatWait = heartbeatWait;
    timing.websocketHandshakeTimeout = websocketHandshakeTimeout;
    test_seams::overrideLinkLlSessionTiming(timing);
}

TimingOverride::~TimingOverride()
{
    test_seams::restoreLinkLlSessionTiming();
}
