/*
 * Turns one JSON control line into a change to the fake workstation and a reply object. control
 * parses the line and requires an object with a string "do". It looks that string up in kCommands
 * and hands the whole object to the matching handler. Each handler checks its own fields, acts on
 * the workstation or its router, and returns an empty object on success, an "error" entry on bad
 * input, or a result entry. Bad input leaves the workstation unchanged.
 */
#include "control_commands.hpp"

#include "fake_workstation/calibration_job_scripts.hpp"
#include "fake_workstation/fake_control_jobs.hpp"
#include "fake_workstation/fake_job_script.hpp"
#include "fake_workstation/fake_workstation.hpp"
#include "marlek_json_common/json_common/logging/error_object_json.hpp"

#include <boost/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace {

using Command = boost::json::object (*)(FakeWorkstation&, const boost::json::object&);

// Below the test's wait for the acknowledgement, so that it hears why.
constexpr std::chrono::seconds kJobDoneBound{30};

// Maps the "outcome" text to a kind; any text not listed gives nothing, and so the whole command
// is rejected.
std::optional<FakeSettingOutcome> settingOutcome(const boost::json::object& command)
{
    const boost::json::value* outcome = command.if_contains("outcome");
    const boost::json::value* error = command.if_contains("error");
    if (outcome == nullptr) {
        return std::nullopt;
    }
    FakeSettingOutcome result;
    if (*outcome == "success") {
        result.kind = FakeSettingOutcome::Kind::Success;
    } else if (*outcome == "failed" && error != nullptr) {
        const auto read = boost::json::try_value_to<ErrorObject>(*error);
        if (!read) {
            return std::nullopt;
        }
        result.kind = FakeSettingOutcome::Kind::Failed;
        result.error = *read;
    } else if (*outcome == "failed_without_error") {
        result.kind = FakeSettingOutcome::Kind::FailedWithoutError;
    } else if (*outcome == "omitted") {
        result.kind = FakeSettingOutcome::Kind::Omitted;
    } else {
        return std::nullopt;
    }
    return result;
}

boost::json::object closeConnection(FakeWorkstation& workstation, const boost::json::object& command)
{
    const boost::json::value* code = command.if_contains("code");
    // The code defaults to 1000 when it is missing or not an int64, so a double such as 1000.0
    // also gives 1000.
    workstation.closeConnection(code && code->is_int64() ? static_cast<std::uint16_t>(code->as_int64()) : 1000);
    return {};
}

boost::json::object dropConnection(FakeWorkstation& workstation, const boost::json::object&)
{
    workstation.dropConnection();
    return {};
}

// Writes the text as one text frame to the latest connection, also to one
// whose reading is paused.
boost::json::object sendText(FakeWorkstation& workstation, const boost::json::object& command)
{
    const boost::json::value* text = command.if_contains("text");
    if (text == nullptr || !text->is_string()) {
        return {{"error", "no text"}};
    }
    workstation.sendText(std::string(text->get_string()));
    return {};
}

boost::json::object countConnections(FakeWorkstation& workstation, const boost::json::object&)
{
    // Counts every connection record the workstation keeps, one per upgraded connection.
    return {{"connections", workstation.connections().size()}};
}

boost::json::object listMessages(FakeWorkstation& workstation, const boost::json::object&)
{
    boost::json::array texts;
    // Only the latest connection's non-binary messages are listed, in the order received; with no
    // connection the array is empty.
    const auto records = workstation.connections();
    if (!records.empty()) {
        for (const auto& message : records.back().messages) {
            if (!message.binary) {
                texts.emplace_back(message.bytes);
            }
        }
    }
    return {{"messages", std::move(texts)}};
}

boost::json::object awaitJobDoneSent(FakeWorkstation& workstation, const boost::json::object&)
{
    // Blocks up to kJobDoneBound, rechecking the records, and yields true once any JOB_DONE has
    // gone out on the latest connection.
    const bool sent = workstation.waitUntil(
        [](const std::vector<FakeConnectionRecord>& connections) {
            return !connections.empty() && connections.back().jobDonesSent > 0;
        },
        kJobDoneBound);
    return sent ? boost::json::object{} : boost::json::object{{"error", "no JOB_DONE was sent"}};
}

boost::json::object setSettingOutcome(FakeWorkstation& workstation, const boost::json::object& command)
{
    const boost::json::value* name = command.if_contains("name");
    const auto outcome = settingOutcome(command);
    // Both a string name and a readable outcome are required before anything changes.
    if (name == nullptr || !name->is_string() || !outcome) {
        return {{"error", "not a setting outcome"}};
    }
    workstation.router().queries().setSettingOutcome(std::string(name->get_string()), *outcome);
    return {};
}

