/*
 * Tests how a session runs jobs against a fake workstation. doJob posts a start and takes the
 * start reply's job info into the job. It then passes events to the job's handlers and ends on the
 * JOB_DONE that carries the start's request id. doJobAsync instead returns after the start and
 * hands the completion to a callback. Each way a job can end (refused start, dropped or closed
 * connection, cancellation, unreadable completion) is checked for what it leaves in the job's last
 * JobInfo and for the job's handlers being removed. waitForJobToFinish is checked for jobs known
 * only by id: it asks /job/list and then waits for a JOB_DONE naming that id.
 */
#include "jobrun_test_support.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/jobs/common/jobinfo.hpp"

#include <atomic>
#include <future>

namespace {

using Mode = FakeReplyOverride::Mode;
using StartReply = FakeJobScript::StartReply;

// The error that successful runs return; tests compare results to it by value.
const ErrorObject NO_ERROR{ErrorCodeEnum::NONE, "no error occoured"};

// Builds one job_info entry as /job/list and JOB_DONE carry it, with the error serialized through
// value_from.
json::object jobListEntry(std::string_view jobId, std::string_view status, const ErrorObject& error)
{
    return json::object{{"job_id", jobId}, {"status", status}, {"error", json::value_from(error)}};
}

// What a refused start leaves in the job, however it was refused.
struct RefusedStartCase {
    const char* name;
    // How the fake answers /job/start; other routes answer as usual.
    FakeReplyOverride override;
    // Expected error code and, below, its formatted message.
    ErrorCodeEnum code;
    std::string message;
};

class RefusedStart : public JobRunTest, public ::testing::WithParamInterface<RefusedStartCase> {};

TEST_P(RefusedStart, EndsTheJobAsNeverCreated)
{
    const auto& c = GetParam();
    // Only the start request is overridden.
    router().setReplyOverride("/job/start", c.override);
    Inbox<DcSeen> seen;
    CvJob job(CvParameters{}, CvJob::Callbacks{recordInto(seen)});

    const auto started = std::chrono::steady_clock::now();
    const ErrorObject error = session->doJob(job);
    // The bound also caps how long the NoReply case may wait for its request timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

    EXPECT_EQ(error.getErrorCodeEnum(), c.code);
    EXPECT_EQ(formatted(error), c.message);
    const JobInfo& info = job.getLastJobInfo();
    // "void" is the id a job keeps when the workstation created none.
    EXPECT_EQ(info.jobId, "void");
    EXPECT_EQ(info.status, JobStatusEnum::FAILED);
    EXPECT_EQ(info.statusDetail, JobStatusDetailEnum::FAILED_TO_CREATE);
    EXPECT_EQ(info.error, error);

    // The handlers went with the job's end.
    workstation.sendText(eventText(rowsEvent(json::array{json::array{1.0}})));
    // Flushes the incoming messages before counting, so a zero count means no handler ran and not
    // that the event had not arrived yet.
    flushIncoming();
    EXPECT_EQ(seen.size(), 0u);
}

// For Failed, the message's {0} is filled with its parameter, "scan_rate". A missing status,
// FAILED without an error, and FAILED with a non-object error all fall back to UNKNOWN_ERR. With
// no reply the start times out.
INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedStart,
    ::testing::Values(
        RefusedStartCase{"Failed",
                         {.mode = Mode::Failed,
                          .error = ErrorObject(ErrorCodeEnum::PARAMETER_VALUE_TOO_LOW, "{0} too low", "scan_rate")},
                         ErrorCodeEnum::PARAMETER_VALUE_TOO_LOW, "scan_rate too low"},
        RefusedStartCase{"WithoutStatus", {.mode = Mode::WithoutStatus}, ErrorCodeEnum::UNKNOWN_ERR,
                         "an unknown error occured"},
        RefusedStartCase{"FailedWithoutError",
                         {.mode = Mode::ExtraKeys, .extraKeys = {{"status", "FAILED"}}},
                         ErrorCodeEnum::UNKNOWN_ERR, "an unknown error occured"},
        RefusedStartCase{"FailedWithErrorOfWrongKind",
                         {.mode = Mode::ExtraKeys, .extraKeys = {{"status", "FAILED"}, {"error", "bad"}}},
                         ErrorCodeEnum::UNKNOWN_ERR, "an unknown error occured"},
        RefusedStartCase{"NoReply", {.mode = Mode::NoReply}, ErrorCodeEnum::OPERATION_TIMED_OUT,
                         "operation timed out"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobRunTest, StartReplyJobInfoReachesTheJobBeforeItsCompletion)
{
    // The script sends one header event and then a FINISHED JOB_DONE.
    router().setJobScript(FakeJobScript().event(cvHeaderEvent()).jobDone("FINISHED", "NONE", NO_ERROR));
    std::vector<JobInfo> duringRun;
    CvJob job(CvParameters{});
    // The live-data callbacks run on the worker thread, the same thread that
    // took in the start reply.
    job.addLivedataEventHandler([&](const DcLiveDataMessage&) { duringRun.push_back(job.getLastJobInfo()); });

    // doJob blocks until the completion is taken in.
    EXPECT_EQ(session->doJob(job), NO_ERROR);
    ASSERT_EQ(duringRun.size(), 1u);
    // The id comes from the start reply; the fake numbers its jobs from job-0001.
    EXPECT_EQ(duringRun[0].jobId, "job-0001");
    // While the job runs, its info is the start reply's snapshot, PENDING; only the completion
    // makes it FINISHED.
    EXPECT_EQ(duringRun[0].status, JobStatusEnum::PENDING);
    EXPECT_EQ(job.getLastJobInfo().jobId, "job-0001");
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FINISHED);
    EXPECT_TRUE(job.wasSuccessful());
}

TEST_F(JobRunTest, JobDoneBeforeTheStartReplyCompletesTheJob)
{
    // The start reply comes half a second late, after the JOB_DONE that the
    // test pushes with the start's request id.
    router().setReplyOverride("/job/start", {.mode = Mode::Delayed, .delay = 500ms});
    // Raised so that the 500 ms delay does not time the start out.
    session->setRequestTimeout(3s);
    CvJob job(CvParameters{});
    // doJob runs on another thread because it blocks until the JOB_DONE.
    auto result = std::async(std::launch::async, [&] { return session->doJob(job); });
    // Waits until the start is recorded, so that its request id can be read.
    ASSERT_TRUE(waitForRequests("/job/start", 1));
    // The id the JOB_DONE must carry to be matched to this job.
    const auto requestId = onlyStartRequest().at("request_id");
    workstation.sendText(json::serialize(json::object{
        {"type", "JOB_DONE"},
        {"request_id", requestId},
        {"job_info", jobListEntry("job-0009", "FINISHED", NO_ERROR)},
    }));
    // 400 ms is less than the 500 ms delay, so a ready result shows that the completion ended the
    // job before the start reply came.
    ASSERT_EQ(result.wait_for(400ms), std::future_status::ready);
    EXPECT_EQ(result.get(), NO_ERROR);
    EXPECT_EQ(job.getLastJobInfo().jobId, "job-0009");
    // The late SUCCESS finds nothing pending and changes nothing.
    std::this_thread::sleep_for(300ms);
    // Still FINISHED after the late reply, not set back to PENDING.
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FINISHED);
}

