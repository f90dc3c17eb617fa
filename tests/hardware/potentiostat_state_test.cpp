/*
 * Tests the get-potentiostat-state job and its parameters. A new job's result is a default
 * PotentiostatState, and processJobResult reads a completion's result into that state. The job
 * keeps the last state it read when a later message carries no result or cannot be read. A table
 * of broken state objects checks which json error value_to<PotentiostatState> throws first. The
 * parameters' JSON and XML forms are checked, as are the factory entries whose first member builds
 * parameters from JSON and whose second builds them from an XML element.
 */
#include "job_completion.hpp"
#include "support/case_name.hpp"

#include "fake_workstation/fake_hardware_answers.hpp"
#include "marlek_link_json/jobs/common/jobparameter_factory.hpp"
#include "marlek_link_json/jobs/control/jobs/get_potentiostat_state/get_potentiostat_statejob.hpp"
#include "marlek_link_json/jobs/control/potentiostat_state/potentiostat_state_json.hpp"
#include "marlek_link_json/xml/xml_serializable.hpp"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <boost/json.hpp>

#include <functional>
#include <memory>

namespace json = boost::json;

using StateParameters = SerializableParameterStruct<GetPotentiostatStateParameters>;

TEST(PotentiostatState, NewJobHoldsTheZeroState)
{
    const GetPotentiostatStateJob job(GetPotentiostatStateParameters{"MAIN:1:POT"}, JobOptions{});
    // Before any completion is processed, getJobResult returns a value-initialised
    // PotentiostatState; the field checks below pin what that default holds.
    const auto state = job.getJobResult();
    EXPECT_EQ(state, PotentiostatState{});
    EXPECT_FALSE(state.switched_on);
    EXPECT_FALSE(state.autocompensation_on);
    EXPECT_EQ(state.bias, 0.0);
    EXPECT_EQ(state.coupling, PotentiostatCoupling::POTENTIOSTATIC);
    EXPECT_EQ(state.voltage_range_index, 0);
    EXPECT_EQ(state.bandwidth_index, 0);
    EXPECT_EQ(state.current_range_relaxation_time, 0.0);
    EXPECT_TRUE(state.active_bandwidth_indexes.empty());
}

TEST(PotentiostatState, ReadsAndKeepsTheLastReadableState)
{
    GetPotentiostatStateJob job(GetPotentiostatStateParameters{"354531:POT"}, JobOptions{});
    // Starts from the fake workstation's well-formed state and alters single fields to probe how
    // lenient the reader is.
    auto reported = fake_workstation::potentiostatStateResult();
    // A double that is exactly integral is read as the index 2; the table below shows that 2.5
    // fails with not_exact.
    reported["current_range_index"] = 2.0;
    // An integer is accepted for the floating-point bias and reads as 1.0.
    reported["bias"] = 1;
    // Negative list entries are kept as they are.
    reported["active_bandwidth_indexes"] = json::array{1, -1};
    // A key the reader does not know is skipped rather than rejected.
    reported["unknown"] = "ignored";
    job.processJobResult(completion(reported));
    const auto state = job.getJobResult();
    EXPECT_EQ(state.current_range_index, 2);
    EXPECT_EQ(state.bias, 1.0);
    EXPECT_EQ(state.coupling, PotentiostatCoupling::GALVANOSTATIC);
    EXPECT_EQ(state.active_bandwidth_indexes, (std::vector<std::int32_t>{1, -1}));

    // Neither a completion with a null result nor a bare JOB_DONE without one replaces the state
    // read before.
    job.processJobResult(completion(nullptr));
    job.processJobResult({{"type", "JOB_DONE"}});
    EXPECT_EQ(job.getJobResult(), state);

    reported.erase("active_bandwidth_indexes");
    // Without a required key the read throws, and the job keeps its earlier state rather than a
    // partly read one.
    EXPECT_THROW(job.processJobResult(completion(reported)), boost::system::system_error);
    EXPECT_EQ(job.getJobResult(), state);
}

// One table row: a label, a change made to a valid state object, and the json error the read must
// throw.
struct BrokenState {
    const char* what;
    // Changes the object in place; each case gets a fresh copy, so rows never affect one another.
    std::function<void(json::object&)> breakIt;
    json::error expected;
};

class PotentiostatStateErrors : public ::testing::TestWithParam<BrokenState> {};

TEST_P(PotentiostatStateErrors, FirstFailureIsReported)
{
    auto state = fake_workstation::potentiostatStateResult();
    // Exactly one field is broken per row, except the last row, which checks which of two breaks
    // is reported.
    GetParam().breakIt(state);
    try {
        (void)json::value_to<PotentiostatState>(json::value(state));
        // Reached only when the read succeeds, which every row counts as a failure.
        ADD_FAILURE() << GetParam().what << " read without error";
    } catch (const boost::system::system_error& error) {
        // The code compared is the first failure the reader meets.
        EXPECT_EQ(error.code(), GetParam().expected) << GetParam().what;
    }
}

