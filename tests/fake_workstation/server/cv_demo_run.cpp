/*
 * Synthesises one cyclic voltammetry and installs it as the fake workstation's job. rows samples a
 * triangular potential sweep every 0.5 s and pairs each sample with a modelled current. install
 * turns that table into a job script: a status event, a header, live rows in batches of ten, a
 * finish event, JOB_DONE and a result. It also stores the same result as a resource of the first
 * job. The result bytes are the table's doubles laid out column by column.
 */
#include "cv_demo_run.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "fake_workstation/fake_request_router.hpp"
#include "marlek_json_common/json_common/protocol/livedataheader.hpp"
#include "marlek_json_common/json_common/protocol/livedataheader_json.hpp"
#include "marlek_json_common/json_common/resources/resourceinfo.hpp"
#include "marlek_link_json/jobs/common/jobinfo.hpp"
#include "marlek_link_json/jobs/common/jobinfo_json.hpp"

#include <boost/json.hpp>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

// columnTable copies each double's native bytes, so the table's byte order is the host's.
static_assert(std::endian::native == std::endian::little, "the result table holds little-endian doubles");

namespace cv_demo {

namespace {

using namespace std::chrono_literals;

constexpr const char* kFirstJobId = "job-0001";

// With a 0.5 V vertex at 0.1 V/s, the scan lasts 4 × 0.5 / 0.1 = 20 s, giving 41 samples at 0.5 s.
constexpr double kVertex = 0.5;
constexpr double kScanRate = 0.1;      // V/s
constexpr double kSampleInterval = 0.5; // s
// The 41 rows go out as four events of ten rows and one of a single row.
constexpr std::size_t kRowsPerEvent = 10;

LiveDataHeader header()
{
    return LiveDataHeader("Cyclic Voltammetry", "CV",
                          {ColumnHeader("time", "s", "MAIN:1:T"), ColumnHeader("voltage", "V", "MAIN:1:POT:U"),
                           ColumnHeader("current", "A", "MAIN:1:POT:I")});
}

// 0 V up to the first vertex, down to minus it, back to 0 V.
double potentialAt(double time)
{
    // At time 7 s, 0.7 V has been travelled, which lies past the vertex, so the potential is 1.0 −
    // 0.7 = 0.3 V; at 17 s it is 1.7 − 2.0 = −0.3 V.
    const double travelled = kScanRate * time;
    if (travelled <= kVertex) {
        return travelled;
    }
    if (travelled <= 3 * kVertex) {
        return 2 * kVertex - travelled;
    }
    return travelled - 4 * kVertex;
}

// A capacitive current plus one redox couple, oxidised on the way up and
// reduced on the way down.
double currentAt(double time, double potential)
{
    const double travelled = kScanRate * time;
    // Rising covers the first and third segments of potentialAt, the two upward sweeps.
    const bool rising = travelled <= kVertex || travelled > 3 * kVertex;
    const double capacitive = rising ? 2e-7 : -2e-7;
    // Gaussian peaks 0.06 V wide are centred at 0.2 V on the way up and 0.14 V on the way down,
    // added to a term linear in the potential.
    const double peak = rising ? 3e-6 * std::exp(-std::pow((potential - 0.2) / 0.06, 2))
                               : -2.5e-6 * std::exp(-std::pow((potential - 0.14) / 0.06, 2));
    return capacitive + 1e-6 * potential + peak;
}

// The script gives it the id of the job started.
boost::json::object jobInfo(const char* status)
{
    return boost::json::object{{"status", status}};
}

std::string columnTable(const std::vector<std::vector<double>>& table)
{
    std::string bytes;
    // All times come first, then all voltages, then all currents; 41 rows make 3 × 41 × 8 = 984
    // bytes.
    for (std::size_t column = 0; column < 3; ++column) {
        for (const auto& row : table) {
            char value[sizeof(double)];
            std::memcpy(value, &row[column], sizeof value);
            bytes.append(value, sizeof value);
        }
    }
    return bytes;
}

ResourceInfo resultDescription(const std::vector<std::vector<double>>& table, const char* jobId)
{
    JobInfo info;
    info.jobId = jobId;
    info.status = JobStatusEnum::FINISHED;
    info.statusDetail = JobStatusDetailEnum::RUN_TO_COMPLETION;
    info.type = "cv";
    ResourceInfo description;
    description.type = ResourceTypeEnum::JOB_RESULT;
    description.sub_type = ResourceSubType::DATASET_DC;
    description.created_by = ResourceCreator::JOB;
    description.job_id = jobId;
    description.name = "cv result";
    // The header bundles the job info, the live-data header and the row count.
    description.header = std::make_shared<boost::json::value>(boost::json::object{
        {"job_info", jobInfoToJson(info)},
        {"job_data_header", boost::json::value_from(header())},
        {"number_of_rows", table.size()},
    });
    return description;
}

} // namespace

std::vector<std::vector<double>> rows()
{
    const double duration = 4 * kVertex / kScanRate;
    std::vector<std::vector<double>> table;
    // The small tolerance keeps the final sample at 20 s even if the summed times drift slightly
    // above it.
    for (double time = 0.0; time <= duration + 1e-9; time += kSampleInterval) {
        const double potential = potentialAt(time);
        table.push_back({time, potential, currentAt(time, potential)});
    }
    return table;
}

void install(FakeRequestRouter& router)
{
    const auto table = rows();
    FakeJobScript script;
    script.event({{"type", "JOB_STATUS_UPDATE"}, {"new_status", "RUNNING"}, {"job_info", jobInfo("RUNNING")}});
    script.event({{"type", "LIVE_DATA_HEADER"},
                  {"header", boost::json::value_from(header())},
                  {"job_info", jobInfo("RUNNING")}});
    for (std::size_t first = 0; first < table.size(); first += kRowsPerEvent) {
        boost::json::array batch;
        // min clips the last batch to the rows that remain.
        for (std::size_t row = first; row < std::min(table.size(), first + kRowsPerEvent); ++row) {
            batch.push_back(boost::json::value_from(table[row]));
        }
        // Each row batch waits 100 ms before it is sent.
        script.sleep(100ms).event({{"type", "LIVE_DATA_ROWS"}, {"data", std::move(batch)}});
    }
    script.event({{"type", "LIVE_DATA_FINISHED"}, {"job_info", jobInfo("RUNNING")}});
    script.jobDone("FINISHED", "RUN_TO_COMPLETION", ErrorObject());
    // The job id is left empty in the scripted result, while the stored resource below names
    // kFirstJobId.
    script.result(resultDescription(table, ""), columnTable(table));
    router.setJobScript(script);
    // This makes the first job's result available from the start, before any job runs.
    router.addResource(resultDescription(table, kFirstJobId), columnTable(table));
}

} // namespace cv_demo
