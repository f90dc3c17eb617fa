#include "marlek_link/marlek_link.hpp"

#include "marlek_json_common/json_common/logging/error_factory_json.hpp"
#include "marlek_link/library_version.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_process/kept_forever.hpp"
#include "marlek_process/interruptible_waits.hpp"
#include "marlek_link_json/jobs/abstract_measurementjob.hpp"
#include "marlek_link_json/jobs/dataset/dataset.hpp"
#include "marlek_link_json/link_json_session.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"
#include "marlek_link_private/link_state.hpp"
#include "marlek_link_private/session_closing.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Lock = std::unique_lock<ForkAwareMutex>;

// True in a child made by fork after the link was made.
bool inheritedByFork(const LinkState& state)
{
    return state.mutex.inheritedByFork();
}

// The lock over the link's state; none in a child made by fork after the
// link was made, where the link is inert: the caller then returns as
// without a session, having read and written nothing of the state, which
// a parent thread may have been changing at the fork. Every call that
// reaches the state passes here.
std::optional<Lock> lockOwn(LinkState& state)
{
    if (inheritedByFork(state)) {
        return std::nullopt;
    }
    return Lock(state.mutex);
}

// What a let-go takes from the link, under the lock.
struct LetGo {
    std::shared_ptr<LinkJsonSession> session;
    // The close of session.
    SessionClosing::Pending own;
    // The link's other closes under way.
    std::vector<SessionClosing::Pending> pending;
};

// Takes the session out of the link; under the lock. Silenced in the same
// step: once a let-go has taken the session, none of its callbacks starts.
// Its close is known to the link from then on: every other let-go of the
// link, on whatever thread, waits for it too. With the link's other closes
// where the let-go waits for them.
LetGo takeSession(LinkState& state, bool withOthers = true)
{
    LetGo taken;
    taken.session = std::move(state.session);
    if (withOthers) {
        taken.pending = state.unfinishedCloses;
    }
    if (taken.session) {
        taken.session->silence();
        taken.own = SessionClosing::track(taken.session);
        state.unfinishedCloses.push_back(taken.own);
    }
    return taken;
}

// The link forgets the closes that have ended.
void forgetEnded(LinkState& state)
{
    if (const auto lock = lockOwn(state)) {
        std::erase_if(state.unfinishedCloses, SessionClosing::hasEnded);
    }
}

// The closing path for the taken session, and the wait for the link's
// other closes under way: a let-go waits for every running callback of the
// link, a replaced session's and one that another let-go waits for
// included. Without the lock. True when the close has ended and the others
// were waited for.
bool letGoOf(LinkState& state, LetGo taken)
{
    if (taken.session) {
        SessionClosing::dispose(std::move(taken.session), taken.own);
    }
    const bool others = SessionClosing::awaitPending(taken.pending);
    forgetEnded(state);
    return others && (!taken.own || SessionClosing::hasEnded(taken.own));
}

bool hasFlags(const LinkState& state, unsigned flag)
{
    return (state.flags.load() & flag) == flag;
}

// A session built from the settings and registrations; under the lock. It
// reads the state alone: the link may be gone by then.
std::shared_ptr<LinkJsonSession> makeSession(const LinkState& state)
{
    auto fresh = LinkJsonSession::makeShared(state.host, state.port, state.flags.load(), state.user, state.password);
    if (hasFlags(state, MarlekLinkConnectionFlags::USE_SSL)) {
        fresh->tlsConfiguration = state.tlsConfiguration;
    }
    fresh->setRequestTimeout(state.requestTimeout);
    fresh->setConnectionTimeout(state.connectionTimeout);
    // Every later change of the link is numbered higher.
    fresh->startWithHandlers(state.eventHandlers, state.handlerRegistrations);
    static_cast<void>(fresh->exchangeConnectionStatusCallback(state.connectionStatusCallback));
    return fresh;
}

bool isAmong(const std::vector<SessionClosing::Pending>& closes, const SessionClosing::Pending& close)
{
    return std::ranges::find(closes, close) != closes.end();
}

