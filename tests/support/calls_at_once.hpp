#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Several threads making calls on one link at once, to a fake workstation of
// its own over TCP or TLS: what the link-race tests and the C++ soak share.

// What the threads beside the first make, again and again while the threads
// that connect have rounds left.
enum class CallAtOnce { CONNECT_AND_DISCONNECT, DISCONNECT, CANCEL, REQUEST };

struct CallsAtOnce {
    // At least two: the first connects and disconnects in turn, the others
    // make the call.
    unsigned threads = 2;
    CallAtOnce call = CallAtOnce::CONNECT_AND_DISCONNECT;
    bool tls = false;
    // A connect and a disconnect each, of every thread that connects.
    unsigned rounds = 10;
    // The seed of draws that bring the link's callbacks and the workstation
    // into the storm; without it the callbacks return at once and the
    // workstation only answers. The status callback and an event handler
    // take drawn delays, a DISCONNECTED now and then hundreds of
    // milliseconds; the workstation pushes events, which the handler hears
    // while let-gos come, and drops connections; and a thread that connects
    // drops its connection and cancels while the others' connects wait for
    // that long DISCONNECTED, or cancels at once.
    std::optional<std::uint64_t> draws;
    // The first thread shuts the link down in a drawn round (with draws,
    // while the others' connects wait for a long DISCONNECTED) and goes on,
    // as the others do: every connect from then on fails.
    bool shutDown = false;
};

// Runs the threads, then a final disconnect, and returns each promise of the
// link that did not hold (empty when all did): every call returns within the
// bound; the status callback hears CONNECTED and DISCONNECTED alternating,
// one at a time and never DISCONNECTED beside an event handler, every
// connect that succeeded as CONNECTED and each connection's DISCONNECTED
// once (until a shut-down); every disconnect returns once the callbacks
// running at its begin and the DISCONNECTED of every connection whose
// CONNECTED had begun have returned; a connect ends with STOPPED_MANUALLY
// only beside what may end it, and always after a shut-down; a connect
// under way when a cancel or shut-down comes connects before it or not at
// all; once the final disconnect has returned the link is not connected, the
// workstation sees every connection end, and the status callback is not
// called again. A call that does not return within the bound is left
// running on its own thread with what it uses, and reported.
std::vector<std::string> callsAtOnceOnOneLink(const CallsAtOnce& plan, std::chrono::milliseconds bound);