// Shared by fail, silent and extra, which differ only in mode; "keys" is required only for
// ExtraKeys, though it is also taken in the other modes when it is an object.
boost::json::object overrideReplies(FakeWorkstation& workstation, const boost::json::object& command,
                                    FakeReplyOverride::Mode mode)
{
    const boost::json::value* overridden = command.if_contains("command");
    const boost::json::value* keys = command.if_contains("keys");
    const bool keysNeeded = mode == FakeReplyOverride::Mode::ExtraKeys;
    // The same "command missing" error also answers an extra command whose keys are absent or not
    // an object.
    if (overridden == nullptr || !overridden->is_string() || (keysNeeded && (!keys || !keys->is_object()))) {
        return {{"error", "command missing"}};
    }
    FakeReplyOverride override;
    override.mode = mode;
    if (keys != nullptr && keys->is_object()) {
        override.extraKeys = keys->get_object();
    }
    workstation.router().setReplyOverride(std::string(overridden->get_string()), override);
    return {};
}

boost::json::object failReplies(FakeWorkstation& workstation, const boost::json::object& command)
{
    return overrideReplies(workstation, command, FakeReplyOverride::Mode::Failed);
}

boost::json::object silenceReplies(FakeWorkstation& workstation, const boost::json::object& command)
{
    return overrideReplies(workstation, command, FakeReplyOverride::Mode::NoReply);
}

boost::json::object extendReplies(FakeWorkstation& workstation, const boost::json::object& command)
{
    return overrideReplies(workstation, command, FakeReplyOverride::Mode::ExtraKeys);
}

boost::json::object normalReplies(FakeWorkstation& workstation, const boost::json::object&)
{
    // Resets reply overrides and download knobs only, which ends no_download_data; setting
    // outcomes and job scripts stay as they were.
    workstation.router().clearReplyOverrides();
    workstation.router().setDownloadKnobs(FakeDownloadKnobs());
    return {};
}

boost::json::object scriptJobs(FakeWorkstation& workstation, const boost::json::object&)
{
    // Both control jobs and calibration jobs are scripted on the same router.
    FakeControlJobs::scriptAll(workstation.router());
    fake_workstation::scriptCalibrationJobs(workstation.router());
    return {};
}

boost::json::object playJobsWithoutPauses(FakeWorkstation& workstation, const boost::json::object&)
{
    workstation.router().playJobsWithoutPauses();
    return {};
}

boost::json::object playEndlessJobs(FakeWorkstation& workstation, const boost::json::object&)
{
    // Started, and nothing follows.
    workstation.router().setJobScript(FakeJobScript());
    return {};
}

boost::json::object withholdDownloadData(FakeWorkstation& workstation, const boost::json::object&)
{
    FakeDownloadKnobs knobs;
    // Only omitBinary is changed; every other knob keeps its default.
    knobs.omitBinary = true;
    workstation.router().setDownloadKnobs(knobs);
    return {};
}

boost::json::object countRequests(FakeWorkstation& workstation, const boost::json::object& command)
{
    const boost::json::value* counted = command.if_contains("command");
    if (counted == nullptr || !counted->is_string()) {
        return {{"error", "command missing"}};
    }
    // The count comes from the router under the command's "do" text.
    return {{"requests", workstation.router().requestCount(counted->get_string())}};
}

boost::json::object setMeshContent(FakeWorkstation& workstation, const boost::json::object& command)
{
    const boost::json::value* content = command.if_contains("content");
    if (content == nullptr || !content->is_string()) {
        return {{"error", "not a mesh content"}};
    }
    // The given content becomes the script for this request; it is passed on unchecked.
    workstation.router().setJobScript("\xF0\x9F\x9B\xA0\xEF\xB8\x8F/get_mesh_json_file",
                                      fake_workstation::meshFileScript(content->get_string()));
    return {};
}

// Keys are string_views of literals, so they live as long as the map; the lookup key in control
// only needs to outlive find.
const std::map<std::string_view, Command> kCommands = {
    {"close", closeConnection},
    {"drop", dropConnection},
    {"send", sendText},
    {"connections", countConnections},
    {"messages", listMessages},
    {"setting_outcome", setSettingOutcome},
    {"fail", failReplies},
    {"silent", silenceReplies},
    {"extra", extendReplies},
    {"normal", normalReplies},
    {"script_jobs", scriptJobs},
    {"no_pauses", playJobsWithoutPauses},
    {"mesh_content", setMeshContent},
    {"endless_jobs", playEndlessJobs},
    {"no_download_data", withholdDownloadData},
    {"requests", countRequests},
    {"job_done_sent", awaitJobDoneSent},
};

} // namespace

boost::json::object control(FakeWorkstation& workstation, const std::string& line)
{
    boost::system::error_code error;
    const boost::json::value command = boost::json::parse(line, error);
    // A parse error or a value that is not an object both end up as "not a command".
    const boost::json::object* object = error ? nullptr : command.if_object();
    const boost::json::value* what = object ? object->if_contains("do") : nullptr;
    if (what == nullptr || !what->is_string()) {
        return {{"error", "not a command"}};
    }
    const auto found = kCommands.find(std::string_view(what->get_string()));
    if (found == kCommands.end()) {
        return {{"error", "unknown command"}};
    }
    // The handler gets the whole object, so its own fields sit beside "do".
    return found->second(workstation, *object);
}
