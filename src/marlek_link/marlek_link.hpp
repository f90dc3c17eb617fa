#pragma once

#include "marlek_json_common/json_common/configuration/device/workstation_info.hpp"
#include "marlek_json_common/json_common/logging/error_object.hpp"
#include "marlek_json_common/json_common/resources/resource_types.hpp"
#include "marlek_link_json/jobs/common/jobinfo.hpp"
#include "marlek_link_json/jobs/control/settings/settings_set.hpp"
#include "marlek_link_json/link_ll_session_status.hpp"
#include "marlek_link_json/queue_stop_mode.hpp"
#include "marlek_link_json/request_timeout_limit.hpp"
#include "marlek_link_json/resource.hpp"
#include "marlek_link_json/tls_configuration.hpp"
#include "marlek_link_json/tls_verification_result.hpp"
#include "marlek_link_json/websocket_connection_info.hpp"
#include "marlek_link_json/workstation_status.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class AbstractMeasurementJob;
class DataSet;
class LinkJsonSession;
class MarlekLinkEventHandler;
struct LinkState;

// The public handle of one workstation. Until connect it only holds settings;
// each connect builds a fresh session from them, so every setting survives a
// reconnect while what lives in a session (pending work, registrations, the
// cached protocol version) does not. Without a session every operation
// answers "no network connection has been established yet" as a value.
//
// Every call may come from any thread; cancelPendingOperations is meant for
// one while another call blocks. connect and disconnect may run on several
// threads at once: the link has one session at a time, which a connect
// builds once every close under way has been waited for, replacing one that
// a connect on another thread built meanwhile as it replaces an ended one,
// and answering "already connected" where that one has connected. A cancel
// or a shut-down ends every connect under way, whichever thread made it.
//
// The event handlers and the status callback run on the session's threads,
// the status callback also on the thread of a let-go that reports the end;
// wherever they run they are the link's callbacks, for every rule below.
// They may change the link's registrations and settings, and disconnect or
// destroy the link.
//
// From the moment disconnect or the destructor is called (or connect
// replaces an ended session), no event handler of the link starts, not even
// one due for an event that has already arrived. The status callback hears
// each connection that was made as CONNECTED (also one still on its way as
// the let-go begins), then DISCONNECTED exactly once: a connection that the
// workstation dropped is reported ended once, whether its loss or the
// let-go reports it. DISCONNECTED never runs beside another callback of the
// link. On any thread but the link's own, a let-go waits for a callback of
// the link running on another thread to return, and for the close: unless
// its wait was ended (see InterruptibleWaits), it returns with DISCONNECTED
// heard, and the status callback is not called after it. On the link's own
// threads, in its own callbacks, it returns at once: no further handler of
// the link starts from then on, not even one due for the same event, and the
// connection is closed on a thread of its own once the callback has
// returned; a disconnect's DISCONNECTED is heard once, after the callback
// that let go has returned, never inside it. Of two let-gos at once, both
// wait for a running callback and for DISCONNECTED to return, whichever of
// their threads (or the connection's) reports it; the one that did not take
// the session then returns, the other once the close has ended. A close has
// not ended before its DISCONNECTED has returned: a connect builds the next
// session only then. A
// destructor that returns
// before the close (in the link's own callback, where the ring rule below lets it not
// wait, or once its wait was ended, see InterruptibleWaits) lets go of the
// status callback unheard: the link it may refer to is gone. A let-go also
// waits for the callbacks of the link's earlier sessions that an ended wait
// left running (a connect replacing a session whose callback still ran, a
// disconnect whose wait was ended), and then for the status callback to
// hear their end, but not for their closing handshake, which goes on by
// itself, also in another link's callback, where the ring rule lets it
// wait: a status callback hears an earlier connection's DISCONNECTED before
// a later one's CONNECTED.
//
// disconnect, the destructor and the registrations (setEventHandler,
// clearEventHandler), called on a thread that is in no link's callback, wait
// for a callback of the link that is running to return: such a thread must
// not hold a lock that the link's callbacks take, or both wait for good.
// Made from any link's callback, a registration never waits; a let-go waits
// as said above, except as the ring rule below says, and a lock that the
// caller holds across it and that the other link's callbacks take stays the
// caller's to order.
//
// The ring rule: a call made in a callback never waits for a thread that
// waits, in a callback of its own, for the calling thread, directly or
// through other links' callbacks (the callbacks of two links asking each
// other's links, or a longer ring). A let-go of another link whose running
// callback waits for an answer that only the calling thread reads, or is
// letting go of the calling thread's link, does as in the link's own
// callback: it returns at once, no further event handler of that link
// starts, and its connection is closed once the callback has returned. A
// call that would wait for an answer read by such a thread fails at once with
// UNEXPECTED_EXCEPTION rather than waiting out its time-out, so that the
// other callback returns and its answer is read.
//
// In a child made by fork, a link made before the fork is inert: its
// session's threads stayed behind in the parent, and one of them may have
// been changing the link at the fork. Every call returns at once without
// reading or writing anything of the link, as without a session: calls that
// need one answer "no network connection has been established yet", connect
// is refused with it, setters, registrations, shutDown and
// cancelPendingOperations change nothing, and disconnect and the destructor
// keep the inherited state for good instead of tearing it down. This holds
// on any number of the child's threads. Links made in the child work as
// usual.
class MarlekLink {
public:
    using ConnectionStatusCallback = std::function<void(MarlekLinkConnectionStatusEnum)>;

