/*
 * Tests the JSON form of six impedance parameter records: EIS generated sweeps and frequency
 * tables, multisine tables and generated multisine sweeps, and GEIS generated sweeps and frequency
 * tables. A typed suite runs every record type through the same checks and takes its data from
 * sample<R>(), a set of explicit specializations in the anonymous namespace. The remaining tests
 * pin the written key order and show that counts are written as unsigned integers and read back
 * only when a number is whole. They also separate two failure modes: a missing or mistyped member
 * makes the read return a default record, while a malformed spectrum entry or an inexact count
 * throws a JSON error.
 */
#include "json_test_support.hpp"
#include "support/case_name.hpp"
#include "support/decimal_comma_locale.hpp"

#include "marlek_json_common/json_common/job_parameters/eis_parameters_json.hpp"
#include "marlek_json_common/json_common/job_parameters/geis_parameters_json.hpp"

namespace {

// Leaves drift_correction unset, so the written object has only the keys bias and frequency_range,
// as the key-order test below expects.
EisParametersGenerate sampleGenerate()
{
    return EisParametersGenerate{.bias = 0.0,
                                 .min_frequency = 100.0,
                                 .max_frequency = 1000000.0,
                                 .start_frequency = 10000.0,
                                 .points_per_decade_upper = 20,
                                 .points_per_decade_lower = 5,
                                 .pre_duration = 0.1,
                                 .pre_waves = 1,
                                 .meas_duration = 1.0,
                                 .meas_waves = 5,
                                 .amplitude = 0.01};
}

// Shared spectrum entries. entryB carries a zero pre_duration and zero pre_waves, so zero values
// also pass through write and read.
const EisParametersFrequencyTableEntry entryA{1000.0, 0.01, 0.5, 2, 1.5, 10};
const EisParametersFrequencyTableEntry entryB{10.0, 0.02, 0.0, 0, 3.0, 3};

// Only declared: each record type used by the typed suite needs an explicit specialization below,
// and any other type fails to link.
template <typename R>
R sample();

template <>
EisParametersGenerate sample()
{
    // Starts from the plain generated sweep and sets drift_correction, so the round trip also
    // covers that optional member.
    auto r = sampleGenerate();
    r.drift_correction = DriftCorrection::OFF;
    return r;
}

template <>
EisParametersFrequencyTable sample()
{
    // Two entries with different values make the round trip also check the order of the spectrum
    // list.
    return {.bias = 0.25, .spectrum = {entryA, entryB}, .drift_correction = DriftCorrection::FULL};
}

template <>
EisMultiSineTable sample()
{
    // The multisine flag is false here, so the round trip shows that a false boolean is written
    // and read rather than dropped.
    return {.bias = 0.1,
            .pre_duration = 1.0,
            .pre_waves = 2,
            .meas_duration = 4.0,
            .meas_waves = 8,
            .amplitude = 0.05,
            .fundamental_frequency = 0.1,
            .harmonics = {{1, 1.0}, {3, 0.5}},
            .multisine_wave_in_result = false,
            .drift_correction = DriftCorrection::DC_ONLY};
}

template <>
EisMultisineParametersGenerate sample()
{
    // No drift_correction is set, so the written object ends with multisine_wave_in_result, as
    // checked further down.
    return {.bias = -0.2,
            .min_frequency = 0.01,
            .max_frequency = 1e5,
            .start_frequency = 1e3,
            .points_per_decade_upper = 10,
            .points_per_decade_lower = 4,
            .pre_duration = 0.5,
            .pre_waves = 1,
            .amplitude = 0.01,
            .meas_duration = 0.2,
            .meas_waves = 3,
            .multisine_pre_waves = 1,
            .multisine_meas_waves = 2,
            .multisine_decades = 2,
            .multisine_starting_harmonic = 3,
            .multisine_wave_in_result = true};
}

template <>
GeisVaParametersGenerate sample()
{
    // The current limits are written at the top level beside bias, as the GEIS key-order test
    // shows.
    return {.bias = 1e-3,
            .min_frequency = 1.0,
            .max_frequency = 1e4,
            .start_frequency = 100.0,
            .points_per_decade_upper = 7,
            .points_per_decade_lower = 3,
            .pre_duration = 0.1,
            .pre_waves = 2,
            .meas_duration = 0.3,
            .meas_waves = 4,
            .amplitude = 0.01,
            .minimum_current_amplitude = 1e-6,
            .maximum_current_amplitude = 1e-2};
}

template <>
GeisVaParametersFrequencyTable sample()
{
    return {.bias = 2e-3,
            .minimum_current_amplitude = 1e-7,
            .maximum_current_amplitude = 5e-3,
            .spectrum = {entryB},
            .drift_correction = DriftCorrection::OFF};
}

} // namespace

