#pragma once

// Calls that wait for a link's running callback (disconnect, registrations),
// made from Python. On the main thread, which waits for its call on a call
// thread while it looks at the signals, a signal handler that raises ends
// that wait (see InterruptibleWaits): the call's work is then left to be
// done once the callback has returned. Elsewhere the call waits as before.

#include "marlek_link_py/blocking_call.hpp"

#include "marlek_link_private/interruptible_waits.hpp"

#include <stop_token>
#include <thread>

template <typename Call>
void callEndingCallbackWaits(Call&& call)
{
    std::stop_source stop;
    const std::thread::id caller = std::this_thread::get_id();
    callInterruptibly(
        [&] {
            // On another thread only for the main thread's calls.
            const bool interruptible = std::this_thread::get_id() != caller;
            const InterruptibleWaits waits(interruptible ? stop.get_token() : std::stop_token());
            call();
        },
        [&stop] { stop.request_stop(); });
}
