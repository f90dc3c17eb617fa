/*
 * Keeps the bookkeeping behind every request, job, operation and download of the session. Each
 * request gets a fresh UUID id and goes into pendingRequests with its callback and time-out before
 * its text is sent. Whichever path first removes the entry under the lock calls the callback: the
 * reply, the time-out, a failed send or a cancellation. Later attempts find nothing to resolve.
 * The blocking sendRequest wraps the callback form in a promise. shutDown sets shutDownRequested
 * so the tables refuse new entries, then empties each table by swapping it out under its own mutex
 * and calls the removed callbacks outside that lock.
 */
#include "marlek_link_json/link_json_session.hpp"

#include "marlek_process/wait_for_graph.hpp"

#include "marlek_json_common/json_common/logging/error_factory_json.hpp"
#include "marlek_json_common/json_common/logging/error_object_json.hpp"
#include "marlek_link_json/jobs/abstract_measurementjob.hpp"
#include "marlek_link_json/jobs/common/jobinfo.hpp"

#include <boost/json.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <exception>
#include <iostream>

namespace {

// Cancellation calls foreign callbacks with a table locked: one that throws
// must neither leave the lock held nor stop the others from being told.
template <typename Call>
void callContained(const char* what, Call&& call) noexcept
{
    // noexcept together with a catch-all means a throwing callback is only logged to std::cerr.
    try {
        call();
    } catch (const std::exception& e) {
        std::cerr << what << " failed: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << what << " failed" << std::endl;
    }
}

} // namespace

// Only the exact string "SUCCESS" counts; a missing or non-string status is a failure.
bool LinkJsonSession::wasSuccessful(const boost::json::object& reply)
{
    const auto* status = reply.if_contains("status");
    return status && status->is_string() && status->get_string() == "SUCCESS";
}

// value_to is not guarded, so an error object it cannot convert throws to the caller.
ErrorObject LinkJsonSession::getError(const boost::json::object& reply)
{
    const auto* error = reply.if_contains("error");
    if (error && error->is_object()) {
        return boost::json::value_to<ErrorObject>(*error);
    }
    return ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "an unknown error occured");
}

// Failures made on this side have the shape of a workstation reply, so callers read them like any
// other failed reply.
boost::json::object LinkJsonSession::makeFailedReply(const boost::json::string& requestId, const ErrorObject& error)
{
    return boost::json::object{
        {"type", "REPLY"},
        {"request_id", requestId},
        {"status", "FAILED"},
        {"error", ErrorFactory::makeJsonError(error)},
    };
}

// Infinity and NaN values are written out as literals rather than replaced with substitutes.
std::string LinkJsonSession::serialize(const boost::json::object& message)
{
    boost::json::serialize_options options;
    options.allow_infinity_and_nan = true;
    return boost::json::serialize(message, options);
}

boost::json::string LinkJsonSession::makeRequestId()
{
    boost::uuids::uuid id;
    {
        // The generator is shared by threads, so only the draw is done under the mutex; formatting
        // happens outside it.
        std::lock_guard lock(requestIdGeneratorMutex);
        id = requestIdGenerator();
    }
    return boost::json::string(boost::uuids::to_string(id));
}

void LinkJsonSession::sendRequest(boost::json::object request, const ReplyCallback& callback, int timeout)
{
    // A time-out below 1 ms, such as the 0 passed by the query methods, is replaced by the
    // session's request time-out.
    if (timeout < 1) {
        timeout = static_cast<int>(requestTimeout.load().count());
    }
    const boost::json::string requestId = makeRequestId();
    // The entry exists before the text goes out, so a reply that arrives at once finds it. After
    // shut-down the callback has already been called with STOPPED_MANUALLY and nothing is sent.
    if (!addPendingRequest(requestId, callback, timeout)) {
        return;
    }
    // The request is taken by value, so the caller's object is left without a request_id.
    request["request_id"] = requestId;
    sendText(requestId, serialize(request));
}

