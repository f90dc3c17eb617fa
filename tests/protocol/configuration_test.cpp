/*
 * Checks the JSON readers and writers for configuration values: user polynomials and their
 * ordering, impedance configurations, complex numbers, spectrum maps keyed by frequency text, and
 * the optional drift_correction member. Each test converts with value_from or value_to, often
 * after serialize and parse. It then compares the result with exact text, expected values or an
 * expected JSON error code checked through expectJsonError. Parameterized suites pair a JSON text
 * with its expected result, and caseName builds the test name from the case index and that text.
 * The locale test changes the process-wide LC_NUMERIC setting and restores it before asserting, so
 * later tests do not run under a decimal comma.
 */
#include "json_test_support.hpp"
#include "support/case_name.hpp"

#include "marlek_json_common/json_common/complex.hpp"
#include "marlek_json_common/json_common/configuration/impedance_configuration_json.hpp"
#include "marlek_json_common/json_common/configuration/user_polynomial_json.hpp"
#include "marlek_json_common/json_common/job_parameters/drift_correction_json.hpp"
#include "marlek_json_common/json_common/vector.hpp"

#include <clocale>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>

struct PolynomialCase {
    const char* json;
    std::vector<double> expected;
};

class PolynomialRead : public ::testing::TestWithParam<PolynomialCase> {};

TEST_P(PolynomialRead, EmptyOrMissingIsNeutral)
{
    EXPECT_EQ(json::value_to<UserPolynomial>(json::parse(GetParam().json)).coefficients, GetParam().expected);
}

// An input that is not a usable array (an empty array, null or an object) reads as {0.0, 1.0}. A
// real list is kept as given, and the largest 64-bit unsigned integer literal is accepted and
// converted to a double.
INSTANTIATE_TEST_SUITE_P(Cases, PolynomialRead,
                         ::testing::Values(PolynomialCase{"[]", {0.0, 1.0}}, PolynomialCase{"null", {0.0, 1.0}},
                                           PolynomialCase{R"({"a":1})", {0.0, 1.0}},
                                           PolynomialCase{"[2, 3]", {2.0, 3.0}},
                                           PolynomialCase{"[-1.5, 18446744073709551615]",
                                                          {-1.5, 18446744073709551615.0}}),
    [](const auto& info) { return caseName(info.index, info.param.json); });

TEST(UserPolynomialJson, NonNumberElementThrows)
{
    // A string element is not coerced, so the read fails with not_number instead of falling back
    // to {0.0, 1.0}.
    expectJsonError([] { json::value_to<UserPolynomial>(json::parse(R"(["2"])")); }, json::error::not_number);
}

TEST(UserPolynomialJson, WritesDoublesEvenForAnEmptyList)
{
    // Coefficients are written as JSON doubles, so 2.0 appears as 2E0 and not as the integer 2.
    EXPECT_EQ(json::serialize(json::value_from(UserPolynomial({2.0, 3.0}))), "[2E0,3E0]");
    // The constructor turns an empty list into {0.0, 1.0}, as checked below, so the empty case is
    // made by clearing the vector after construction; it must then serialize as an empty array.
    UserPolynomial empty;
    empty.coefficients.clear();
    EXPECT_EQ(json::serialize(json::value_from(empty)), "[]");
}

TEST(UserPolynomial, ConstructionAndOrdering)
{
    EXPECT_EQ(UserPolynomial(std::vector<double>{}).coefficients, (std::vector<double>{0.0, 1.0}));
    // Ordering is lexicographic over the coefficients. {1.0} is a prefix of {1.0, 0.0} and sorts
    // first, {0.0, 2.0} loses to {1.0} on the first coefficient although it is longer, and equal
    // lists are not less than each other.
    EXPECT_TRUE(UserPolynomial({1.0}) < UserPolynomial({1.0, 0.0}));
    EXPECT_TRUE(UserPolynomial({0.0, 2.0}) < UserPolynomial({1.0}));
    EXPECT_FALSE(UserPolynomial({1.0, 2.0}) < UserPolynomial({1.0, 2.0}));
}

// NaN sorts after every number and ties with NaN, so the next coefficient
// decides; without that, sorted containers of polynomials misbehave.
TEST(UserPolynomial, NanCoefficientsOrderStrictly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        UserPolynomial a;
        UserPolynomial b;
        bool less;
    };
    const Case cases[] = {
        {UserPolynomial({1.0}), UserPolynomial({nan}), true},
        {UserPolynomial({nan}), UserPolynomial({1.0}), false},
        {UserPolynomial({inf}), UserPolynomial({-nan}), true},
        {UserPolynomial({nan}), UserPolynomial({nan}), false},
        {UserPolynomial({nan, 1.0}), UserPolynomial({nan, 2.0}), true},
        {UserPolynomial({nan, 2.0}), UserPolynomial({nan, 1.0}), false},
        {UserPolynomial({nan}), UserPolynomial({nan, 0.0}), true},
        {UserPolynomial({0.0, nan}), UserPolynomial({1.0, 0.0}), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << ::testing::PrintToString(c.a.coefficients) << " < "
                                     << ::testing::PrintToString(c.b.coefficients);
    }

    // A sorted set keeps one of each and finds them again.
    std::set<UserPolynomial> sorted{UserPolynomial({nan}), UserPolynomial({1.0}), UserPolynomial({nan}),
                                    UserPolynomial({nan, 1.0}), UserPolynomial({0.0})};
    // The two {nan} inserts are equivalent under the ordering, so five inserts leave four members.
    // {0.0} sorts first, then {1.0}, {nan} and {nan, 1.0}, so the last member starts with NaN.
    ASSERT_EQ(sorted.size(), 4U);
    EXPECT_EQ(sorted.begin()->coefficients, std::vector<double>{0.0});
    EXPECT_TRUE(sorted.contains(UserPolynomial({nan, 1.0})));
    EXPECT_TRUE(std::isnan(std::prev(sorted.end())->coefficients.at(0)));
}

