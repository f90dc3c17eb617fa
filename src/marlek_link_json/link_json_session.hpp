#pragma once

#include "marlek_json_common/json_common/configuration/device/workstation_info.hpp"
#include "marlek_json_common/json_common/jobs/joboptions.hpp"
#include "marlek_json_common/json_common/logging/error_object.hpp"
#include "marlek_json_common/json_common/resources/resource_types.hpp"
#include "marlek_link_json/events/event_type.hpp"
#include "marlek_link_json/fork_aware_mutex.hpp"
#include "marlek_link_json/jobs/common/jobinfo.hpp"
#include "marlek_link_json/jobs/control/settings/settings_set.hpp"
#include "marlek_link_json/link_ll_session_factory.hpp"
#include "marlek_link_json/link_ll_session_status.hpp"
#include "marlek_link_json/once_promise.hpp"
#include "marlek_link_json/queue_stop_mode.hpp"
#include "marlek_link_json/resource.hpp"
#include "marlek_link_json/session_timeouts.hpp"
#include "marlek_link_json/tls_configuration.hpp"
#include "marlek_link_json/tls_verification_result.hpp"
#include "marlek_link_json/websocket_connection_info.hpp"
#include "marlek_link_json/workstation_status.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/uuid/random_generator.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class AbstractMeasurementJob;
class DataSet;
class EventHandlerTable;
class MarlekLinkEventHandler;

// The JSON session of one connection to the workstation: correlates requests
// with replies, dispatches incoming messages, tracks pending jobs, downloads
// and time-outs, and fails everything pending when the connection drops or
// the caller cancels. One object serves one connection.
//
// In a child made by fork, a session made before the fork has no threads
// any more and its locks may be held by threads that stayed behind: every
// operation then answers CONNECTION_NOT_ESTABLISHED at once (a job fails,
// a request callback gets that failed reply), connecting is refused,
// disconnecting, cancelling and registering event callbacks do nothing, and
// destruction keeps what the parent's threads used instead of joining or
// locking anything.
//
// Threads: callers' threads (every public operation), the connect thread
// (owned and joined here), the low-level session's worker thread (incoming
// messages and status changes) and the watchdog thread, which runs the
// session's own I/O context with the time-outs from the start of a connect
// attempt until the attempt fails or the session disconnects: it already
// runs when the connection first reads CONNECTED.
//
// Request, job, operation and download callbacks are called, and every
// callable the session holds is let go of, outside the session's locks:
// they and their destructors may call the session again. Event callbacks run
// while their dispatch holds the handler table; they may register and remove event callbacks:
// that takes effect once the current message has reached all of its
// callbacks. Once the session is silenced (see silence), no event callback
// starts, the rest of the current message's included, and the status
// callback hears only the connection's end. Nothing that
// waits for the workstation's
// answer can run on the session's own threads (the answer would have to
// arrive on them): such calls fail there at once (see answerCannotArrive).
class LinkJsonSession {
public:
    enum class CancellationReason : std::uint32_t {
        CONNECTION_CLOSED = 0,
        CANCELLED_BY_USER = 1,
    };

    using StatusCallback = std::function<void(MarlekLinkConnectionStatusEnum)>;
    using ReplyCallback = std::function<void(const boost::json::object&)>;
    using EventCallback = std::function<void(const boost::json::object&)>;
    using PendingOperation = std::function<void(CancellationReason)>;
    using DownloadCallback = std::function<void(std::string&&, std::optional<ErrorObject>)>;

    struct PendingJob {
        ReplyCallback callback;
        AbstractMeasurementJob* job = nullptr; // never owned
    };

    // A running time-out, so that it can be cancelled once it is no longer
    // needed.
    using PendingTimeout = SessionTimeouts::Pending;

    static const boost::json::string JOB_STATUS_FAILED;
    static const boost::json::string JOB_STATUS_DETAIL_CONNECTION_LOSS;
    static const boost::json::string JOB_STATUS_DETAIL_STOPPED_BY_USER;
    static const boost::json::string JOB_STATUS_DETAIL_FAILED_TO_CREATE;