TEST_F(JobRunTest, DroppedConnectionEndsARunningJobWithConnectionLoss)
{
    Inbox<DcSeen> seen;
    // Header, one rows event with three values, a 50 ms pause, then a dropped connection.
    router().setJobScript(FakeJobScript()
                              .event(cvHeaderEvent())
                              .event(rowsEvent(json::array{json::array{0.0, 0.1, 0.2}}))
                              .sleep(50ms)
                              .drop());
    CvJob job(CvParameters{}, CvJob::Callbacks{recordInto(seen)});

    const auto started = std::chrono::steady_clock::now();
    const ErrorObject error = session->doJob(job);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_WAS_CLOSED);
    EXPECT_EQ(formatted(error), "network connection closed by remote peer");
    // The start was answered, so the job keeps its id and ends with CONNECTION_LOSS rather than
    // FAILED_TO_CREATE.
    EXPECT_EQ(job.getLastJobInfo().jobId, "job-0001");
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FAILED);
    EXPECT_EQ(job.getLastJobInfo().statusDetail, JobStatusDetailEnum::CONNECTION_LOSS);
    // Both events sent before the drop reached the handler.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(JobRunTest, ClosedConnectionBeforeTheStartReplyFailsTheStart)
{
    // The start is never answered; the fake closes with code 1000 after 50 ms.
    router().setJobScript(FakeJobScript().replyToStart(StartReply::None).sleep(50ms).close(1000));
    session->setRequestTimeout(3s);
    CvJob job(CvParameters{});

    const ErrorObject error = session->doJob(job);

    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_WAS_CLOSED);
    // A close before the start reply counts as a failed creation, unlike the drop after the start
    // above.
    EXPECT_EQ(job.getLastJobInfo().statusDetail, JobStatusDetailEnum::FAILED_TO_CREATE);
    EXPECT_EQ(job.getLastJobInfo().jobId, "void");
}

