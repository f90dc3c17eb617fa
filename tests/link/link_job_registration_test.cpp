// A job registers its own handlers, and a wait for a job its handler,
// without waiting for a callback of the link that runs: the call reaches
// the workstation at once and a cancellation ends it. A cancellation at any
// moment of the call counts, also one that comes before the job's start has
// gone out: the job is then not started.

#include "link_test_support.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "marlek_json_common/json_common/protocol/livedataheader_json.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"

#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace {

// Far beyond every wait of these tests: only a cancellation can end a call.
constexpr auto kNeverTimesOut = 10min;
// Generous: only a call that waits for the callback takes this long.
constexpr auto kBound = 20s;

const ErrorObject kStoppedManually(ErrorCodeEnum::STOPPED_MANUALLY, "manually stopped");

boost::json::object cvHeaderEvent()
{
    const LiveDataHeader header("Cyclic Voltammetry", "CV", {ColumnHeader("time", "s")});
    return {{"type", "LIVE_DATA_HEADER"},
            {"header", boost::json::value_from(header)},
            {"job_info", {{"status", "RUNNING"}}}};
}

std::size_t jobStarts(const std::vector<FakeConnectionRecord>& connections)
{
    std::size_t starts = 0;
    for (const auto& connection : connections) {
        for (const auto& message : connection.messages) {
            boost::system::error_code error;
            const auto parsed = boost::json::parse(message.bytes, error);
            const auto* done = error || !parsed.is_object() ? nullptr : parsed.as_object().if_contains("do");
            starts += done && done->is_string() && done->get_string() == "/job/start" ? 1 : 0;
        }
    }
    return starts;
}

// A CV job that runs an action once it has registered its handlers: the
// moment between the call's start and the job's.
class JobWithRegistrationMoment : public CvJob {
public:
    explicit JobWithRegistrationMoment(std::function<void()> moment) : CvJob(CvParameters{}), moment(std::move(moment))
    {
    }

    void setEventHandlers(LinkJsonSession& session) override
    {
        CvJob::setEventHandlers(session);
        moment();
    }

private:
    std::function<void()> moment;
};

class JobRegistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        link = std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
        link->setRequestTimeout(kNeverTimesOut);
        ASSERT_EQ(link->connect(), ErrorObject());
        // No JOB_DONE: a job ends by a cancellation only.
        workstation.router().setJobScript(FakeJobScript().event(cvHeaderEvent()));
    }

    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    std::unique_ptr<MarlekLink> link;
};

} // namespace

// Another thread cancels after the job has registered its handlers and
// before its start is pending: the cancellation ends the job, which never
// reaches the workstation.
TEST_F(JobRegistration, CancelledBeforeItsStartGoesOutStartsNothing)
{
    JobWithRegistrationMoment job([this] { std::thread([this] { link->cancelPendingOperations(); }).join(); });
    auto outcome = std::async(std::launch::async, [&] { return link->doJob(job); });
    if (outcome.wait_for(kBound) != std::future_status::ready) {
        ADD_FAILURE() << "the cancellation was lost";
        link->cancelPendingOperations();
    }
    EXPECT_EQ(outcome.get(), kStoppedManually);
    // Sent in order on the one connection: a start sent before would have
    // arrived before this request.
    ASSERT_TRUE(link->getWorkstationStatus().has_value());
    EXPECT_EQ(jobStarts(workstation.connections()), 0u) << "the job was started after the cancellation";
}

// One call of the link that registers a handler of its own.
struct CallBesideACallback {
    const char* name;
    std::function<ErrorObject(MarlekLink&, FakeWorkstation&)> call;
};

void PrintTo(const CallBesideACallback& call, std::ostream* out)
{
    *out << call.name;
}

std::vector<CallBesideACallback> callsBesideACallback()
{
    return {
        {"doJob",
         [](MarlekLink& link, FakeWorkstation&) {
             CvJob job(CvParameters{});
             return link.doJob(job);
         }},
        {"waitForJobToFinish",
         [](MarlekLink& link, FakeWorkstation& workstation) {
             workstation.router().queries().setJobs(
                 boost::json::array{{{"job_id", "job-0001"}, {"status", "RUNNING"}}});
             CvJob job = jobThatRan("job-0001");
             return link.waitForJobToFinish(job);
         }},
    };
}

class CallBesideARunningCallback : public JobRegistration,
                                   public ::testing::WithParamInterface<CallBesideACallback> {};

// A header callback of the link does not return until the test lets it, and
// keeps the connection's thread from writing anything meanwhile. Another
// thread cancels again and again, as Ctrl-C on Python's main thread does,
// until the call ends: it must end while the callback still runs, and what
// it would have sent must not go out once the callback has returned.
TEST_P(CallBesideARunningCallback, EndsOnACancellationAndStartsNothing)
{
    std::promise<void> entered;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    link->setEventHandler(MarlekLinkEventHandler::makeLiveDataHeaderEventHandler(
        [&entered, released, first = true](const LiveDataHeader&, const JobInfo&) mutable {
            if (std::exchange(first, false)) {
                entered.set_value();
                released.wait_for(2 * kBound);
            }
        }));
    auto running = std::async(std::launch::async, [this] {
        CvJob job(CvParameters{});
        return link->doJob(job);
    });
    ASSERT_EQ(entered.get_future().wait_for(kBound), std::future_status::ready);

    auto outcome = std::async(std::launch::async, [this] { return GetParam().call(*link, workstation); });
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        link->cancelPendingOperations();
        ended = outcome.wait_for(50ms) == std::future_status::ready;
    }
    release.set_value();
    if (!ended) {
        // Lets the call end, so that the test can.
        link->disconnect();
    }
    EXPECT_TRUE(ended) << "the call waited for the running callback";
    EXPECT_EQ(outcome.get(), kStoppedManually);
    running.get();

    if (ended) {
        // Sent in order on the one connection: a start written before would
        // have arrived before this request.
        ASSERT_TRUE(link->getWorkstationStatus().has_value());
        EXPECT_EQ(jobStarts(workstation.connections()), 1u) << "a cancelled job was started";
    }
}

INSTANTIATE_TEST_SUITE_P(Link, CallBesideARunningCallback, ::testing::ValuesIn(callsBesideACallback()),
                         [](const auto& info) { return std::string(info.param.name); });