// Coupling names are case-sensitive and must be strings, and an index of 2147483648 (one past the
// int32 maximum) fails as not_exact. Text is not coerced to a number, and 1 is not coerced to a
// bool.
INSTANTIATE_TEST_SUITE_P(
    Table, PotentiostatStateErrors,
    ::testing::Values(
        BrokenState{"lower-case coupling", [](json::object& s) { s["coupling"] = "potentiostatic"; },
                    json::error::unknown_name},
        BrokenState{"numeric coupling", [](json::object& s) { s["coupling"] = 0; }, json::error::not_string},
        BrokenState{"fractional index", [](json::object& s) { s["current_range_index"] = 2.5; },
                    json::error::not_exact},
        BrokenState{"index 2^31", [](json::object& s) { s["current_range_index"] = 2147483648LL; },
                    json::error::not_exact},
        BrokenState{"index as text", [](json::object& s) { s["current_range_index"] = "2"; },
                    json::error::not_number},
        BrokenState{"switched_on 1", [](json::object& s) { s["switched_on"] = 1; }, json::error::not_bool},
        BrokenState{"list not an array", [](json::object& s) { s["active_current_range_indexes"] = 1; },
                    json::error::not_array},
        BrokenState{"list element fractional",
                    [](json::object& s) { s["active_bandwidth_indexes"] = json::array{0.5}; },
                    json::error::not_exact},
        // The earlier missing key wins over the later broken one.
        BrokenState{"missing switched_on before a bad coupling",
                    [](json::object& s) {
                        // A missing key is reported as size_mismatch.
                        s.erase("switched_on");
                        // On its own this would give not_string, as in the numeric-coupling row.
                        s["coupling"] = 1;
                    },
                    json::error::size_mismatch}),
    [](const auto& info) { return caseName(info.index, info.param.what); });

TEST(PotentiostatStateParameters, JsonAndXmlForms)
{
    const GetPotentiostatStateJob job(GetPotentiostatStateParameters{"MAIN:1:POT"}, JobOptions{});
    // The JSON form is a single-key object.
    EXPECT_EQ(json::serialize(job.getParameterObject()), R"({"potentiostat":"MAIN:1:POT"})");

    tinyxml2::XMLDocument document;
    MXml::XmlSerializer serializer{&document, nullptr};
    // The XML path goes through the SerializableParameterStruct wrapper, which leaves the produced
    // element in serializer.element.
    StateParameters(GetPotentiostatStateParameters{"XPC:1:EXT2:POT"}).acceptSerializer(serializer);
    ASSERT_NE(serializer.element, nullptr);
    // The second argument puts tinyxml2's printer in compact mode, so the expected string has no
    // whitespace between elements.
    tinyxml2::XMLPrinter printer(nullptr, true);
    serializer.element->Accept(&printer);
    EXPECT_STREQ(printer.CStr(), "<parameters><potentiostat>XPC:1:EXT2:POT</potentiostat></parameters>");

    // fromXmlElement returns a base pointer; the cast checks that the right parameter type was
    // built.
    const auto back = std::dynamic_pointer_cast<StateParameters>(StateParameters::fromXmlElement(serializer.element));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getRecord().potentiostat, "XPC:1:EXT2:POT");

    // An element with no potentiostat child still builds parameters, whose name reads as empty
    // rather than failing.
    auto* empty = document.NewElement("parameters");
    const auto none = std::dynamic_pointer_cast<StateParameters>(StateParameters::fromXmlElement(empty));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getRecord().potentiostat, "");
}

TEST(HardwareJobRegistrations, PotentiostatStateAndHardwareSettings)
{
    const auto& factory = JobParameterFactory::getInstance();
    // find yields null for an unregistered name.
    const auto state = factory.find("get_potentiostat_state");
    ASSERT_NE(state, nullptr);
    const auto built = std::dynamic_pointer_cast<StateParameters>(state->first(json::parse(R"({"potentiostat":"X"})")));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->getRecord().potentiostat, "X");
    // The JSON must be an object; an array throws.
    EXPECT_THROW(state->first(json::parse("[]")), boost::system::system_error);
    // A potentiostat that is not a string throws as well.
    EXPECT_THROW(state->first(json::parse(R"({"potentiostat":1})")), boost::system::system_error);

    const auto settings = factory.find("set_hardware_settings");
    ASSERT_NE(settings, nullptr);
    // All three arrays present, even empty, are enough to build the settings.
    EXPECT_TRUE(settings->first(
        json::parse(R"({"output_potentiostats":[],"channels":[],"impedance_configurations":[]})")));
    try {
        // A missing key gives size_mismatch, the same code as a missing key in the state table.
        settings->first(json::parse(R"({"output_potentiostats":[],"impedance_configurations":[]})"));
        ADD_FAILURE() << "read without channels";
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code(), json::error::size_mismatch);
    }
    try {
        // Each output_potentiostats element must be an object; a number gives not_object.
        settings->first(json::parse(R"({"output_potentiostats":[3],"channels":[],"impedance_configurations":[]})"));
        ADD_FAILURE() << "read a number as potentiostat";
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code(), json::error::not_object);
    }
    tinyxml2::XMLDocument document;
    // The factory's XML builder for set_hardware_settings yields null even for a parameters
    // element.
    EXPECT_EQ(settings->second(document.NewElement("parameters")), nullptr);
}