TEST(ImpedanceConfigurationJson, KeyOrderAndTolerantRead)
{
    const ImpedanceConfiguration configuration{"MAIN:1:POT:U~ZMU:1:ZMU_U", "MAIN:1:POT:I~ZMU:1:ZMU_I", "Main cell"};
    const auto written = json::value_from(configuration);
    // Members are written in the order numerator, denominator, impedance_name, and the value read
    // back from the written object compares equal.
    EXPECT_EQ(json::serialize(written), R"({"numerator":"MAIN:1:POT:U~ZMU:1:ZMU_U",)"
                                        R"("denominator":"MAIN:1:POT:I~ZMU:1:ZMU_I","impedance_name":"Main cell"})");
    EXPECT_EQ(json::value_to<ImpedanceConfiguration>(written), configuration);

    // Reading is tolerant. A missing denominator and a non-string impedance_name each become an
    // empty string, and a non-object value gives a default configuration, with no error in either
    // case.
    EXPECT_EQ(json::value_to<ImpedanceConfiguration>(json::parse(R"({"numerator":"A","impedance_name":5})")),
              (ImpedanceConfiguration{"A", "", ""}));
    EXPECT_EQ(json::value_to<ImpedanceConfiguration>(json::parse("[]")), ImpedanceConfiguration{});
}

TEST(ComplexJson, StrictlyTwoDoubles)
{
    EXPECT_EQ(json::value_to<std::complex<double>>(json::parse(R"({"real":1.0,"imag":-2.5})")),
              std::complex<double>(1.0, -2.5));
    // Unlike the tolerant readers, this one needs both parts as JSON doubles. The integer 1 is
    // rejected with not_double, a missing imag with not_found, and an array with not_object.
    expectJsonError([] { json::value_to<std::complex<double>>(json::parse(R"({"real":1,"imag":0.0})")); },
                    json::error::not_double);
    expectJsonError([] { json::value_to<std::complex<double>>(json::parse(R"({"real":1.0})")); },
                    json::error::not_found);
    expectJsonError([] { json::value_to<std::complex<double>>(json::parse("[1.0,2.0]")); }, json::error::not_object);
}

TEST(SpectrumMapJson, WritesScientificKeysInAscendingOrder)
{
    // Keys are written as scientific text with 15 digits after the point, and members come out in
    // numeric order. 0.5 precedes 1000 even though "1.000..." would sort before "5.000..." as
    // plain strings.
    const SpectrumMap spectrum{{1000.0, {1.0, -2.0}}, {0.5, {0.0, 0.0}}};
    const auto written = json::value_from(spectrum);
    EXPECT_EQ(json::serialize(written), R"({"5.000000000000000e-01":{"real":0E0,"imag":0E0},)"
                                        R"("1.000000000000000e+03":{"real":1E0,"imag":-2E0}})");
    // The map read back from the text compares equal, so 0.5 and 1000.0 survive the round trip
    // through their key text.
    EXPECT_EQ(json::value_to<SpectrumMap>(throughText(written)), spectrum);
}

TEST(SpectrumMapJson, KeysNamingOneFrequencyCollapseToTheLaterMember)
{
    // Both "1e3" and "1000" read as 1000.0, so they land on one map key, and the value of the
    // later member, {2.0, 2.0}, is kept.
    const auto spectrum = json::value_to<SpectrumMap>(
        json::parse(R"({"1e3":{"real":1.0,"imag":1.0},"1000":{"real":2.0,"imag":2.0}})"));
    EXPECT_EQ(spectrum, (SpectrumMap{{1000.0, {2.0, 2.0}}}));
}

struct KeyCase {
    const char* key;
    double frequency;
};

class SpectrumKeyRead : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SpectrumKeyRead, ReadsLikeTheStandardConversion)
{
    // The object is built in code rather than parsed, so the key text, leading spaces included,
    // reaches the reader unchanged.
    json::object members;
    members[GetParam().key] = json::object{{"real", 1.0}, {"imag", 0.0}};
    const auto spectrum = json::value_to<SpectrumMap>(json::value(members));
    ASSERT_EQ(spectrum.size(), 1u);
    EXPECT_EQ(spectrum.begin()->first, GetParam().frequency);
}

