/*
 * Checks Setting, which holds a typed value such as a bool, int, double or string plus the outcome
 * of its last update, and SettingsSet, a name-keyed collection of settings with JSON reading and
 * writing. Assigning a new value changes the type but keeps the success flag and failure reason;
 * reading a type other than the held one throws bad_variant_access, except that getBoolValue on an
 * uninitialised setting gives false. A const lookup of a missing name returns the shared DUMMY
 * without inserting, while the mutable lookup inserts an uninitialised setting. Reading JSON keeps
 * bools, integers within 32 bits, doubles and strings and drops the rest, reporting only integers
 * outside 32 bits with one line on standard error.
 */
#include "live_data_test_support.hpp"
#include "support/case_name.hpp"

#include "marlek_link_json/jobs/control/settings/settings_set_json.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>

TEST(Setting, DefaultIsUninitialisedFalseWithoutReason)
{
    const Setting setting;
    EXPECT_EQ(setting.getType(), Setting::Type::UNINITIALIZED);
    EXPECT_FALSE(setting.getBoolValue());
    EXPECT_THROW((void)setting.getIntValue(), std::bad_variant_access);
    EXPECT_FALSE(setting.successfullyUpdated());
    // The default reason has code NONE and no parameters, so an untried setting reads as not
    // updated without having failed.
    const ErrorObject reason = setting.getUpdateFailureReason();
    EXPECT_EQ(reason.getErrorCodeEnum(), ErrorCodeEnum::NONE);
    EXPECT_EQ(reason.getMessageFormatString(), "no error occoured");
    EXPECT_TRUE(reason.getMessageParameters().empty());
}

TEST(Setting, AssignmentChangesTypeButKeepsTheUpdateOutcome)
{
    Setting setting(3);
    EXPECT_EQ(setting.getType(), Setting::Type::INT);
    setting.setSuccessfullyUpdated(true);
    setting.setUpdateFailureReason(ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "an unknown error occured"));

    // Switching from int to double leaves the flag and reason set above untouched.
    setting = 2.5;
    EXPECT_EQ(setting.getType(), Setting::Type::DOUBLE);
    EXPECT_EQ(setting.getDoubleValue(), 2.5);
    EXPECT_THROW((void)setting.getIntValue(), std::bad_variant_access);
    EXPECT_TRUE(setting.successfullyUpdated());
    EXPECT_EQ(setting.getUpdateFailureReason().getErrorCodeEnum(), ErrorCodeEnum::UNKNOWN_ERR);

    // A string literal gives STRING, not BOOL, although a const char* could convert to bool.
    setting = "text";
    EXPECT_EQ(setting.getType(), Setting::Type::STRING);
    EXPECT_EQ(setting.getStringValue(), "text");
    setting = false;
    EXPECT_EQ(setting.getType(), Setting::Type::BOOL);
    EXPECT_THROW((void)setting.getStringValue(), std::bad_variant_access);

    setting.setUpdateFailureReason(ErrorObject(ErrorCodeEnum::OPERATION_TIMED_OUT, "operation timed out"));
    EXPECT_EQ(setting.getUpdateFailureReason().getErrorCodeEnum(), ErrorCodeEnum::OPERATION_TIMED_OUT);
}

TEST(SettingsSet, FirstOfRepeatedNamesWins)
{
    // Three pairs with a repeated "a" give two entries, and the first value, 1, is kept.
    const SettingsSet set({{"a", Setting(1)}, {"b", Setting("x")}, {"a", Setting(2)}});
    EXPECT_EQ(set.size(), 2U);
    EXPECT_EQ(set["a"].getIntValue(), 1);
    EXPECT_EQ(set["b"].getStringValue(), "x");
}

TEST(SettingsSet, OnlyTheMutableLookupInserts)
{
    SettingsSet set({{"a", Setting(1)}});
    const SettingsSet& readOnly = set;
    // The const lookup hands back the static DUMMY itself and leaves the size at 1.
    EXPECT_EQ(&readOnly["missing"], &SettingsSet::DUMMY);
    EXPECT_EQ(set.size(), 1U);

    // The mutable lookup inserts, so the size goes from 1 to 2.
    EXPECT_EQ(set["missing"].getType(), Setting::Type::UNINITIALIZED);
    EXPECT_EQ(set.size(), 2U);
    // The inserted uninitialised entry is not written, so only "a" appears in the JSON.
    EXPECT_EQ(json::serialize(json::value_from(set)), R"({"a":1})");
    EXPECT_EQ(set["A"].getType(), Setting::Type::UNINITIALIZED) << "names are case-sensitive";
}

TEST(SettingsSet, AllSuccessfullyUpdatedNeedsEveryFlag)
{
    SettingsSet set;
    // An empty set counts as all updated.
    EXPECT_TRUE(set.allSuccessfullyUpdated());
    set["a"] = 1;
    set["b"] = true;
    set["a"].setSuccessfullyUpdated(true);
    // Only "a" is flagged, so the answer stays false until "b" is flagged as well.
    EXPECT_FALSE(set.allSuccessfullyUpdated());
    set["b"].setSuccessfullyUpdated(true);
    EXPECT_TRUE(set.allSuccessfullyUpdated());
}