// Cancellation while the job runs, and while its start is unanswered.
struct CancelCase {
    const char* name;
    // What the fake does after receiving the start.
    FakeJobScript script;
    // Expected status detail and job id after the cancellation.
    JobStatusDetailEnum detail;
    std::string jobId;
};

class CancelledJob : public JobRunTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledJob, EndsStoppedByTheUser)
{
    const auto& c = GetParam();
    router().setJobScript(c.script);
    // Long enough that only the cancellation can end the wait.
    session->setRequestTimeout(10s);
    CvJob job(CvParameters{});
    auto result = std::async(std::launch::async, [&] { return session->doJob(job); });
    ASSERT_TRUE(waitForRequests("/job/start", 1));
    // Gives the run time to settle, then checks doJob still blocks, so the cancellation meets a
    // job in progress.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(result.wait_for(0ms), std::future_status::timeout);

    session->cancelPendingOperations();

    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    const ErrorObject error = result.get();
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY);
    EXPECT_EQ(formatted(error), "manually stopped");
    // A running job ends STOPPED_BY_USER with its id; an unanswered start ends FAILED_TO_CREATE
    // with "void".
    EXPECT_EQ(job.getLastJobInfo().statusDetail, c.detail);
    EXPECT_EQ(job.getLastJobInfo().jobId, c.jobId);
}

// The Running script sleeps 20 s before its JOB_DONE, longer than kWait allows, so only the
// cancellation can end that run within the test's wait.
INSTANTIATE_TEST_SUITE_P(
    Moments, CancelledJob,
    ::testing::Values(CancelCase{"Running",
                                 FakeJobScript().event(statusEvent("RUNNING")).sleep(20s).jobDone("FINISHED", "NONE",
                                                                                                  NO_ERROR),
                                 JobStatusDetailEnum::STOPPED_BY_USER, "job-0001"},
                      CancelCase{"BeforeTheStartReply", FakeJobScript().replyToStart(StartReply::None),
                                 JobStatusDetailEnum::FAILED_TO_CREATE, "void"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobRunTest, UnreadableCompletionFailsTheJobAndRemovesItsHandlers)
{
    Inbox<DcSeen> seen;
    // A completion whose job_info the reader cannot take in.
    router().setJobScript(FakeJobScript().jobDoneWithInfo(
        json::object{{"status", "FINISHED"}, {"job_meta", json::object{{"sample", 5}}}}));
    // Held through a pointer so the job can be destroyed partway through the test.
    auto job = std::make_unique<CvJob>(CvParameters{}, CvJob::Callbacks{recordInto(seen)});

    const ErrorObject error = session->doJob(*job);

    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);
    EXPECT_TRUE(formatted(error).starts_with("json malformed: ")) << formatted(error);
    // The message carries a reason after its fixed prefix.
    EXPECT_GT(formatted(error).size(), std::string("json malformed: ").size());
    EXPECT_EQ(job->getLastJobInfo().status, JobStatusEnum::FAILED);
    EXPECT_EQ(job->getLastJobInfo().statusDetail, JobStatusDetailEnum::RUNTIME_ERROR);

    // Its handlers are gone although the job still lives, and the session
    // runs the next job as usual.
    workstation.sendText(eventText(rowsEvent(json::array{json::array{1.0}})));
    flushIncoming();
    // The failed run removed the handlers even though the job object still exists.
    EXPECT_EQ(seen.size(), 0u);
    // Destroying the job after its handlers are gone must not disturb the session.
    job.reset();
    router().setJobScript(FakeJobScript().jobDone("FINISHED", "NONE", NO_ERROR));
    CvJob next(CvParameters{});
    EXPECT_EQ(session->doJob(next), NO_ERROR);
    // The fake keeps counting, so the second job is job-0002.
    EXPECT_EQ(next.getLastJobInfo().jobId, "job-0002");
    // The old handlers did not come back with the next job.
    EXPECT_EQ(seen.size(), 0u);
}

TEST_F(JobRunTest, DoJobAsyncHandsTheCompletionToTheCallbackOnly)
{
    // The workstation only accepts the start: the job's events and its end
    // follow once doJobAsync has returned. (Events that come earlier may
    // reach the job, whose handlers are registered until then.)
    router().setJobScript(FakeJobScript());
    Inbox<DcSeen> seen;
    // Metadata is given so the test can check that the asynchronous start leaves it out.
    CvJob job(CvParameters{}, CvJob::Callbacks{recordInto(seen)}, CvJob::MetaData{{"sample", "A1"}});
    Inbox<json::object> completions;

    // The callback only stores the completion; the test reads it from the inbox.
    session->doJobAsync(job, [&completions](const json::object& completion) { completions.push(completion); });

    ASSERT_TRUE(waitForRequests("/job/start", 1));
    // The fake records the start before it answers it, and answers in order:
    // once a later request has its answer, the start's answer has reached the
    // job, and what the test sends next comes after it.
    ASSERT_TRUE(session->getWorkstationStatus());
    json::object header = cvHeaderEvent();
    // Names the started job, so the event would match it if handlers were still registered.
    header.at("job_info").as_object()["job_id"] = "job-0001";
    workstation.sendText(eventText(header));
    workstation.sendText(eventText(rowsEvent(json::array{json::array{1.0, 2.0, 3.0}})));
    workstation.sendText(json::serialize(json::object{
        {"type", "JOB_DONE"},
        {"request_id", onlyStartRequest().at("request_id")},
        {"job_info",
         {{"job_id", "job-0001"},
          {"status", "FINISHED"},
          {"status_detail", "NONE"},
          {"error", json::value_from(NO_ERROR)}}}}));
    // Blocks until the callback has received the completion.
    ASSERT_TRUE(completions.waitForCount(1));
    const auto completion = completions.snapshot().front();
    EXPECT_EQ(completion.at("job_info").at("job_id"), "job-0001");
    EXPECT_EQ(completion.at("job_info").at("status"), "FINISHED");
    // doJobAsync removed the handlers before returning, so neither event reached the job.
    EXPECT_EQ(seen.size(), 0u);
    // Whatever the job's metadata, the asynchronous start sends none.
    EXPECT_EQ(onlyStartRequest().at("job").at("job_meta"), json::object());
    // Only the start reply's snapshot reached the job.
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::PENDING);
}

