/*
 * Checks how LiveDataRowEis and LiveDataWavesEis are read from JSON through value_to. A row needs
 * all six arrays: a missing or null list, or a message that is not an object, gives the default
 * row, while a list holding an element of the wrong kind throws system_error. For waves, a missing
 * or non-array paths_waves gives empty waves with offset and full_wave_size at zero; otherwise
 * each position that is absent or not a number reads as zero, and a number with a fraction, a
 * negative sign or a value beyond 64 bits raises not_exact.
 */
#include "live_data_test_support.hpp"
#include "support/case_name.hpp"

#include "marlek_link_json/jobs/ac/live_data/livedataroweis_json.hpp"
#include "marlek_link_json/jobs/ac/live_data/livedatawaveseis_json.hpp"

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Lists = std::vector<std::vector<double>>;

// Sub-lists of different lengths, one of them empty, show the reader keeps each length;
// 0.30000000000000004 must come back bit for bit, and the integer 3 as 3.0.
constexpr const char* completeRow = R"({"type":"LIVE_DATA_ROW_EIS",
    "impedances":[[0.1,-2.5e-7],[3]],
    "paths":[[1,2,3]],
    "paths_waves":[[]],
    "async_paths":[],
    "potentiostats":[[0.30000000000000004]],
    "meta":[1000,2,0.0001]})";

} // namespace

TEST(LiveDataRowEisJson, ReadsSixListsExactly)
{
    const auto row = json::value_to<LiveDataRowEis>(parsePrecise(completeRow));
    EXPECT_EQ(row.getImpedances(), (Lists{{0.1, -2.5e-7}, {3.0}}));
    EXPECT_EQ(row.getPaths(), (Lists{{1.0, 2.0, 3.0}}));
    EXPECT_EQ(row.getPathsWaves(), (Lists{{}}));
    EXPECT_TRUE(row.getAsyncPaths().empty());
    EXPECT_EQ(row.getPotentiostats(), (Lists{{0.30000000000000004}}));
    EXPECT_EQ(row.getMeta(), (std::vector<double>{1000.0, 2.0, 0.0001}));
}

TEST(LiveDataRowEisJson, AcceptsEveryNumberKind)
{
    json::object event = parsePrecise(completeRow).as_object();
    // Signed and unsigned integers are converted, not rejected; the largest uint64 and the literal
    // 18446744073709551615.0 both round to the same double, 2^64.
    event["meta"] = json::array{std::int64_t{-7}, std::uint64_t{18446744073709551615ULL}, 0.5};
    const auto row = json::value_to<LiveDataRowEis>(json::value(event));
    EXPECT_EQ(row.getMeta(), (std::vector<double>{-7.0, 18446744073709551615.0, 0.5}));
}

class LiveDataRowEisFallback : public ::testing::TestWithParam<const char*> {};

// A partial row would look complete to a caller indexing by the header, so
// anything short of six arrays gives six empty lists.
TEST_P(LiveDataRowEisFallback, GivesTheEmptyRow)
{
    json::value event = parsePrecise(completeRow);
    // The parameter chooses the damage: "not an object" wraps the row in an array, "null X" sets
    // list X to null using the text after the five-character prefix, and anything else erases that
    // key.
    if (std::string_view(GetParam()) == "not an object") {
        event = json::array{event};
    } else if (std::string_view(GetParam()).starts_with("null ")) {
        event.as_object()[std::string_view(GetParam()).substr(5)] = nullptr;
    } else {
        event.as_object().erase(GetParam());
    }
    // Compared with a default-built row, so all six lists must be empty, not only the damaged one.
    EXPECT_EQ(json::value_to<LiveDataRowEis>(event), LiveDataRowEis());
}

INSTANTIATE_TEST_SUITE_P(Incomplete, LiveDataRowEisFallback,
                         ::testing::Values("impedances", "paths", "paths_waves", "async_paths", "potentiostats",
                                           "meta", "null potentiostats", "null meta", "not an object"),
    [](const auto& info) { return caseName(info.index, info.param); });

class LiveDataRowEisBadElement : public ::testing::TestWithParam<const char*> {};

TEST_P(LiveDataRowEisBadElement, Raises)
{
    json::object event = parsePrecise(completeRow).as_object();
    // meta is a flat list, so its bad element is a string; the other keys hold lists of lists, so
    // the null goes inside an inner list.
    if (std::string_view(GetParam()) == "meta") {
        event["meta"] = json::array{1.0, "2"};
    } else {
        event[GetParam()] = json::array{json::array{1.0, nullptr}};
    }
    EXPECT_THROW(json::value_to<LiveDataRowEis>(json::value(event)), boost::system::system_error);
}

