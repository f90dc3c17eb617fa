/*
 * Sends the workstation's queries and commands over this session and reads their replies:
 * identity, status, job info, settings, connections and the queue stop. Most methods build an
 * object with a "do" key and pass it to the blocking sendRequest with a time-out of 0, which takes
 * the session's own request time-out. Each reply then goes through resultOf, which needs status
 * "SUCCESS" and a key of the expected JSON kind; otherwise the caller gets an ErrorObject. id()
 * alone fetches over HTTP, and sendStop writes fixed text and waits for no reply. Settings pass
 * through updateSettings, which clears each setting's flag before updateSettingsVector marks it
 * from the reply.
 */
#include "marlek_link_json/link_json_session.hpp"

#include "marlek_json_common/json_common/configuration/device/workstation_info_json.hpp"
#include "marlek_json_common/json_common/logging/error_object_json.hpp"
#include "marlek_link_json/http_fetcher.hpp"
#include "marlek_link_json/jobs/abstract_measurementjob.hpp"
#include "marlek_link_json/jobs/common/jobinfo_json.hpp"
#include "marlek_link_json/jobs/common/jobrequest_json.hpp"
#include "marlek_link_json/jobs/control/settings/settings_set_json.hpp"
#include "marlek_link_json/websocket_connection_info_json.hpp"
#include "marlek_link_json/workstation_status_json.hpp"

#include <boost/json.hpp>

#include <exception>
#include <iostream>
#include <string>

namespace {

// A job id this short cannot name a job on the workstation.
constexpr std::size_t kShortestJobIdLength = 4;

// Used when a successful reply lacks its result key or holds it as another JSON kind.
ErrorObject incompleteObject()
{
    return ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", "incomplete json object received");
}

// The message names the id that was asked for, even when the short id came back in the reply.
ErrorObject jobNotFound(const std::string& jobId)
{
    return ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, "could not find {0} with {1} '{2}'", "job", "job_id", jobId);
}

ErrorObject success()
{
    return ErrorObject(ErrorCodeEnum::NONE, "no error occoured");
}

// The result key of a reply, once the reply counts as successful and the key
// holds the JSON kind the command expects.
std::expected<const boost::json::value*, ErrorObject> resultOf(const boost::json::object& reply, std::string_view key,
                                                               boost::json::kind kind)
{
    // A failed reply passes on its own error object, or UNKNOWN_ERR when it carries none (see
    // getError).
    if (!LinkJsonSession::wasSuccessful(reply)) {
        return std::unexpected(LinkJsonSession::getError(reply));
    }
    const auto* value = reply.if_contains(key);
    // A key of the wrong kind counts as missing: "workstation": [] where an object is expected
    // gives the same incomplete-object error as no key at all.
    if (!value || value->kind() != kind) {
        return std::unexpected(incompleteObject());
    }
    return value;
}

// The same reading whether the identity came over HTTP or over the session.
std::expected<WorkstationInfo, ErrorObject> readWorkstationInfo(const boost::json::value& workstation)
{
    // A conversion that throws, such as one missing a field, becomes JSON_MALFORMED carrying the
    // exception's text.
    try {
        return boost::json::value_to<WorkstationInfo>(workstation);
    } catch (const std::exception& e) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", e.what()));
    }
}

// Used only for the HTTP body of /id. Nesting is limited to 32 levels and numbers are parsed at
// full precision. Comments, trailing commas and Infinity/NaN are accepted, but invalid UTF-8 or
// UTF-16 fails the parse.
boost::json::parse_options identityParseOptions()
{
    boost::json::parse_options options;
    options.max_depth = 32;
    options.numbers = boost::json::number_precision::precise;
    options.allow_comments = true;
    options.allow_trailing_commas = true;
    options.allow_infinity_and_nan = true;
    options.allow_invalid_utf8 = false;
    options.allow_invalid_utf16 = false;
    return options;
}

// readList catches nothing, so anything the read function throws reaches the caller and no partial
// list is returned.
template <typename Record>
std::expected<std::vector<Record>, ErrorObject> readList(const boost::json::object& reply, std::string_view key,
                                                         Record (*read)(const boost::json::value&))
{
    const auto list = resultOf(reply, key, boost::json::kind::array);
    if (!list) {
        return std::unexpected(list.error());
    }
    std::vector<Record> records;
    records.reserve((*list)->get_array().size());
    for (const auto& element : (*list)->get_array()) {
        records.push_back(read(element));
    }
    return records;
}

WebsocketConnectionInfo readConnection(const boost::json::value& value)
{
    return boost::json::value_to<WebsocketConnectionInfo>(value);
}

JobInfo readJobInfo(const boost::json::value& value)
{
    return jobInfoFromJson(value);
}

// A mode other than the two listed sends a plain stop with no "queue" key.
std::string_view stopText(QueueStopModeEnum mode)
{
    switch (mode) {
    case QueueStopModeEnum::QUEUE_STOP_MODE_FLUSH:
        return R"({"do":"/stop","queue":"flush"})";
    case QueueStopModeEnum::QUEUE_STOP_MODE_CONTINUE:
        return R"({"do":"/stop","queue":"continue"})";
    }
    return R"({"do":"/stop"})";
}

} // namespace

