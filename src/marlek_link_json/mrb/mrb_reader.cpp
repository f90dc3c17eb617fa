/*
 * Reads a file made of a JSON metadata object, one 0x00 byte, then a binary payload. Both entry
 * points first split and parse the content the same way. readDataset then checks the declared
 * payload size and the protocol version, converts the header's job info and data header, and hands
 * the payload to the DC or AC binary reader that sub_type selects. readFileInfo only collects the
 * descriptive fields and leaves absent ones at their defaults. Faults come back as ErrorObjects; a
 * bad_alloc raised while converting a member is thrown on.
 */
#include "marlek_link_json/mrb/mrb_reader.hpp"

#include "marlek_json_common/json_common/json/precise_parse.hpp"
#include "marlek_json_common/json_common/protocol/livedataheader_json.hpp"
#include "marlek_json_common/json_common/protocol/livedataheadereis_json.hpp"
#include "marlek_json_common/json_common/text/format.hpp"
#include "marlek_link_json/jobs/ac/dataset/eis_dataset_binary_reader.hpp"
#include "marlek_link_json/jobs/common/jobinfo_json.hpp"
#include "marlek_link_json/jobs/dc/dataset/dc_dataset_binary_reader.hpp"
#include "marlek_link_json/protocol_version.hpp"

#include <boost/json.hpp>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace Mrb {

namespace {

const char* const MISSING_SEPARATOR = "missing metadata/payload separator (0x00): not a valid 'With Metadata' (.mrb) file";

// The text fills the "{0}" slot of the message, so the reason appears after "resource content
// invalid: ".
ErrorObject contentInvalid(std::string text)
{
    return ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID, "resource content invalid: {0}", std::move(text));
}

ErrorObject jsonMalformed(std::string text)
{
    return ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", std::move(text));
}

// Any code other than NONE counts as a failure.
bool failed(const ErrorObject& error)
{
    return error.getErrorCodeEnum() != ErrorCodeEnum::NONE;
}

// The metadata before the first 0x00 byte, parsed as strict JSON, and the
// payload after it.
ErrorObject splitSnapshot(std::string_view content, boost::json::object& metadata, std::string_view& payload)
{
    // Only the first 0x00 splits: the metadata can hold no raw NUL, while the payload may hold any
    // number of them. For the content {"a":1}, 0x00, "XY", the metadata is {"a":1} and the payload
    // is "XY".
    const std::size_t separator = content.find('\0');
    if (separator == std::string_view::npos) {
        return contentInvalid(MISSING_SEPARATOR);
    }
    boost::system::error_code ec;
    // Errors come back through ec rather than as an exception, so a parse failure becomes
    // JSON_MALFORMED with its message.
    boost::json::value parsed = PreciseJson::parse(content.substr(0, separator), ec);
    if (ec) {
        return jsonMalformed(ec.message());
    }
    // Valid JSON that is an array, string or number is still refused, because every later lookup
    // needs keys.
    if (!parsed.is_object()) {
        return ErrorObject(ErrorCodeEnum::JSON_OBJECT_EXPECTED, "json object expected");
    }
    // The out-parameters are written only here, so on any failure the caller's metadata and
    // payload are left untouched.
    metadata = std::move(parsed.get_object());
    // separator + 1 skips the 0x00 itself. A file ending in the separator gives an empty payload,
    // because substr at the size is valid.
    payload = content.substr(separator + 1);
    return ErrorObject();
}

// A count or version must be a whole number in the unsigned 64-bit range;
// anything else is a fault of the file, named by its key.
ErrorObject toUnsigned(const boost::json::value& number, std::string_view key, std::uint64_t& target)
{
    boost::system::error_code ec;
    // A negative or non-integral number, or one beyond the 64-bit range, sets ec instead of being
    // truncated.
    const auto value = number.to_number<std::uint64_t>(ec);
    if (ec) {
        return contentInvalid(mfmt::format("'{}' is not an unsigned 64-bit integer", key));
    }
    // The target is written only on success, so a caller's default survives a refused value.
    target = value;
    return ErrorObject();
}

// A member that is absent or is not a number gives null, so a size written as the string "5" is
// treated as missing, not as faulty.
const boost::json::value* numberMember(const boost::json::object& object, std::string_view key)
{
    const auto* member = object.if_contains(key);
    return member != nullptr && member->is_number() ? member : nullptr;
}