// Connect's first steps: lets go of the link's session and waits for its
// closes under way, then builds a session from the settings and
// registrations and publishes it, in one step, so that a registration or
// setting made meanwhile on another thread reaches either the link before
// the session is built, or the published session. Over again while a
// connect or let-go on another thread publishes a session or begins a close
// meanwhile: the link has one session at a time, and each connection's
// DISCONNECTED is heard before a later one's CONNECTED. A cancellation ends
// the waits, as it ends the attempt; the closes go on by themselves.
std::expected<std::shared_ptr<LinkJsonSession>, ErrorObject> publishNewSession(LinkState& state,
                                                                               std::stop_source& stop)
{
    // The closes this connect has let go of or waited for.
    std::vector<SessionClosing::Pending> awaited;
    for (bool first = true;; first = false) {
        LetGo previous;
        {
            const auto lock = lockOwn(state);
            if (!lock) {
                return std::unexpected(ErrorFactory::makeError<ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED>());
            }
            if (state.shutDownRequested) {
                return std::unexpected(ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>());
            }
            if (state.session
                && state.session->getConnectionStatus() == MarlekLinkConnectionStatusEnum::CONNECTED) {
                return std::unexpected(ErrorObject(ErrorCodeEnum::ALREADY_CONNECTED, "already connected"));
            }
            if (first) {
                stop = state.connectStop;
                // Until this connect's session has one: a cancel may end the
                // connect before it has.
                state.lastVerificationResult = TlsVerificationResult();
            }
            if (!state.session && std::ranges::all_of(state.unfinishedCloses, [&](const auto& close) {
                    return isAmong(awaited, close);
                })) {
                if (state.linkGone) {
                    return std::unexpected(ErrorFactory::makeError<ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED>());
                }
                state.session = makeSession(state);
                return state.session;
            }
            previous = takeSession(state);
            std::erase_if(previous.pending, [&](const auto& close) { return isAmong(awaited, close); });
            awaited.insert(awaited.end(), previous.pending.begin(), previous.pending.end());
            if (previous.own) {
                awaited.push_back(previous.own);
            }
        }
        {
            const InterruptibleWaits cancellable(stop.get_token());
            static_cast<void>(letGoOf(state, std::move(previous)));
        }
        if (stop.stop_requested()) {
            return std::unexpected(ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>());
        }
    }
}

} // namespace

MarlekLink::MarlekLink(std::string_view host, std::string_view port, unsigned flags, std::string_view user,
                       std::string_view password)
    : state(std::make_shared<LinkState>())
{
    state->flags = flags;
    state->host = host;
    state->port = port;
    state->user = user;
    state->password = password;
}

MarlekLink::~MarlekLink()
{
    if (inheritedByFork(*state)) {
        // Kept whole: a parent thread may have been changing it, and its
        // session's threads stayed behind in the parent.
        keepForever(state);
        return;
    }
    LetGo retiring;
    SharedStatusCallback statusCallback;
    SharedStatusCallback statusCallbackInSession;
    std::set<std::shared_ptr<MarlekLinkEventHandler>> handlers;
    {
        std::lock_guard lock(state->mutex);
        // A connect waiting on another thread for the session's callbacks
        // then builds none: the link it would give it to is gone.
        state->linkGone = true;
        retiring = takeSession(*state);
        statusCallback = std::move(state->connectionStatusCallback);
        handlers = std::move(state->eventHandlers);
    }
    // Destroyed from one of its own callbacks, the link is gone before its
    // session has closed: nobody is left to tell about the closing.
    std::shared_ptr<LinkJsonSession> unheard = retiring.session;
    if (unheard && unheard->runsOnThisThread()) {
        statusCallbackInSession = unheard->exchangeConnectionStatusCallback(nullptr);
    }
    const bool closed = letGoOf(*state, std::move(retiring));
    // Nor when the close goes on past this return (a ring, an ended wait).
    if (unheard && !closed && !statusCallbackInSession) {
        statusCallbackInSession = unheard->exchangeConnectionStatusCallback(nullptr);
    }
    unheard.reset();
    // Let go of while the link is still whole: their destructors may call it.
    statusCallbackInSession.reset();
    statusCallback.reset();
    handlers.clear();
}

ErrorObject MarlekLink::notConnectedError()
{
    return ErrorFactory::makeError<ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED>();
}

std::shared_ptr<LinkJsonSession> MarlekLink::currentSession() const
{
    const auto lock = lockOwn(*state);
    return lock ? state->session : nullptr;
}

