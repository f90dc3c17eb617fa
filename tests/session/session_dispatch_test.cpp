/*
 * Feeds a never-connected session incoming text and binary messages directly and checks where each
 * one goes. Text that cannot be parsed or has no string type gets one line on standard error, and
 * an unknown type gets one line on standard output. Events go to every callback of their exact
 * type name, JOB_DONE goes first to its pending job and then to the JOB_DONE callbacks, and
 * replies go only to a pending request with a matching string id. Further tests cover registration
 * by identity, exceptions thrown by callbacks, one-shot download receivers, and the lookup between
 * event type names and enum values.
 */
#include "session_test_support.hpp"

#include "support/server_message.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"

namespace {

using RawCallback = LinkJsonSession::EventCallback;

// A session that never connects: dispatch is fed with text directly.
class Dispatch : public ::testing::Test {
protected:
    // The recorder keeps a reference to into, so the vector must outlive every dispatch that
    // reaches the callback.
    std::shared_ptr<RawCallback> recorder(std::vector<boost::json::object>& into)
    {
        return std::make_shared<RawCallback>([&into](const boost::json::object& event) { into.push_back(event); });
    }

    // Port "1" is never connected to; tests call the dispatch functions themselves.
    LinkJsonSession session{"127.0.0.1", "1", MarlekLinkConnectionFlags::NONE, "", ""};
};

struct ConsoleCase {
    const char* name;
    // The raw message text handed to dispatchIncommingJson.
    const char* text;
    // A prefix only, because parse errors may carry variable detail after it.
    const char* stderrStart; // empty: nothing on the standard error stream
    const char* stdoutText;  // exact
};

class DispatchConsole : public Dispatch, public ::testing::WithParamInterface<ConsoleCase> {};

} // namespace

TEST_P(DispatchConsole, WritesOneLineForWhatCannotBeRouted)
{
    std::vector<boost::json::object> events;
    // A LIVE_DATA_ROWS callback exists, so the lenient case's event has a route and prints
    // nothing.
    session.setEventHandler(EventTypeEnum::LIVE_DATA_ROWS, recorder(events));
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    session.dispatchIncommingJson(GetParam().text);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with(GetParam().stderrStart)) << err;
    // A non-empty expected prefix also demands exactly one line, which rules out repeated or
    // multi-line reports.
    if (*GetParam().stderrStart) {
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(out, GetParam().stdoutText);
}

