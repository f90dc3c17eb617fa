/*
 * Turns a test's script for a job into the frames that answer one "/job/start" request. The
 * builder methods record a start reply, an ordered list of steps and an optional result resource,
 * and each returns the script so calls can be chained. play replays the steps with the id of one
 * start, folding sleeps into the delay of the next frame. FakeRequestRouter picks a per-type or
 * default script, numbers each start, plays it, stores its result once per job id and, when pauses
 * are off, zeroes every delay.
 */
#include "fake_workstation/fake_job_script.hpp"

#include "marlek_json_common/json_common/logging/error_object_json.hpp"
#include "marlek_json_common/json_common/text/format.hpp"

#include <boost/json.hpp>

#include <memory>
#include <mutex>
#include <utility>

// The error is kept whatever the reply is, but play only sends it for StartReply::Failed.
FakeJobScript& FakeJobScript::replyToStart(StartReply reply, ErrorObject error)
{
    startReply = reply;
    startError = std::move(error);
    return *this;
}

FakeJobScript& FakeJobScript::event(boost::json::object event)
{
    steps.push_back({Step::Kind::Event, std::move(event)});
    return *this;
}

FakeJobScript& FakeJobScript::sleep(std::chrono::milliseconds wait)
{
    steps.push_back({Step::Kind::Sleep, {}, wait});
    return *this;
}

FakeJobScript& FakeJobScript::jobDone(std::string_view status, std::string_view statusDetail,
                                      const ErrorObject& error, std::optional<boost::json::value> result)
{
    // The error goes through value_from, so the JSON conversion of ErrorObject decides the shape
    // of "error".
    boost::json::object info{
        {"status", status},
        {"status_detail", statusDetail},
        {"error", boost::json::value_from(error)},
    };
    return jobDoneWithInfo(std::move(info), std::move(result));
}

FakeJobScript& FakeJobScript::jobDoneWithInfo(boost::json::object jobInfo, std::optional<boost::json::value> result)
{
    // The job info is nested under "job_info" so play can merge it after the job id, and "result"
    // is added only when given, so a missing result sends no key rather than null.
    boost::json::object payload{{"job_info", std::move(jobInfo)}};
    if (result) {
        payload["result"] = std::move(*result);
    }
    steps.push_back({Step::Kind::JobDone, std::move(payload)});
    return *this;
}

FakeJobScript& FakeJobScript::raw(std::string text)
{
    steps.push_back({Step::Kind::Raw, {}, {}, std::move(text)});
    return *this;
}

FakeJobScript& FakeJobScript::drop()
{
    steps.push_back({Step::Kind::Drop});
    return *this;
}

FakeJobScript& FakeJobScript::close(std::uint16_t code)
{
    // A drop keeps the Step's default code of 1000, which play copies into the frame too.
    steps.push_back({Step::Kind::Close, {}, {}, {}, code});
    return *this;
}

FakeJobScript& FakeJobScript::result(ResourceInfo description, std::string content)
{
    // emplace replaces any earlier result, so a script holds at most one.
    jobResult.emplace(std::move(description), std::move(content));
    return *this;
}

std::optional<std::pair<ResourceInfo, std::string>> FakeJobScript::resultOf(const std::string& jobId) const
{
    if (!jobResult) {
        return std::nullopt;
    }
    // The structured binding copies the stored pair, so the edits below never reach the script
    // that later starts reuse.
    auto [description, content] = *jobResult;
    description.job_id = jobId;
    if (description.header) {
        // A copy of its own: the script's header serves every later start.
        auto header = std::make_shared<boost::json::value>(*description.header);
        // The id is written only when the header is an object holding a "job_info" object, and it
        // overwrites any id already there; other headers are kept as copied.
        if (auto* info = header->is_object() ? header->get_object().if_contains("job_info") : nullptr;
            info != nullptr && info->is_object()) {
            info->get_object()["job_id"] = jobId;
        }
        description.header = std::move(header);
    }
    return std::pair{std::move(description), std::move(content)};
}