boost::json::object LinkJsonSession::sendRequest(const boost::json::object& request, int timeout)
{
    // Requests that could never be answered fail at once, under a fresh id that is never sent.
    if (const auto error = answerCannotArrive()) {
        return makeFailedReply(makeRequestId(), *error);
    }
    // This thread's wait for the session's answer is registered for as long as the call blocks.
    const WaitForGraph::AnswerWait answer(sessionIdentity);
    // If this wait would close a ring of answer waits, a failed reply is returned instead of
    // blocking.
    if (answer.closesRing()) {
        return makeFailedReply(makeRequestId(), answersWaitForEachOther());
    }
    std::promise<boost::json::object> reply;
    auto future = reply.get_future();
    // The promise lives in this frame. future.get() returns only after one of the resolving paths
    // has called the callback.
    sendRequest(request, [&reply](const boost::json::object& message) { reply.set_value(message); }, timeout);
    return future.get();
}

void LinkJsonSession::sendRawRequest(const boost::json::string& requestId, const std::string& text,
                                     const ReplyCallback& callback, int timeout)
{
    // Unlike sendRequest, the time-out is used as given, and the text must already carry
    // requestId.
    if (addPendingRequest(requestId, callback, timeout)) {
        sendText(requestId, text);
    }
}

void LinkJsonSession::sendText(const boost::json::string& requestId, const std::string& text,
                               std::function<bool()> stillWanted)
{
    // A low-level session that has not connected would take the message into
    // a queue that nobody sends; one that reads CONNECTED takes it at once.
    bool established = false;
    bool sent = false;
    {
        std::lock_guard lock(llSessionMutex);
        AbstractLinkLlSession* const connection = liveLlSession();
        established = connection && connection->hasConnected();
        // send is tried only on a connection that reports it has connected.
        sent = established && connection->send(text, std::move(stillWanted));
    }
    // Failing runs the request's callback, so outside the lock.
    if (!established) {
        // A connection that is missing or not yet established, and one that refused the text, fail
        // with different codes.
        failRequestAtOnce(requestId, ErrorFactory::makeError<ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED>());
    } else if (!sent) {
        failRequestAtOnce(requestId, ErrorFactory::makeError<ErrorCodeEnum::CONNECTION_BROKEN>());
    }
}

void LinkJsonSession::failRequestAtOnce(const boost::json::string& requestId, const ErrorObject& error)
{
    // Goes through the table, so if a reply or time-out took the entry first, nothing more
    // happens.
    resolvePendingRequest(requestId, makeFailedReply(requestId, error));
}

// A second registration under the same id replaces the first. The replaced callback is never
// called, and its time-out is cancelled.
bool LinkJsonSession::addPendingRequest(const boost::json::string& requestId, ReplyCallback callback, int timeout)
{
    PendingRequest replaced; // let go of outside the lock
    bool refused = false;
    {
        std::lock_guard lock(pendingRequestsMutex);
        refused = shutDownRequested;
        if (!refused) {
            auto [entry, added] = pendingRequests.try_emplace(requestId);
            // The callback is moved only on this branch, so a refused callback is still valid
            // below. The timeout field stays null until addRequestTimeout fills it.
            replaced = std::exchange(entry->second, PendingRequest{std::move(callback), nullptr});
        }
    }
    if (refused) {
        if (callback) {
            callback(makeFailedReply(requestId, ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>()));
        }
        return false;
    }
    cancelTimeout(replaced.timeout);
    // Started after the entry exists, so its expiry can find and fail it.
    addRequestTimeout(requestId, timeout);
    return true;
}

void LinkJsonSession::resolvePendingRequest(const boost::json::string& requestId, const boost::json::object& reply)
{
    PendingRequest pending;
    {
        std::lock_guard lock(pendingRequestsMutex);
        const auto entry = pendingRequests.find(requestId);
        if (entry == pendingRequests.end()) {
            // An unknown id, such as a reply that came after its time-out, is ignored.
            return;
        }
        pending = std::move(entry->second);
        pendingRequests.erase(entry);
    }
    cancelTimeout(pending.timeout);
    if (pending.callback) {
        pending.callback(reply);
    }
}