// An array and a numeric type both count as a missing 'type'. The unknown type is echoed with its
// quote escaped. Comments, NaN and trailing commas are accepted. Nesting this deep is a parse
// error.
INSTANTIATE_TEST_SUITE_P(
    Texts, DispatchConsole,
    ::testing::Values(
        ConsoleCase{"not_json", "{", "issue parsing incomming json ", ""},
        ConsoleCase{"array", "[1,2]", "missing property 'type'\n", ""},
        ConsoleCase{"no_type", R"({"x":1})", "missing property 'type'\n", ""},
        ConsoleCase{"numeric_type", R"({"type":3})", "missing property 'type'\n", ""},
        ConsoleCase{"unknown_type", R"({"type":"PING\"x"})", "", "received unknown type\"PING\\\"x\"\n"},
        ConsoleCase{"lenient_syntax",
                    R"({"type":"EVENT", /* c */ "event":{"type":"LIVE_DATA_ROWS","data":[[NaN,],]},})", "", ""},
        ConsoleCase{"too_deep", R"({"type":"EVENT","event":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
                    "issue parsing incomming json ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, EventsReachEveryCallbackOfTheirExactType)
{
    std::vector<boost::json::object> rows;
    std::vector<boost::json::object> moreRows;
    std::vector<boost::json::object> headers;
    session.setEventHandler(EventTypeEnum::LIVE_DATA_ROWS, recorder(rows));
    session.setEventHandler(EventTypeEnum::LIVE_DATA_ROWS, recorder(moreRows));
    session.setEventHandler(EventTypeEnum::LIVE_DATA_HEADER, recorder(headers));

    // The NaN inside the event data is accepted by the parser and arrives as a double.
    session.dispatchIncommingJson(R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROWS","data":[[1.5,NaN]]}})");
    // The type name is matched case-sensitively, so lowercase reaches nobody, like an event with
    // no type, a non-object event or a missing event.
    session.dispatchIncommingJson(R"({"type":"EVENT","event":{"type":"live_data_rows","data":[]}})");
    session.dispatchIncommingJson(R"({"type":"EVENT","event":{"data":[]}})");
    session.dispatchIncommingJson(R"({"type":"EVENT","event":[1]})");
    session.dispatchIncommingJson(R"({"type":"EVENT"})");

    // Both LIVE_DATA_ROWS recorders get the one matching event; the header recorder gets none.
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(moreRows.size(), 1u);
    EXPECT_TRUE(headers.empty());
    EXPECT_EQ(rows[0].at("type"), "LIVE_DATA_ROWS");
    EXPECT_EQ(rows[0].at("data").as_array()[0].as_array()[0], 1.5);
    EXPECT_TRUE(std::isnan(rows[0].at("data").as_array()[0].as_array()[1].as_double()));
}

TEST_F(Dispatch, JobDoneReachesTheJobAndThenTheJobDoneCallbacksWithTheWholeMessage)
{
    std::vector<std::string> order;
    std::vector<boost::json::object> completions;
    session.addPendingJob("r-1", [&](const boost::json::object&) { order.push_back("job"); }, nullptr);
    session.setEventHandler(EventTypeEnum::JOB_DONE, std::make_shared<RawCallback>([&](const boost::json::object& m) {
                                order.push_back("handler");
                                completions.push_back(m);
                            }));

    // The first JOB_DONE for r-1 runs the job and then the handler. The second finds the job
    // already removed and reaches only the handler.
    session.dispatchIncommingJson(R"({"type":"JOB_DONE","request_id":"r-1","job_info":{"job_id":"j"}})");
    session.dispatchIncommingJson(R"({"type":"JOB_DONE","request_id":"r-1","job_info":{"job_id":"j"}})");
    session.dispatchIncommingJson(R"({"type":"JOB_DONE","request_id":"other-client"})");
    // With no request id, or with a numeric one, JOB_DONE reaches neither a job nor the handlers,
    // which is why completions holds three messages.
    session.dispatchIncommingJson(R"({"type":"JOB_DONE","job_info":{}})");
    session.dispatchIncommingJson(R"({"type":"JOB_DONE","request_id":7})");

    EXPECT_EQ(order, (std::vector<std::string>{"job", "handler", "handler", "handler"}));
    ASSERT_EQ(completions.size(), 3u);
    EXPECT_EQ(completions[0].at("type"), "JOB_DONE");
    EXPECT_EQ(completions[2].at("request_id"), "other-client");
}

TEST_F(Dispatch, RepliesWithoutStringIdReachNobody)
{
    // Without a connection nothing times out: the request stays pending
    // until a reply resolves it.
    std::vector<boost::json::object> replies;
    // Registered under a string id; the replies that follow have numeric, missing and unknown ids
    // and must not resolve it.
    session.addPendingRequest("id-1", [&](const boost::json::object& reply) { replies.push_back(reply); }, 1000);
    session.dispatchIncommingJson(R"({"type":"REPLY","request_id":1,"status":"SUCCESS"})");
    session.dispatchIncommingJson(R"({"type":"REPLY","status":"SUCCESS"})");
    session.dispatchIncommingJson(R"({"type":"REPLY","request_id":"id-2","status":"SUCCESS"})");
    EXPECT_TRUE(replies.empty());
    session.dispatchIncommingJson(R"({"type":"REPLY","request_id":"id-1","status":"SUCCESS","x":1})");
    // The first matching reply removed the request, so this one, carrying a different status, is
    // dropped.
    session.dispatchIncommingJson(R"({"type":"REPLY","request_id":"id-1","status":"FAILED"})");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].at("x"), 1);
}

TEST_F(Dispatch, HandlerObjectsRegisterOnceAndClearAlone)
{
    std::vector<boost::json::object> fromObject;
    std::vector<boost::json::object> fromRaw;
    auto handler = std::make_shared<MarlekLinkEventHandler>(EventTypeEnum::MESSAGE_FROM_SERVER, recorder(fromObject));
    EXPECT_EQ(handler->getEventType(), EventTypeEnum::MESSAGE_FROM_SERVER);
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, recorder(fromRaw));

    ::testing::internal::CaptureStderr();
    // The second registration of the same object writes one warning line and adds nothing, so
    // fromObject later grows by one per message.
    session.setEventHandler(handler);
    session.setEventHandler(handler);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "event handler already set\n");

    session.dispatchIncommingJson(kServerMessage);
    EXPECT_EQ(fromObject.size(), 1u);
    EXPECT_EQ(fromRaw.size(), 1u);

    // Clearing the object leaves the raw callback of the same type in place.
    session.clearEventHandler(handler);
    session.dispatchIncommingJson(kServerMessage);
    EXPECT_EQ(fromObject.size(), 1u);
    EXPECT_EQ(fromRaw.size(), 2u);

    // The same object registers again and keeps working.
    session.setEventHandler(handler);
    session.dispatchIncommingJson(kServerMessage);
    EXPECT_EQ(fromObject.size(), 2u);
}