// Empty fixture. TYPED_TEST_SUITE below instantiates every TYPED_TEST once for each record type in
// ImpedanceRecords, with TypeParam naming that type.
template <typename R>
class ImpedanceRecordJson : public ::testing::Test {};

using ImpedanceRecords = ::testing::Types<EisParametersFrequencyTable, EisParametersGenerate, EisMultiSineTable,
                                          EisMultisineParametersGenerate, GeisVaParametersGenerate,
                                          GeisVaParametersFrequencyTable>;
TYPED_TEST_SUITE(ImpedanceRecordJson, ImpedanceRecords);

TYPED_TEST(ImpedanceRecordJson, ReadsBackEqualAfterText)
{
    const auto original = sample<TypeParam>();
    const auto text = json::serialize(json::value_from(original));
    // Counts travel as integers and come back signed; they must still read.
    EXPECT_EQ(json::value_to<TypeParam>(json::parse(text)), original) << text;
    // A default-constructed record must also survive a write and read without passing through
    // text.
    EXPECT_EQ(json::value_to<TypeParam>(json::value_from(TypeParam{})), TypeParam{});
}

// The JSON text of the wire and of stored records is that of the "C" locale
// and reads back whole while a host runs under a decimal comma.
TYPED_TEST(ImpedanceRecordJson, LocaleChangesNeitherTextNorValues)
{
    const TypeParam original = sample<TypeParam>();
    // The reference text is produced before the locale changes, under the default "C" numeric
    // locale.
    const auto inTheCLocale = json::serialize(json::value_from(original));

    locale_test::DecimalCommaLocale decimalComma;
    // The test is skipped when no locale with a decimal comma could be activated, because the
    // check would then prove nothing.
    if (!decimalComma.active()) {
        GTEST_SKIP() << locale_test::DecimalCommaLocale::MISSING;
    }
    EXPECT_EQ(json::serialize(json::value_from(original)), inTheCLocale);
    // Both directions are checked. Writing under the comma locale gives the same text, and reading
    // the earlier text gives back equal values.
    EXPECT_EQ(json::value_to<TypeParam>(json::parse(inTheCLocale)), original) << inTheCLocale;
}

TYPED_TEST(ImpedanceRecordJson, ValueThatIsNotAnObjectThrows)
{
    expectJsonError([] { json::value_to<TypeParam>(json::parse("[1,2]")); }, json::error::not_object);
    // A default-constructed value is null, which is rejected the same way as an array.
    expectJsonError([] { json::value_to<TypeParam>(json::value()); }, json::error::not_object);
}

TYPED_TEST(ImpedanceRecordJson, MissingFrequencyRangeGivesDefaultRecordAndDropsOptionals)
{
    auto value = json::value_from(sample<TypeParam>());
    // Drift correction is forced on so that every record type has an optional member that the
    // fallback must also drop.
    value.as_object()["drift_correction"] = "FULL";
    value.as_object().erase("frequency_range");
    // Without frequency_range the read yields the default record instead of a partial one, so bias
    // and drift_correction are lost as well.
    EXPECT_EQ(json::value_to<TypeParam>(value), TypeParam{});
}

TEST(EisParametersGenerateJson, WritesTwoTopLevelKeysWithTypeFirstAndUnsignedCounts)
{
    const auto written = json::value_from(sampleGenerate());
    // The sweep parameters sit inside frequency_range after a leading type member, and only bias
    // stays at the top level.
    EXPECT_EQ(json::serialize(written),
              R"({"bias":0E0,"frequency_range":{"type":"generate","min_frequency":1E2,"max_frequency":1E6,)"
              R"("start_frequency":1E4,"points_per_decade_upper":20,"points_per_decade_lower":5,)"
              R"("pre_duration":1E-1,"pre_waves":1,"meas_duration":1E0,"meas_waves":5,"amplitude":1E-2}})");
    const auto& range = written.at("frequency_range");
    // Counts are written as unsigned integers, while amplitude is written as a double.
    for (const char* count : {"points_per_decade_upper", "points_per_decade_lower", "pre_waves", "meas_waves"}) {
        EXPECT_TRUE(range.at(count).is_uint64()) << count;
    }
    EXPECT_TRUE(range.at("amplitude").is_double());

    auto withDrift = sampleGenerate();
    // Setting drift_correction adds it as a third key after frequency_range, written as its exact
    // name.
    withDrift.drift_correction = DriftCorrection::DC_ONLY;
    EXPECT_EQ(keysOf(json::value_from(withDrift)),
              (std::vector<std::string>{"bias", "frequency_range", "drift_correction"}));
    EXPECT_EQ(json::value_from(withDrift).at("drift_correction"), "DC_ONLY");
}

