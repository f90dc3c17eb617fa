/*
 * Builds the inputs the link tests share: job info and JOB_RESULT resources shaped as a
 * workstation reports them, a wait for a request the fake workstation received, and a fixture
 * whose link is connected before each test body. The builders return fresh values, so each test
 * can change its own copy, and resultHeader's output can be passed as the header of
 * resultDescription. In the fixture, heartbeat and workstation are members built before SetUp asks
 * for the port, and TearDown destroys the link before those members are destroyed, so the link
 * never outlives its workstation.
 */
#pragma once

#include "support/error_parts.hpp"
#include "support/fake_link.hpp"
#include "support/short_heartbeat.hpp"

#include "fake_workstation/table_values.hpp"
#include "fake_workstation/fake_workstation.hpp"
#include "fake_workstation/tls_test_material.hpp"
#include "marlek_json_common/json_common/logging/error_formatter.hpp"
#include "marlek_json_common/json_common/logging/error_object_json.hpp"
#include "marlek_json_common/json_common/resources/resourceinfo.hpp"
#include "marlek_link/marlek_link.hpp"
#include "marlek_link_json/jobs/common/jobinfo.hpp"
#include "marlek_link_json/jobs/common/jobinfo_json.hpp"
#include "marlek_link_json/jobs/dc/jobs/dcmeasurementjobs.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"
#include "marlek_link_json/link_ll_session_timing.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using fake_workstation::littleEndian;

using namespace std::chrono_literals;

using CvJob = DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>;

// Set on every fixture link, so that a request the workstation leaves unanswered fails after 300
// ms instead of holding up the test.
inline constexpr auto kRequestTimeout = 300ms;

// The result expected from work asked of a link that has no connection.
inline const ErrorObject kNotConnected(ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED,
                                       "no network connection has been established yet");

// Job info of a cv job that ran to completion under jobId; fields not set here keep JobInfo's
// defaults.
inline JobInfo finishedJobInfo(const std::string& jobId)
{
    JobInfo info;
    info.jobId = jobId;
    info.status = JobStatusEnum::FINISHED;
    info.statusDetail = JobStatusDetailEnum::RUN_TO_COMPLETION;
    info.type = "cv";
    return info;
}

// A job that has run on the workstation under this id.
inline CvJob jobThatRan(const std::string& jobId)
{
    // The last job info carries only the id and RUNNING status; the parameters are defaults.
    CvJob job(CvParameters{});
    JobInfo info;
    info.jobId = jobId;
    info.status = JobStatusEnum::RUNNING;
    job.setLastJobInfo(info);
    return job;
}

// The header of a JOB_RESULT resource.
inline boost::json::object resultHeader(const JobInfo& info, boost::json::value dataHeader,
                                        std::optional<std::uint64_t> rows = std::nullopt)
{
    boost::json::object header{{"job_info", jobInfoToJson(info)}, {"job_data_header", std::move(dataHeader)}};
    // number_of_rows is written only when rows is given, so a header without it can be built; rows
    // = 5 adds "number_of_rows": 5.
    if (rows) {
        header["number_of_rows"] = *rows;
    }
    return header;
}

inline ResourceInfo resultDescription(const std::string& jobId, ResourceSubType subType,
                                      std::optional<boost::json::value> header)
{
    ResourceInfo description;
    description.type = ResourceTypeEnum::JOB_RESULT;
    description.sub_type = subType;
    description.created_by = ResourceCreator::JOB;
    description.job_id = jobId;
    description.name = "result of " + jobId;
    // Without a header, description.header keeps its default, which lets a test describe a result
    // that has none.
    if (header) {
        description.header = std::make_shared<boost::json::value>(std::move(*header));
    }
    return description;
}

// True once the workstation has received a request with this "do", within
// the bound given; by default one wide enough for a loaded machine under a
// sanitizer.
inline bool askedFor(const FakeWorkstation& workstation, std::string_view command,
                     std::chrono::milliseconds within = std::chrono::seconds(30))
{
    // Scans every message of every recorded connection, not only the latest, so a request sent on
    // an earlier connection still counts.
    return workstation.waitUntil(
        [command](const std::vector<FakeConnectionRecord>& connections) {
            for (const auto& connection : connections) {
                for (const auto& message : connection.messages) {
                    boost::system::error_code error;
                    // The error-code overload is used so that a message that is not JSON is
                    // skipped instead of throwing inside the wait.
                    const auto parsed = boost::json::parse(message.bytes, error);
                    // done stays null for text that is not JSON, for a non-object and for an
                    // object without "do"; a "do" that is not a string is rejected on the next
                    // line.
                    const auto* done = error || !parsed.is_object() ? nullptr : parsed.as_object().if_contains("do");
                    if (done && done->is_string() && done->get_string() == command) {
                        return true;
                    }
                }
            }
            return false;
        },
        within);
}

// A link connected to its own fake workstation, with a short request
// time-out so that nothing waits long.
template <typename Link = MarlekLink>
class ConnectedLinkTest : public ::testing::Test {
protected:
    // The ASSERT stops the test before its body if connecting fails, so bodies may assume a
    // connected link.
    void SetUp() override
    {
        link = std::make_unique<Link>("127.0.0.1", workstation.port());
        link->setRequestTimeout(kRequestTimeout);
        ASSERT_EQ(codeOf(link->connect()), ErrorCodeEnum::NONE);
    }

    // Destroys the link first, while the workstation it talks to still exists.
    void TearDown() override { link.reset(); }

    // Tests set reply overrides on this router.
    FakeRequestRouter& router() { return workstation.router(); }

    ShortHeartbeat heartbeat;
    FakeWorkstation workstation;
    std::unique_ptr<Link> link;
};