TEST_F(Dispatch, SameRawCallbackCountsOncePerTypeAndClearsByIdentity)
{
    std::vector<boost::json::object> seen;
    auto callback = recorder(seen);
    // Registering the same pointer twice under one type counts once; it can still be registered
    // under another type.
    session.setEventHandler(EventTypeEnum::LIVE_DATA_WAVES, callback);
    session.setEventHandler(EventTypeEnum::LIVE_DATA_WAVES, callback);
    session.setEventHandler(EventTypeEnum::LIVE_DATA_FINISHED, callback);
    session.dispatchIncommingJson(R"({"type":"EVENT","event":{"type":"LIVE_DATA_WAVES"}})");
    EXPECT_EQ(seen.size(), 1u);
    session.clearEventHandler(EventTypeEnum::LIVE_DATA_WAVES, callback);
    // Clearing from a type it was never registered under is a no-op; the clear before it removes
    // the pointer from LIVE_DATA_WAVES only.
    session.clearEventHandler(EventTypeEnum::JOB_STATUS_UPDATE, callback);
    session.dispatchIncommingJson(R"({"type":"EVENT","event":{"type":"LIVE_DATA_WAVES"}})");
    session.dispatchIncommingJson(R"({"type":"EVENT","event":{"type":"LIVE_DATA_FINISHED"}})");
    // The second is the FINISHED event; the cleared WAVES type no longer delivers.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Dispatch, ThrowingCallbacksCostOneLineAndLeaveNoLockHeld)
{
    std::vector<boost::json::object> seen;
    session.setEventHandler(EventTypeEnum::JOB_STATUS_UPDATE, std::make_shared<RawCallback>([](const auto&) {
                                throw std::runtime_error("bad content");
                            }));
    // Registered after the throwing callback, yet it still receives the event, so one exception
    // does not stop the rest.
    session.setEventHandler(EventTypeEnum::JOB_STATUS_UPDATE, recorder(seen));
    session.addPendingRequest("id-1", [](const auto&) { throw std::runtime_error("reply"); }, 1000);

    ::testing::internal::CaptureStderr();
    session.dispatchIncommingJson(R"({"type":"EVENT","event":{"type":"JOB_STATUS_UPDATE"}})");
    session.dispatchIncommingJson(R"({"type":"REPLY","request_id":"id-1"})");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // One stderr line per thrown exception: the event callback's and the reply callback's.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_EQ(seen.size(), 1u);

    // Every table can still be taken.
    session.setEventHandler(EventTypeEnum::JOB_STATUS_UPDATE, recorder(seen));
    // Taking the handler table and the pending tables again would block if a throw had left one of
    // their locks held.
    session.cancelPendingOperations();
}

TEST_F(Dispatch, BinaryMessagesReachOnlyAPendingDownloadOnce)
{
    // With no receiver waiting, binary content is dropped.
    session.dispatchIncommingBinary("dropped");
    std::vector<std::string> received;
    auto receiver = std::make_shared<LinkJsonSession::DownloadCallback>(
        [&](std::string&& content, std::optional<ErrorObject> error) {
            EXPECT_FALSE(error.has_value());
            received.push_back(std::move(content));
        });
    session.setPendingDownload(receiver);
    // Built with an explicit length, so the leading NUL bytes stay part of the content.
    session.dispatchIncommingBinary(std::string("\x00\x01\x02", 3));
    // The receiver was removed after its first delivery, so this message is dropped.
    session.dispatchIncommingBinary("second");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::string("\x00\x01\x02", 3));

    session.setPendingDownload(receiver);
    // Registered again, then deleted before any binary message arrives.
    session.deletePendingDownload();
    session.dispatchIncommingBinary("after delete");
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(Dispatch, ThrowingDownloadReceiverIsContainedAndCleared)
{
    int calls = 0;
    session.setPendingDownload(std::make_shared<LinkJsonSession::DownloadCallback>([&](std::string&&, auto) {
        ++calls;
        throw std::runtime_error("receiver");
    }));
    ::testing::internal::CaptureStderr();
    session.dispatchIncommingBinary("data");
    session.dispatchIncommingBinary("data");
    ::testing::internal::GetCapturedStderr();
    // The receiver is cleared even though it threw, so the second message finds none; the captured
    // stderr is discarded.
    EXPECT_EQ(calls, 1);
}

TEST(EventTypeNames, ReadExactlyAndCaseSensitively)
{
    EXPECT_EQ(eventTypeFromName("LIVE_DATA_ROW_EIS"), EventTypeEnum::LIVE_DATA_ROW_EIS);
    // "UNKNOWN" is itself a valid name that maps to the UNKNOWN value, unlike an unmatched name,
    // which yields an empty optional.
    EXPECT_EQ(eventTypeFromName("UNKNOWN"), EventTypeEnum::UNKNOWN);
    EXPECT_EQ(eventTypeFromName("JOB_DONE"), EventTypeEnum::JOB_DONE);
    EXPECT_FALSE(eventTypeFromName("job_done").has_value());
    // A trailing space is enough to fail, so names are neither trimmed nor case-folded.
    EXPECT_FALSE(eventTypeFromName("JOB_DONE ").has_value());
    EXPECT_EQ(eventTypeName(EventTypeEnum::LIVE_DATA_FINISHED), "LIVE_DATA_FINISHED");
}