TEST_F(JobRunTest, DestroyingAJobWaitsForItsRunningCallbackAndStopsTheNextOnes)
{
    // Fulfilled once the first callback has begun, so the test destroys the job while it is still
    // running.
    std::promise<void> entered;
    std::atomic<bool> left{false};
    std::atomic<int> calls{0};
    auto job = std::make_unique<CvJob>(CvParameters{}, CvJob::Callbacks{[&](const DcLiveDataMessage&) {
                                           // Only the first call sleeps; later calls are just
                                           // counted.
                                           if (calls++ == 0) {
                                               entered.set_value();
                                               std::this_thread::sleep_for(200ms);
                                               left = true;
                                           }
                                       }});
    // Registered as by a caller that never removes them.
    job->setEventHandlers(*session);
    workstation.sendText(eventText(rowsEvent(json::array{json::array{1.0}})));
    ASSERT_EQ(entered.get_future().wait_for(kWait), std::future_status::ready);

    // The destructor must wait for the running callback to return, so left is already true
    // afterwards.
    job.reset();
    EXPECT_TRUE(left);

    workstation.sendText(eventText(rowsEvent(json::array{json::array{2.0}})));
    flushIncoming();
    // The event sent after destruction reaches no handler.
    EXPECT_EQ(calls, 1);
}

// waitForJobToFinish on jobs the client knows only by id.
class WaitForJob : public JobRunTest {
protected:
    // A job whose last job information names jobId, as after a job list.
    static std::unique_ptr<CvJob> knownAs(std::string_view jobId)
    {
        // A job whose last job information names jobId, as after a job list.
        auto job = std::make_unique<CvJob>(CvParameters{});
        JobInfo info;
        info.jobId = jobId;
        // RUNNING, so a test can see whether the wait rewrote the job.
        info.status = JobStatusEnum::RUNNING;
        job->setLastJobInfo(info);
        return job;
    }

    void listJobs(json::array jobs)
    {
        // The fake answers /job/list with exactly these jobs.
        router().setReplyOverride("/job/list", {.mode = Mode::ExtraKeys, .extraKeys = {{"jobs", std::move(jobs)}}});
    }

    // A completion sent under another client's request id, so it can be matched only by job id.
    static std::string foreignJobDone(std::string_view jobId, const ErrorObject& error)
    {
        return json::serialize(json::object{
            {"type", "JOB_DONE"},
            {"request_id", "other-client"},
            {"job_info", jobListEntry(jobId, "FAILED", error)},
        });
    }
};