std::expected<std::shared_ptr<LinkJsonSession>, ErrorObject> MarlekLink::sessionForWork() const
{
    const auto lock = lockOwn(*state);
    if (!lock) {
        return std::unexpected(notConnectedError());
    }
    if (state->shutDownRequested) {
        return std::unexpected(ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>());
    }
    if (!state->session) {
        return std::unexpected(notConnectedError());
    }
    return state->session;
}

template <typename Result, typename Call>
Result MarlekLink::forward(Call&& call)
{
    const auto current = sessionForWork();
    if (!current) {
        if constexpr (std::is_same_v<Result, ErrorObject>) {
            return current.error();
        } else {
            return std::unexpected(current.error());
        }
    }
    return std::forward<Call>(call)(**current);
}

ErrorObject MarlekLink::connect()
{
    // The link may be destroyed by a status callback while its session
    // connects: from there on only this reference is used.
    const std::shared_ptr<LinkState> own = state;
    // Taken in the step that takes the previous session out: from then on a
    // cancellation ends this connect, also before its attempt starts.
    std::stop_source stop(std::nostopstate);
    const auto published = publishNewSession(*own, stop);
    if (!published) {
        return published.error();
    }
    std::shared_ptr<LinkJsonSession> fresh = *published;
    ErrorObject result = fresh->connect(stop.get_token());
    TlsVerificationResult verified = fresh->getLastVerificationResult();
    LetGo failed;
    {
        std::lock_guard lock(own->mutex);
        own->lastVerificationResult = std::move(verified);
        if (result.getErrorCodeEnum() != ErrorCodeEnum::NONE && own->session == fresh) {
            failed = takeSession(*own, false);
        }
    }
    fresh.reset();
    if (result.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
        // A disconnect meanwhile has ended it already. A cancellation ends
        // the connect at once: the attempt may have connected meanwhile, and
        // its close is left to a thread of its own, which a later let-go
        // waits for.
        if (failed.session) {
            if (result.getErrorCodeEnum() == ErrorCodeEnum::STOPPED_MANUALLY) {
                SessionClosing::leave(std::move(failed.session), failed.own);
            } else {
                SessionClosing::dispose(std::move(failed.session), failed.own);
            }
            forgetEnded(*own);
        }
        return result;
    }
    return ErrorObject();
}

void MarlekLink::disconnect()
{
    // The link may be destroyed by a callback while this waits.
    const std::shared_ptr<LinkState> own = state;
    LetGo retiring;
    {
        // The parent's session is never let go of in a child, as in the
        // destructor: what it holds may be the parent's threads' to release.
        const auto lock = lockOwn(*own);
        if (!lock) {
            return;
        }
        retiring = takeSession(*own);
    }
    static_cast<void>(letGoOf(*own, std::move(retiring)));
}

void MarlekLink::cancelPendingOperations()
{
    std::shared_ptr<LinkJsonSession> current;
    std::stop_source stop;
    {
        const auto lock = lockOwn(*state);
        if (!lock) {
            return;
        }
        current = state->session;
        stop = std::exchange(state->connectStop, std::stop_source());
    }
    // Ends every connect in progress, also one whose attempt has not started
    // yet or that waits for a replaced session's callbacks.
    stop.request_stop();
    if (current) {
        current->cancelPendingOperations();
    }
}

void MarlekLink::shutDown()
{
    std::shared_ptr<LinkJsonSession> current;
    std::stop_source stop;
    {
        const auto lock = lockOwn(*state);
        if (!lock) {
            return;
        }
        state->shutDownRequested = true;
        current = state->session;
        stop = std::exchange(state->connectStop, std::stop_source());
    }
    state->shutDownStop.request_stop();
    stop.request_stop();
    if (current) {
        current->shutDown();
    }
}

MarlekLinkConnectionStatusEnum MarlekLink::getConnectionStatus() const
{
    const auto current = currentSession();
    return current ? current->getConnectionStatus() : MarlekLinkConnectionStatusEnum::DISCONNECTED;
}

bool MarlekLink::isConnected() const
{
    return getConnectionStatus() == MarlekLinkConnectionStatusEnum::CONNECTED;
}

