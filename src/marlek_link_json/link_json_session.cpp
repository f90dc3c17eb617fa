#include "marlek_link_json/link_json_session.hpp"

#include "marlek_json_common/json_common/logging/error_factory_json.hpp"
#include "marlek_link_json/abstract_link_ll_ssl_impl.hpp"
#include "marlek_process/kept_forever.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"
#include "marlek_link_json/request_timeout_limit.hpp"
#include "marlek_link_json_private/event_handler_table.hpp"
#include "marlek_process/interruptible_waits.hpp"
#include "marlek_process/session_thread_scope.hpp"
#include "marlek_process/unfinished_at_exit.hpp"
#include "marlek_link_json/link_ll_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/scope/scope_exit.hpp>
#include <boost/json/string.hpp>

#include <arpa/inet.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>


const boost::json::string LinkJsonSession::JOB_STATUS_FAILED = "FAILED";
const boost::json::string LinkJsonSession::JOB_STATUS_DETAIL_CONNECTION_LOSS = "CONNECTION_LOSS";
const boost::json::string LinkJsonSession::JOB_STATUS_DETAIL_STOPPED_BY_USER = "STOPPED_BY_USER";
const boost::json::string LinkJsonSession::JOB_STATUS_DETAIL_FAILED_TO_CREATE = "FAILED_TO_CREATE";

LinkJsonSession::LinkJsonSession(LinkLlSessionAbstractFactory* factory)
    : factory(factory), eventHandlerTable(std::make_unique<EventHandlerTable>()), sessionIdentity(newSessionIdentity())
{
}

LinkJsonSession::LinkJsonSession(std::string_view host, std::string_view port, std::uint32_t flags,
                                 std::string_view user, std::string_view password)
    : LinkJsonSession(makeLinkLlSessionFactory(host, port, flags, user, password).release())
{
}

class LinkJsonSession::CallbackScope {
public:
    explicit CallbackScope(LinkJsonSession& session)
        : scope(session.sessionIdentity),
          unfinished(UnfinishedAtExit::of<&LinkJsonSession::exitStaysInside>(&session))
    {
    }

private:
    const SessionThreadScope scope;
    const UnfinishedAtExit unfinished;
};

std::shared_ptr<LinkJsonSession> LinkJsonSession::makeShared(std::string_view host, std::string_view port,
                                                             std::uint32_t flags, std::string_view user,
                                                             std::string_view password)
{
    return std::shared_ptr<LinkJsonSession>(new LinkJsonSession(host, port, flags, user, password),
                                            [](LinkJsonSession* session) {
                                                if (session->exitInside) {
                                                    keepForever(std::shared_ptr<LinkJsonSession>(session));
                                                } else {
                                                    delete session;
                                                }
                                            });
}

LinkJsonSession::~LinkJsonSession()
{
    if (inheritedByFork()) {
        // What the parent's threads ran on or waited for: joined, stopped or
        // destroyed here it would wait for threads that do not exist.
        keepForever(std::move(ioContext));
        keepForever(std::move(timeouts));
        keepForever(std::move(workGuard));
        keepForever(std::move(watchdogThread));
        keepForever(std::make_shared<std::thread>(std::move(connectThread)));
        return;
    }
    disconnect();
    // Let go of while the session is still whole: a callable's destructor
    // may call it.
    eventHandlerTable->clear();
    std::shared_ptr<const StatusCallback> statusCallback;
    {
        std::lock_guard lock(statusCallbackMutex);
        statusCallback = std::exchange(connectionStatusCallback, nullptr);
    }
}

bool LinkJsonSession::inheritedByFork() const
{
    return transitionMutex.inheritedByFork();
}

AbstractLinkLlSession* LinkJsonSession::liveLlSession() const
{
    return inheritedByFork() ? nullptr : llSession;
}

ErrorObject LinkJsonSession::notConnectedError()
{
    return ErrorFactory::makeError<ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED>();
}