    // Takes ownership of the factory.
    explicit LinkJsonSession(LinkLlSessionAbstractFactory* factory);
    LinkJsonSession(std::string_view host, std::string_view port, std::uint32_t flags, std::string_view user,
                    std::string_view password);
    ~LinkJsonSession();
    // The session of a link. A session that a thread exiting the process
    // stays inside (a callback of it that calls std::exit) is never
    // destroyed, whoever lets go of it last: the exiting thread's frames,
    // and the connection's worker it may be, still use all of it.
    static std::shared_ptr<LinkJsonSession> makeShared(std::string_view host, std::string_view port,
                                                       std::uint32_t flags, std::string_view user,
                                                       std::string_view password);

    LinkJsonSession(const LinkJsonSession&) = delete;
    LinkJsonSession& operator=(const LinkJsonSession&) = delete;

    // Connection. cancelPendingOperations also ends an attempt in progress:
    // its outcome is then STOPPED_MANUALLY, as it is at once where stop has
    // been requested already.
    std::future<ErrorObject> asyncConnect(const std::stop_token& stop = {});
    ErrorObject connect();
    // A stop request ends the attempt the same way, at once, also one made
    // before the attempt began: the outcome is then STOPPED_MANUALLY unless
    // the attempt had connected before the request. What is left of the
    // attempt, a connection it made meanwhile included, ends with the
    // session's close (disconnect, close), which the caller makes.
    ErrorObject connect(std::stop_token stop);
    void disconnect();
    // As disconnect, but the wait for the close ends when the calling
    // thread's interruptible waits end (InterruptibleWaits): false then, the
    // close going on on the connection's thread; a later disconnect waits
    // for the rest.
    bool close();
    // For a let-go of the link while another thread closes the session:
    // waits, as close does, until no handler of the connection runs any
    // more, the close begun (none without a connection); false when the
    // wait was ended.
    bool awaitCallbacksReturned();
    // Then the status callback hears the connection's end here, when it
    // is due and nobody has reported it, or this waits, as close does,
    // until the report under way has returned; false when the wait was
    // ended.
    bool hearEnd();
    // From now on the close, also one under way, gives the workstation's
    // answer to the close frame only a moment: for a process that is
    // ending. Any thread.
    void stopAwaitingCloseAnswer();
    void startWatchdog();
    void stopWatchdog();
    void updateConnectionStatus(MarlekLinkConnectionStatusEnum status);
    MarlekLinkConnectionStatusEnum getConnectionStatus() const;
    void setConnectionStatusCallback(const StatusCallback& callback);
    // The same for the link, which shares one callable with the session:
    // the replaced one (null for none) is handed back, to be let go of
    // once the caller holds no lock of its own.
    [[nodiscard]] std::shared_ptr<const StatusCallback>
    exchangeConnectionStatusCallback(std::shared_ptr<const StatusCallback> callback);
    // Kept within [0, longestRequestTimeout].
    void setRequestTimeout(std::chrono::milliseconds timeout);
    // Any value: a connection time-out beyond the clock's range never ends.
    void setConnectionTimeout(std::chrono::milliseconds timeout);
    static bool isIpAddress(const std::string& host);
    // True while the calling thread runs on behalf of a session: incoming
    // messages, status changes or time-outs, and so every callback they
    // call.
    static bool inSessionCallback();
    // True while the calling thread runs on behalf of this session.
    // Disconnecting or destroying it there would join the very thread that
    // waits for the caller to return.
    bool runsOnThisThread() const;
    // From now on no event callback of the session starts, also one due for
    // the message being dispatched; the status callback still hears a
    // connection that was made as CONNECTED, then DISCONNECTED once (see
    // statusHeard), and no connect attempt starts: the first step of every
    // let-go, before any wait for the session's threads.
    void silence();
    // Whether a thread exiting the process stays inside work for the
    // session (exitStaysInside): its closes never end.
    bool leftToTheExit() const { return exitInside; }
    // Names the session for as long as the process lives: no later session
    // has this number, whatever address it is made at.
    std::uint64_t identity() const { return sessionIdentity; }