struct CountCase {
    const char* count;
    std::uint64_t expected;
};

class EisCountRead : public ::testing::TestWithParam<CountCase> {};

TEST_P(EisCountRead, WholeNonNegativeNumbersAreAccepted)
{
    auto value = json::value_from(sampleGenerate());
    // Only the count under test is replaced, so the rest of the record stays valid and any change
    // in the result comes from that member.
    value.at("frequency_range").as_object()["points_per_decade_upper"] = json::parse(GetParam().count);
    EXPECT_EQ(json::value_to<EisParametersGenerate>(value).points_per_decade_upper, GetParam().expected);
}

// A count is accepted as an integer or as a whole double. 20.0 reads as 20, the largest uint64
// value reads exactly, and 18446744073709549568.0 is whole and below 2^64, so it converts without
// loss.
INSTANTIATE_TEST_SUITE_P(Cases, EisCountRead,
                         ::testing::Values(CountCase{"20", 20}, CountCase{"20.0", 20},
                                           CountCase{"18446744073709551615", 18446744073709551615u},
                                           CountCase{"18446744073709549568.0", 18446744073709549568u}),
    [](const auto& info) { return caseName(info.index, info.param.count); });

TEST(EisParametersGenerateJson, InexactCountThrows)
{
    // Each case is a number with no exact uint64 value. 20.5 has a fraction, -1 is negative,
    // 18446744073709551616.0 equals 2^64 (one past the largest uint64), and 1e300 is far beyond
    // it. All throw not_exact instead of falling back.
    for (const char* count : {"20.5", "-1", "18446744073709551616.0", "1e300"}) {
        SCOPED_TRACE(count);
        auto value = json::value_from(sampleGenerate());
        value.at("frequency_range").as_object()["meas_waves"] = json::parse(count);
        expectJsonError([&] { json::value_to<EisParametersGenerate>(value); }, json::error::not_exact);
    }
}

TEST(EisParametersGenerateJson, CountGivenAsTextGivesDefaultRecord)
{
    auto value = json::value_from(sampleGenerate());
    // A count given as the string "1" is the wrong kind of value, not an inexact number, so the
    // whole read falls back to the default record without throwing.
    value.at("frequency_range").as_object()["pre_waves"] = "1";
    EXPECT_EQ(json::value_to<EisParametersGenerate>(value), EisParametersGenerate{});
}

class EisTableFallback : public ::testing::TestWithParam<const char*> {};

TEST_P(EisTableFallback, GivesDefaultRecordWithoutError)
{
    EXPECT_EQ(json::value_to<EisParametersFrequencyTable>(json::parse(GetParam())), EisParametersFrequencyTable{});
}

// Each text breaks the record in one place: bias missing or a string, frequency_range an array,
// spectrum missing, or spectrum an object. All give the default record, and the drift_correction
// "FULL" present in each is dropped with it.
INSTANTIATE_TEST_SUITE_P(
    Malformed, EisTableFallback,
    ::testing::Values(R"({"frequency_range":{"type":"table","spectrum":[]},"drift_correction":"FULL"})",
                      R"({"bias":"0.5","frequency_range":{"type":"table","spectrum":[]},"drift_correction":"FULL"})",
                      R"({"bias":0.5,"frequency_range":[],"drift_correction":"FULL"})",
                      R"({"bias":0.5,"frequency_range":{"type":"table"},"drift_correction":"FULL"})",
                      R"({"bias":0.5,"frequency_range":{"type":"table","spectrum":{}},"drift_correction":"FULL"})"),
    [](const auto& info) { return caseName(info.index, info.param); });