std::future<ErrorObject> LinkJsonSession::asyncConnect(const std::stop_token& stop)
{
    const auto outcome = std::make_shared<OncePromise<ErrorObject>>();
    auto future = outcome->getFuture();
    if (inheritedByFork()) {
        outcome->offer(notConnectedError());
        return future;
    }
    const std::lock_guard transition(transitionMutex);
    if (llSession && llSession->getConnectionStatus() == MarlekLinkConnectionStatusEnum::CONNECTED) {
        outcome->offer(ErrorObject(ErrorCodeEnum::ALREADY_CONNECTED, "already connected"));
        return future;
    }
    endConnectAttempt();
    stopWatchdog();
    static_cast<void>(disposeLowLevelSession(false));

    {
        std::lock_guard lock(llSessionMutex);
        // Let go of as its link published it, by a let-go on another
        // thread, before its attempt began: a connection made now would
        // outlive its close, which found nothing to close. Decided in the
        // step that makes the connection, so that a let-go waiting for the
        // callbacks (awaitCallbacksReturned) either finds the connection or
        // has seen to it that there will be none.
        if (silenced) {
            outcome->offer(ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>());
            return future;
        }
        llSession = factory->createSession();
    }
    if (!llSession) {
        outcome->offer(ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION, "an unexpected exception occured: {0}",
                                   "Unable to create connection object"));
        return future;
    }
    llSession->setReceiveHandler([this](std::string&& text) {
        const CallbackScope scope(*this);
        dispatchIncommingJson(text);
    });
    llSession->setReceiveBinaryHandler([this](std::string&& data) {
        const CallbackScope scope(*this);
        dispatchIncommingBinary(std::move(data));
    });
    installStatusLambda();
    llSession->connectionTimeout = connectionTimeout.load();
    if (AbstractLinkLlSslImpl* ssl = llSession->getSsl()) {
        ssl->setTlsConfiguration(tlsConfiguration);
    }
    // Started here rather than on the connect thread, so that a disconnect
    // meanwhile always finds the attempt it has to stop.
    std::lock_guard lock(connectThreadMutex);
    // An earlier attempt's check says nothing of this one's workstation,
    // whose own check may never be recorded (a cancel ends it first).
    lastVerificationResult = TlsVerificationResult();
    // Under the lock that a cancellation takes to end the attempt: a stop
    // requested before this point is seen here, a later one finds the
    // attempt's outcome to end.
    if (shutDownRequested || stop.stop_requested()) {
        outcome->offer(ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>());
        return future;
    }
    // Running before the connection can read CONNECTED: a request made the
    // moment it does gets its time-out.
    startWatchdog();
    auto pendingOutcome = llSession->asyncConnect();
    connectInProgress = true;
    connectOutcome = outcome;
    connectThread = std::thread([this, outcome, pendingOutcome = std::move(pendingOutcome)]() mutable {
        runConnectTask(outcome, std::move(pendingOutcome));
    });
    return future;
}

ErrorObject LinkJsonSession::connect()
{
    return connect(std::stop_token());
}

ErrorObject LinkJsonSession::connect(std::stop_token stop)
{
    // Registered before the attempt starts, so that no stop request falls
    // between the attempt's check and this callback.
    const std::stop_callback onStop(stop, [this] { cancelConnectAttempt(); });
    std::future<ErrorObject> outcome = asyncConnect(stop);
    ErrorObject result = outcome.get();
    // A cancelled attempt goes on until the session is closed: left alone it
    // could still connect, behind a caller who was told it did not. The
    // close is its owner's (MarlekLink::connect, or a let-go that has the
    // session already): made here, it would hold the cancelled caller for the
    // closing handshake of a connection that the attempt made meanwhile.
    return result;
}

void LinkJsonSession::cancelConnectAttempt()
{
    // Decided under the lock, so that the connect thread records no
    // verification result once connect can return.
    std::lock_guard lock(connectThreadMutex);
    if (connectOutcome) {
        connectOutcome->offer(ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>());
    }
}

TlsVerificationResult LinkJsonSession::getLastVerificationResult() const
{
    // A parent's connect thread may have been writing it at the fork.
    if (inheritedByFork()) {
        return TlsVerificationResult();
    }
    std::lock_guard lock(connectThreadMutex);
    return lastVerificationResult;
}