ErrorObject MarlekLink::doJob(AbstractMeasurementJob& job)
{
    const auto current = sessionForWork();
    if (!current) {
        if (current.error().getErrorCodeEnum() == ErrorCodeEnum::STOPPED_MANUALLY) {
            job.setFailed(ErrorObject(current.error()), JobStatusDetailEnum::STOPPED_BY_USER);
        } else {
            failJobWhileDisconnected(job);
        }
        return current.error();
    }
    return (*current)->doJob(job);
}

std::expected<std::shared_ptr<DataSet>, ErrorObject> MarlekLink::getJobResultData(AbstractMeasurementJob& job)
{
    return forward<std::expected<std::shared_ptr<DataSet>, ErrorObject>>(
        [&](LinkJsonSession& current) { return current.getJobResultData(job); });
}

ErrorObject MarlekLink::waitForJobToFinish(AbstractMeasurementJob& job)
{
    return forward<ErrorObject>([&](LinkJsonSession& current) { return current.waitForJobToFinish(job); });
}

ErrorObject MarlekLink::checkJobParameters(AbstractMeasurementJob& job)
{
    return forward<ErrorObject>([&](LinkJsonSession& current) { return current.checkJobParameters(job); });
}

void MarlekLink::sendStop(QueueStopModeEnum mode)
{
    if (const auto current = sessionForWork()) {
        (*current)->sendStop(mode);
    }
}

void MarlekLink::updateSettings(SettingsSet& settings)
{
    const auto current = sessionForWork();
    if (current) {
        (*current)->updateSettings(settings);
        return;
    }
    // Outcomes of an earlier update must not read as the outcome of this one.
    for (auto& [name, setting] : settings) {
        setting.setSuccessfullyUpdated(false);
        setting.setUpdateFailureReason(ErrorObject(current.error()));
    }
}

std::expected<SettingsSet, ErrorObject> MarlekLink::getSettings()
{
    return forward<std::expected<SettingsSet, ErrorObject>>(
        [](LinkJsonSession& current) { return current.getAllSettings(); });
}

std::expected<std::vector<JobInfo>, ErrorObject> MarlekLink::getJobInfoList(bool excludeFinished)
{
    return forward<std::expected<std::vector<JobInfo>, ErrorObject>>(
        [&](LinkJsonSession& current) { return current.getJobInfoList(excludeFinished); });
}

std::expected<JobInfo, ErrorObject> MarlekLink::getJobInfo(AbstractMeasurementJob& job)
{
    return forward<std::expected<JobInfo, ErrorObject>>(
        [&](LinkJsonSession& current) { return current.getJobInfo(job); });
}

std::expected<WorkstationInfo, ErrorObject> MarlekLink::getWorkstationInfo()
{
    return forward<std::expected<WorkstationInfo, ErrorObject>>(
        [](LinkJsonSession& current) { return current.getWorkstationInfo(); });
}

std::expected<WorkstationStatus, ErrorObject> MarlekLink::getWorkstationStatus()
{
    return forward<std::expected<WorkstationStatus, ErrorObject>>(
        [](LinkJsonSession& current) { return current.getWorkstationStatus(); });
}

std::expected<WebsocketConnectionInfo, ErrorObject> MarlekLink::getOwnConnectionInfo()
{
    return forward<std::expected<WebsocketConnectionInfo, ErrorObject>>(
        [](LinkJsonSession& current) { return current.getOwnConnectionInfo(); });
}

std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> MarlekLink::getWorkstationConnectionList()
{
    return forward<std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject>>(
        [](LinkJsonSession& current) { return current.getWorkstationConnectionList(); });
}

ErrorObject MarlekLink::dropWorkstationConnection(const WebsocketConnectionInfo& info)
{
    return forward<ErrorObject>([&](LinkJsonSession& current) { return current.dropWorkstationConnection(info); });
}

std::expected<Resource, ErrorObject> MarlekLink::createResource(ResourceTypeEnum type, std::string_view name)
{
    return forward<std::expected<Resource, ErrorObject>>(
        [&](LinkJsonSession& current) { return current.createResource(type, name); });
}

std::expected<Resource, ErrorObject> MarlekLink::createResourceFromFile(ResourceTypeEnum type,
                                                                        const std::filesystem::path& path,
                                                                        std::string_view name)
{
    return forward<std::expected<Resource, ErrorObject>>(
        [&](LinkJsonSession& current) { return current.createResourceFromFile(type, path, name); });
}