// As with numberMember, a member of the wrong type is handled as absent.
const boost::json::object* objectMember(const boost::json::object& object, std::string_view key)
{
    const auto* member = object.if_contains(key);
    return member != nullptr ? member->if_object() : nullptr;
}

// Runs a conversion of a JSON member into one of our records; a member the
// conversion refuses is a fault of the file, named by its key.
template <typename Read>
ErrorObject convertMember(std::string_view key, Read&& read)
{
    // bad_alloc is thrown on so that exhausted memory is not reported as a fault of the file.
    // system_error is caught before std::exception, from which it derives, so that its error
    // code's message is used.
    try {
        read();
        return ErrorObject();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const boost::system::system_error& e) {
        return contentInvalid(mfmt::format("'{}' could not be read: {}", key, e.code().message()));
    } catch (const std::exception& e) {
        return contentInvalid(mfmt::format("'{}' could not be read: {}", key, e.what()));
    }
}

// Example with a library version of 5: a stated 3 or 0 passes, a stated 7 is a mismatch, and a
// stated 2.5 is refused as content. A version of 0 is always accepted.
ErrorObject checkProtocolVersion(const boost::json::object& metadata, bool ignoreMismatch, std::uint64_t& version)
{
    const std::uint64_t library = ProtocolVersion::library();
    const auto* workstation = objectMember(metadata, "workstation_info");
    const auto* stated = workstation != nullptr ? numberMember(*workstation, "protocol_version") : nullptr;
    // With the check waived, version falls back to the library's own version. A stated version
    // replaces it, but one that is not an unsigned integer still fails.
    if (ignoreMismatch) {
        version = library;
        return stated != nullptr ? toUnsigned(*stated, "protocol_version", version) : ErrorObject();
    }
    if (workstation == nullptr) {
        return contentInvalid("missing workstation_info: cannot verify the protocol version");
    }
    if (stated == nullptr) {
        return contentInvalid("missing workstation_info.protocol_version: cannot verify the protocol version");
    }
    if (ErrorObject error = toUnsigned(*stated, "protocol_version", version); failed(error)) {
        return error;
    }
    if (version != 0 && version > library) {
        return ErrorObject(ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH, "protocol version mismatch");
    }
    return ErrorObject();
}

} // namespace

