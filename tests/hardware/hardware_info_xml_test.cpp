/*
 * Round-trips HardwareInfo through the XML form, using tinyxml2 documents,
 * MXml::hardwareInfoToXmlNode to write and MXml::hardwareInfoFromXmlNode to read. The fixtures are
 * first read from JSON, then written, printed to text and parsed again, so the printed file form
 * is what gets compared. Further tests fix the exact printed layout and show how attribute texts
 * that are not valid numbers or booleans are read. They also show which parts of a broken document
 * still replace the target's contents while the reader reports false.
 */
#include "hardware_fixtures.hpp"
#include "support/case_name.hpp"

#include "marlek_link_json/jobs/control/hardware_info/hardware_info_json.hpp"
#include "marlek_link_json/jobs/control/hardware_info/hardware_info_xml.hpp"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace {

// Writes the tree, prints the document and parses the text again, so that
// the round trip goes through the file form.
HardwareInfo throughText(const HardwareInfo& info, std::string* text = nullptr)
{
    tinyxml2::XMLDocument written;
    written.InsertEndChild(MXml::hardwareInfoToXmlNode(info, written));
    tinyxml2::XMLPrinter printer;
    written.Print(&printer);
    // Assigning to the std::string copies the printed text, which otherwise lives only in
    // printer's buffer until printer goes out of scope.
    if (text != nullptr) {
        *text = printer.CStr();
    }
    tinyxml2::XMLDocument parsed;
    // A parse failure is only recorded here; the reader then gets a null root, which
    // NullElementLeavesTheRecord shows it rejects with false.
    EXPECT_EQ(parsed.Parse(printer.CStr()), tinyxml2::XML_SUCCESS);
    HardwareInfo back;
    EXPECT_TRUE(MXml::hardwareInfoFromXmlNode(back, parsed.RootElement()));
    return back;
}

// Holds the parsed document, so the element that root() returns stays valid for as long as this
// object lives; a parse failure is recorded as a test failure and nothing is thrown.
struct ParsedXml {
    tinyxml2::XMLDocument document;
    explicit ParsedXml(const char* text) { EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS); }
    tinyxml2::XMLElement* root() { return document.RootElement(); }
};

} // namespace

TEST(HardwareInfoXml, FixturesComeBackEqual)
{
    // Both the small and the full fixture must come through JSON reading followed by the XML round
    // trip unchanged.
    for (const auto tree : {kSmallTree, kFullTree}) {
        const auto info = boost::json::value_to<HardwareInfo>(parsedTree(tree));
        EXPECT_EQ(throughText(info), info);
    }
}

TEST(HardwareInfoXml, WrittenForm)
{
    HardwareInfo info;
    info.workstation.protocol_version = 12;
    // The writer has no name for value 7, and the expected text below shows it printed as NORMAL.
    info.workstation.mode = static_cast<WorkstationModeEnum>(7);
    // Unusual values check the number formatting: a negative resolution is printed as -3 and 1e20
    // as 1e+20.
    info.potentiostats.push_back({.url = "MAIN:1:POT", .dac_resolution = -3, .voltage_ranges = {{1, 1e20}}});
    // Empty strings are still written as attributes, and empty range lists as self-closing
    // elements, as the expected text shows.
    info.paths.push_back({.url = "u", .relevance = 0.5, .filter_ranges = {{2, true, 1000.0}}});
    std::string text;
    const auto back = throughText(info, &text);
    EXPECT_EQ(text,
              "<hardware-info>\n"
              "    <workstation protocol_version=\"12\" serial_number=\"\" model_name=\"\" firmware_version=\"\" "
              "firmware_build_id=\"\" cpu_card_uuid=\"\" system_mac=\"\" system_name=\"\" mode=\"NORMAL\"/>\n"
              "    <paths>\n"
              "        <path url=\"u\" urn=\"\" sampling=\"\" source=\"\" relevance=\"0.5\">\n"
              "            <gain_ranges/>\n"
              "            <filter_ranges>\n"
              "                <filter_range index=\"2\" enabled=\"true\" frequency=\"1000\"/>\n"
              "            </filter_ranges>\n"
              "        </path>\n"
              "    </paths>\n"
              "    <potentiostats>\n"
              "        <potentiostat url=\"MAIN:1:POT\" urn=\"\" identifier=\"\" serialnumber=\"\" software=\"\" "
              "has_calibration_data=\"false\" dac_resolution=\"-3\">\n"
              "            <current_ranges/>\n"
              "            <voltage_ranges>\n"
              "                <voltage_range index=\"1\" voltage=\"1e+20\"/>\n"
              "            </voltage_ranges>\n"
              "            <bandwidth_ranges/>\n"
              "            <compliance_ranges/>\n"
              "        </potentiostat>\n"
              "    </potentiostats>\n"
              "    <cards/>\n"
              "</hardware-info>\n");
    // A mode without a name comes back as NORMAL.
    EXPECT_EQ(back.workstation.mode, WorkstationModeEnum::NORMAL);
    // Only the potentiostats are compared in full, because the mode does not survive the trip
    // unchanged.
    EXPECT_EQ(back.potentiostats, info.potentiostats);
}

