// The control lines of the fake's server program: {"do": "normal"} ends
// every change of answers that docs/fake-workstation.md says it ends, so
// that a test or a script trying its handling can go back to a workstation
// that answers normally.

#include "fake_workstation/fake_workstation.hpp"
#include "fake_workstation/server/control_commands.hpp"
#include "marlek_json_common/json_common/resources/resource_types.hpp"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ChangedAnswers {
    const char* name;
    // The control line that changes how the request below is answered.
    const char* line;
    // The request's "do" text.
    const char* command;
};

const ChangedAnswers kChanges[] = {
    {"fail", R"({"do": "fail", "command": "/status"})", "/status"},
    {"silent", R"({"do": "silent", "command": "/status"})", "/status"},
    {"extra", R"({"do": "extra", "command": "/status", "keys": {"busy": true}})", "/status"},
    {"no_download_data", R"({"do": "no_download_data"})", "/JOB_RESULT/download"},
};

// Named in a failure's message.
void PrintTo(const ChangedAnswers& change, std::ostream* out)
{
    *out << change.name;
}

// Every frame the fake sends back for the request: binary or not, and its
// bytes.
std::vector<std::pair<bool, std::string>> answer(FakeWorkstation& workstation, const std::string& request)
{
    std::vector<std::pair<bool, std::string>> frames;
    for (const auto& frame : workstation.router().route(request)) {
        frames.emplace_back(frame.binary, frame.bytes);
    }
    return frames;
}

class FakeControlLines : public ::testing::TestWithParam<ChangedAnswers> {};

} // namespace

TEST_P(FakeControlLines, NormalAnswersAsBeforeTheChange)
{
    FakeWorkstation workstation;
    const std::string resource = workstation.router().addResource(ResourceTypeEnum::JOB_RESULT, "result", "table");
    const std::string request = boost::json::serialize(
        boost::json::object{{"do", GetParam().command}, {"request_id", "r"}, {"resource_id", resource}});
    const auto before = answer(workstation, request);

    ASSERT_EQ(control(workstation, GetParam().line), boost::json::object());
    ASSERT_NE(answer(workstation, request), before);
    ASSERT_EQ(control(workstation, R"({"do": "normal"})"), boost::json::object());

    EXPECT_EQ(answer(workstation, request), before);
}

INSTANTIATE_TEST_SUITE_P(FakeWorkstation, FakeControlLines, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<ChangedAnswers>& info) { return info.param.name; });