// dataset is assigned only when the whole read succeeds. Every earlier return leaves it as the
// caller had it.
ErrorObject readDataset(std::string_view content, bool ignoreProtocolVersionMismatch,
                        std::shared_ptr<DataSet>& dataset)
{
    boost::json::object metadata;
    std::string_view payload;
    if (ErrorObject error = splitSnapshot(content, metadata, payload); failed(error)) {
        return error;
    }

    // The size is optional. When it is given as a number it must equal the payload length exactly:
    // a declared 100 with 98 payload bytes is refused.
    if (const auto* size = numberMember(metadata, "size")) {
        std::uint64_t declared = 0;
        if (ErrorObject error = toUnsigned(*size, "size", declared); failed(error)) {
            return error;
        }
        if (declared != payload.size()) {
            return contentInvalid(
                mfmt::format("payload size {} does not match the declared size {}", payload.size(), declared));
        }
    }

    // The version, or the library's own version when the mismatch is ignored, is later passed only
    // to the AC reader.
    std::uint64_t protocolVersion = 0;
    if (ErrorObject error = checkProtocolVersion(metadata, ignoreProtocolVersionMismatch, protocolVersion);
        failed(error)) {
        return error;
    }

    // A missing or mistyped header or job_data_header is reported as JSON_MALFORMED, while other
    // missing members are RESOURCE_CONTENT_INVALID.
    const auto* header = objectMember(metadata, "header");
    if (header == nullptr) {
        return jsonMalformed("resource metadata 'header' is missing or not an object");
    }
    const auto* dataHeader = header->if_contains("job_data_header");
    if (dataHeader == nullptr || !dataHeader->is_object()) {
        return jsonMalformed("'job_data_header' is missing or not an object");
    }

    // job_info is optional; when it is absent, the dataset gets a default-constructed JobInfo.
    JobInfo jobInfo;
    if (const auto* info = objectMember(*header, "job_info")) {
        if (ErrorObject error = convertMember("job_info", [&] { jobInfo = jobInfoFromJson(*info); }); failed(error)) {
            return error;
        }
    }

    // The EIS reader sizes nothing by this count beyond what the payload
    // holds, so a forged count costs no memory.
    std::uint64_t rows = 0;
    if (const auto* declaredRows = numberMember(*header, "number_of_rows")) {
        if (ErrorObject error = toUnsigned(*declaredRows, "number_of_rows", rows); failed(error)) {
            return error;
        }
    }

    // sub_type is compared exactly against the two known names; any other string ends at the final
    // return.
    const auto* subType = metadata.if_contains("sub_type");
    if (subType == nullptr || !subType->is_string()) {
        return contentInvalid("'sub_type' is missing or not a string");
    }
    if (subType->get_string() == "DATASET_DC") {
        LiveDataHeader dcHeader;
        if (ErrorObject error = convertMember(
                "job_data_header", [&] { dcHeader = boost::json::value_to<LiveDataHeader>(*dataHeader); });
            failed(error)) {
            return error;
        }
        // The DC path does not use the row count or the protocol version.
        dataset = std::make_shared<DcDataset>(dcDatasetFromBinary(payload, std::move(dcHeader), std::move(jobInfo)));
        return ErrorObject();
    }
    if (subType->get_string() == "DATASET_AC") {
        LiveDataHeaderEis eisHeader;
        if (ErrorObject error = convertMember(
                "job_data_header", [&] { eisHeader = boost::json::value_to<LiveDataHeaderEis>(*dataHeader); });
            failed(error)) {
            return error;
        }
        // Without its meta columns every other column would be read from
        // the place of another, and the rows would count as none.
        if (const std::size_t found = eisHeader.getMetaColumns().size(); found < 3 && (rows != 0 || !payload.empty())) {
            return contentInvalid(mfmt::format("the AC 'job_data_header' does not contain the expected meta data "
                                               "columns (frequency, periods, time) in its 'meta': found {}",
                                               found));
        }
        // This point is reached with fewer than three meta columns only when rows is 0 and the
        // payload is empty, which is an empty dataset.
        dataset = std::make_shared<EisDataset>(eisDatasetFromBinary(payload, std::move(eisHeader),
                                                                    static_cast<std::size_t>(rows),
                                                                    std::move(jobInfo),
                                                                    static_cast<std::size_t>(protocolVersion)));
        return ErrorObject();
    }
    return contentInvalid(mfmt::format("unsupported dataset sub_type '{}'", std::string_view(subType->get_string())));
}

// More lenient than readDataset: it compares no size against the payload and checks no version.
// Members of the wrong type are skipped, but a number that is not an unsigned 64-bit integer still
// fails. info is assigned only at the end, so a failure leaves it unchanged.
ErrorObject readFileInfo(std::string_view content, MrbFileInfo& info)
{
    boost::json::object metadata;
    std::string_view payload;
    if (ErrorObject error = splitSnapshot(content, metadata, payload); failed(error)) {
        return error;
    }

    MrbFileInfo result;
    if (const auto* subType = metadata.if_contains("sub_type"); subType != nullptr && subType->is_string()) {
        result.sub_type = subType->get_string();
    }
    if (const auto* name = metadata.if_contains("name"); name != nullptr && name->is_string()) {
        result.name = name->get_string();
    }
    if (const auto* size = numberMember(metadata, "size")) {
        if (ErrorObject error = toUnsigned(*size, "size", result.size); failed(error)) {
            return error;
        }
    }
    if (const auto* workstation = objectMember(metadata, "workstation_info")) {
        if (const auto* version = numberMember(*workstation, "protocol_version")) {
            if (ErrorObject error = toUnsigned(*version, "protocol_version", result.protocol_version);
                failed(error)) {
                return error;
            }
        }
    }
    if (const auto* header = objectMember(metadata, "header")) {
        if (const auto* rows = numberMember(*header, "number_of_rows")) {
            if (ErrorObject error = toUnsigned(*rows, "number_of_rows", result.number_of_rows); failed(error)) {
                return error;
            }
        }
    }
    info = std::move(result);
    return ErrorObject();
}

} // namespace Mrb
