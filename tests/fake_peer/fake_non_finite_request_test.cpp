// The link writes a number that is not finite as NaN, Infinity or
// -Infinity. The fake reads such a request as any other: a fake that dropped
// it left the caller with nothing but its time-out.

#include "fake_workstation/fake_job_script.hpp"
#include "fake_workstation/fake_request_router.hpp"
#include "marlek_json_common/json_common/logging/error_object.hpp"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// name labels the test instance, text is what goes into the raw request, and value is what the
// stored request must read back.
struct NonFinite {
    const char* name;
    // As the link writes it.
    const char* text;
    double value;
};

const NonFinite kValues[] = {
    {"NaN", "NaN", std::numeric_limits<double>::quiet_NaN()},
    {"Infinity", "Infinity", std::numeric_limits<double>::infinity()},
    {"MinusInfinity", "-Infinity", -std::numeric_limits<double>::infinity()},
};

// Named in a failure's message.
void PrintTo(const NonFinite& value, std::ostream* out)
{
    *out << value.text;
}

// Built as raw text so that the non-finite token goes in bare, not quoted, as in
// "scan_rate":-Infinity.
std::string jobRequest(const char* command, const char* requestId, const NonFinite& value)
{
    return std::string(R"({"do":")") + command + R"(","request_id":")" + requestId
           + R"(","job":{"type":"cv","parameters":{"scan_rate":)" + value.text
           + R"(,"num_cycles":1.0},"stop_conditions":[],"job_meta":{}}})";
}

// The parsed text frames the fake answers with.
std::vector<boost::json::object> answers(FakeRequestRouter& router, const std::string& request)
{
    std::vector<boost::json::object> messages;
    for (const auto& frame : router.route(request)) {
        // A binary frame fails the test but is still parsed below.
        EXPECT_FALSE(frame.binary);
        messages.push_back(boost::json::parse(frame.bytes).as_object());
    }
    return messages;
}

// NaN never equals itself, so an expected NaN matches only a read value that isnan also holds for;
// a value read as an integer or a string never matches.
bool sameNumber(const boost::json::value& read, double expected)
{
    if (!read.is_double()) {
        return false;
    }
    return std::isnan(expected) ? std::isnan(read.get_double()) : read.get_double() == expected;
}

class FakeNonFiniteRequest : public ::testing::TestWithParam<NonFinite> {};

} // namespace

TEST_P(FakeNonFiniteRequest, AParameterCheckIsAnswered)
{
    FakeRequestRouter router;

    // A check must get exactly one REPLY frame that carries the request's id and SUCCESS.
    const auto replies = answers(router, jobRequest("/job/check_parameters", "check", GetParam()));

    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].at("type"), "REPLY");
    EXPECT_EQ(replies[0].at("request_id"), "check");
    EXPECT_EQ(replies[0].at("status"), "SUCCESS");
}

TEST_P(FakeNonFiniteRequest, AJobStartPlaysItsScriptAndKeepsTheValue)
{
    FakeRequestRouter router;
    // The script ends the job at once, so the start must yield exactly a REPLY and then a JOB_DONE
    // tied to the same request id.
    router.setJobScript(FakeJobScript().jobDone("FINISHED", "RUN_TO_COMPLETION", ErrorObject()));

    const auto messages = answers(router, jobRequest("/job/start", "start", GetParam()));

    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].at("type"), "REPLY");
    EXPECT_EQ(messages[0].at("status"), "SUCCESS");
    EXPECT_EQ(messages[1].at("type"), "JOB_DONE");
    EXPECT_EQ(messages[1].at("request_id"), "start");
    // The router keeps each /job/start request as it read it; its scan_rate must read back as the
    // same non-finite double, and the parameters are printed in full on failure.
    const auto started = router.requests("/job/start");
    ASSERT_EQ(started.size(), 1u);
    const auto& parameters = started[0].at("job").at("parameters");
    EXPECT_TRUE(sameNumber(parameters.at("scan_rate"), GetParam().value)) << parameters;
}

INSTANTIATE_TEST_SUITE_P(FakeWorkstation, FakeNonFiniteRequest, ::testing::ValuesIn(kValues),
                         [](const ::testing::TestParamInfo<NonFinite>& info) { return info.param.name; });
