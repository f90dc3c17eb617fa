/*
 * Checks isEventOfType and findObjectInEvent against hand-written messages. isEventOfType accepts
 * only an object whose "type" is exactly "EVENT" and whose "event" object has a "type" string
 * equal to the given name, case and spacing included; every other shape gives false.
 * findObjectInEvent resolves a JSON pointer only in a message that passes as an EVENT of the given
 * type, and gives null for a wrong event, a REPLY, a missing target or text that is not a pointer.
 */
#include "live_data_test_support.hpp"
#include "support/case_name.hpp"

#include "marlek_link_json/jobs/common/live_data/eventjsonhelpers.hpp"

#include <string>

// One row: the message text, the event name asked for, and the expected answer.
struct EventTypeCase {
    const char* message;
    const char* eventType;
    bool expected;
};

class IsEventOfType : public ::testing::TestWithParam<EventTypeCase> {};

TEST_P(IsEventOfType, Decides)
{
    // A fresh error code per case; its state after a call is checked separately below.
    boost::system::error_code ec;
    EXPECT_EQ(isEventOfType(ec, parsePrecise(GetParam().message), GetParam().eventType), GetParam().expected);
}

// Each rejected row changes one thing of the first: the name asked for, its case, a trailing
// space, an outer type of REPLY or lower case, a non-string or non-array type, an event that is
// not an object, a missing part, or a top level that is not an object.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsEventOfType,
    ::testing::Values(
        EventTypeCase{R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROWS", true},
        EventTypeCase{R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_HEADER", false},
        EventTypeCase{R"({"type":"EVENT","event":{"type":"live_data_rows"}})", "LIVE_DATA_ROWS", false},
        EventTypeCase{R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROWS "}})", "LIVE_DATA_ROWS", false},
        EventTypeCase{R"({"type":"REPLY","event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROWS", false},
        EventTypeCase{R"({"type":"event","event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROWS", false},
        EventTypeCase{R"({"type":"EVENT","event":{"type":7}})", "LIVE_DATA_ROWS", false},
        EventTypeCase{R"({"type":["EVENT"],"event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROWS", false},
        EventTypeCase{R"({"type":"EVENT","event":"LIVE_DATA_ROWS"})", "LIVE_DATA_ROWS", false},
        EventTypeCase{R"({"type":"EVENT"})", "LIVE_DATA_ROWS", false},
        EventTypeCase{R"({"event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROWS", false},
        EventTypeCase{R"(["EVENT"])", "LIVE_DATA_ROWS", false}, EventTypeCase{"null", "LIVE_DATA_ROWS", false}),
    [](const auto& info) {
        // Names combine the index, the asked type and the message, so a failing row can be found
        // in the output.
        return caseName(info.index, std::string(info.param.eventType) + " " + info.param.message);
    });

TEST(IsEventOfType, ReportsTheFailedLookupAndClearsOnSuccess)
{
    // The same error code is reused: a missing "event" sets it, and a later successful lookup must
    // clear it rather than keep the old failure.
    boost::system::error_code ec;
    EXPECT_FALSE(isEventOfType(ec, parsePrecise(R"({"type":"EVENT"})"), "LIVE_DATA_ROWS"));
    EXPECT_TRUE(ec.failed());
    EXPECT_TRUE(isEventOfType(ec, parsePrecise(R"({"type":"EVENT","event":{"type":"X"}})"), "X"));
    EXPECT_FALSE(ec.failed());
}

TEST(FindObjectInEvent, FindsThePointerOnlyIntheRightEvent)
{
    const auto message = parsePrecise(
        R"({"type":"EVENT","event":{"type":"LIVE_DATA_FINISHED","job_info":{"job_id":"job-0001"}}})");
    const auto* found = findObjectInEvent(message, "LIVE_DATA_FINISHED", "/event/job_info/job_id");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, "job-0001");
    EXPECT_EQ(findObjectInEvent(message, "LIVE_DATA_FINISHED", "/event/header"), nullptr);
    // Text without a leading slash is no JSON pointer; the lookup answers null instead of
    // throwing.
    EXPECT_EQ(findObjectInEvent(message, "LIVE_DATA_FINISHED", "not a pointer"), nullptr);
    EXPECT_EQ(findObjectInEvent(message, "LIVE_DATA_HEADER", "/event/job_info"), nullptr);

    // Same event body under a REPLY: the outer type alone makes the lookup fail.
    const auto reply = parsePrecise(R"({"type":"REPLY","event":{"type":"LIVE_DATA_FINISHED","job_info":{}}})");
    EXPECT_EQ(findObjectInEvent(reply, "LIVE_DATA_FINISHED", "/event/job_info"), nullptr);
}