// A default std::stop_token can never be stopped, so this overload waits for the fetch or its
// time-out.
std::expected<WorkstationInfo, ErrorObject> LinkJsonSession::id(std::string_view host, std::string_view port,
                                                                std::chrono::milliseconds timeout)
{
    return id(host, port, timeout, std::stop_token());
}

std::expected<WorkstationInfo, ErrorObject> LinkJsonSession::id(std::string_view host, std::string_view port,
                                                                std::chrono::milliseconds timeout,
                                                                std::stop_token stop)
{
    // Transport errors from the fetch are passed on unchanged.
    const auto body = HttpFetcher::getJson("/id", host, port, timeout, std::move(stop));
    if (!body) {
        return std::unexpected(body.error());
    }
    boost::system::error_code parseError;
    // Parsing with an error code reports bad input through parseError instead of throwing.
    const boost::json::value parsed = boost::json::parse(*body, parseError, {}, identityParseOptions());
    if (parseError) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", parseError.what()));
    }
    if (!parsed.is_object()) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::JSON_OBJECT_EXPECTED, "json object expected"));
    }
    const boost::json::object& reply = parsed.get_object();
    const auto* status = reply.if_contains("status");
    if (!status || !status->is_string()) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", "status"));
    }
    if (status->get_string() != "SUCCESS") {
        return std::unexpected(getError(reply));
    }
    // A missing workstation object gives PROPERTY_OBJECT_MISSING here, whereas getWorkstationInfo
    // reports the same case as incomplete JSON through resultOf.
    const auto* workstation = reply.if_contains("workstation");
    if (!workstation || !workstation->is_object()) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::PROPERTY_OBJECT_MISSING,
                                           "property '{0}' missing or not an object", "workstation"));
    }
    return readWorkstationInfo(*workstation);
}

std::expected<WorkstationInfo, ErrorObject> LinkJsonSession::getWorkstationInfo()
{
    // Blocks until the reply, a time-out or a cancellation resolves the request.
    const boost::json::object reply = sendRequest(boost::json::object{{"do", "/id"}}, 0);
    const auto workstation = resultOf(reply, "workstation", boost::json::kind::object);
    if (!workstation) {
        return std::unexpected(workstation.error());
    }
    return readWorkstationInfo(**workstation);
}

std::expected<WorkstationStatus, ErrorObject> LinkJsonSession::getWorkstationStatus()
{
    const boost::json::object reply = sendRequest(boost::json::object{{"do", "/status"}}, 0);
    const auto status = resultOf(reply, "workstation_status", boost::json::kind::object);
    if (!status) {
        return std::unexpected(status.error());
    }
    // value_to is not guarded here, so a status object it cannot convert throws out of this
    // method.
    return boost::json::value_to<WorkstationStatus>(**status);
}

std::expected<JobInfo, ErrorObject> LinkJsonSession::getJobInfo(AbstractMeasurementJob& job)
{
    const std::string jobId = job.getLastJobInfo().jobId;
    // Ids of four characters or fewer are refused before anything is sent. For example, the
    // four-character "void" that makeEndedJobCompletion writes when it has no job is refused.
    if (jobId.size() <= kShortestJobIdLength) {
        return std::unexpected(jobNotFound(jobId));
    }
    const boost::json::object reply = sendRequest(boost::json::object{{"do", "/job/info"}, {"job_id", jobId}}, 0);
    const auto info = resultOf(reply, "job_info", boost::json::kind::object);
    if (!info) {
        return std::unexpected(info.error());
    }
    JobInfo result = jobInfoFromJson((*info)->get_object());
    // The reply's own job id is checked again, because a job_info object with an empty or short id
    // would otherwise pass as found.
    if (result.jobId.size() <= kShortestJobIdLength) {
        return std::unexpected(jobNotFound(jobId));
    }
    return result;
}

std::expected<std::vector<JobInfo>, ErrorObject> LinkJsonSession::getJobInfoList(bool excludeFinished)
{
    const boost::json::object reply =
        sendRequest(boost::json::object{{"do", "/job/list"}, {"exclude_finished", excludeFinished}}, 0);
    return readList<JobInfo>(reply, "jobs", &readJobInfo);
}

