#pragma once

// Calls that wait for a link's running callback (disconnect, registrations,
// connect for the session it replaces), made from Python. On the main
// thread a signal handler that raises ends that wait (see
// InterruptibleWaits): the call's work is then left to be done once the
// callback has returned. Elsewhere the call waits as before.

#include "marlek_link_py/blocking_call.hpp"

#include "marlek_process/interruptible_waits.hpp"

#include <stop_token>
#include <thread>
#include <type_traits>

class MarlekLink;

// A call that waits only for callbacks: the main thread makes it itself,
// and looks at the signals only while it actually waits for one.
template <typename Call>
void callEndingCallbackWaits(Call&& call)
{
    blocking_call_detail::Outcome<void> outcome;
    if (!blocking_call_detail::runEndingCallbackWaits([&] { outcome.capture(call); })) {
        blocking_call_detail::throwPythonError();
    }
    outcome.take();
}

// A call on a link that waits for the workstation as well: interrupted as
// callLinkInterruptibly is, and its waits for callbacks end too.
template <typename Call>
std::invoke_result_t<Call&> callLinkEndingCallbackWaits(MarlekLink& link, Call&& call)
{
    std::stop_source stop;
    const std::thread::id caller = std::this_thread::get_id();
    return callInterruptibly(
        [&] {
            // The main thread's calls alone run on another thread, which
            // its signals reach through the stop.
            if (std::this_thread::get_id() == caller) {
                return call();
            }
            const InterruptibleWaits waits(stop.get_token());
            return call();
        },
        [&] {
            blocking_call_detail::cancelPendingOperations(link);
            stop.request_stop();
        });
}