std::vector<FakeOutgoingFrame> FakeJobScript::play(const boost::json::object& request, const std::string& jobId) const
{
    // A request without "request_id" gets null in the REPLY and in JOB_DONE.
    const boost::json::value requestId = request.contains("request_id") ? request.at("request_id") : nullptr;
    std::vector<FakeOutgoingFrame> frames;
    // Every frame built by play, including raw, drop and close frames, sets afterPrevious.
    const auto send = [&frames](const boost::json::object& message, std::chrono::milliseconds wait) {
        FakeOutgoingFrame frame{false, boost::json::serialize(message), wait};
        frame.afterPrevious = true;
        frames.push_back(std::move(frame));
    };

    // The reply is built for StartReply::None too but is only sent for the other modes, and it
    // never has a delay.
    boost::json::object reply{{"type", "REPLY"}, {"request_id", requestId}};
    switch (startReply) {
    case StartReply::SuccessWithJobInfo:
        reply["status"] = "SUCCESS";
        reply["job_info"] = boost::json::object{{"job_id", jobId}, {"status", "PENDING"}};
        break;
    case StartReply::Success:
        reply["status"] = "SUCCESS";
        break;
    case StartReply::Failed:
        reply["status"] = "FAILED";
        reply["error"] = boost::json::value_from(startError);
        break;
    case StartReply::None:
        break;
    }
    if (startReply != StartReply::None) {
        send(reply, {});
    }

    // Sleeps add up into the delay of the next sent frame: sleep(20ms), sleep(30ms), event(e)
    // gives the event frame 50ms. Sleeps after the last other step produce no frame and are lost.
    std::chrono::milliseconds wait{0};
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Kind::Sleep:
            wait += step.wait;
            // continue skips the reset below, so the wait carries on to the next step.
            continue;
        case Step::Kind::Event: {
            // Copied so the script stays unchanged; "job_id" is filled in only when absent, so a
            // test's own id survives.
            boost::json::object event = step.payload;
            if (auto* info = event.if_contains("job_info"); info && info->is_object() &&
                                                            !info->get_object().contains("job_id")) {
                info->get_object()["job_id"] = jobId;
            }
            send(boost::json::object{{"type", "EVENT"}, {"event", std::move(event)}}, wait);
            break;
        }
        case Step::Kind::JobDone: {
            // The job id goes in first and the script's keys are copied over it, so a "job_id"
            // from jobDoneWithInfo wins.
            boost::json::object info{{"job_id", jobId}};
            // at() cannot throw here, because jobDoneWithInfo always builds "job_info".
            for (const auto& [key, value] : step.payload.at("job_info").get_object()) {
                info[key] = value;
            }
            boost::json::object done{{"type", "JOB_DONE"}, {"request_id", requestId}, {"job_info", std::move(info)}};
            if (const auto* result = step.payload.if_contains("result")) {
                done["result"] = *result;
            }
            send(done, wait);
            break;
        }
        case Step::Kind::Raw: {
            FakeOutgoingFrame frame{false, step.text, wait};
            frame.afterPrevious = true;
            frames.push_back(std::move(frame));
            break;
        }
        case Step::Kind::Drop:
        case Step::Kind::Close: {
            FakeOutgoingFrame frame{false, {}, wait};
            frame.afterPrevious = true;
            frame.action =
                step.kind == Step::Kind::Drop ? FakeOutgoingFrame::Action::Drop : FakeOutgoingFrame::Action::Close;
            frame.closeCode = step.code;
            frames.push_back(std::move(frame));
            break;
        }
        }
        // Each frame-producing step uses up the wait collected before it.
        wait = {};
    }
    return frames;
}

void FakeRequestRouter::setJobScript(const FakeJobScript& script)
{
    std::lock_guard lock(mutex);
    // The script is copied into a new shared pointer, so later changes to the caller's object have
    // no effect and a start already holding the old pointer keeps it.
    jobScript = std::make_shared<const FakeJobScript>(script);
}

void FakeRequestRouter::setJobScript(const std::string& jobType, const FakeJobScript& script)
{
    std::lock_guard lock(mutex);
    // A second call for the same type replaces the earlier script.
    jobScriptsByType.insert_or_assign(jobType, std::make_shared<const FakeJobScript>(script));
}

std::vector<FakeOutgoingFrame> FakeRequestRouter::startJob(const boost::json::object& request)
{
    // Starts are numbered from 1 across all job types, e.g. the third start gets "job-0003";
    // numbers past 9999 just grow wider.
    const std::string jobId = mfmt::format("job-{:04}", ++jobsStarted);
    // The default script is used unless "job"."type" is a string with a script of its own.
    std::shared_ptr<const FakeJobScript> script = jobScript;
    if (const auto* job = request.if_contains("job"); job != nullptr && job->is_object()) {
        if (const auto* type = job->get_object().if_contains("type"); type != nullptr && type->is_string()) {
            if (const auto byType = jobScriptsByType.find(std::string_view(type->get_string()));
                byType != jobScriptsByType.end()) {
                script = byType->second;
            }
        }
    }
    // With no script at all, an empty FakeJobScript sends only its default start reply and no
    // steps.
    std::vector<FakeOutgoingFrame> frames = script ? script->play(request, jobId) : FakeJobScript().play(request, jobId);
    // hasResultOf stops a second result being stored for a job id that already has one.
    if (auto result = script ? script->resultOf(jobId) : std::nullopt; result && !hasResultOf(jobId)) {
        storeResource(result->first, std::move(result->second));
    }
    if (!jobPauses) {
        for (FakeOutgoingFrame& frame : frames) {
            frame.delay = std::chrono::milliseconds(0);
        }
    }
    return frames;
}

void FakeRequestRouter::playJobsWithoutPauses()
{
    std::lock_guard lock(mutex);
    // Takes effect for starts played after this call; frames already returned keep their delays.
    jobPauses = false;
}
