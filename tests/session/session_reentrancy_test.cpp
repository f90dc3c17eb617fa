/*
 * Checks what happens when a session's own callbacks call back into that session. Event callbacks
 * may add and remove handlers; the changes apply from the next dispatch, not the one running.
 * Blocking calls made on the thread that delivers the session's events, status changes or
 * time-outs return an error at once instead of waiting. expectRefusedOnTheSessionsThread is the
 * shared check for that error. The Reentrancy fixture sets a 60 s request time-out, so a call that
 * really waited could not finish within any of the tests' bounds.
 */
#include "session_test_support.hpp"

#include "support/server_message.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/jobs/common/jobinfo.hpp"
#include "marlek_link_json/jobs/dc/jobs/dcmeasurementjobs.hpp"

#include <future>

using Connection = MarlekLinkConnectionStatusEnum;
using OcvJob = DcMeasurementJob<OcvParameters, &JobNames::OCV_JOB_NAME>;

namespace {

using RawCallback = LinkJsonSession::EventCallback;

// What a blocking call made from a callback of its own session must come back
// with: at once, and saying why.
void expectRefusedOnTheSessionsThread(const ErrorObject& error)
{
    // The code alone would also match other unexpected exceptions; the message text is what ties
    // the error to this refusal. The formatted error is streamed so a failure shows what came
    // back.
    EXPECT_EQ(codeOf(error), ErrorCodeEnum::UNEXPECTED_EXCEPTION) << formatted(error);
    EXPECT_NE(formatted(error).find("cannot wait for an answer of its own session"), std::string::npos)
        << formatted(error);
}

// Callbacks of a connected session that call back into it; the session's
// time-out is far beyond every wait of the tests, so that only a call that
// fails at once can pass.
class Reentrancy : public ConnectedSession {
protected:
    void SetUp() override
    {
        // The base SetUp creates and connects the session, so the time-out can only be set after
        // it.
        ConnectedSession::SetUp();
        session->setRequestTimeout(60s);
    }
};

} // namespace

// Without a connection: the dispatch is fed directly, on this thread.
TEST(ReentrantRegistration, TakesEffectWhenTheCurrentDispatchEnds)
{
    // Port "1" is never connected to: each message below goes through dispatchIncommingJson on
    // this thread, so the calls are in order and no waits are needed.
    LinkJsonSession session("127.0.0.1", "1", MarlekLinkConnectionFlags::NONE, "", "");
    std::vector<std::string> calls;
    const auto later = std::make_shared<RawCallback>([&](const boost::json::object&) { calls.push_back("later"); });
    // The callable is created empty and filled in afterwards so it can hold a weak_ptr to itself.
    // A shared_ptr capture would keep it alive in a cycle. lock() yields the same pointer that was
    // registered, which clearEventHandler needs in order to find it.
    auto first = std::make_shared<RawCallback>();
    *first = [&, weakFirst = std::weak_ptr<RawCallback>(first)](const boost::json::object&) {
        calls.push_back("first");
        session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, later);
        session.clearEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, weakFirst.lock());
        session.setEventHandler(MarlekLinkEventHandler::makeJobDoneEventHandler([&](const JobInfo&) {
            calls.push_back("job done");
        }));
    };
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, first);

    session.dispatchIncommingJson(kServerMessage);
    // Only "first": later was added during this dispatch and is not called for the message that is
    // already being dispatched.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    // This message reaches later but not first, and the JOB_DONE that follows reaches the job-done
    // handler. So all three changes made inside the callback were applied once that callback's
    // dispatch ended.
    session.dispatchIncommingJson(kServerMessage);
    session.dispatchIncommingJson(R"({"type":"JOB_DONE","request_id":"r","job_info":{"job_id":"j","status":"DONE"}})");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "later", "job done"}));
}

TEST_F(Reentrancy, EventCallbackMayRegisterAndRemoveHandlersOfItsSession)
{
    Inbox<std::string> calls;
    const auto later = std::make_shared<RawCallback>([&](const boost::json::object&) { calls.push("later"); });
    const auto first = std::make_shared<RawCallback>();
    *first = [&, weakFirst = std::weak_ptr<RawCallback>(first)](const boost::json::object&) {
        session->setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, later);
        session->clearEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, weakFirst.lock());
        // Pushed after both calls, so "first" in the inbox means neither call blocked the
        // connection's thread.
        calls.push("first");
    };
    session->setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, first);

    workstation.sendText(kServerMessage);
    workstation.sendText(kServerMessage);
    // Exactly "first" then "later": the second message was dispatched with first already removed
    // and later already added.
    ASSERT_TRUE(calls.waitForCount(2, kWait));
    EXPECT_EQ(calls.snapshot(), (std::vector<std::string>{"first", "later"}));
    // The connection's thread is free: requests are still answered.
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(session->sendRequest(boost::json::object{{"do", "/status"}}, -1)));
}