INSTANTIATE_TEST_SUITE_P(EachList, LiveDataRowEisBadElement,
                         ::testing::Values("impedances", "paths", "paths_waves", "async_paths", "potentiostats",
                                           "meta"),
    [](const auto& info) { return caseName(info.index, info.param); });

TEST(LiveDataRowEisJson, ListOfNonListsRaises)
{
    json::object event = parsePrecise(completeRow).as_object();
    // Flat numbers where lists of lists are needed throw instead of falling back to the empty row.
    event["paths"] = json::array{1.0, 2.0};
    EXPECT_THROW(json::value_to<LiveDataRowEis>(json::value(event)), boost::system::system_error);
}

// One waves case: the message text and the waves, offset and full wave size expected from it.
struct WavesCase {
    const char* json;
    Lists waves;
    std::size_t offset;
    std::size_t fullWaveSize;
};

class LiveDataWavesEisRead : public ::testing::TestWithParam<WavesCase> {};

TEST_P(LiveDataWavesEisRead, Reads)
{
    const auto waves = json::value_to<LiveDataWavesEis>(parsePrecise(GetParam().json));
    EXPECT_EQ(waves.getWaves(), GetParam().waves);
    EXPECT_EQ(waves.getOffset(), GetParam().offset);
    EXPECT_EQ(waves.getFullWaveSize(), GetParam().fullWaveSize);
}

// 3.0 and 1e3 are whole values stored as doubles and read as 3 and 1000; a string or null position
// reads as 0; -0.0 counts as zero; 18446744073709551615 fills the size exactly; the last three
// cases give the all-zero result.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveDataWavesEisRead,
    ::testing::Values(
        WavesCase{R"({"paths_waves":[[0.1,2],[-3e-9]],"offset":4,"full_wave_size":16})", {{0.1, 2.0}, {-3e-9}}, 4,
                  16},
        WavesCase{R"({"paths_waves":[[1]],"offset":3.0,"full_wave_size":1e3})", {{1.0}}, 3, 1000},
        WavesCase{R"({"paths_waves":[[1]],"offset":"3","full_wave_size":null})", {{1.0}}, 0, 0},
        WavesCase{R"({"paths_waves":[[1]],"offset":7})", {{1.0}}, 7, 0},
        WavesCase{R"({"paths_waves":[],"offset":18446744073709551615,"full_wave_size":-0.0})", {},
                  std::numeric_limits<std::size_t>::max(), 0},
        WavesCase{R"({"paths_waves":{},"offset":4,"full_wave_size":16})", {}, 0, 0},
        WavesCase{R"({"offset":4,"full_wave_size":16})", {}, 0, 0},
        WavesCase{R"([{"paths_waves":[[1]]}])", {}, 0, 0}),
    [](const auto& info) { return caseName(info.index, info.param.json); });

class LiveDataWavesEisBadPosition : public ::testing::TestWithParam<const char*> {};

// A position that is not a whole non-negative 64-bit number would place the
// samples somewhere else in the wave.
TEST_P(LiveDataWavesEisBadPosition, RaisesNotExact)
{
    const auto event = parsePrecise(GetParam());
    // The reading must fail with not_exact specifically, not just any JSON error.
    expectJsonError([&] { (void)json::value_to<LiveDataWavesEis>(event); }, json::error::not_exact);
}

// 1.8446744073709552e19 is 2^64, one past the largest 64-bit value, so it fails though it has no
// fraction; 1e300 is far beyond any size.
INSTANTIATE_TEST_SUITE_P(Cases, LiveDataWavesEisBadPosition,
                         ::testing::Values(R"({"paths_waves":[],"offset":2.5})", R"({"paths_waves":[],"offset":-1})",
                                           R"({"paths_waves":[],"full_wave_size":-0.5})",
                                           R"({"paths_waves":[],"full_wave_size":1.8446744073709552e19})",
                                           R"({"paths_waves":[],"offset":1e300})"),
    [](const auto& info) { return caseName(info.index, info.param); });

TEST(LiveDataWavesEisJson, NonNumberSampleRaises)
{
    // A boolean is not taken as a number inside a sample list, so true is not read as 1.0.
    EXPECT_THROW(json::value_to<LiveDataWavesEis>(parsePrecise(R"({"paths_waves":[[1,true]],"offset":0})")),
                 boost::system::system_error);
}