void LinkJsonSession::runConnectTask(const std::shared_ptr<OncePromise<ErrorObject>>& outcome,
                                     std::future<MarlekLinkServiceStatusEnum> pendingOutcome)
{
    ErrorObject result;
    try {
        const MarlekLinkServiceStatusEnum status = pendingOutcome.get();
        if (AbstractLinkLlSslImpl* ssl = llSession->getSsl()) {
            TlsVerificationResult verified = ssl->getLastVerificationResult();
            std::lock_guard lock(connectThreadMutex);
            if (!outcome->offered()) {
                lastVerificationResult = std::move(verified);
            }
        }
        result = connectResult(status);
    } catch (const std::exception& e) {
        result = ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION, "an unexpected exception occured: {0}", e.what());
    }
    // Nothing can time out without a connection.
    if (result.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
        stopWatchdog();
    }
    // Over before the outcome is told: a close right after connect has
    // returned, the connection lost meanwhile, must not take the attempt for
    // one still running and wait, uninterruptibly, for the connection's
    // thread, which may be in a callback that does not return.
    connectInProgress = false;
    outcome->offer(std::move(result));
}

ErrorObject LinkJsonSession::connectResult(MarlekLinkServiceStatusEnum status) const
{
    using Status = MarlekLinkServiceStatusEnum;
    switch (status) {
    case Status::OK:
        return ErrorObject();
    case Status::RESOLVE_FAILED:
        return ErrorObject(ErrorCodeEnum::CONNECTION_DNS_ERROR, "dns error: {0}",
                           llSession->getHost() + ":" + llSession->getPort());
    case Status::CONNECT_FAILED:
        return ErrorObject(ErrorCodeEnum::CONNECTION_FAILED, "failed to connect");
    case Status::TLS_SETUP_FAILED:
        return ErrorObject(ErrorCodeEnum::TLS_SETUP_FAILED, "TLS setup failed");
    case Status::TLS_HANDSHAKE_FAILED:
        return ErrorObject(ErrorCodeEnum::TLS_HANDSHAKE_FAILED, "TLS handshake failed");
    case Status::WEBSOCKET_HANDSHAKE_FAILED:
        return ErrorObject(ErrorCodeEnum::FAILED_TO_ESTABLISH_WEBSOCKET_CONNECTION,
                           "failed to establish a websocket connection");
    case Status::HTTP_UNAUTHORIZED:
        return ErrorObject(ErrorCodeEnum::UNAUTHORIZED, "unauthorized");
    case Status::HTTP_CONFLICT:
        return ErrorObject(ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH, "protocol version mismatch");
    default:
        return ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "an unknown error occured");
    }
}

void LinkJsonSession::disconnect()
{
    static_cast<void>(closeSession(false));
}

bool LinkJsonSession::close()
{
    return closeSession(true);
}

bool LinkJsonSession::closeSession(bool interruptible)
{
    if (inheritedByFork()) {
        return true;
    }
    const std::lock_guard transition(transitionMutex);
    endConnectAttempt();
    stopWatchdog();
    return disposeLowLevelSession(interruptible);
}

bool LinkJsonSession::awaitCallbacksReturned()
{
    std::shared_ptr<LinkLlWorkerEnd> progress;
    {
        const std::lock_guard lock(llSessionMutex);
        if (AbstractLinkLlSession* const connection = liveLlSession()) {
            progress = connection->workerProgress();
        }
    }
    return !progress || progress->awaitTakenUp(true) == LinkLlWorkerEnd::Wait::ENDED;
}

void LinkJsonSession::exitStaysInside()
{
    {
        const std::lock_guard lock(endReportMutex);
        exitInside = true;
        // Given up once per scope this thread is in: never taken back.
        if (endBeingHeard && endHearer == std::this_thread::get_id()) {
            endReportAbandoned = true;
        }
    }
    endReportChanged.notify_all();
}

bool LinkJsonSession::hearEnd()
{
    notifyStatusCallback(MarlekLinkConnectionStatusEnum::DISCONNECTED);
    const bool endsIfAbandoned = UnfinishedAtExit::stopsWaitingForGivenUp();
    std::unique_lock lock(endReportMutex);
    return InterruptibleWaits::wait(endReportChanged, lock,
                                    [&] { return !endBeingHeard || (endReportAbandoned && endsIfAbandoned); });
}