    MarlekLink(std::string_view host, std::string_view port, unsigned flags = 0, std::string_view user = {},
               std::string_view password = {});
    virtual ~MarlekLink();

    MarlekLink(const MarlekLink&) = delete;
    MarlekLink& operator=(const MarlekLink&) = delete;

    virtual ErrorObject connect();
    // Sends the close frame after the messages still queued and waits for
    // the workstation's answer, at most the closing-handshake limit of 30 s,
    // counted from the moment a running callback returned; then the
    // connection is cut.
    // Once the process exits, every close under way, wherever it runs, and
    // every later one gives the answer only a moment: a workstation that
    // never answers holds the exit a moment, not the limit.
    // The exit may be made inside a callback of the link (std::exit in the
    // status callback or an event handler, on whatever thread it runs): it
    // waits for no close that waits for that callback, which never returns.
    // That connection is left as it stands, ended with the process; its
    // status callback hears nothing more. A thread of the program that
    // waits meanwhile for the callback (a disconnect, say) waits on until
    // the process has ended.
    virtual void disconnect();
    // Without a session the job is marked failed (NOT_CONNECTED) first.
    // doJob and waitForJobToFinish never wait for a callback of the link
    // that runs, and cancelPendingOperations ends them at any moment: a job
    // whose start has not been written to the connection by then (a callback
    // keeps the connection's thread from writing, say) is not started.
    virtual ErrorObject doJob(AbstractMeasurementJob& job);
    virtual std::expected<std::shared_ptr<DataSet>, ErrorObject> getJobResultData(AbstractMeasurementJob& job);
    virtual ErrorObject waitForJobToFinish(AbstractMeasurementJob& job);
    virtual ErrorObject checkJobParameters(AbstractMeasurementJob& job);
    // Without a session nothing is sent.
    virtual void sendStop(QueueStopModeEnum mode);
    // Stores each setting's outcome in the set. Without a session every
    // setting is marked not updated, with the not-connected error.
    virtual void updateSettings(SettingsSet& settings);
    virtual std::expected<SettingsSet, ErrorObject> getSettings();
    virtual std::expected<std::vector<JobInfo>, ErrorObject> getJobInfoList(bool excludeFinished);
    virtual std::expected<JobInfo, ErrorObject> getJobInfo(AbstractMeasurementJob& job);
    virtual std::expected<WorkstationInfo, ErrorObject> getWorkstationInfo();
    virtual std::expected<WorkstationStatus, ErrorObject> getWorkstationStatus();
    virtual std::expected<WebsocketConnectionInfo, ErrorObject> getOwnConnectionInfo();
    virtual std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> getWorkstationConnectionList();
    virtual ErrorObject dropWorkstationConnection(const WebsocketConnectionInfo& info);
    virtual std::expected<Resource, ErrorObject> createResource(ResourceTypeEnum type, std::string_view name);
    virtual std::expected<Resource, ErrorObject> createResourceFromFile(ResourceTypeEnum type,
                                                                        const std::filesystem::path& path,
                                                                        std::string_view name);
    virtual ErrorObject appendToResource(const Resource& resource, const std::vector<char>& content);
    virtual ErrorObject retrieveResource(const Resource& resource, std::vector<char>& output, std::size_t limit,
                                         std::size_t offset);
    virtual ErrorObject retrieveFullResource(Resource& resource, std::string& output, std::size_t maximumSize);
    virtual ErrorObject downloadResourceToFile(const Resource& resource, const std::filesystem::path& path);
    virtual ErrorObject deleteResource(const Resource& resource);
    virtual std::expected<std::vector<Resource>, ErrorObject> getAvailableResources(ResourceTypeEnum type);
    virtual ErrorObject getUpdatedResourceInfo(Resource& resource);
    virtual MarlekLinkConnectionStatusEnum getConnectionStatus() const;
    virtual bool isConnected() const;

