/*
 * Answers requests to the fake workstation from in-memory state. route parses one text frame,
 * counts it and may record it, applies any per-command override, and builds the frames to send
 * back. "/job/start" goes to the job script, "/id" and "/status" get fixed answers, and other
 * commands go first to queryHandlers and then to a resource store keyed by type and a "res-N" id.
 * One mutex guards all state: route takes it once, and the helpers it calls (normalReply,
 * resourceReply, startJob, storeResource, hasResultOf) take no lock and rely on it already being
 * held.
 */
#include "fake_workstation/fake_request_router.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "marlek_json_common/json_common/json/precise_parse.hpp"
#include "marlek_json_common/json_common/logging/error_object_json.hpp"
#include "marlek_json_common/json_common/resources/resourceinfo_json.hpp"
#include "marlek_json_common/json_common/text/base64.hpp"

#include <boost/json.hpp>

#include <algorithm>

namespace {

// Read as a workstation reads: the link writes a number that is not finite
// as NaN, Infinity or -Infinity, and a request refused for it would go
// unanswered, its caller left with nothing but a time-out.
boost::json::parse_options requestParseOptions()
{
    // Only the option for non-finite numbers changes; everything else comes from
    // PreciseJson::parseOptions.
    boost::json::parse_options options = PreciseJson::parseOptions();
    options.allow_infinity_and_nan = true;
    return options;
}

std::string stringMember(const boost::json::object& object, std::string_view key)
{
    const auto* value = object.if_contains(key);
    // A missing or non-string member reads as empty; an absent "do" therefore becomes the empty
    // command, which route leaves unanswered.
    return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

std::uint64_t unsignedMember(const boost::json::object& object, std::string_view key)
{
    const auto* value = object.if_contains(key);
    // Missing, negative, fractional or non-numeric values read as 0, e.g. -5 or 3.0 give 0.
    if (value && value->is_uint64()) {
        return value->get_uint64();
    }
    if (value && value->is_int64() && value->get_int64() >= 0) {
        return static_cast<std::uint64_t>(value->get_int64());
    }
    return 0;
}

boost::json::object failedReply(const boost::json::object& request, const ErrorObject& error)
{
    boost::json::object reply{{"type", "REPLY"}};
    // Unlike play, a request without "request_id" gets no "request_id" key at all.
    if (const auto* id = request.if_contains("request_id")) {
        reply["request_id"] = *id;
    }
    reply["status"] = "FAILED";
    reply["error"] = boost::json::value_from(error);
    return reply;
}

ErrorObject notFound(const std::string& id)
{
    return ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, "could not find {0} with {1} '{2}'", "resource", "resource_id", id);
}

} // namespace

std::vector<FakeOutgoingFrame> FakeRequestRouter::route(std::string_view text)
{
    boost::system::error_code parseError;
    boost::json::value parsed = boost::json::parse(text, parseError, {}, requestParseOptions());
    // Text that does not parse, or is not an object, gets no frames and is neither counted nor
    // recorded.
    if (parseError || !parsed.is_object()) {
        return {};
    }
    const boost::json::object& request = parsed.get_object();
    std::lock_guard lock(mutex);
    const std::string command = stringMember(request, "do");
    // Counting comes before the empty and "/stop" checks, so unanswered requests still show in
    // requestCount.
    ++routedCounts[command];
    if (keepRouted) {
        routed.push_back(request);
    }
    // The stop command is never answered.
    if (command.empty() || command == "/stop") {
        return {};
    }
    const auto found = overrides.find(command);
    const FakeReplyOverride override = found == overrides.end() ? FakeReplyOverride{} : found->second;
    using Mode = FakeReplyOverride::Mode;
    if (override.mode == Mode::NoReply) {
        return {};
    }
    if (override.mode == Mode::RawText) {
        return {{false, override.rawText, {}}};
    }
    // The script answers a job start only with no override or a Normal one; other modes go through
    // normalReply like any command.
    if (command == "/job/start" && override.mode == Mode::Normal) {
        return startJob(request);
    }

    bool download = false;
    // normalReply runs even when the override then replaces the reply, so creates, appends,
    // deletes and download content still happen under Failed or WithoutResultKeys.
    boost::json::object reply = normalReply(command, request, download);
    switch (override.mode) {
    case Mode::Failed:
        reply = failedReply(request, override.error);
        download = false;
        break;
    case Mode::WithoutResultKeys: {
        boost::json::object bare;
        // Only these four keys survive, and only those the reply already had.
        for (const char* key : {"type", "request_id", "status", "error"}) {
            if (const auto* value = reply.if_contains(key)) {
                bare[key] = *value;
            }
        }
        reply = std::move(bare);
        break;
    }
    case Mode::WithoutStatus:
        reply.erase("status");
        break;
    case Mode::ForeignRequestId:
        reply["request_id"] = "foreign-request";
        break;
    case Mode::ExtraKeys:
        for (const auto& [key, value] : override.extraKeys) {
            reply[key] = value;
        }
        break;
    default:
        break;
    }

    // Only Delayed mode delays, and the binary frame gets the same delay as the reply.
    const std::chrono::milliseconds delay = override.mode == Mode::Delayed ? override.delay : std::chrono::milliseconds(0);
    std::vector<FakeOutgoingFrame> frames;
    frames.push_back({false, boost::json::serialize(reply), delay});
    if (override.mode == Mode::Twice) {
        // Twice repeats only the text reply; a download still sends its binary frame once.
        frames.push_back(frames.front());
    }
    if (download && !downloadKnobs.omitBinary) {
        std::string content = std::move(pendingDownloadContent);
        // Truncation is clamped to the content size: 10 bytes with truncateBy 4 leave 6, and
        // truncateBy 20 leaves none. extendBy filler bytes are then appended.
        content.resize(content.size() - std::min(content.size(), downloadKnobs.truncateBy));
        content.append(downloadKnobs.extendBy, '\x5a');
        FakeOutgoingFrame binary{true, std::move(content), delay};
        if (downloadKnobs.binaryBeforeReply) {
            frames.insert(frames.begin(), std::move(binary));
        } else {
            frames.push_back(std::move(binary));
        }
    }
    return frames;
}