void LinkJsonSession::addRequestTimeout(boost::json::string requestId, int timeout)
{
    // On expiry the request fails with OPERATION_TIMED_OUT through the same table, so a reply that
    // won the race leaves nothing to fail.
    auto pendingTimeout = startTimeout(std::chrono::milliseconds(timeout), [this, requestId] {
        resolvePendingRequest(requestId,
                              makeFailedReply(requestId, ErrorFactory::makeError<ErrorCodeEnum::OPERATION_TIMED_OUT>()));
    });
    // With no time-out started, the entry waits for its reply or a cancellation.
    if (!pendingTimeout) {
        return;
    }
    {
        std::lock_guard lock(pendingRequestsMutex);
        const auto entry = pendingRequests.find(requestId);
        if (entry != pendingRequests.end()) {
            entry->second.timeout = std::move(pendingTimeout);
            return;
        }
    }
    // Resolved while its time-out was being set up.
    cancelTimeout(pendingTimeout);
}

std::shared_ptr<LinkJsonSession::PendingTimeout> LinkJsonSession::startTimeout(std::chrono::milliseconds wait,
                                                                               std::function<void()> onExpiry)
{
    // A throwing expiry handler is only logged, through callContained.
    return timeouts->start(wait, [onExpiry = std::move(onExpiry)] { callContained("time-out handling", onExpiry); });
}

void LinkJsonSession::cancelTimeout(const std::shared_ptr<PendingTimeout>& timeout)
{
    timeouts->cancel(timeout);
}

void LinkJsonSession::shutDown()
{
    // A child made by fork leaves the parent's state alone.
    if (inheritedByFork()) {
        return;
    }
    // Set before the tables are emptied: each table checks it under its own
    // lock, so an entry is either refused or there to be cancelled.
    shutDownRequested = true;
    silence();
    cancelPendingOperations();
}

void LinkJsonSession::cancelPendingOperations()
{
    // What is pending in a child made by fork are the waits of the parent's
    // threads, which stayed behind; their callbacks are not the child's to run.
    if (inheritedByFork()) {
        return;
    }
    // Before the tables are emptied: a job or wait that adds its entry and
    // then finds this count unchanged is found in its table.
    userCancellations.fetch_add(1);
    cancelConnectAttempt();
    cancelAllPendingOperations(CancellationReason::CANCELLED_BY_USER);
}

void LinkJsonSession::cancelAllPendingOperations(CancellationReason reason)
{
    // CONNECTION_CLOSED gives CONNECTION_WAS_CLOSED with the connection-loss detail. Every other
    // reason gives STOPPED_MANUALLY with the stopped-by-user detail.
    const bool closed = reason == CancellationReason::CONNECTION_CLOSED;
    const ErrorObject error = closed ? ErrorFactory::makeError<ErrorCodeEnum::CONNECTION_WAS_CLOSED>()
                                     : ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>();
    const boost::json::value jsonError = ErrorFactory::makeJsonError(error);
    const boost::json::string& statusDetail =
        closed ? JOB_STATUS_DETAIL_CONNECTION_LOSS : JOB_STATUS_DETAIL_STOPPED_BY_USER;

    // Each table is taken out whole and its callbacks are called, and let
    // go of, outside its lock: they may call into the session again, and
    // their destructors too.
    //
    // Requests first: a job whose start is still unanswered ends through its
    // start request's callback, as FAILED_TO_CREATE.
    decltype(pendingRequests) requests;
    {
        std::lock_guard lock(pendingRequestsMutex);
        requests.swap(pendingRequests);
    }
    // Each request's callback gets a FAILED reply carrying its own request id and the shared
    // error.
    for (auto& [requestId, pending] : requests) {
        cancelTimeout(pending.timeout);
        if (pending.callback) {
            callContained("cancelling a request", [&] { pending.callback(makeFailedReply(requestId, error)); });
        }
    }
    decltype(pendingJobs) jobs;
    {
        std::lock_guard lock(pendingJobsMutex);
        jobs.swap(pendingJobs);
    }
    // A job gets a JOB_DONE completion in place of the workstation's, with its status set to
    // failed.
    for (auto& [requestId, pending] : jobs) {
        callContained("cancelling a job", [&] {
            if (pending.callback) {
                pending.callback(makeEndedJobCompletion(requestId, pending.job, jsonError, statusDetail));
            }
        });
    }
    decltype(pendingOperations) operations;
    {
        std::lock_guard lock(pendingOperationsMutex);
        operations.swap(pendingOperations);
    }
    // Each operation is told the reason, so it can choose its own error.
    for (const auto& operation : operations) {
        if (operation && *operation) {
            callContained("cancelling an operation", [&] { (*operation)(reason); });
        }
    }
    std::shared_ptr<DownloadCallback> download;
    {
        std::lock_guard lock(pendingDownloadMutex);
        download = std::exchange(pendingDownload, nullptr);
    }
    if (download && *download) {
        // The download receives empty content and an error built from the code and format string
        // alone.
        callContained("cancelling a download", [&] {
            (*download)(std::string(), ErrorObject(error.getErrorCodeEnum(), error.getMessageFormatString()));
        });
    }
}