// Every call that waits for the workstation fails at once on the thread that
// would have to bring the answer, and the connection goes on.
TEST_F(Reentrancy, WaitingCallsFromAnEventCallbackFailAtOnce)
{
    OcvJob job{OcvParameters{}};
    OcvJob awaited{OcvParameters{}};
    JobInfo running;
    // awaited gets a job id, as a job already started would have.
    running.jobId = "job-0042";
    awaited.setLastJobInfo(running);

    std::promise<std::vector<ErrorObject>> outcomes;
    session->setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER,
                             std::make_shared<RawCallback>([&](const boost::json::object&) {
                                 std::vector<ErrorObject> errors;
                                 const auto status = session->getWorkstationStatus();
                                 // A status that came back gives an empty ErrorObject, which the
                                 // check below rejects. Only a failed status yields an error to
                                 // inspect.
                                 errors.push_back(status ? ErrorObject() : status.error());
                                 errors.push_back(session->doJob(job));
                                 errors.push_back(session->waitForJobToFinish(awaited));
                                 Resource resource = Resource::fromId(ResourceTypeEnum::WAVE, "res-1");
                                 errors.push_back(session->getUpdatedResourceInfo(resource));
                                 // The promise is fulfilled on the connection's thread; the test
                                 // thread waits for it for no longer than kWait.
                                 outcomes.set_value(errors);
                             }));
    workstation.sendText(kServerMessage);

    auto future = outcomes.get_future();
    ASSERT_EQ(future.wait_for(kWait), std::future_status::ready);
    for (const ErrorObject& error : future.get()) {
        expectRefusedOnTheSessionsThread(error);
    }
    // doJob also writes the refusal into the job's last JobInfo, as a FAILED status carrying the
    // same error.
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FAILED);
    expectRefusedOnTheSessionsThread(job.getLastJobInfo().error);
    // None of these commands reached the fake workstation: the calls failed before anything was
    // sent.
    EXPECT_TRUE(router().requests("/status").empty());
    EXPECT_TRUE(router().requests("/job/start").empty());
    EXPECT_TRUE(router().requests("/job/list").empty());
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(session->sendRequest(boost::json::object{{"do", "/status"}}, -1)));
}

TEST_F(Reentrancy, StatusCallbackMayRegisterHandlersAndItsWaitingCallsFailAtOnce)
{
    OcvJob awaited{OcvParameters{}};
    JobInfo running;
    running.jobId = "job-0042";
    awaited.setLastJobInfo(running);
    const auto outcome = std::make_shared<std::promise<ErrorObject>>();
    const auto handler = MarlekLinkEventHandler::makeJobDoneEventHandler([](const JobInfo&) {});
    // outcome is held by shared_ptr because the callback stays installed on the session and may
    // run after this test body has ended.
    session->setConnectionStatusCallback([this, outcome, handler, &awaited](Connection status) {
        // Only the loss matters; a CONNECTED report may also come in.
        if (status != Connection::DISCONNECTED) {
            return;
        }
        session->setEventHandler(handler);
        session->clearEventHandler(handler);
        outcome->set_value(session->waitForJobToFinish(awaited));
    });
    // The drop makes the session report DISCONNECTED on its own thread, which is where the
    // callback then calls waitForJobToFinish.
    workstation.dropConnection();

    auto future = outcome->get_future();
    ASSERT_EQ(future.wait_for(8s), std::future_status::ready);
    expectRefusedOnTheSessionsThread(future.get());
}

// A time-out's callback runs on the thread that times the session's
// requests: a request it waited for could not time out.
TEST_F(Reentrancy, WaitingCallFromATimeOutCallbackFailsAtOnce)
{
    // /id is never answered, so its 100 ms time-out fires. The callback then runs on the thread
    // that times requests.
    router().setReplyOverride("/id", {.mode = FakeReplyOverride::Mode::NoReply});
    std::promise<boost::json::object> outcome;
    session->sendRequest(boost::json::object{{"do", "/id"}}, [&](const boost::json::object&) {
        // A -1 time-out would wait the session's 60 s, and the timing thread it runs on could not
        // end that wait. The call must fail at once instead.
        outcome.set_value(session->sendRequest(boost::json::object{{"do", "/status"}}, -1));
    }, 100);

    auto future = outcome.get_future();
    ASSERT_EQ(future.wait_for(kWait), std::future_status::ready);
    expectRefusedOnTheSessionsThread(LinkJsonSession::getError(future.get()));
}