// Returns an ErrorObject with code NONE on success instead of an expected. A malformed status and
// a failure without an error object are told apart here, not through resultOf.
ErrorObject LinkJsonSession::checkJobParameters(AbstractMeasurementJob& job)
{
    // Asked one by one, in the order the request lists them.
    const std::string& name = job.getName();
    const boost::json::object parameters = job.getParameterObject();
    const boost::json::array stopConditions = job.getStopConditionsArray();
    const boost::json::object metaData = job.getMetaDataObject();
    const JobOptions& options = job.getJobOptions();
    const boost::json::object reply = sendRequest(
        makeJobRequestObject("/job/check_parameters", name, parameters, stopConditions, metaData, options), 0);

    const auto* status = reply.if_contains("status");
    if (!status || !status->is_string()) {
        return ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", "reply status invalid");
    }
    if (status->get_string() == "SUCCESS") {
        return success();
    }
    const auto* error = reply.if_contains("error");
    if (!error || !error->is_object()) {
        return ErrorObject(ErrorCodeEnum::JSON_OBJECT_EXPECTED, "json object expected");
    }
    // The workstation's own error object is returned as the check's finding.
    return boost::json::value_to<ErrorObject>(*error);
}

// Sent as fire-and-forget text without a request_id, so no pending entry, time-out or reply
// handling is involved.
void LinkJsonSession::sendStop(QueueStopModeEnum mode)
{
    // The caller cannot learn that the workstation never heard the stop, so
    // at least the log says so.
    std::lock_guard lock(llSessionMutex);
    // The lock is held across the lookup and the send, so the connection cannot be swapped between
    // them.
    AbstractLinkLlSession* const connection = liveLlSession();
    if (!connection) {
        std::cerr << "stop not sent: no connection" << std::endl;
        return;
    }
    if (!connection->send(std::string(stopText(mode)))) {
        std::cerr << "stop not sent: the connection refused the message" << std::endl;
    }
}

std::expected<SettingsSet, ErrorObject> LinkJsonSession::getAllSettings()
{
    const boost::json::object reply = sendRequest(boost::json::object{{"do", "/settings/get"}}, 0);
    const auto settings = resultOf(reply, "settings", boost::json::kind::object);
    if (!settings) {
        return std::unexpected(settings.error());
    }
    return settingsSetFromJson((*settings)->get_object());
}

// The request's settings are taken before the flags are cleared, and the whole reply is returned
// so the caller can see its overall status.
boost::json::object LinkJsonSession::updateSettings(SettingsSet& settings)
{
    boost::json::object request{{"do", "/settings/set"}};
    request["settings"] = boost::json::value_from(settings);
    // A setting the reply does not confirm must not keep reporting the
    // success of an earlier update.
    for (auto& [name, setting] : settings) {
        setting.setSuccessfullyUpdated(false);
    }
    boost::json::object reply = sendRequest(request, 0);
    updateSettingsVector(reply, settings);
    return reply;
}

// If the reply has no "settings" object, every setting is marked failed with the reply's overall
// error. Otherwise each setting is looked up by its name. For example,
// {"settings":{"gain":{"status":"SUCCESS"}}} marks only gain as updated.
void LinkJsonSession::updateSettingsVector(const boost::json::object& reply, SettingsSet& settings)
{
    const auto* outcomes = reply.if_contains("settings");
    if (!outcomes || !outcomes->is_object()) {
        const ErrorObject reason = getError(reply);
        for (auto& [name, setting] : settings) {
            setting.setSuccessfullyUpdated(false);
            // Each setting gets its own copy of the shared reason.
            setting.setUpdateFailureReason(ErrorObject(reason));
        }
        return;
    }
    for (auto& [name, setting] : settings) {
        const auto* outcome = outcomes->get_object().if_contains(name);
        // A setting the reply does not mention, or mentions without a string status, is left as it
        // was. After updateSettings that means flagged not updated, with no failure reason set.
        if (!outcome || !outcome->is_object()) {
            continue;
        }
        const auto* status = outcome->get_object().if_contains("status");
        if (!status || !status->is_string()) {
            continue;
        }
        const bool updated = status->get_string() == "SUCCESS";
        setting.setSuccessfullyUpdated(updated);
        if (!updated) {
            // The reason comes from this setting's own outcome object, or UNKNOWN_ERR when it has
            // no error.
            setting.setUpdateFailureReason(getError(outcome->get_object()));
        }
    }
}

std::expected<WebsocketConnectionInfo, ErrorObject> LinkJsonSession::getOwnConnectionInfo()
{
    const boost::json::object reply = sendRequest(boost::json::object{{"do", "/connection/id"}}, 0);
    const auto connection = resultOf(reply, "connection", boost::json::kind::object);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    // A connection object value_to cannot convert throws out of this method.
    return boost::json::value_to<WebsocketConnectionInfo>(**connection);
}

std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> LinkJsonSession::getWorkstationConnectionList()
{
    const boost::json::object reply = sendRequest(boost::json::object{{"do", "/connection/list"}}, 0);
    return readList<WebsocketConnectionInfo>(reply, "connections", &readConnection);
}

ErrorObject LinkJsonSession::dropWorkstationConnection(const WebsocketConnectionInfo& info)
{
    // The connection is named by its connection_id alone.
    const boost::json::object reply =
        sendRequest(boost::json::object{{"do", "/connection/drop"}, {"connection_id", info.connection_id}}, 0);
    if (wasSuccessful(reply)) {
        return success();
    }
    return getError(reply);
}