// Once shut-down has begun, the operation is not stored but called at once with CANCELLED_BY_USER,
// outside the lock.
void LinkJsonSession::addPendingOperation(const std::shared_ptr<PendingOperation>& operation)
{
    {
        std::lock_guard lock(pendingOperationsMutex);
        if (!shutDownRequested) {
            pendingOperations.insert(operation);
            return;
        }
    }
    if (operation && *operation) {
        (*operation)(CancellationReason::CANCELLED_BY_USER);
    }
}

void LinkJsonSession::deletePendingOperation(const std::shared_ptr<PendingOperation>& operation)
{
    decltype(pendingOperations)::node_type removed; // let go of outside the lock
    {
        std::lock_guard lock(pendingOperationsMutex);
        // The extracted node is destroyed when the method returns, after the lock is released.
        removed = pendingOperations.extract(operation);
    }
}

// Unlike requests, jobs get no time-out. A duplicate id replaces the earlier job without calling
// its callback.
bool LinkJsonSession::addPendingJob(const boost::json::string& requestId, ReplyCallback callback,
                                    AbstractMeasurementJob* job)
{
    PendingJob replaced; // let go of outside the lock
    bool refused = false;
    {
        std::lock_guard lock(pendingJobsMutex);
        refused = shutDownRequested;
        if (!refused) {
            auto [entry, added] = pendingJobs.try_emplace(requestId);
            replaced = std::exchange(entry->second, PendingJob{std::move(callback), job});
        }
    }
    // A refused job ends at once, the same way a job cancelled by the user does.
    if (refused && callback) {
        const boost::json::value error =
            ErrorFactory::makeJsonError(ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>());
        callback(makeEndedJobCompletion(requestId, job, error, JOB_STATUS_DETAIL_STOPPED_BY_USER));
    }
    return !refused;
}

boost::json::object LinkJsonSession::makeEndedJobCompletion(const boost::json::string& requestId,
                                                            const AbstractMeasurementJob* job,
                                                            const boost::json::value& error,
                                                            const boost::json::string& statusDetail)
{
    // A null job is reported under the id "void".
    const std::string jobId = job ? job->getLastJobInfo().jobId : std::string("void");
    return boost::json::object{
        {"type", "JOB_DONE"},
        {"error", error},
        {"request_id", requestId},
        {"job_info",
         boost::json::object{
             {"job_id", jobId},
             {"status", JOB_STATUS_FAILED},
             {"status_detail", statusDetail},
             {"error", error},
         }},
    };
}

// Only the first completion for a request id reaches the callback; later ones find no entry.
void LinkJsonSession::resolvePendingJob(const boost::json::string& requestId, const boost::json::object& completion)
{
    ReplyCallback callback;
    {
        std::lock_guard lock(pendingJobsMutex);
        const auto entry = pendingJobs.find(requestId);
        if (entry == pendingJobs.end()) {
            return;
        }
        callback = std::move(entry->second.callback);
        pendingJobs.erase(entry);
    }
    if (callback) {
        callback(completion);
    }
}