TEST(SettingsSetJson, KindFollowsTheTypeNotTheValue)
{
    const SettingsSet set({{"a", Setting(1)},
                           {"b", Setting(1.0)},
                           {"c", Setting(true)},
                           {"d", Setting("x")},
                           {"e", Setting()},
                           {"low", Setting(std::numeric_limits<int>::min())}});
    // The uninitialised "e" is skipped, giving 5 of the 6 entries; Setting(1) is written as int64
    // and Setting(1.0) as double, so the JSON kind comes from the Setting's type.
    const json::object written = json::value_from(set).as_object();
    EXPECT_EQ(written.size(), 5U);
    EXPECT_FALSE(written.contains("e"));
    EXPECT_TRUE(written.at("a").is_int64());
    EXPECT_EQ(written.at("a").get_int64(), 1);
    EXPECT_TRUE(written.at("b").is_double());
    EXPECT_EQ(written.at("b").get_double(), 1.0);
    EXPECT_EQ(written.at("c"), true);
    EXPECT_EQ(written.at("d"), "x");
    // The lowest int is written unchanged, without overflow.
    EXPECT_EQ(written.at("low").get_int64(), -2147483648);

    EXPECT_EQ(json::serialize(json::value_from(SettingsSet())), "{}");
}

TEST(SettingsSetJson, RoundTripsThroughText)
{
    // Values chosen to test the text: the whole double 4.0 must stay DOUBLE, 0.1 and the smallest
    // subnormal 5e-324 must keep every bit, and the string's quotes and newline must be escaped
    // and restored.
    const SettingsSet set({{"gain", Setting(-12)},
                           {"whole", Setting(4.0)},
                           {"fraction", Setting(0.1)},
                           {"tiny", Setting(5e-324)},
                           {"on", Setting(false)},
                           {"name", Setting("cell \"A\"\n")}});
    const auto text = json::serialize(json::value_from(set));
    const SettingsSet read = settingsSetFromJson(parsePrecise(text).as_object());
    ASSERT_EQ(read.size(), set.size());
    for (const auto& [name, setting] : set) {
        EXPECT_EQ(read[name].getType(), setting.getType()) << name;
        // Type and value are both compared, so a double read back as an int would fail here.
        EXPECT_EQ(read[name].getValue(), setting.getValue()) << name;
    }
}

TEST(SettingsSetJson, ReadsEachKindAndSkipsTheRest)
{
    const SettingsSet read = settingsSetFromJson(parsePrecise(
        R"({"b":true,"i":-3,"d":2.5,"s":"text","n":null,"a":[1],"o":{"x":1},"max":2147483647,"min":-2147483648})")
                                                    .as_object());
    // Nine keys give six settings: null, the array and the object are dropped, while max and min,
    // the 32-bit bounds, still fit.
    EXPECT_EQ(read.size(), 6U);
    EXPECT_EQ(read["b"].getBoolValue(), true);
    EXPECT_EQ(read["i"].getIntValue(), -3);
    EXPECT_EQ(read["d"].getDoubleValue(), 2.5);
    EXPECT_EQ(read["s"].getStringValue(), "text");
    EXPECT_EQ(read["max"].getIntValue(), 2147483647);
    EXPECT_EQ(read["min"].getIntValue(), -2147483648);
    // A dropped name reads as DUMMY through the const lookup.
    EXPECT_EQ(&read["n"], &SettingsSet::DUMMY);
}

TEST(SettingsSetJson, UnsignedIntegerThatFitsReadsAsInt)
{
    json::object settings;
    // A uint64 within range is accepted as an int.
    settings["u"] = std::uint64_t{7};
    EXPECT_EQ(settingsSetFromJson(settings)["u"].getIntValue(), 7);
}

class SettingsOutside32Bits : public ::testing::TestWithParam<const char*> {};

// Narrowing would read 5000000000 as 705032704 and write that back on the
// next update: such a setting is left out, with one line on standard error.
TEST_P(SettingsOutside32Bits, AreLeftOutWithOneLine)
{
    // The wide value is spliced in as text, for example {"keep":1,"wide":5000000000}.
    const auto settings = parsePrecise(std::string(R"({"keep":1,"wide":)") + GetParam() + "}").as_object();
    ::testing::internal::CaptureStderr();
    const SettingsSet read = settingsSetFromJson(settings);
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(read.size(), 1U);
    EXPECT_EQ(read["keep"].getIntValue(), 1);
    EXPECT_EQ(&read["wide"], &SettingsSet::DUMMY);
    // Exactly one newline: the report for one setting is a single line, naming the key in quotes
    // and the value as written.
    EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
    EXPECT_NE(diagnostics.find("\"wide\""), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find(GetParam()), std::string::npos) << diagnostics;
}

// Values just past each 32-bit bound, 2147483648 and -2147483649, plus the int64 maximum and the
// uint64 maximum, which parses as unsigned.
INSTANTIATE_TEST_SUITE_P(Values, SettingsOutside32Bits,
                         ::testing::Values("5000000000", "2147483648", "-2147483649", "9223372036854775807",
                                           "18446744073709551615"),
    [](const auto& info) { return caseName(info.index, info.param); });

TEST(SettingsSetJson, InRangeSettingsWriteNothingToStandardError)
{
    ::testing::internal::CaptureStderr();
    (void)settingsSetFromJson(parsePrecise(R"({"a":1,"b":null,"c":[5000000000]})").as_object());
    // null and an array holding a wide number are dropped silently: only a top-level integer
    // outside 32 bits is reported.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}
