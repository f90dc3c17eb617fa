/*
 * Builds a small fixed impedance dataset and installs it as the fake workstation's job. header
 * describes five meta columns, one impedance with magnitude and phase, two synchronous paths with
 * DC columns, one asynchronous path and one potentiostat. dataset fills three rows against that
 * header. install converts the dataset to binary and aborts if that fails. It then scripts a
 * status event, the header, a waves event, two live rows, a finish event, JOB_DONE and the binary
 * result. The same binary is stored as the first job's resource.
 */
#include "eis_demo_run.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "fake_workstation/fake_request_router.hpp"
#include "marlek_json_common/json_common/protocol/livedataheadereis.hpp"
#include "marlek_json_common/json_common/protocol/livedataheadereis_json.hpp"
#include "marlek_json_common/json_common/resources/resourceinfo.hpp"
#include "marlek_link_json/jobs/ac/dataset/eis_dataset.hpp"
#include "marlek_link_json/jobs/ac/dataset/eis_dataset_binary_writer.hpp"
#include "marlek_link_json/jobs/common/jobinfo.hpp"
#include "marlek_link_json/jobs/common/jobinfo_json.hpp"

#include <boost/json.hpp>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <numbers>
#include <vector>

namespace eis_demo {

namespace {

using namespace std::chrono_literals;
using Table = std::vector<std::vector<double>>;

constexpr const char* kFirstJobId = "job-0001";

LiveDataHeaderEis header()
{
    // The meta columns come in this order, and the meta arrays of the row events and of dataset
    // follow it.
    const std::vector<ColumnHeader> meta{{"frequency", "Hz", "MAIN:1:F"},  {"periods", "", "MAIN:1:P"},
                                         {"time", "s", "MAIN:1:T"},        {"wave_id", "", "MAIN:1:W"},
                                         {"wave_size", "", "MAIN:1:WS"}};
    // One impedance is taken from the voltage path over the current path, with a magnitude column
    // and a phase column.
    const std::vector<ImpedanceDataHeader> impedances{ImpedanceDataHeader(
        "MAIN:1:POT:U", "MAIN:1:POT:I", {{"|impedance|", "Ohm", "MAIN:1:Z"}, {"phase", "rad", "MAIN:1:PH"}}, "Z")};
    const std::vector<PathDataHeader> paths{
        PathDataHeader("MAIN:1:POT:U", "voltage", {{"dc", "V", "MAIN:1:POT:U:DC"}}, UserPolynomial({0.0, 2.0})),
        PathDataHeader("MAIN:1:POT:I", "current", {{"dc", "A", "MAIN:1:POT:I:DC"}}, UserPolynomial())};
    const std::vector<PathDataHeader> asyncPaths{
        PathDataHeader("MAIN:1:TEMP", "temperature", {{"dc", "C", "MAIN:1:TEMP:DC"}}, UserPolynomial())};
    const std::vector<PotentiostatDataHeader> potentiostats{
        PotentiostatDataHeader{"MAIN:1:POT", {{"bandwidth", "Hz", "MAIN:1:POT:BW"}}, UserPolynomial({1.0, 3.0})}};
    return LiveDataHeaderEis("Impedance Spectroscopy", "EIS", meta, impedances, paths, asyncPaths, potentiostats);
}

EisDataset dataset()
{
    constexpr double kQuarter = std::numbers::pi / 2;
    // Meta is given per column: frequencies 1000, 100, 100 and wave ids 0, 1, 1 with sizes 4 and
    // 2, matching the voltage path's waves {1,2,3,4} and {5,6}. So the last two rows share wave 1
    // and a frequency of 100 Hz.
    return EisDataset(header(), {{{2.0, 3.0, 4.0}, {0.0, kQuarter, 0.0}}}, {{{0.5, 0.6, 0.7}}, {{1e-3, 2e-3, 3e-3}}},
                      {{{1.0, 2.0, 3.0, 4.0}, {5.0, 6.0}}, {{0.1, 0.2, 0.3, 0.4}, {0.5, 0.6}}},
                      {{{20.0, 21.0, 22.0}}}, {{{1e6, 1e6, 1e5}}},
                      {{1000.0, 100.0, 100.0}, {1.0, 2.0, 2.0}, {0.0, 1.0, 2.5}, {0.0, 1.0, 1.0}, {4.0, 2.0, 2.0}},
                      JobInfo());
}

// The script gives it the id of the job started.
boost::json::object jobInfo(const char* status)
{
    return boost::json::object{{"status", status}};
}

// The row count is passed in from the binary writer's output, not recounted here.
ResourceInfo resultDescription(const LiveDataHeaderEis& eisHeader, std::size_t rows, const char* jobId)
{
    JobInfo info;
    info.jobId = jobId;
    info.status = JobStatusEnum::FINISHED;
    info.statusDetail = JobStatusDetailEnum::RUN_TO_COMPLETION;
    info.type = "eis";
    ResourceInfo description;
    description.type = ResourceTypeEnum::JOB_RESULT;
    description.sub_type = ResourceSubType::DATASET_AC;
    description.created_by = ResourceCreator::JOB;
    description.job_id = jobId;
    description.name = "eis result";
    description.header = std::make_shared<boost::json::value>(boost::json::object{
        {"job_info", jobInfoToJson(info)},
        {"job_data_header", boost::json::value_from(eisHeader)},
        {"number_of_rows", rows},
    });
    return description;
}

} // namespace

void install(FakeRequestRouter& router)
{
    // A dataset the writer rejects makes the demo impossible, so the process aborts instead of
    // serving an incomplete job.
    const auto table = eisDatasetToBinary(dataset());
    if (!table) {
        std::cerr << "eis demo: the result table cannot be written" << std::endl;
        std::abort();
    }
    FakeJobScript script;
    script.event({{"type", "JOB_STATUS_UPDATE"}, {"new_status", "RUNNING"}, {"job_info", jobInfo("RUNNING")}});
    script.event(
        {{"type", "LIVE_DATA_HEADER_EIS"}, {"header", boost::json::value_from(header())}, {"job_info", jobInfo("RUNNING")}});
    // One waves event with two samples per path comes before the live rows.
    script.event({{"type", "LIVE_DATA_WAVES"},
                  {"paths_waves", boost::json::array{boost::json::array{1.0, 2.0}, boost::json::array{0.1, 0.2}}}});
    // The first live row carries magnitude 2 and phase 0, path DC values 0.5 and 1e-3, and four
    // wave samples per path.
    script.event({{"type", "LIVE_DATA_ROW_EIS"},
                  {"impedances", boost::json::array{boost::json::array{2.0, 0.0}}},
                  {"paths", boost::json::array{boost::json::array{0.5}, boost::json::array{1e-3}}},
                  {"paths_waves", boost::json::array{boost::json::array{1.0, 2.0, 3.0, 4.0},
                                                     boost::json::array{0.1, 0.2, 0.3, 0.4}}},
                  {"async_paths", boost::json::array{boost::json::array{20.0}}},
                  {"potentiostats", boost::json::array{boost::json::array{1e6}}},
                  {"meta", boost::json::array{1000.0, 1.0, 0.0, 0.0, 4.0}}});
    script.event({{"type", "LIVE_DATA_ROW_EIS"},
                  {"impedances", boost::json::array{boost::json::array{3.0, 1.0}}},
                  {"paths", boost::json::array{boost::json::array{0.6}, boost::json::array{2e-3}}},
                  {"paths_waves", boost::json::array{boost::json::array{}, boost::json::array{}}},
                  {"async_paths", boost::json::array{boost::json::array{21.0}}},
                  {"potentiostats", boost::json::array{boost::json::array{1e6}}},
                  {"meta", boost::json::array{100.0, 2.0, 1.0, 0.0, 4.0}}});
    // A 50 ms pause comes before the finish event.
    script.sleep(50ms).event({{"type", "LIVE_DATA_FINISHED"}, {"job_info", jobInfo("RUNNING")}});
    script.jobDone("FINISHED", "RUN_TO_COMPLETION", ErrorObject());
    // The result data and its row count both come from the writer's output, with the job id left
    // empty.
    script.result(resultDescription(table->header, table->number_of_rows, ""), table->data);
    router.setJobScript(script);
    // Stored under kFirstJobId, so the first job's result exists before any job runs.
    router.addResource(resultDescription(table->header, table->number_of_rows, kFirstJobId), table->data);
}

} // namespace eis_demo
