#pragma once

#include <chrono>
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
};

// Runs the threads, then a final disconnect, and returns each promise of the
// link that did not hold (empty when all did): every call returns within the
// bound; the status callback hears CONNECTED and DISCONNECTED alternating,
// one at a time, every connect that succeeded as CONNECTED and each
// connection's DISCONNECTED once; once the final disconnect has returned the
// link is not connected, the workstation sees every connection end, and the
// status callback is not called again. A call that does not return within
// the bound is left running on its own thread with what it uses, and
// reported.
std::vector<std::string> callsAtOnceOnOneLink(const CallsAtOnce& plan, std::chrono::milliseconds bound);
