#pragma once

#include <chrono>

// The fixed waits of the sessions. Low-level sessions copy the current values
// when they are constructed, a download reads its wait when it starts; the
// values are the protocol's own; the tests' build of the library can
// shorten them, so that no test waits for a production-length timer.
struct LinkLlSessionTiming {
    // One heartbeat wait; a ping follows five silent waits in a row.
    std::chrono::milliseconds heartbeatWait{5000};
    // Limit of the WebSocket upgrade and of the closing handshake.
    std::chrono::milliseconds websocketHandshakeTimeout{30000};
    // What disconnect allows beyond the closing-handshake limit before it
    // cuts the connection off, whatever the loops are still waiting for.
    std::chrono::milliseconds disconnectMargin{1000};
    // How long a download waits for the binary message of its data.
    std::chrono::milliseconds downloadDataWait{120000};

    static LinkLlSessionTiming current();
};
