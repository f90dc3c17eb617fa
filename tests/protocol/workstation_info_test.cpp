/*
 * Tests the JSON conversion of WorkstationInfo. On write, the tests check the exact key order and
 * that a mode with no name is written as a number. On read, protocol_version must be an exact
 * integer from 1 to the signed 64-bit maximum, and mode must be an exact name. The reader never
 * throws: a malformed member or a non-object document leaves the defaults in place.
 */
#include "json_test_support.hpp"
#include "support/case_name.hpp"

#include "marlek_json_common/json_common/configuration/device/workstation_info_json.hpp"

#include <cstdint>

namespace {

WorkstationInfo read(std::string_view text)
{
    return json::value_to<WorkstationInfo>(json::parse(text));
}

} // namespace

TEST(WorkstationInfoJson, WritesKeysInOrderAndReadsBackAfterText)
{
    // The aggregate initializer follows the member order, from protocol_version through mode.
    const WorkstationInfo info{12, "S-1", "TQ5", "3.2", "b77", "uuid", "00:11", "lab", WorkstationModeEnum::EMULATION};
    const auto written = json::value_from(info);
    EXPECT_EQ(json::serialize(written),
              R"({"protocol_version":12,"serial_number":"S-1","model_name":"TQ5","firmware_version":"3.2",)"
              R"("firmware_build_id":"b77","cpu_card_uuid":"uuid","system_mac":"00:11","system_name":"lab",)"
              R"("mode":"EMULATION"})");
    // The version is written unsigned, so the text round trip on the next line checks that reading
    // accepts both kinds of integer.
    EXPECT_TRUE(written.at("protocol_version").is_uint64());
    // After text the version arrives as a signed integer and must still read.
    EXPECT_EQ(json::value_to<WorkstationInfo>(throughText(written)), info);
}

TEST(WorkstationInfoJson, ModeWithoutNameIsWrittenAsItsNumber)
{
    WorkstationInfo info;
    // Unlike ResourceInfo, whose enums fall back to a default name, an unnamed mode here is
    // written as its number.
    info.mode = static_cast<WorkstationModeEnum>(7);
    EXPECT_EQ(json::value_from(info).at("mode"), json::value(7));
}

struct VersionCase {
    const char* json;
    std::uint64_t expected;
};

class ProtocolVersionRead : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ProtocolVersionRead, ExactPositiveIntegerOrZero)
{
    EXPECT_EQ(read(GetParam().json).protocol_version, GetParam().expected);
}

// In these cases 12.0 is accepted as an exact integer, while 12.5, -3, zero and a string give 0.
// The signed 64-bit maximum 9223372036854775807 reads as given, but one above it gives 0 even
// though it fits in a uint64. 1e300 also gives 0, where ResourceInfo's size would throw.
INSTANTIATE_TEST_SUITE_P(Cases, ProtocolVersionRead,
                         ::testing::Values(VersionCase{R"({"protocol_version":12})", 12},
                                           VersionCase{R"({"protocol_version":12.0})", 12},
                                           VersionCase{R"({"protocol_version":12.5})", 0},
                                           VersionCase{R"({"protocol_version":-3})", 0},
                                           VersionCase{R"({"protocol_version":0})", 0},
                                           VersionCase{R"({"protocol_version":"12"})", 0},
                                           VersionCase{R"({"protocol_version":9223372036854775807})",
                                                       9223372036854775807u},
                                           VersionCase{R"({"protocol_version":9223372036854775808})", 0},
                                           VersionCase{R"({"protocol_version":1e300})", 0},
                                           VersionCase{R"({})", 0}),
    [](const auto& info) { return caseName(info.index, info.param.json); });

struct ModeCase {
    const char* json;
    WorkstationModeEnum expected;
};

class ModeRead : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeRead, ExactNameOrNormal)
{
    EXPECT_EQ(read(GetParam().json).mode, GetParam().expected);
}

// Names are matched with case, so "emulation" reads as NORMAL. A number, or a missing mode, also
// gives NORMAL.
INSTANTIATE_TEST_SUITE_P(Cases, ModeRead,
                         ::testing::Values(ModeCase{R"({"mode":"EMULATION"})", WorkstationModeEnum::EMULATION},
                                           ModeCase{R"({"mode":"emulation"})", WorkstationModeEnum::NORMAL},
                                           ModeCase{R"({"mode":"RECOVERY"})", WorkstationModeEnum::RECOVERY},
                                           ModeCase{R"({"mode":"FAILSAFE"})", WorkstationModeEnum::FAILSAFE},
                                           ModeCase{R"({"mode":1})", WorkstationModeEnum::NORMAL},
                                           ModeCase{R"({})", WorkstationModeEnum::NORMAL}),
    [](const auto& info) { return caseName(info.index, info.param.json); });

TEST(WorkstationInfoJson, TolerantOfMalformedMembers)
{
    const auto onlyVersion = read(R"({"protocol_version":12})");
    // Every member other than protocol_version must keep its default value.
    EXPECT_EQ(onlyVersion, (WorkstationInfo{.protocol_version = 12}));

    // The serial number, given as a number, becomes empty while model_name still reads.
    const auto numberText = read(R"({"serial_number":1234,"model_name":"TQ5"})");
    EXPECT_EQ(numberText.serial_number, "");
    EXPECT_EQ(numberText.model_name, "TQ5");

    // Documents that are not objects, such as null or an array, give a default WorkstationInfo
    // instead of throwing.
    EXPECT_EQ(read("null"), WorkstationInfo{});
    EXPECT_EQ(read(R"(["TQ5"])"), WorkstationInfo{});
}