boost::json::object FakeRequestRouter::normalReply(const std::string& command, const boost::json::object& request,
                                                   bool& download)
{
    boost::json::object reply{{"type", "REPLY"}};
    if (const auto* id = request.if_contains("request_id")) {
        reply["request_id"] = *id;
    }
    reply["status"] = "SUCCESS";
    // /id and /status are fixed, and queryHandlers are tried before the resource store, so a
    // handler for a resource command takes precedence.
    if (command == "/id") {
        reply["workstation"] = boost::json::object{
            {"protocol_version", 12}, {"serial_number", "SN-1"},   {"model_name", "M"},
            {"firmware_version", "1.0"}, {"firmware_build_id", "b"}, {"cpu_card_uuid", "u"},
            {"system_mac", "00:11:22:33:44:55"}, {"system_name", "ws"}, {"mode", "NORMAL"},
        };
    } else if (command == "/status") {
        reply["workstation_status"] =
            boost::json::object{{"busy", false}, {"uptime", 1234}, {"last_dc_calibration", "never"}};
    } else if (!queryHandlers.handle(command, request, reply)) {
        resourceReply(command, request, reply, download);
    }
    return reply;
}

void FakeRequestRouter::resourceReply(const std::string& command, const boost::json::object& request,
                                      boost::json::object& reply, bool& download)
{
    // Commands of the form "/<type>/<verb>" are split after the leading slash, e.g. "/abc/get"
    // gives type "abc" and verb "get". A command without a second slash, or of an unknown type,
    // keeps the plain SUCCESS reply.
    const auto slash = command.find('/', 1);
    if (command.size() < 2 || slash == std::string::npos) {
        return;
    }
    const auto type = resourceTypeFromName(std::string_view(command).substr(1, slash - 1));
    if (!type) {
        return;
    }
    const std::string verb = command.substr(slash + 1);
    // operator[] creates an empty store for the type, so listing a type with nothing in it gives
    // an empty array.
    Store& store = resources[*type];
    if (verb == "list") {
        boost::json::array list;
        for (const auto& [id, stored] : store) {
            list.push_back(describe(*type, id, stored));
        }
        reply["resources"] = std::move(list);
        return;
    }
    if (verb == "create") {
        // One counter numbers resources of every type, here and in addResource and storeResource,
        // so ids never repeat across types.
        const std::string id = "res-" + std::to_string(nextResourceNumber++);
        const auto& stored = store[id] = StoredResource{stringMember(request, "name"), {}};
        reply["resource"] = describe(*type, id, stored);
        return;
    }
    // Any other verb needs an existing resource; a missing "resource_id" reads as empty and fails
    // as not found.
    const std::string id = stringMember(request, "resource_id");
    const auto entry = store.find(id);
    if (entry == store.end()) {
        reply = failedReply(request, notFound(id));
        return;
    }
    StoredResource& stored = entry->second;
    if (verb == "append") {
        std::string bytes;
        // decode returns a refusal text for bad base64, and then nothing is appended.
        if (std::optional<std::string> refusal =
                base64::decode(stringMember(request, "data"), base64::Policy::Strict, bytes)) {
            reply = failedReply(request, ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
                                                     "resource content invalid: {0}", *refusal));
            return;
        }
        stored.content += bytes;
    } else if (verb == "get") {
        // The offset is clamped so substr cannot throw. For 10 bytes, offset 4 with limit 3 sends
        // bytes 4 to 6, offset 20 sends nothing, and a missing limit of 0 also sends nothing.
        const std::uint64_t offset = std::min<std::uint64_t>(unsignedMember(request, "offset"), stored.content.size());
        const std::uint64_t limit = unsignedMember(request, "limit");
        reply["data"] = base64::encode(std::string_view(stored.content).substr(offset, limit));
        reply["resource_total_size"] = stored.content.size();
    } else if (verb == "info") {
        reply["resource"] = describe(*type, id, stored);
    } else if (verb == "delete") {
        // A delete answers SUCCESS with no extra keys; an unknown verb on an existing resource
        // does the same.
        store.erase(entry);
    } else if (verb == "download") {
        // The content is kept for route, which sends it as a binary frame next to the reply.
        pendingDownloadContent = stored.content;
        download = true;
    }
}