    // Requests and replies. A time-out below 1 means the session's request
    // time-out. Every callback is called exactly once: with the real reply
    // or with a made-up failed one.
    static bool wasSuccessful(const boost::json::object& reply);
    static ErrorObject getError(const boost::json::object& reply);
    void sendRequest(boost::json::object request, const ReplyCallback& callback, int timeout);
    boost::json::object sendRequest(const boost::json::object& request, int timeout);
    void sendRawRequest(const boost::json::string& requestId, const std::string& text, const ReplyCallback& callback,
                        int timeout);
    // False when the session is shut down: the callback then has had its
    // failed reply (STOPPED_MANUALLY) and nothing is to be sent.
    bool addPendingRequest(const boost::json::string& requestId, ReplyCallback callback, int timeout);
    void resolvePendingRequest(const boost::json::string& requestId, const boost::json::object& reply);
    void addRequestTimeout(boost::json::string requestId, int timeout);
    boost::json::string makeRequestId();
    void cancelPendingOperations();
    // Cancels as cancelPendingOperations does, silences the session, and
    // from then on refuses every connect, request, job, wait and download
    // with STOPPED_MANUALLY. For good, for a process that is ending: it does
    // not disconnect, and a later disconnect sends the close frame without
    // waiting for an answer that nothing would read (see
    // AbstractLinkLlSession::stopAwaitingCloseAnswer).
    void shutDown();
    void cancelAllPendingOperations(CancellationReason reason);
    // Once the session is shut down, the operation is called at once instead.
    void addPendingOperation(const std::shared_ptr<PendingOperation>& operation);
    void deletePendingOperation(const std::shared_ptr<PendingOperation>& operation);

    // The table of running jobs; the job operations build on these.
    // False when the session is shut down: the callback then has had its
    // made-up completion.
    bool addPendingJob(const boost::json::string& requestId, ReplyCallback callback, AbstractMeasurementJob* job);
    void resolvePendingJob(const boost::json::string& requestId, const boost::json::object& completion);

    // Running jobs. A job's start REPLY accepts or refuses it, a later
    // JOB_DONE ends it; every run ends exactly once, failures included (a
    // refused, unanswered or cancelled start, a lost connection) as a
    // made-up completion. The session refers to the job until its completion
    // callback has run: a job handed to the callback forms must outlive that.
    // Completion callbacks run on the worker thread, the watchdog thread, the
    // calling thread, or the cancelling thread.
    void doControlJob(const std::string& type, const boost::json::object& parameters, const ReplyCallback& callback,
                      const boost::json::array& stopConditions, const boost::json::object& metaData,
                      const JobOptions& options, AbstractMeasurementJob* job);
    boost::json::object doControlJob(const std::string& type, const boost::json::object& parameters,
                                     const boost::json::array& stopConditions, const boost::json::object& metaData,
                                     const JobOptions& options, AbstractMeasurementJob* job);
    void doControlJob(AbstractMeasurementJob& job, const ReplyCallback& callback, const boost::json::object& metaData);
    // Hands the completion to the job's processJobResult, which may raise on
    // the workstation's content.
    boost::json::object doControlJob(AbstractMeasurementJob& job);
    // Runs the job to its end with its live data delivered; the error of its
    // last job information. Never raises on the workstation's content: a
    // completion that cannot be read fails the job with JSON_MALFORMED, one
    // whose content does not decode with RESOURCE_CONTENT_INVALID.
    ErrorObject doJob(AbstractMeasurementJob& job);
    // Starts the job and returns once the request is handed over; only the
    // callback learns of the completion, and no live data reach the job.
    void doJobAsync(AbstractMeasurementJob& job, const ReplyCallback& callback);
    // Waits for the end of the job known by the job's last job id, which may
    // have been started by another client.
    ErrorObject waitForJobToFinish(AbstractMeasurementJob& job);
    void updatePendingJob(const boost::json::string& requestId, const boost::json::object& jobInfo);