// Accepted keys follow strtod-style rules. Leading spaces are skipped, a sign is allowed, trailing
// text such as "Hz" is ignored after the number, hexadecimal is read, and "inf" becomes HUGE_VAL.
INSTANTIATE_TEST_SUITE_P(Cases, SpectrumKeyRead,
                         ::testing::Values(KeyCase{"1.000000000000000e+03", 1000.0}, KeyCase{"  12.5", 12.5},
                                           KeyCase{"+2", 2.0}, KeyCase{"-3e-1", -0.3}, KeyCase{"100Hz", 100.0},
                                           KeyCase{"0x10", 16.0}, KeyCase{"inf", HUGE_VAL}),
    [](const auto& info) { return caseName(info.index, info.param.key); });

TEST(SpectrumMapJson, UnreadableKeysAndValuesThrow)
{
    const auto readKey = [](const char* key) {
        json::object members;
        members[key] = json::object{{"real", 1.0}, {"imag", 0.0}};
        return json::value_to<SpectrumMap>(json::value(members));
    };
    // Text with no leading number, empty or blank keys, a doubled sign and "nan" are all rejected
    // with std::invalid_argument, although the suite above accepts "inf".
    for (const char* key : {"abc", "", "  ", "+-1", "nan"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(readKey(key), std::invalid_argument);
    }
    // A number beyond the double range is a separate error, std::out_of_range.
    EXPECT_THROW(readKey("1e999"), std::out_of_range);
    // A value whose real part is an integer fails inside the complex reader, so one bad member
    // fails the whole map.
    expectJsonError([] { json::value_to<SpectrumMap>(json::parse(R"({"1":{"real":1,"imag":0.0}})")); },
                    json::error::not_double);
    expectJsonError([] { json::value_to<SpectrumMap>(json::parse("[]")); }, json::error::not_object);
}

TEST(SpectrumMapJson, KeysDoNotDependOnTheNumericLocale)
{
    // Passing nullptr only queries the current setting. The result is copied into a string because
    // a later setlocale call may overwrite the buffer it points to.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    bool switched = false;
    // Several spellings of decimal-comma locales are tried because installed names differ between
    // systems. setlocale returns nullptr and changes nothing when a name is unknown.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            switched = true;
            break;
        }
    }
    // Skipping here needs no restore, since every failed setlocale call left the setting
    // unchanged.
    if (!switched) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    const auto spectrum = json::value_to<SpectrumMap>(json::parse(R"({"1.5e+03":{"real":1.0,"imag":0.0}})"));
    // The locale is restored before any assertion, because ASSERT_EQ returns from the test on
    // failure and would otherwise leave the comma locale active for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(spectrum.size(), 1u);
    // 1500.0 shows that the '.' in the key was read as the decimal point despite the active comma
    // locale.
    EXPECT_EQ(spectrum.begin()->first, 1500.0);
}

struct DriftCase {
    const char* json;
    std::optional<DriftCorrection> expected;
};

class DriftCorrectionRead : public ::testing::TestWithParam<DriftCase> {};

TEST_P(DriftCorrectionRead, ExactNamesOnly)
{
    EXPECT_EQ(readOptionalDriftCorrection(json::parse(GetParam().json).as_object()), GetParam().expected);
}

// Only the exact upper-case names map to enumerators. A lower-case spelling, a non-string value
// and a missing member each give std::nullopt rather than an error.
INSTANTIATE_TEST_SUITE_P(Cases, DriftCorrectionRead,
                         ::testing::Values(DriftCase{R"({"drift_correction":"FULL"})", DriftCorrection::FULL},
                                           DriftCase{R"({"drift_correction":"DC_ONLY"})", DriftCorrection::DC_ONLY},
                                           DriftCase{R"({"drift_correction":"OFF"})", DriftCorrection::OFF},
                                           DriftCase{R"({"drift_correction":"dc_only"})", std::nullopt},
                                           DriftCase{R"({"drift_correction":1})", std::nullopt},
                                           DriftCase{R"({})", std::nullopt}),
    [](const auto& info) { return caseName(info.index, info.param.json); });

TEST(DriftCorrectionWrite, SetsReplacesOrLeavesAlone)
{
    json::object object{{"drift_correction", "kept"}};
    // An empty optional leaves an existing member untouched instead of removing it.
    writeOptionalDriftCorrection(object, std::nullopt);
    EXPECT_EQ(object.at("drift_correction"), "kept");

    // A set value overwrites the member in place, so the object still holds a single key.
    writeOptionalDriftCorrection(object, DriftCorrection::OFF);
    EXPECT_EQ(object.at("drift_correction"), "OFF");
    EXPECT_EQ(object.size(), 1u);

    // A number outside the named enumerators is written as "FULL".
    writeOptionalDriftCorrection(object, static_cast<DriftCorrection>(9));
    EXPECT_EQ(object.at("drift_correction"), "FULL");
    EXPECT_EQ(DRIFT_CORRECTION_KEY, "drift_correction");
}