TEST(EisParametersFrequencyTableJson, EmptySpectrumAndUnexaminedType)
{
    const auto empty =
        json::value_to<EisParametersFrequencyTable>(json::parse(R"({"bias":0.5,"frequency_range":{"spectrum":[]}})"));
    EXPECT_EQ(empty, (EisParametersFrequencyTable{.bias = 0.5}));

    // The type member is not examined when reading a table, extra top-level keys are ignored, and
    // the integer bias 1 is accepted as 1.0.
    const auto generateType = json::value_to<EisParametersFrequencyTable>(
        json::parse(R"({"bias":1,"frequency_range":{"type":"generate","spectrum":[]},"extra":true})"));
    EXPECT_EQ(generateType.bias, 1.0);
}

TEST(EisParametersFrequencyTableJson, SpectrumEntriesWrittenInFieldOrder)
{
    const EisParametersFrequencyTable table{.bias = 0.5, .spectrum = {entryA}};
    // Entry members are written as frequency, amplitude, pre_duration, pre_waves, meas_duration,
    // meas_waves, with the two wave counts as integers.
    EXPECT_EQ(json::serialize(json::value_from(table)),
              R"({"bias":5E-1,"frequency_range":{"type":"table","spectrum":[{"frequency":1E3,"amplitude":1E-2,)"
              R"("pre_duration":5E-1,"pre_waves":2,"meas_duration":1.5E0,"meas_waves":10}]}})");
    // An empty table still writes its type and an empty spectrum array, and an unset
    // drift_correction writes no key.
    EXPECT_EQ(json::serialize(json::value_from(EisParametersFrequencyTable{})),
              R"({"bias":0E0,"frequency_range":{"type":"table","spectrum":[]}})");
}

struct EntryCase {
    const char* secondEntry;
    json::error expected;
};

class SpectrumEntryRead : public ::testing::TestWithParam<EntryCase> {};

TEST_P(SpectrumEntryRead, MalformedEntryFailsTheWholeRead)
{
    // The first entry is valid. The malformed second one must fail the whole read with an error,
    // rather than yield a default record or a shortened spectrum.
    const std::string text = std::string(R"({"bias":0,"frequency_range":{"spectrum":[)")
                             + R"({"frequency":1,"amplitude":1,"pre_duration":1,"pre_waves":1,"meas_duration":1,"meas_waves":1},)"
                             + GetParam().secondEntry + "]}}";
    expectJsonError([&] { json::value_to<EisParametersFrequencyTable>(json::parse(text)); }, GetParam().expected);
}

// An entry lacking meas_waves gives size_mismatch, an array gives not_object, a string amplitude
// gives not_number and a fractional pre_waves gives not_exact. The valid entry's integer amplitude
// 1 shows that entries accept integers where doubles are stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumEntryRead,
    ::testing::Values(
        EntryCase{R"({"frequency":1,"amplitude":1,"pre_duration":1,"pre_waves":1,"meas_duration":1})",
                  json::error::size_mismatch},
        EntryCase{R"([1,1,1,1,1,1])", json::error::not_object},
        EntryCase{R"({"frequency":1,"amplitude":"1","pre_duration":1,"pre_waves":1,"meas_duration":1,"meas_waves":1})",
                  json::error::not_number},
        EntryCase{R"({"frequency":1,"amplitude":1,"pre_duration":1,"pre_waves":1.5,"meas_duration":1,"meas_waves":1})",
                  json::error::not_exact}),
    [](const auto& info) { return caseName(info.index, info.param.secondEntry); });

TEST(EisMultiSineTableJson, KeyOrderWithFlagBeforeDriftCorrection)
{
    const auto written = json::value_from(sample<EisMultiSineTable>());
    // In the multisine table the flag is written before drift_correction, and harmonics comes last
    // inside frequency_range.
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"bias", "frequency_range", "multisine_wave_in_result",
                                                         "drift_correction"}));
    EXPECT_EQ(keysOf(written.at("frequency_range")),
              (std::vector<std::string>{"type", "fundamental_frequency", "pre_duration", "pre_waves", "meas_duration",
                                        "meas_waves", "amplitude", "harmonics"}));
    // Each harmonic is an object with an integer harmonic number and a double weight, written in
    // list order.
    EXPECT_EQ(json::serialize(written.at("frequency_range").at("harmonics")),
              R"([{"harmonic":1,"weight":1E0},{"harmonic":3,"weight":5E-1}])");
    EXPECT_EQ(written.at("multisine_wave_in_result"), false);
}

