/*
 * Turns a job's stored result resource into an in-memory dataset, and keeps the device's protocol
 * version once it has been read. getJobResultData looks up the job-result resource whose job id
 * matches the job's last run. It checks that the resource's JSON header holds job_info and
 * job_data_header objects, downloads the whole resource, and hands it to the AC or DC binary
 * reader chosen by the resource's sub type. The AC reader also needs the declared row count and
 * the protocol version. readDeviceProtocolVersion reads that version from the workstation info and
 * stores it under protocolVersionMutex.
 */
#include "marlek_link_json/link_json_session.hpp"

#include "marlek_json_common/json_common/protocol/livedataheader_json.hpp"
#include "marlek_json_common/json_common/protocol/livedataheadereis_json.hpp"
#include "marlek_link_json/jobs/abstract_measurementjob.hpp"
#include "marlek_link_json/jobs/ac/dataset/eis_dataset_binary_reader.hpp"
#include "marlek_link_json/jobs/common/jobinfo_json.hpp"
#include "marlek_link_json/jobs/dc/dataset/dc_dataset_binary.hpp"

#include <boost/json.hpp>

#include <algorithm>
#include <optional>

namespace {

ErrorObject malformed(std::string_view what)
{
    return ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", std::string(what));
}

ErrorObject notFound(std::string_view what, const std::string& jobId)
{
    // The placeholders are filled in order, so a missing job "abc" reads: could not find job with
    // job_id 'abc'.
    return ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, "could not find {0} with {1} '{2}'", std::string(what), "job_id",
                       jobId);
}

// The number of rows an impedance result declares; 0 when it declares none,
// nothing when the count is negative, fractional or too large.
std::optional<std::size_t> declaredRowCount(const boost::json::object& header)
{
    // A header without the key, or with a non-number such as a string, counts as zero rows, not as
    // an error.
    const auto* rows = header.if_contains("number_of_rows");
    if (!rows || !rows->is_number()) {
        return 0;
    }
    // try_value_to fails rather than converting lossily, so -1 or 2.5 end up as nullopt.
    const auto count = boost::json::try_value_to<std::uint64_t>(*rows);
    if (!count) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*count);
}

// Checked before the header is parsed, so the later at(...).get_object() calls cannot throw.
bool isObjectMember(const boost::json::object& object, std::string_view key)
{
    const auto* member = object.if_contains(key);
    return member && member->is_object();
}

} // namespace

std::expected<std::shared_ptr<DataSet>, ErrorObject> LinkJsonSession::getJobResultData(AbstractMeasurementJob& job)
{
    const std::string jobId = job.getLastJobInfo().jobId;
    // Ids of four characters or fewer, the empty one included, are reported as no job found.
    if (jobId.size() <= 4) {
        return std::unexpected(notFound("job", jobId));
    }
    // Checked before the resource list is fetched, so a discarded result costs no lookup.
    if (job.getJobOptions().discard_result_data) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::RESULT_DATA_DISCARDED,
                                           "job result data is not available because 'discard_result_data' was set"));
    }

    auto resources = getResourceList(ResourceTypeEnum::JOB_RESULT);
    if (!resources) {
        return std::unexpected(std::move(resources.error()));
    }
    // The first resource with a matching job_id is used; any later duplicates are ignored.
    const auto found = std::ranges::find_if(
        *resources, [&jobId](const Resource& resource) { return resource.getResourceInfo().job_id == jobId; });
    if (found == resources->end()) {
        return std::unexpected(notFound("job result resource", jobId));
    }
    // Kept by value, so it stays usable while the resource is retrieved below.
    Resource resource = *found;

    const auto& storedHeader = resource.getResourceInfo().header;
    if (!storedHeader || !storedHeader->is_object()) {
        return std::unexpected(malformed("result data header is not an object"));
    }
    const boost::json::object header = storedHeader->get_object();
    if (!isObjectMember(header, "job_info") || !isObjectMember(header, "job_data_header")) {
        return std::unexpected(malformed("result data header cannot be parsed"));
    }
    JobInfo info = jobInfoFromJson(header.at("job_info").get_object());
    const boost::json::value& dataHeader = header.at("job_data_header");

    switch (resource.getResourceInfo().sub_type) {
    case ResourceSubType::DATASET_AC: {
        auto eisHeader = boost::json::value_to<LiveDataHeaderEis>(dataHeader);
        // The row count comes from the outer header, not from job_data_header.
        const std::optional<std::size_t> rows = declaredRowCount(header);
        if (!rows) {
            return std::unexpected(ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID, "resource content invalid: {0}",
                                               "number_of_rows is not a row count"));
        }
        std::string content;
        if (ErrorObject error = retrieveFullResource(resource, content, 0);
            error.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
            return std::unexpected(std::move(error));
        }
        // Read with the layout of version 0 when the version cannot be had,
        // but not when the caller has cancelled the call.
        const auto version = readDeviceProtocolVersion();
        // Any other failure falls through, and value_or(0) then picks the layout of version 0.
        if (!version && version.error().getErrorCodeEnum() == ErrorCodeEnum::STOPPED_MANUALLY) {
            return std::unexpected(version.error());
        }
        return std::make_shared<EisDataset>(eisDatasetFromBinary(content, std::move(eisHeader), *rows, std::move(info),
                                                                 static_cast<std::size_t>(version.value_or(0))));
    }
    case ResourceSubType::DATASET_DC: {
        auto dcHeader = boost::json::value_to<LiveDataHeader>(dataHeader);
        std::string content;
        if (ErrorObject error = retrieveFullResource(resource, content, 0);
            error.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
            return std::unexpected(std::move(error));
        }
        return std::make_shared<DcDataset>(dcDatasetFromBinary(content, std::move(dcHeader), std::move(info)));
    }
    default:
        // Any sub type besides the AC and DC datasets ends here, after the header checks have
        // passed.
        return std::unexpected(malformed("unknown or mismatching dataset type"));
    }
}

std::uint64_t LinkJsonSession::getDeviceProtocolVersion()
{
    // Every error becomes 0, so callers cannot tell a failed read from a device that reports
    // version 0.
    return readDeviceProtocolVersion().value_or(0);
}

std::expected<std::uint64_t, ErrorObject> LinkJsonSession::readDeviceProtocolVersion()
{
    {
        // The lock is dropped before getWorkstationInfo, so other callers are not held up. Two
        // racing callers may both fetch the version, and each stores what it read.
        std::lock_guard lock(protocolVersionMutex);
        // Only a successful read is cached, so a failed one is retried on the next call.
        if (cachedProtocolVersion) {
            return *cachedProtocolVersion;
        }
    }
    const auto info = getWorkstationInfo();
    if (!info) {
        return std::unexpected(info.error());
    }
    const std::uint64_t version = info->protocol_version;
    std::lock_guard lock(protocolVersionMutex);
    cachedProtocolVersion = version;
    return version;
}