void LinkJsonSession::stopAwaitingCloseAnswer()
{
    closeAnswerUnawaited = true;
    const std::lock_guard lock(llSessionMutex);
    if (AbstractLinkLlSession* const connection = liveLlSession()) {
        connection->stopAwaitingCloseAnswer();
    }
}

void LinkJsonSession::endConnectAttempt()
{
    std::thread attempt;
    {
        std::lock_guard lock(connectThreadMutex);
        attempt = std::move(connectThread);
    }
    if (!attempt.joinable()) {
        return;
    }
    // An attempt still running is stopped rather than waited out (the
    // WebSocket upgrade alone may take 30 s); it then reports a failure.
    // One that has connected has nothing left that waits: closing it here
    // would be a close that no ended wait could end.
    if (connectInProgress && llSession
        && llSession->getConnectionStatus() != MarlekLinkConnectionStatusEnum::CONNECTED) {
        static_cast<void>(closeLowLevelSession(false));
    }
    attempt.join();
}

bool LinkJsonSession::closeLowLevelSession(bool interruptible)
{
    // Nothing of a process that is ending will read the answer.
    if (shutDownRequested || closeAnswerUnawaited) {
        llSession->stopAwaitingCloseAnswer();
    }
    return llSession->close(interruptible);
}

bool LinkJsonSession::disposeLowLevelSession(bool interruptible)
{
    if (!llSession) {
        return true;
    }
    // Ended early, the close goes on on the connection's thread; a later
    // disconnect waits for the rest.
    if (!closeLowLevelSession(interruptible)) {
        return false;
    }
    AbstractLinkLlSession* disposed = nullptr;
    {
        std::lock_guard lock(llSessionMutex);
        disposed = std::exchange(llSession, nullptr);
    }
    factory->deleteSession(disposed);
    std::lock_guard lock(protocolVersionMutex);
    cachedProtocolVersion.reset();
    return true;
}

void LinkJsonSession::startWatchdog()
{
    std::lock_guard lock(watchdogMutex);
    if (watchdogThread) {
        return;
    }
    // A session connected again after its watchdog ended needs its context
    // running again.
    ioContext->restart();
    workGuard = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
        ioContext->get_executor());
    timeouts->open();
    watchdogThread = std::make_unique<std::thread>([this] {
        const SessionThreadScope scope(sessionIdentity);
        ioContext->run();
    });
}

void LinkJsonSession::stopWatchdog()
{
    {
        std::lock_guard lock(watchdogMutex);
        if (!watchdogThread) {
            return;
        }
        timeouts->close();
    }
    workGuard.reset();
    watchdogThread->join();
    watchdogThread.reset();
}

void LinkJsonSession::installStatusLambda()
{
    // disposeLowLevelSession may delete the session on another thread.
    const std::lock_guard lock(llSessionMutex);
    AbstractLinkLlSession* const connection = liveLlSession();
    if (!connection) {
        return;
    }
    connection->setConnectionStatusCallback(
        [this](MarlekLinkConnectionStatusEnum status) {
            const CallbackScope scope(*this);
            updateConnectionStatus(status);
        });
}

void LinkJsonSession::updateConnectionStatus(MarlekLinkConnectionStatusEnum status)
{
    if (status == MarlekLinkConnectionStatusEnum::DISCONNECTED) {
        cancelAllPendingOperations(CancellationReason::CONNECTION_CLOSED);
    }
    notifyStatusCallback(status);
}