    // Incoming messages, called on the low-level session's worker thread.
    // They never throw: bad content and failing callbacks cost one line on
    // the standard error stream and only the message concerned.
    void dispatchIncommingJson(const std::string& text);
    void dispatchIncommingBinary(std::string&& data);
    void handleEvent(const boost::json::object& message);
    void handleReply(const boost::json::object& message);
    void handleJobDone(const boost::json::object& message);

    // Event callbacks, run on the worker thread while a dispatch holds the
    // handler table (EventHandlerTable). Called from one of them, these
    // take effect when the current dispatch ends.
    // Called on a thread of any session (a callback of another link, say)
    // while this one dispatches, they return at once and take effect when
    // this dispatch ends. Elsewhere they wait for the dispatch that is
    // running, which applies them as it ends, before the next one starts;
    // within the thread's interruptible waits (InterruptibleWaits), an
    // ended wait leaves the change to that dispatch. Changes made on one
    // thread take effect in the order made, and before the next dispatch
    // that thread makes.
    void setEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler);
    void setEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback);
    void clearEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler);
    void clearEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback);
    // Removes a callback without waiting for a dispatch that is running:
    // from the return on it is not called, and it is let go of once that
    // dispatch has ended. For the session's own handlers of a job or a wait,
    // whose caller must return even while a callback does not.
    void silenceEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback);
    void silenceEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler);
    // Registers a callback of a job this thread is about to start, without
    // waiting for a dispatch that is running: that dispatch applies it as
    // it ends, before any event of a job started after the return.
    void setJobEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback);
    // The same for the link, with the number the link gave the registration:
    // one that arrives after a later one of the same handler object is
    // ignored, so that registrations racing from several threads of the
    // link end as the link recorded them.
    void setEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler, std::uint64_t registration);
    void clearEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler, std::uint64_t registration);
    // Starts the session with the link's handlers, whose registrations are
    // numbered up to latestRegistration; each later one comes through
    // setEventHandler or clearEventHandler once. Only before the session is
    // shared.
    void startWithHandlers(const std::set<std::shared_ptr<MarlekLinkEventHandler>>& handlers,
                           std::uint64_t latestRegistration);

    // Resources.
    std::expected<std::vector<Resource>, ErrorObject> getResourceList(ResourceTypeEnum type);
    Resource createResource(ResourceTypeEnum type, std::string_view name);
    // An invalid handle when the file does not open or the workstation refuses
    // the resource; the upload's error when the content could not be read or
    // appended (the resource is then deleted again). A device is refused
    // unasked (FILE_COULD_NOT_BE_OPENED); a FIFO is read as its writer
    // writes, and the resource made only once the writer has come. Here and
    // in downloadResourceToFile, a cancellation also ends a wait for a FIFO's
    // other end, its data or room in it.
    std::expected<Resource, ErrorObject> createResourceFromFile(ResourceTypeEnum type,
                                                                const std::filesystem::path& path,
                                                                std::string_view name);
    ErrorObject appendToResource(const Resource& resource, const std::vector<char>& content);
    // Limit 0 reads to the end, but not beyond the handle's size when known;
    // more data than asked for is RESOURCE_CONTENT_INVALID.
    ErrorObject retrieveResource(const Resource& resource, std::vector<char>& output, std::size_t limit,
                                 std::size_t offset);
    // Content beyond the maximum, or without one beyond the resource's size,
    // is RESOURCE_CONTENT_INVALID.
    ErrorObject retrieveFullResource(Resource& resource, std::string& output, std::size_t maximumSize);
    ErrorObject downloadResourceToFile(const Resource& resource, const std::filesystem::path& path);
    ErrorObject deleteResource(const Resource& resource);
    ErrorObject getUpdatedResourceInfo(Resource& resource);
    void setPendingDownload(const std::shared_ptr<DownloadCallback>& callback);
    void deletePendingDownload();

    // Queries, settings and connections: blocking exchanges with the
    // session's request time-out. A time-out or a lost connection comes back
    // as the failed reply's error, like any refusal by the workstation.
    // Identity over plain HTTP, without a session; a time-out of 0 sets no
    // limit.
    static std::expected<WorkstationInfo, ErrorObject> id(std::string_view host, std::string_view port,
                                                          std::chrono::milliseconds timeout);
    // A stop request ends the wait with STOPPED_MANUALLY.
    static std::expected<WorkstationInfo, ErrorObject> id(std::string_view host, std::string_view port,
                                                          std::chrono::milliseconds timeout, std::stop_token stop);
    std::expected<WorkstationInfo, ErrorObject> getWorkstationInfo();
    // Raises boost::system::system_error when the status does not read.
    std::expected<WorkstationStatus, ErrorObject> getWorkstationStatus();
    // The workstation's current information on the job; the job keeps its own.
    std::expected<JobInfo, ErrorObject> getJobInfo(AbstractMeasurementJob& job);
    std::expected<std::vector<JobInfo>, ErrorObject> getJobInfoList(bool excludeFinished);
    ErrorObject checkJobParameters(AbstractMeasurementJob& job);
    // Nothing comes back; a stop that cannot be sent costs one line on the
    // standard error stream.
    void sendStop(QueueStopModeEnum mode);
    // Integers beyond 32 bits are left out of the set (see settingsSetFromJson).
    std::expected<SettingsSet, ErrorObject> getAllSettings();
    // The outcome of each setting is stored in the set; returns the reply.
    boost::json::object updateSettings(SettingsSet& settings);
    static void updateSettingsVector(const boost::json::object& reply, SettingsSet& settings);
    // Both raise boost::system::system_error when a connection does not read.
    std::expected<WebsocketConnectionInfo, ErrorObject> getOwnConnectionInfo();
    std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> getWorkstationConnectionList();
    ErrorObject dropWorkstationConnection(const WebsocketConnectionInfo& info);

    // Job result data. The dataset is a DcDataset or an EisDataset whose job
    // information is the one stored with the result, not the job's own.
    std::expected<std::shared_ptr<DataSet>, ErrorObject> getJobResultData(AbstractMeasurementJob& job);
    // The workstation's protocol version, 0 when it cannot be read. Only a
    // version actually read is kept for the connection: a failed query is
    // asked again next time, so that one time-out cannot make every later
    // impedance result of the connection decode with the wrong layout.
    std::uint64_t getDeviceProtocolVersion();

    // Written by the link before connect; read by the connect.
    TlsConfiguration tlsConfiguration;
    // The outcome of the certificate check of the latest attempt over TLS
    // as it stood when the attempt's outcome was decided (the type's
    // default before any, and in a child made by fork). A cancelled attempt
    // goes on until the close; what it finds after connect has returned is
    // not reported. Any thread.
    TlsVerificationResult getLastVerificationResult() const;