boost::json::value FakeRequestRouter::describe(ResourceTypeEnum type, const std::string& id,
                                               const StoredResource& stored) const
{
    // The stored description supplies every field except id, type, name, size and the fixed
    // timestamps, which are always overwritten here.
    ResourceInfo info = stored.description;
    info.resource_id = id;
    info.type = type;
    info.name = stored.name;
    info.created = "2024-01-01T00:00:00.000000";
    info.updated = "2024-01-01T00:00:00.000000";
    info.size = stored.content.size();
    return boost::json::value_from(info);
}

void FakeRequestRouter::setReplyOverride(const std::string& command, FakeReplyOverride override)
{
    std::lock_guard lock(mutex);
    overrides[command] = std::move(override);
}

void FakeRequestRouter::clearReplyOverrides()
{
    std::lock_guard lock(mutex);
    overrides.clear();
}

void FakeRequestRouter::setDownloadKnobs(const FakeDownloadKnobs& knobs)
{
    std::lock_guard lock(mutex);
    downloadKnobs = knobs;
}

std::string FakeRequestRouter::addResource(ResourceTypeEnum type, const std::string& name, const std::string& content)
{
    std::lock_guard lock(mutex);
    const std::string id = "res-" + std::to_string(nextResourceNumber++);
    resources[type][id] = StoredResource{name, content};
    return id;
}

std::string FakeRequestRouter::addResource(const ResourceInfo& description, const std::string& content)
{
    std::lock_guard lock(mutex);
    return storeResource(description, content);
}

std::string FakeRequestRouter::storeResource(const ResourceInfo& description, std::string content)
{
    const std::string id = "res-" + std::to_string(nextResourceNumber++);
    // The full description is kept so hasResultOf can match its job_id and describe can return its
    // other fields.
    resources[description.type][id] = StoredResource{description.name, std::move(content), description};
    return id;
}

bool FakeRequestRouter::hasResultOf(const std::string& jobId) const
{
    const auto store = resources.find(ResourceTypeEnum::JOB_RESULT);
    // This is a linear scan of the job-result store. Resources added with a type and name only
    // have a default description, so they match only the job id that a default ResourceInfo holds.
    return store != resources.end() && std::ranges::any_of(store->second, [&jobId](const auto& entry) {
               return entry.second.description.job_id == jobId;
           });
}

std::optional<std::string> FakeRequestRouter::resourceContent(ResourceTypeEnum type, const std::string& resourceId) const
{
    std::lock_guard lock(mutex);
    const auto store = resources.find(type);
    if (store == resources.end()) {
        return std::nullopt;
    }
    const auto entry = store->second.find(resourceId);
    if (entry == store->second.end()) {
        return std::nullopt;
    }
    // The content is returned by copy, taken while the lock is held.
    return entry->second.content;
}

std::size_t FakeRequestRouter::resourceCount(ResourceTypeEnum type) const
{
    std::lock_guard lock(mutex);
    const auto store = resources.find(type);
    return store == resources.end() ? 0 : store->second.size();
}

std::size_t FakeRequestRouter::requestCount(std::string_view command) const
{
    std::lock_guard lock(mutex);
    const auto counted = routedCounts.find(command);
    return counted == routedCounts.end() ? 0 : counted->second;
}

void FakeRequestRouter::countRequestsOnly()
{
    std::lock_guard lock(mutex);
    // From now on only counts grow; requests() returns only what was recorded before this call.
    keepRouted = false;
}

std::vector<boost::json::object> FakeRequestRouter::requests(std::string_view command) const
{
    std::lock_guard lock(mutex);
    std::vector<boost::json::object> matching;
    for (const auto& request : routed) {
        const auto* value = request.if_contains("do");
        // Matching is by the exact "do" string, so recorded requests without a string "do" never
        // match.
        if (value && value->is_string() && value->get_string() == command) {
            matching.push_back(request);
        }
    }
    return matching;
}
