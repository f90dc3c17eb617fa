#pragma once

#include "marlek_link_json/fork_aware_mutex.hpp"
#include "marlek_link_private/session_closing.hpp"
#include "marlek_link_json/link_ll_session_status.hpp"
#include "marlek_link_json/tls_configuration.hpp"
#include "marlek_link_json/tls_verification_result.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

class LinkJsonSession;
class MarlekLinkEventHandler;

// Everything of a link that its calls change, held apart from the link:
// a call that hands control to code that may destroy the link (connect, while
// a status callback runs) keeps it, and so never touches freed memory; and a
// child made by fork keeps an inherited one for good instead of destroying
// what a parent thread may have been changing.
struct LinkState {
    using StatusCallback = std::function<void(MarlekLinkConnectionStatusEnum)>;

    // Guards every member below: calls on several threads and from the
    // link's own callbacks reach them. Never held while waiting for a
    // session's threads, calling a callback or letting go of a callable, so
    // that any callback, and the destructor of a callable the link lets go
    // of, may call the link again.
    mutable ForkAwareMutex mutex;
    // Each call holds its own reference while it runs, so that a callback
    // that disconnects the link does not pull the session from under it.
    std::shared_ptr<LinkJsonSession> session;
    // Closes of the link's earlier sessions that went on past their
    // let-go's return (a callback of theirs still ran): the next let-go
    // waits for them too.
    std::vector<SessionClosing::Pending> unfinishedCloses;
    // Shared by every connect begun since the last cancellation, whichever
    // thread made it: a cancellation ends them all through it and puts a
    // fresh one in its place, so that a connect begun later is not ended.
    std::stop_source connectStop;
    // Set once, under the lock, so that no connect builds a session after it.
    bool shutDownRequested = false;
    // Set by the destructor, under the lock: a connect on another thread
    // gives no new session to a link that is gone.
    bool linkGone = false;
    // Read without the lock: a connect reads them once.
    std::atomic<unsigned> flags{0};
    // Requested by shutDown: ends the link's id calls in flight.
    std::stop_source shutDownStop;
    std::set<std::shared_ptr<MarlekLinkEventHandler>> eventHandlers;
    // Numbers the changes of eventHandlers; the session applies those that
    // race on their way to it in this order.
    std::uint64_t handlerRegistrations = 0;
    // Shared with the session: the link and the session let go of it, and
    // the callable goes with the last of them.
    std::shared_ptr<const StatusCallback> connectionStatusCallback;
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    std::chrono::milliseconds requestTimeout{1000};
    std::chrono::milliseconds connectionTimeout{1500};
    TlsConfiguration tlsConfiguration;
    TlsVerificationResult lastVerificationResult;
};