ErrorObject MarlekLink::appendToResource(const Resource& resource, const std::vector<char>& content)
{
    return forward<ErrorObject>([&](LinkJsonSession& current) { return current.appendToResource(resource, content); });
}

ErrorObject MarlekLink::retrieveResource(const Resource& resource, std::vector<char>& output, std::size_t limit,
                                         std::size_t offset)
{
    return forward<ErrorObject>(
        [&](LinkJsonSession& current) { return current.retrieveResource(resource, output, limit, offset); });
}

ErrorObject MarlekLink::retrieveFullResource(Resource& resource, std::string& output, std::size_t maximumSize)
{
    return forward<ErrorObject>(
        [&](LinkJsonSession& current) { return current.retrieveFullResource(resource, output, maximumSize); });
}

ErrorObject MarlekLink::downloadResourceToFile(const Resource& resource, const std::filesystem::path& path)
{
    return forward<ErrorObject>(
        [&](LinkJsonSession& current) { return current.downloadResourceToFile(resource, path); });
}

ErrorObject MarlekLink::deleteResource(const Resource& resource)
{
    return forward<ErrorObject>([&](LinkJsonSession& current) { return current.deleteResource(resource); });
}

std::expected<std::vector<Resource>, ErrorObject> MarlekLink::getAvailableResources(ResourceTypeEnum type)
{
    return forward<std::expected<std::vector<Resource>, ErrorObject>>(
        [&](LinkJsonSession& current) { return current.getResourceList(type); });
}

ErrorObject MarlekLink::getUpdatedResourceInfo(Resource& resource)
{
    return forward<ErrorObject>([&](LinkJsonSession& current) { return current.getUpdatedResourceInfo(resource); });
}

void MarlekLink::setDestinationHost(std::string_view newHost, std::string_view newPort)
{
    if (const auto lock = lockOwn(*state)) {
        state->host = newHost;
        state->port = newPort;
    }
}

void MarlekLink::setHttpAuthenticationInfo(std::string_view newUser, std::string_view newPassword)
{
    if (const auto lock = lockOwn(*state)) {
        state->user = newUser;
        state->password = newPassword;
    }
}

void MarlekLink::setFlag(unsigned flag)
{
    if (!inheritedByFork(*state)) {
        state->flags |= flag;
    }
}

void MarlekLink::clearFlag(unsigned flag)
{
    if (!inheritedByFork(*state)) {
        state->flags &= ~flag;
    }
}

bool MarlekLink::testFlag(unsigned flag) const
{
    return hasFlags(*state, flag);
}

void MarlekLink::setRequestTimeout(std::chrono::milliseconds timeout)
{
    // The session only stores the value: under the lock, the session and
    // the link keep the same last value.
    if (const auto lock = lockOwn(*state)) {
        state->requestTimeout = timeout;
        if (state->session) {
            state->session->setRequestTimeout(timeout);
        }
    }
}

void MarlekLink::setConnectionTimeout(std::chrono::milliseconds timeout)
{
    if (const auto lock = lockOwn(*state)) {
        state->connectionTimeout = timeout;
    }
}

void MarlekLink::sslSetTlsConfiguration(const TlsConfiguration& configuration)
{
    if (const auto lock = lockOwn(*state)) {
        state->tlsConfiguration = configuration;
    }
}

void MarlekLink::sslSetTrustedCaFileList(const std::vector<std::string>& files)
{
    if (const auto lock = lockOwn(*state)) {
        state->tlsConfiguration.trusted_ca_files = files;
    }
}

void MarlekLink::sslSetTrustedCertFingerprintList(const std::vector<std::string>& fingerprints)
{
    if (const auto lock = lockOwn(*state)) {
        state->tlsConfiguration.trusted_cert_fingerprints = fingerprints;
    }
}

TlsVerificationResult MarlekLink::sslGetlastVerificationResult() const
{
    const auto lock = lockOwn(*state);
    return lock ? state->lastVerificationResult : TlsVerificationResult();
}