void LinkJsonSession::notifyStatusCallback(MarlekLinkConnectionStatusEnum status)
{
    // The end is decided and marked as being heard in one step: a let-go
    // that finds it decided waits until it has been heard (hearEnd).
    bool heard = false;
    {
        const std::lock_guard lock(endReportMutex);
        heard = statusHeard(status);
        if (heard && status == MarlekLinkConnectionStatusEnum::DISCONNECTED) {
            endBeingHeard = true;
            endHearer = std::this_thread::get_id();
        }
    }
    if (!heard) {
        return;
    }
    const boost::scope::scope_exit endHeard([this, status] {
        if (status == MarlekLinkConnectionStatusEnum::DISCONNECTED) {
            {
                const std::lock_guard lock(endReportMutex);
                endBeingHeard = false;
            }
            endReportChanged.notify_all();
        }
    });
    std::shared_ptr<const StatusCallback> callback;
    {
        std::lock_guard lock(statusCallbackMutex);
        callback = connectionStatusCallback;
    }
    if (!callback || !*callback) {
        return;
    }
    // The callback counts as one of the session's, on whichever thread it
    // runs (a let-go's that reports the end, say): a let-go of the link in it
    // returns at once rather than waiting for the callback itself, and the
    // ring rule knows the thread for the session's.
    const CallbackScope scope(*this);
    try {
        (*callback)(status);
    } catch (const std::exception& e) {
        std::cerr << "connection status callback failed: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "connection status callback failed" << std::endl;
    }
}

bool LinkJsonSession::statusHeard(MarlekLinkConnectionStatusEnum status)
{
    using enum MarlekLinkConnectionStatusEnum;
    // Nor once the process exits inside one of the session's callbacks,
    // which never returns: nothing is reported beside it.
    if (shutDownRequested || exitInside) {
        return false;
    }
    // A connection is heard of as CONNECTED, then DISCONNECTED once. Its
    // CONNECTED may still be on its way when connect returns and a let-go
    // begins: it is heard all the same, as the close reports the end only
    // once the connection's thread, which reports it, has returned.
    if (status == CONNECTED) {
        connectionReported = true;
        return !disconnectionReported;
    }
    // The connection's thread may report its loss while a let-go's close
    // reports the end too: whichever takes the flag first is heard, decided
    // before the call, so the other is never heard, before or after. A
    // let-go reports the end only of a connection that was made.
    if (silenced && !connectionReported) {
        return false;
    }
    return !disconnectionReported.exchange(true);
}

MarlekLinkConnectionStatusEnum LinkJsonSession::getConnectionStatus() const
{
    std::lock_guard lock(llSessionMutex);
    AbstractLinkLlSession* const connection = liveLlSession();
    return connection ? connection->getConnectionStatus() : MarlekLinkConnectionStatusEnum::DISCONNECTED;
}

void LinkJsonSession::setConnectionStatusCallback(const StatusCallback& callback)
{
    // Copied before any lock is taken: copying may need what the callable
    // holds (a Python callable needs the interpreter's lock).
    const std::shared_ptr<const StatusCallback> replaced =
        exchangeConnectionStatusCallback(callback ? std::make_shared<const StatusCallback>(callback) : nullptr);
    installStatusLambda();
}

std::shared_ptr<const LinkJsonSession::StatusCallback>
LinkJsonSession::exchangeConnectionStatusCallback(std::shared_ptr<const StatusCallback> callback)
{
    std::lock_guard lock(statusCallbackMutex);
    return std::exchange(connectionStatusCallback, std::move(callback));
}

void LinkJsonSession::setRequestTimeout(std::chrono::milliseconds timeout)
{
    // Zero and below already end a request at once.
    requestTimeout = std::clamp(timeout, std::chrono::milliseconds::zero(), longestRequestTimeout);
}

void LinkJsonSession::setConnectionTimeout(std::chrono::milliseconds timeout)
{
    connectionTimeout = timeout;
}

bool LinkJsonSession::inSessionCallback()
{
    return SessionThreadScope::any();
}

void LinkJsonSession::silence()
{
    silenced = true;
}

bool LinkJsonSession::runsOnThisThread() const
{
    return SessionThreadScope::worksFor(sessionIdentity);
}

std::optional<ErrorObject> LinkJsonSession::answerCannotArrive() const
{
    if (!runsOnThisThread()) {
        return std::nullopt;
    }
    return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION, "an unexpected exception occured: {0}",
                       "a callback cannot wait for an answer of its own session: the answer would arrive on the "
                       "thread that runs the callback");
}

ErrorObject LinkJsonSession::answersWaitForEachOther()
{
    return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION, "an unexpected exception occured: {0}",
                       "a callback cannot wait for an answer of a session whose callback waits for an answer "
                       "that this callback's thread reads: the two would wait for each other");
}

bool LinkJsonSession::isIpAddress(const std::string& host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}
