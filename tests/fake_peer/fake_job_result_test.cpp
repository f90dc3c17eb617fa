/*
 * Checks how the fake request router stores the result that a job script plays on each /job/start.
 * The script's result is given with an empty job id, and the tests expect the router to file it
 * under the id of the job it starts. storedResults lists the JOB_RESULT resources through the
 * router's own list request. It pairs each resource's job_id and its header's job_info.job_id with
 * its content, so a mismatch between the two ids shows up. Each test builds a fresh router, sets
 * its script before starting any job, and compares the whole list in order.
 */
#include "fake_workstation/fake_job_script.hpp"
#include "fake_workstation/fake_request_router.hpp"
#include "marlek_json_common/json_common/resources/resourceinfo.hpp"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The header nests job_info.job_id so that storedResults can compare it with the resource's own
// job_id.
ResourceInfo resultDescription(const std::string& jobId)
{
    ResourceInfo description;
    description.type = ResourceTypeEnum::JOB_RESULT;
    description.job_id = jobId;
    description.name = "result";
    description.header = std::make_shared<boost::json::value>(
        boost::json::object{{"job_info", boost::json::object{{"job_id", jobId}, {"status", "FINISHED"}}}});
    return description;
}

void startJob(FakeRequestRouter& router)
{
    // The reply frames are ignored; only the results stored afterwards are checked.
    router.route(R"({"do": "/job/start", "request_id": "r", "job": {"type": "cv"}})");
}

// (job_id, job_info.job_id of the header, content) of every stored result.
std::vector<std::pair<std::pair<std::string, std::string>, std::string>> storedResults(FakeRequestRouter& router)
{
    // Takes the first frame as the JSON reply to the list request; at() throws if no frame came
    // back.
    const auto frames = router.route(R"({"do": "/JOB_RESULT/list", "request_id": "l"})");
    const boost::json::value reply = boost::json::parse(frames.at(0).bytes);
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> results;
    for (const auto& resource : reply.at("resources").as_array()) {
        const std::string id(resource.at("resource_id").as_string());
        results.push_back({{std::string(resource.at("job_id").as_string()),
                            std::string(resource.at("header").at("job_info").at("job_id").as_string())},
                           *router.resourceContent(ResourceTypeEnum::JOB_RESULT, id)});
    }
    return results;
}

using Stored = std::vector<std::pair<std::pair<std::string, std::string>, std::string>>;

} // namespace

TEST(FakeJobResult, EveryStartStoresTheResultOfItsJob)
{
    FakeRequestRouter router;
    router.setJobScript(FakeJobScript().result(resultDescription(""), "table"));

    startJob(router);
    startJob(router);

    EXPECT_EQ(storedResults(router),
              (Stored{{{"job-0001", "job-0001"}, "table"}, {{"job-0002", "job-0002"}, "table"}}));
}

TEST(FakeJobResult, AResultStoredBeforehandStaysTheJobsOnlyOne)
{
    FakeRequestRouter router;
    router.setJobScript(FakeJobScript().result(resultDescription(""), "played"));
    // Stored under job-0001 before any start, so the first start must leave this content in place
    // while the second start still gets the played result.
    router.addResource(resultDescription("job-0001"), "stored");

    startJob(router);
    startJob(router);

    EXPECT_EQ(storedResults(router),
              (Stored{{{"job-0001", "job-0001"}, "stored"}, {{"job-0002", "job-0002"}, "played"}}));
}

TEST(FakeJobResult, AScriptWithoutResultStoresNone)
{
    FakeRequestRouter router;
    router.setJobScript(FakeJobScript());

    startJob(router);

    EXPECT_EQ(router.resourceCount(ResourceTypeEnum::JOB_RESULT), 0u);
}