TEST(HardwareInfoXml, ValueTextsAndWorkstationAttributes)
{
    // Each attribute tests a reading rule. A non-numeric protocol_version and a lowercase mode
    // fall back to defaults, and a non-numeric relevance becomes 0. enabled accepts "1" but not
    // "yes", and a gain_range without attributes reads as all zeros. Only the first paths
    // container is read, and the card element inside it is not taken as a path.
    ParsedXml xml(R"(<hardware-info>
        <workstation protocol_version="abc" mode="normal"/>
        <paths>
          <path url="a" urn="b" sampling="s" source="" relevance="x">
            <gain_ranges>
              <gain_range index="4294967297" enabled="yes" nominal_gain="2"/>
              <gain_range index="-1" enabled="1"/>
              <gain_range/>
            </gain_ranges>
            <filter_ranges/>
          </path>
          <card name="not a path"/>
        </paths>
        <paths><path url="second container" urn="" sampling="" source=""><gain_ranges/><filter_ranges/></path></paths>
        <potentiostats/>
        <cards/>
      </hardware-info>)");
    HardwareInfo info;
    // Set beforehand so the check below shows the workstation is replaced rather than merged: the
    // serial_number that is absent from the document goes back to empty.
    info.workstation.serial_number = "old";
    ASSERT_TRUE(MXml::hardwareInfoFromXmlNode(info, xml.root()));
    EXPECT_EQ(info.workstation, WorkstationInfo{});
    ASSERT_EQ(info.paths.size(), 1U);
    EXPECT_EQ(info.paths[0].url, "a");
    EXPECT_EQ(info.paths[0].source, "");
    EXPECT_EQ(info.paths[0].relevance, 0.0);
    // Fields are index, enabled and nominal_gain: 4294967297 is expected back as 1 (2^32 + 1
    // reduced to 32 bits), and -1 stays negative.
    EXPECT_EQ(info.paths[0].gain_ranges, (std::vector<GainRange>{{1, false, 2.0}, {-1, true, 0.0}, {0, false, 0.0}}));

    // The largest unsigned 64-bit value must be read without loss, and
    // described_object_from_element reads the named child of the element it is given.
    ParsedXml modes(R"(<hardware-info><workstation protocol_version="18446744073709551615" mode="EMULATION"
        serial_number="S" system_name="N"/></hardware-info>)");
    WorkstationInfo workstation;
    ASSERT_TRUE(MXml::described_object_from_element(workstation, "workstation", modes.root()));
    EXPECT_EQ(workstation.protocol_version, 18446744073709551615ULL);
    EXPECT_EQ(workstation.mode, WorkstationModeEnum::EMULATION);
    EXPECT_EQ(workstation.system_name, "N");
    // The call returns false when the given element has no child of that name.
    EXPECT_FALSE(MXml::described_object_from_element(workstation, "nothing", modes.root()));
}

// Which parts a broken document still delivers: a failed part keeps the
// target's old contents, the others are replaced, the result is false.
struct BrokenXml {
    const char* what;
    const char* body; // children of <hardware-info>
    // Each flag says whether that part is expected to be replaced from the document; a false flag
    // means the old contents must remain.
    bool workstationRead;
    bool pathsRead;
    bool potentiostatsRead;
    bool cardsRead;
};

class HardwareInfoXmlRequired : public ::testing::TestWithParam<BrokenXml> {};