private:
    // A made-up failed REPLY for requestId.
    static boost::json::object makeFailedReply(const boost::json::string& requestId, const ErrorObject& error);
    // A made-up failed JOB_DONE for a job that ends without the workstation.
    static boost::json::object makeEndedJobCompletion(const boost::json::string& requestId,
                                                      const AbstractMeasurementJob* job, const boost::json::value& error,
                                                      const boost::json::string& statusDetail);
    static std::string serialize(const boost::json::object& message);
    void failRequestAtOnce(const boost::json::string& requestId, const ErrorObject& error);
    // The job forms with the number of user cancellations the caller saw
    // when it began: a start that finds a later one counted is not sent and
    // ends as FAILED_TO_CREATE with STOPPED_MANUALLY.
    void startJob(const std::string& type, const boost::json::object& parameters, const ReplyCallback& callback,
                  const boost::json::array& stopConditions, const boost::json::object& metaData,
                  const JobOptions& options, AbstractMeasurementJob* job, std::uint64_t cancellationsBefore);
    boost::json::object awaitJob(const std::string& type, const boost::json::object& parameters,
                                 const boost::json::array& stopConditions, const boost::json::object& metaData,
                                 const JobOptions& options, AbstractMeasurementJob* job,
                                 std::uint64_t cancellationsBefore);
    boost::json::object runJob(AbstractMeasurementJob& job, std::uint64_t cancellationsBefore);
    // True while the start request is unanswered and not failed.
    bool startStillPending(const boost::json::string& requestId);
    // With stillWanted, the text is dropped when that answers false on the
    // worker thread before the text is written.
    void sendText(const boost::json::string& requestId, const std::string& text,
                  std::function<bool()> stillWanted = {});
    // Runs onExpiry on the watchdog thread after the wait, unless the
    // watchdog stops or the time-out is cancelled first. Does nothing and
    // returns null while the watchdog is not running.
    std::shared_ptr<PendingTimeout> startTimeout(std::chrono::milliseconds wait, std::function<void()> onExpiry);
    void cancelTimeout(const std::shared_ptr<PendingTimeout>& timeout);
    void runConnectTask(const std::shared_ptr<OncePromise<ErrorObject>>& outcome,
                        std::future<MarlekLinkServiceStatusEnum> pendingOutcome);
    ErrorObject connectResult(MarlekLinkServiceStatusEnum status) const;
    void cancelConnectAttempt();
    void endConnectAttempt();
    // disconnect and close.
    bool closeSession(bool interruptible);
    // Closes the low-level session, under the transition lock; false when
    // an interruptible close was ended early.
    bool closeLowLevelSession(bool interruptible);
    bool disposeLowLevelSession(bool interruptible);
    // Whether the status callback hears this status (see silence).
    bool statusHeard(MarlekLinkConnectionStatusEnum status);
    // Work for the session on the calling thread where its callbacks may
    // run (SessionThreadScope), of which an exit of the process made inside
    // gives up what others wait for (exitStaysInside).
    class CallbackScope;
    // By the exit, on its thread, inside work for the session: the session
    // reports nothing more, a report of its end that this thread was making
    // is abandoned (the closes that the exit joins stop waiting for it), and
    // the session is kept for good (makeShared).
    void exitStaysInside();
    void installStatusLambda();
    void notifyStatusCallback(MarlekLinkConnectionStatusEnum status);
    void callEventCallbacks(EventTypeEnum type, const boost::json::object& message);
    // True in a child made by fork after the session was made. There the
    // session connects no more, neither stops nor waits for its threads
    // (they stayed in the parent), and leaves the parent's pending waits
    // alone; everything else finds no connection and answers so.
    bool inheritedByFork() const;
    // The low-level session, or none in a child made by fork; under
    // llSessionMutex.
    AbstractLinkLlSession* liveLlSession() const;
    // Where every registration meets the handler table: the change, given
    // the table, unless in a child made by fork.
    template <typename Change>
    void changeRegistrations(Change&& change);
    static ErrorObject notConnectedError();
    // The error of a call that would wait for an answer on a thread of this
    // session (incoming messages, status changes, time-outs), where the
    // answer or its time-out can never arrive; empty elsewhere.
    std::optional<ErrorObject> answerCannotArrive() const;
    // The error of a call that would close a ring of waits (the ring rule,
    // see MarlekLink).
    static ErrorObject answersWaitForEachOther();
    // The version, or why it could not be read.
    std::expected<std::uint64_t, ErrorObject> readDeviceProtocolVersion();
    static boost::json::object resourceRequest(ResourceTypeEnum type, std::string_view verb, boost::json::object keys);
    boost::json::object sendResourceRequest(ResourceTypeEnum type, std::string_view verb,
                                            boost::json::object keys, int timeout = -1);

    std::unique_ptr<LinkLlSessionAbstractFactory> factory;
    AbstractLinkLlSession* llSession = nullptr;
    // Guards the pointer, not the session: a request or stop sent from one
    // thread while another disconnects must not use a deleted session.
    // Sending only queues, so it may run under the lock; callbacks never do.
    mutable ForkAwareMutex llSessionMutex;
    std::optional<std::uint64_t> cachedProtocolVersion;
    // Guards the cache between callers; disconnect, which clears it, never
    // runs concurrently with requests.
    ForkAwareMutex protocolVersionMutex;
    ForkAwareMutex requestIdGeneratorMutex;
    boost::uuids::random_generator requestIdGenerator;

    struct PendingRequest {
        ReplyCallback callback;
        // Cancelled when the request is resolved: a burst of answered
        // requests must not leave thousands of timers running.
        std::shared_ptr<PendingTimeout> timeout;
    };
    ForkAwareMutex pendingRequestsMutex;
    std::map<boost::json::string, PendingRequest> pendingRequests;
    ForkAwareMutex pendingJobsMutex;
    std::map<boost::json::string, PendingJob> pendingJobs;
    // Held by pointer: the table's class is the library's own.
    const std::unique_ptr<EventHandlerTable> eventHandlerTable;
    ForkAwareMutex pendingDownloadMutex;
    std::shared_ptr<DownloadCallback> pendingDownload;
    ForkAwareMutex pendingOperationsMutex;
    // Counted by cancelPendingOperations before it empties the tables.
    std::atomic<std::uint64_t> userCancellations{0};
    std::set<std::shared_ptr<PendingOperation>> pendingOperations;
    // Held for a whole full download, so that a second one cannot replace
    // the first one's receiver and leave it waiting.
    ForkAwareMutex fullDownloadMutex;

    std::atomic<std::chrono::milliseconds> requestTimeout{std::chrono::milliseconds(1000)};
    std::atomic<std::chrono::milliseconds> connectionTimeout{std::chrono::milliseconds(1500)};

    // Held by pointer, like the time-outs, so that a child made by fork can
    // keep them instead of destroying what the parent's threads used.
    std::unique_ptr<boost::asio::io_context> ioContext = std::make_unique<boost::asio::io_context>();
    std::unique_ptr<std::thread> watchdogThread;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> workGuard;
    ForkAwareMutex watchdogMutex;
    // Open while the watchdog runs, so that no time-out is started behind
    // its stop and none can hold its join.
    std::unique_ptr<SessionTimeouts> timeouts = std::make_unique<SessionTimeouts>(*ioContext);

    // Held by connecting and disconnecting, each a whole, so that the two
    // never change the low-level session or the threads under each other;
    // never held while waiting for an answer.
    ForkAwareMutex transitionMutex;
    // Guards connectThread, connectOutcome and lastVerificationResult: the
    // attempt is started on the caller's thread while a status callback may
    // already tear the session down, or a cancellation end the attempt, on
    // another one.
    mutable ForkAwareMutex connectThreadMutex;
    std::thread connectThread;
    // The outcome of the latest attempt; the first of its connect thread and
    // a cancellation to offer one decides it.
    std::shared_ptr<OncePromise<ErrorObject>> connectOutcome;
    // Recorded by the connect thread only while its attempt's outcome is
    // undecided, and a cancellation decides under the same lock: connect's
    // caller reads the result as of the return, also while the thread runs.
    TlsVerificationResult lastVerificationResult;
    std::atomic<bool> connectInProgress{false};
    // Set once by shutDown, before it empties the tables; every table, and
    // the start of a connect attempt, reads it under its own lock.
    std::atomic<bool> shutDownRequested{false};
    // Read before each event callback and status callback.
    std::atomic<bool> silenced{false};
    // Whether the connection was made, and whether its end was reported,
    // by the connection's thread or by a let-go's close: its one
    // DISCONNECTED (see statusHeard).
    std::atomic<bool> connectionReported{false};
    std::atomic<bool> disconnectionReported{false};
    // Set while the status callback hears the end, by endHearer; under
    // endReportMutex. Abandoned when that thread exits the process inside
    // the callback (exitStaysInside).
    std::mutex endReportMutex;
    std::condition_variable_any endReportChanged;
    bool endBeingHeard = false;
    std::thread::id endHearer;
    bool endReportAbandoned = false;
    // Set once by exitStaysInside.
    std::atomic<bool> exitInside{false};
    // Set once by stopAwaitingCloseAnswer.
    std::atomic<bool> closeAnswerUnawaited{false};
    const std::uint64_t sessionIdentity;

    ForkAwareMutex statusCallbackMutex;
    std::shared_ptr<const StatusCallback> connectionStatusCallback;

};