TEST_F(WaitForJob, ShortOrMissingIdIsNotFoundAndFailsTheJob)
{
    // Checks the error and that the job was marked FAILED with that same error.
    const auto expectNotFound = [](const ErrorObject& error, const CvJob& job, std::string_view id) {
        EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::ID_NOT_FOUND);
        EXPECT_EQ(formatted(error), "could not find job with job_id '" + std::string(id) + "'");
        EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FAILED);
        EXPECT_EQ(job.getLastJobInfo().statusDetail, JobStatusDetailEnum::RUNTIME_ERROR);
        EXPECT_EQ(job.getLastJobInfo().error, error);
    };
    CvJob neverStarted(CvParameters{});
    // With no id, the job is reported not found without asking the workstation.
    expectNotFound(session->waitForJobToFinish(neverStarted), neverStarted, "");
    // Confirms that no job-list request was sent.
    EXPECT_TRUE(router().requests("/job/list").empty());

    listJobs(json::array{jobListEntry("job-0002", "RUNNING", NO_ERROR)});
    const auto unknown = knownAs("job-0001");
    // The listed job has another id, so this one is not found.
    expectNotFound(session->waitForJobToFinish(*unknown), *unknown, "job-0001");
    ASSERT_EQ(router().requests("/job/list").size(), 1u);
    // Finished jobs are asked for too, so an ended job can still be found, as in the next test.
    EXPECT_EQ(router().requests("/job/list").front().at("exclude_finished"), false);
}

TEST_F(WaitForJob, JobThatAlreadyEndedGivesItsListedError)
{
    const ErrorObject limit(ErrorCodeEnum::STOP_CONDITION_TRIGGERED, "stop condition triggered");
    listJobs(json::array{jobListEntry("job-0001", "FINISHED", limit)});
    const auto job = knownAs("job-0001");
    // A job the list shows as ended returns its listed error at once, without waiting for a
    // completion.
    EXPECT_EQ(session->waitForJobToFinish(*job), limit);
    // The wait reports; it does not rewrite the job.
    EXPECT_EQ(job->getLastJobInfo().status, JobStatusEnum::RUNNING);
}

TEST_F(WaitForJob, FailedListRequestGivesItsError)
{
    router().setReplyOverride("/job/list",
                              {.mode = Mode::Failed, .error = ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "busy")});
    const auto job = knownAs("job-0001");
    // A failed list request's error is returned as it stands.
    EXPECT_EQ(formatted(session->waitForJobToFinish(*job)), "busy");
}

TEST_F(WaitForJob, RunningJobEndsWithTheFirstMatchingCompletion)
{
    listJobs(json::array{jobListEntry("job-0001", "RUNNING", NO_ERROR)});
    const auto job = knownAs("job-0001");
    // Runs on another thread because the wait blocks until a matching JOB_DONE.
    auto result = std::async(std::launch::async, [&] { return session->waitForJobToFinish(*job); });
    // Waits until the list request is recorded, so the wait has begun.
    ASSERT_TRUE(waitForRequests("/job/list", 1));

    const ErrorObject first(ErrorCodeEnum::UNKNOWN_ERR, "first");
    // Another job's completion is skipped.
    workstation.sendText(foreignJobDone("job-0002", ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "other job")));
    workstation.sendText(foreignJobDone("job-0001", first));
    // Arrive while the first is being taken in: they must change nothing.
    workstation.sendText(foreignJobDone("job-0001", ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "second")));

    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    // The first matching completion decides the result; the later one is ignored.
    EXPECT_EQ(result.get(), first);
    // Lets the remaining messages be handled before teardown.
    flushIncoming();
}

TEST_F(WaitForJob, CancellationEndsTheWaitAndALaterCompletionIsIgnored)
{
    listJobs(json::array{jobListEntry("job-0001", "PENDING", NO_ERROR)});
    const auto job = knownAs("job-0001");
    auto result = std::async(std::launch::async, [&] { return session->waitForJobToFinish(*job); });
    ASSERT_TRUE(waitForRequests("/job/list", 1));
    // Gives the wait time to register before it is cancelled.
    std::this_thread::sleep_for(100ms);

    session->cancelPendingOperations();
    // Sent after the cancellation; the wait still returns STOPPED_MANUALLY and not this error.
    workstation.sendText(foreignJobDone("job-0001", ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "late")));

    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    const ErrorObject error = result.get();
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY);
    EXPECT_EQ(formatted(error), "manually stopped");
    flushIncoming();
}

} // namespace