TEST_P(HardwareInfoXmlRequired, FailedPartsKeepOldContents)
{
    const auto& c = GetParam();
    HardwareInfo old;
    old.workstation.serial_number = "old";
    old.paths.push_back({.url = "old path"});
    old.potentiostats.push_back({.url = "old pot"});
    old.cards.push_back({.name = "old card"});
    // info starts as a copy of old, so each part can be checked afterwards as either replaced or
    // untouched.
    HardwareInfo info = old;
    const std::string text = std::string("<hardware-info>") + c.body + "</hardware-info>";
    ParsedXml xml(text.c_str());
    // The reader is expected to return true only when all four parts were read.
    const bool all = c.workstationRead && c.pathsRead && c.potentiostatsRead && c.cardsRead;
    EXPECT_EQ(MXml::hardwareInfoFromXmlNode(info, xml.root()), all) << c.what;
    // A part that was read must differ from old; this holds because every good part below carries
    // values unlike the old ones, such as serial_number "new" against "old".
    EXPECT_EQ(info.workstation == old.workstation, !c.workstationRead) << c.what;
    EXPECT_EQ(info.paths == old.paths, !c.pathsRead) << c.what;
    EXPECT_EQ(info.potentiostats == old.potentiostats, !c.potentiostatsRead) << c.what;
    EXPECT_EQ(info.cards == old.cards, !c.cardsRead) << c.what;
}

// These are minimal parts that read successfully, and each broken case swaps one of them for a
// variant missing an attribute or a child element. Together they show which attributes are
// required. A workstation reads with only serial_number set, a path without relevance, and a
// potentiostat without has_calibration_data or dac_resolution. A path, however, needs source and
// both range lists.
#define WS "<workstation serial_number=\"new\"/>"
#define PATH_OK                                                                                                     \
    "<paths><path url=\"p\" urn=\"\" sampling=\"\" source=\"\"><gain_ranges/><filter_ranges/></path></paths>"
#define POTS_OK                                                                                                     \
    "<potentiostats><potentiostat url=\"u\" urn=\"\" identifier=\"\" serialnumber=\"\" software=\"\">"              \
    "<current_ranges/><voltage_ranges/><bandwidth_ranges/><compliance_ranges/></potentiostat></potentiostats>"
#define CARDS_OK "<cards><card name=\"n\" symbol=\"\" serialnumber=\"\" firmware=\"\" hardware=\"\"/></cards>"

// A missing workstation element or a missing container fails that part. One broken path, here the
// second one lacking url, keeps the whole old path list instead of a partial new one.
INSTANTIATE_TEST_SUITE_P(
    Table, HardwareInfoXmlRequired,
    ::testing::Values(
        BrokenXml{"complete", WS PATH_OK POTS_OK CARDS_OK, true, true, true, true},
        BrokenXml{"no workstation", PATH_OK POTS_OK CARDS_OK, false, true, true, true},
        BrokenXml{"no containers", WS, true, false, false, false},
        BrokenXml{"path without source",
                  WS "<paths><path url=\"p\" urn=\"\" sampling=\"\"><gain_ranges/><filter_ranges/></path></paths>"
                      POTS_OK CARDS_OK,
                  true, false, true, true},
        BrokenXml{"path without filter_ranges",
                  WS "<paths><path url=\"p\" urn=\"\" sampling=\"\" source=\"\"><gain_ranges/></path></paths>" POTS_OK
                      CARDS_OK,
                  true, false, true, true},
        BrokenXml{"second path broken",
                  WS "<paths><path url=\"p\" urn=\"\" sampling=\"\" source=\"\"><gain_ranges/><filter_ranges/></path>"
                     "<path urn=\"\" sampling=\"\" source=\"\"><gain_ranges/><filter_ranges/></path></paths>" POTS_OK
                      CARDS_OK,
                  true, false, true, true},
        BrokenXml{"potentiostat without bandwidth_ranges",
                  WS PATH_OK "<potentiostats><potentiostat url=\"u\" urn=\"\" identifier=\"\" serialnumber=\"\" "
                             "software=\"\"><current_ranges/><voltage_ranges/><compliance_ranges/></potentiostat>"
                             "</potentiostats>" CARDS_OK,
                  true, true, false, true},
        BrokenXml{"potentiostat without software",
                  WS PATH_OK "<potentiostats><potentiostat url=\"u\" urn=\"\" identifier=\"\" serialnumber=\"\">"
                             "<current_ranges/><voltage_ranges/><bandwidth_ranges/><compliance_ranges/></potentiostat>"
                             "</potentiostats>" CARDS_OK,
                  true, true, false, true},
        BrokenXml{"card without hardware",
                  WS PATH_OK POTS_OK "<cards><card name=\"n\" symbol=\"\" serialnumber=\"\" firmware=\"\"/></cards>",
                  true, true, true, false}),
    [](const auto& info) { return caseName(info.index, info.param.what); });

// A null element is rejected before the record is touched, so the existing card is still there.
TEST(HardwareInfoXml, NullElementLeavesTheRecord)
{
    HardwareInfo info;
    info.cards.push_back({.name = "kept"});
    EXPECT_FALSE(MXml::hardwareInfoFromXmlNode(info, nullptr));
    EXPECT_EQ(info.cards.at(0).name, "kept");
}