void MarlekLink::setEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    std::shared_ptr<LinkJsonSession> current;
    std::uint64_t registration = 0;
    {
        const auto lock = lockOwn(*state);
        if (!lock) {
            return;
        }
        state->eventHandlers.insert(handler);
        registration = ++state->handlerRegistrations;
        current = state->session;
    }
    // Outside the lock: the session waits for an event being dispatched.
    if (current) {
        current->setEventHandler(handler, registration);
    }
}

void MarlekLink::clearEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    // Let go of last: the handler's callable may hold the last reference to
    // this link.
    std::set<std::shared_ptr<MarlekLinkEventHandler>>::node_type removed;
    std::shared_ptr<LinkJsonSession> current;
    std::uint64_t registration = 0;
    {
        const auto lock = lockOwn(*state);
        if (!lock) {
            return;
        }
        removed = state->eventHandlers.extract(handler);
        registration = ++state->handlerRegistrations;
        current = state->session;
    }
    if (current) {
        current->clearEventHandler(handler, registration);
    }
}

bool MarlekLink::holdsEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler) const
{
    const auto lock = lockOwn(*state);
    return lock && state->eventHandlers.contains(handler);
}

void MarlekLink::setConnectionStatusCallback(const ConnectionStatusCallback& callback)
{
    // Copied before the lock: copying may need what the callable holds (a
    // Python callable needs the interpreter's lock).
    SharedStatusCallback fresh = callback ? std::make_shared<const ConnectionStatusCallback>(callback) : nullptr;
    SharedStatusCallback replaced;
    SharedStatusCallback replacedInSession;
    {
        // The session only swaps the pointer: under the lock, the link and
        // the session keep the same last callback.
        const auto lock = lockOwn(*state);
        if (!lock) {
            return;
        }
        replaced = std::exchange(state->connectionStatusCallback, fresh);
        if (state->session) {
            replacedInSession = state->session->exchangeConnectionStatusCallback(std::move(fresh));
        }
    }
    // The link's copy last: the old callable may hold the last reference to
    // this link, which is then gone.
    replacedInSession.reset();
    replaced.reset();
}

std::expected<WorkstationInfo, ErrorObject> MarlekLink::id(std::string_view host, std::string_view port,
                                                           std::chrono::milliseconds timeout)
{
    return LinkJsonSession::id(host, port, timeout);
}

std::expected<WorkstationInfo, ErrorObject> MarlekLink::id(std::string_view host, std::string_view port,
                                                           std::chrono::milliseconds timeout, std::stop_token stop)
{
    return LinkJsonSession::id(host, port, timeout, std::move(stop));
}

std::expected<WorkstationInfo, ErrorObject> MarlekLink::id(std::chrono::milliseconds timeout) const
{
    return id(timeout, std::stop_token());
}

std::expected<WorkstationInfo, ErrorObject> MarlekLink::id(std::chrono::milliseconds timeout,
                                                           std::stop_token stop) const
{
    std::string destinationHost;
    std::string destinationPort;
    // Its own share of the stop state: the link may be destroyed while the
    // request runs.
    std::stop_token shutDown;
    {
        const auto lock = lockOwn(*state);
        if (!lock) {
            return std::unexpected(notConnectedError());
        }
        if (state->shutDownRequested) {
            return std::unexpected(ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>());
        }
        destinationHost = state->host;
        destinationPort = state->port;
        shutDown = state->shutDownStop.get_token();
    }
    // Ended by the caller's stop request or by shutDown, whichever comes first.
    std::stop_source either;
    const std::stop_callback onCallerStop(stop, [&either] { either.request_stop(); });
    const std::stop_callback onShutDown(shutDown, [&either] { either.request_stop(); });
    return LinkJsonSession::id(destinationHost, destinationPort, timeout, either.get_token());
}

bool MarlekLink::isIpAddress(const std::string& text)
{
    return LinkJsonSession::isIpAddress(text);
}

std::string MarlekLink::getLibraryVersion()
{
    return LibraryVersion::getVersion();
}

unsigned MarlekLink::getSupportedProtocolVersion()
{
    return LibraryVersion::getProtocolVersion();
}

ErrorObject MarlekLink::datasetCastError()
{
    return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION, "an unexpected exception occured: {0}",
                       "dataset type cast failed");
}

void MarlekLink::failJobWhileDisconnected(AbstractMeasurementJob& job)
{
    job.setFailed(notConnectedError(), JobStatusDetailEnum::NOT_CONNECTED);
}