    // Ends every call that waits on this link, every connect under way
    // included (also its wait for a replaced session's running callback),
    // with STOPPED_MANUALLY; the link stays usable. A connect that begins
    // after it is not ended by it. Meant for another thread.
    // The waits of disconnect, the destructor and the registrations for a
    // running callback or the close, and id's, it does not end.
    void cancelPendingOperations();
    // Ends the link's work for good, for a host that is ending the process: every
    // call waiting on the link ends with STOPPED_MANUALLY (connect included), no
    // event handler or status callback of the link starts from then on, and
    // every call that would start work (connect, requests, jobs, downloads,
    // resource calls, the link's id) fails at once with STOPPED_MANUALLY. It
    // does not disconnect; a later disconnect or the destructor sends the close
    // frame but does not wait for the workstation's answer, which nothing
    // would read: a workstation that never answers holds it a moment, not the
    // closing-handshake limit. Idempotent; any thread; from callbacks too.
    void shutDown();

    // Settings; they take effect at the next connect unless said otherwise.
    void setDestinationHost(std::string_view host, std::string_view port);
    void setHttpAuthenticationInfo(std::string_view user, std::string_view password);
    void setFlag(unsigned flag);
    void clearFlag(unsigned flag);
    // True when every bit of flag is set.
    bool testFlag(unsigned flag) const;
    // Also applies to the current session at once. Taken as 0 below 0 and as
    // longestRequestTimeout (about 8 days) above it.
    void setRequestTimeout(std::chrono::milliseconds timeout);
    void setConnectionTimeout(std::chrono::milliseconds timeout);
    // Handed to the session only when USE_SSL is set.
    void sslSetTlsConfiguration(const TlsConfiguration& configuration);
    void sslSetTrustedCaFileList(const std::vector<std::string>& files);
    void sslSetTrustedCertFingerprintList(const std::vector<std::string>& fingerprints);
    // The outcome of the certificate check of the most recent connect as it
    // stood when that connect returned, as a copy: a connect on another
    // thread may replace it. An attempt records it once the workstation has
    // answered; after a connect that a cancel or an interrupt ended earlier,
    // it is the type's default.
    TlsVerificationResult sslGetlastVerificationResult() const;

    // A handler is kept once; setting it again registers it with the current
    // session again, which reports the duplicate itself. These three may be
    // called from any callback of this or another link and take effect in
    // the order made, without waiting for any session's dispatch there; on
    // a thread in no link's callback the two registrations wait for an
    // event of this link being dispatched (see above). A handler change made
    // while an event is being dispatched takes effect once that event has
    // reached all of its handlers.
    void setEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler);
    void clearEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler);
    // Whether the handler is registered, after every change that has
    // returned: what a binding that keeps its own copy of the registrations
    // checks them against.
    bool holdsEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler) const;
    // An empty function clears it. Also applies to the current session.
    void setConnectionStatusCallback(const ConnectionStatusCallback& callback);

    // The workstation's identity over one HTTP request, without a session.
    // A time-out of 0 sets no limit; a stop request ends the wait with
    // STOPPED_MANUALLY.
    static std::expected<WorkstationInfo, ErrorObject> id(std::string_view host, std::string_view port,
                                                          std::chrono::milliseconds timeout);
    static std::expected<WorkstationInfo, ErrorObject> id(std::string_view host, std::string_view port,
                                                          std::chrono::milliseconds timeout, std::stop_token stop);
    // The same with the link's host and port.
    std::expected<WorkstationInfo, ErrorObject> id(std::chrono::milliseconds timeout) const;
    std::expected<WorkstationInfo, ErrorObject> id(std::chrono::milliseconds timeout, std::stop_token stop) const;

    static bool isIpAddress(const std::string& host);
    static std::string getLibraryVersion();
    static unsigned getSupportedProtocolVersion();
    // What a caller reports when a dataset from getJobResultData is not of
    // the concrete type it expected.
    static ErrorObject datasetCastError();
    static void failJobWhileDisconnected(AbstractMeasurementJob& job);

protected:
    static ErrorObject notConnectedError();

private:
    using SharedStatusCallback = std::shared_ptr<const ConnectionStatusCallback>;

    std::shared_ptr<LinkJsonSession> currentSession() const;
    // The current session for a call that starts work, or why there is none:
    // STOPPED_MANUALLY once shut down, else the not-connected error.
    std::expected<std::shared_ptr<LinkJsonSession>, ErrorObject> sessionForWork() const;
    // Forwards to the current session, or answers why there is none.
    template <typename Result, typename Call>
    Result forward(Call&& call);
    // Never replaced: everything a call changes, held apart from the link,
    // which a callback may destroy while a call runs.
    const std::shared_ptr<LinkState> state;
};