TEST(EisMultiSineTableJson, FlagIsReadOnlyFromABoolean)
{
    auto value = json::value_from(sample<EisMultiSineTable>());
    // A number in place of the boolean gives an unset flag, and unlike a bad count it causes
    // neither an error nor a default record.
    value.as_object()["multisine_wave_in_result"] = 1;
    EXPECT_EQ(json::value_to<EisMultiSineTable>(value).multisine_wave_in_result, std::nullopt);
    value.as_object()["multisine_wave_in_result"] = true;
    EXPECT_EQ(json::value_to<EisMultiSineTable>(value).multisine_wave_in_result, true);

    auto unset = sample<EisMultiSineTable>();
    unset.multisine_wave_in_result.reset();
    unset.drift_correction.reset();
    // Unset optionals write no key, leaving only bias and frequency_range.
    EXPECT_EQ(keysOf(json::value_from(unset)), (std::vector<std::string>{"bias", "frequency_range"}));
}

TEST(EisMultisineParametersGenerateJson, AmplitudeBeforeMeasDurationAndCountsInsideRange)
{
    const auto written = json::value_from(sample<EisMultisineParametersGenerate>());
    // Here amplitude comes before meas_duration, unlike the plain generated sweep, and the four
    // multisine counts follow inside frequency_range.
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"bias", "frequency_range", "multisine_wave_in_result"}));
    EXPECT_EQ(keysOf(written.at("frequency_range")),
              (std::vector<std::string>{"type", "min_frequency", "max_frequency", "start_frequency",
                                        "points_per_decade_upper", "points_per_decade_lower", "pre_duration",
                                        "pre_waves", "amplitude", "meas_duration", "meas_waves", "multisine_pre_waves",
                                        "multisine_meas_waves", "multisine_decades", "multisine_starting_harmonic"}));

    // The multisine counts are not looked for at the top level.
    auto moved = written;
    // Moving one count to the top level leaves it missing where the reader looks, so the result is
    // the default record.
    moved.as_object()["multisine_decades"] = moved.at("frequency_range").at("multisine_decades");
    moved.at("frequency_range").as_object().erase("multisine_decades");
    EXPECT_EQ(json::value_to<EisMultisineParametersGenerate>(moved), EisMultisineParametersGenerate{});
}

TEST(GeisVaParametersJson, CurrentLimitsPrecedeFrequencyRange)
{
    const auto generate = json::value_from(sample<GeisVaParametersGenerate>());
    // For GEIS records both current limits come between bias and frequency_range.
    EXPECT_EQ(keysOf(generate), (std::vector<std::string>{"bias", "minimum_current_amplitude",
                                                          "maximum_current_amplitude", "frequency_range"}));
    EXPECT_EQ(keysOf(generate.at("frequency_range")),
              (std::vector<std::string>{"type", "min_frequency", "max_frequency", "start_frequency",
                                        "points_per_decade_upper", "points_per_decade_lower", "pre_duration",
                                        "pre_waves", "meas_duration", "meas_waves", "amplitude"}));

    // The table variant keeps the same top-level order and appends drift_correction last.
    EXPECT_EQ(json::serialize(json::value_from(sample<GeisVaParametersFrequencyTable>())),
              R"({"bias":2E-3,"minimum_current_amplitude":1E-7,"maximum_current_amplitude":5E-3,)"
              R"("frequency_range":{"type":"table","spectrum":[{"frequency":1E1,"amplitude":2E-2,"pre_duration":0E0,)"
              R"("pre_waves":0,"meas_duration":3E0,"meas_waves":3}]},"drift_correction":"OFF"})");
}

TEST(GeisVaParametersJson, MissingCurrentLimitGivesDefaultRecord)
{
    auto value = json::value_from(sample<GeisVaParametersGenerate>());
    // Removing one current limit, or setting the other to null, discards the whole record in
    // favour of the default instead of leaving that limit unset.
    value.as_object().erase("maximum_current_amplitude");
    EXPECT_EQ(json::value_to<GeisVaParametersGenerate>(value), GeisVaParametersGenerate{});

    auto table = json::value_from(sample<GeisVaParametersFrequencyTable>());
    table.as_object()["minimum_current_amplitude"] = nullptr;
    EXPECT_EQ(json::value_to<GeisVaParametersFrequencyTable>(table), GeisVaParametersFrequencyTable{});
}
