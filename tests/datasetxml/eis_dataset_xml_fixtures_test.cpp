// Hand-made "dataset" elements of the file format versions the reader
// accepts, and malformed ones it must refuse with the first fault.

#include "xml_dataset_support.hpp"

#include "marlek_link_json/jobs/ac/dataset/eis_dataset.hpp"
#include "marlek_link_json/jobs/dataset/dataset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace xml_dataset_test;

namespace {

using Values = std::vector<double>;

// The three meta columns carry no urn and come in the order the reader requires, frequency,
// periods, time, as the TwoMetaColumns refusal message lists them.
const std::string META_COLUMNS = "<column urn=\"\" name=\"frequency\" type=\"double\" unit=\"Hz\"/>"
                                  "<column urn=\"\" name=\"periods\" type=\"double\" unit=\"\"/>"
                                  "<column urn=\"\" name=\"time\" type=\"double\" unit=\"s\"/>";

// Coefficients 0 and 1; a path class with only one coefficient is refused, as
// PathPolynomialOfOneCoefficient shows.
const std::string POLYNOMIAL = "<polynomial><coefficient>0</coefficient><coefficient>1</coefficient></polynomial>";

// The members default to a readable version-4 AC dataset; each test changes one member and renders
// the result with xml(). The defaults declare path U, impedance U/I and potentiostat P, along with
// seven columns, one section of two rows, a data table and one wave table.
struct Parts {
    std::string pathClass = "<column-class type=\"path\" urn=\"U\" name=\"voltage\">" + POLYNOMIAL + "</column-class>";
    std::string otherClasses = "<column-class type=\"impedance\" urn=\"U/I\" numerator=\"U\" denominator=\"I\"/>"
                               "<column-class type=\"potentiostat\" urn=\"P\"><polynomial><coefficient>0.5"
                               "</coefficient><coefficient>2</coefficient></polynomial></column-class>";
    // Seven columns: the three meta columns, wave_id, U's dc, the impedance magnitude and P's dc;
    // MoreRowsThanTheTable reports these 7.
    std::string columns = META_COLUMNS + "<column urn=\"\" name=\"wave_id\" type=\"double\" unit=\"\"/>"
                          + "<column urn=\"U\" name=\"dc\" type=\"double\" unit=\"V\"/>"
                          + "<column urn=\"U/I\" name=\"|impedance|\" type=\"double\" unit=\"Ohm\"/>"
                          + "<column urn=\"P\" name=\"dc\" type=\"double\" unit=\"V\"/>";
    // A length of 2 matches the two rows of the data table; raising it to 3 is refused in
    // MoreRowsThanTheTable.
    std::string sections = section("AC", "2");
    // After the CDATA opening come three header lines (names, units and urns), then one line per
    // row; row 0 has wave_id 0 and row 1 has -1, so only row 0 has a wave.
    std::string data = "<csv type=\"data\"><![CDATA[\nfrequency;periods;time;wave_id;dc;|impedance|;dc\n"
                       "Hz;;s;;V;Ohm;V\n;;;;U;U/I;P\n1000;10;0;0;0.1;50;0.7\n100;10;1;-1;0.2;60;0.8\n]]></csv>";
    // From version 4 on, a wave table has no header lines and each line is one wave; this single
    // wave belongs to the path with urn U.
    std::string waves = "<csv type=\"wave\" urn=\"U\"><![CDATA[\n1;2;3\n]]></csv>";
    // These are held as members so refusal cases can rename an element and thereby remove it.
    std::string configurationTag = "configuration";
    std::string sectionsTag = "sections";

    // Renders configuration, data-structure and sections, then the data and wave tables, in that
    // order.
    std::string xml() const
    {
        return "<dataset type=\"AC\" job-type-short=\"EIS\" job-type=\"Electrochemical Impedance Spectroscopy\">"
               "<" + configurationTag + ">" + pathClass + otherClasses + "</" + configurationTag + "><data-structure>"
               + columns + "</data-structure><" + sectionsTag + ">" + sections + "</" + sectionsTag + ">" + data
               + waves + "</dataset>";
    }
};

// The layout of format versions 1 and 2: waves of a fixed size under two
// header lines, the potentiostat's polynomial under its old name and no wave
// columns.
Parts legacyParts()
{
    Parts parts;
    // Versions 1 and 2 give the wave size on the path class, and the wave table must then hold
    // rows of exactly that many samples.
    parts.pathClass =
        "<column-class type=\"path\" urn=\"U\" name=\"voltage\" wave-size=\"2\">" + POLYNOMIAL + "</column-class>";
    parts.otherClasses = "<column-class type=\"potentiostat\" urn=\"P\"><potentiostatic_polynomial><coefficient>0"
                         "</coefficient><coefficient>1</coefficient></potentiostatic_polynomial></column-class>";
    parts.columns = META_COLUMNS + "<column urn=\"U\" name=\"dc\" type=\"double\" unit=\"V\"/>"
                    + "<column urn=\"P\" name=\"dc\" type=\"double\" unit=\"V\"/>";
    // Lines end in CRLF here, and the read still succeeds in
    // Version2HasFixedSizeWavesAndNoWaveColumns.
    parts.data = "<csv type=\"data\"><![CDATA[\r\nfrequency;periods;time;dc;dc\r\nHz;;s;V;V\r\n;;;U;P\r\n"
                 "1000;10;0;0.1;0.7\r\n100;10;1;0.2;0.8\r\n]]></csv>";
    // Two header lines, samples and V, come before two waves of two samples each, one wave per
    // row.
    parts.waves = "<csv type=\"wave\" urn=\"U\"><![CDATA[\nsamples\nV\n1;2\n3;4\n]]></csv>";
    return parts;
}

// A table whose CDATA opening lost a letter: it parses as an unknown
// declaration that swallows the table.
std::string damaged(std::string csv)
{
    const std::string opening = "<![CDATA[";
    // Only the first opening is damaged; the table must contain one, since find would otherwise
    // return npos and replace would throw std::out_of_range.
    return csv.replace(csv.find(opening), opening.size(), "<![CDAT[");
}

std::string legacyWith(const std::function<void(Parts&)>& change)
{
    // Starting from the legacy layout lets each change edit only what its case needs.
    Parts parts = legacyParts();
    change(parts);
    return parts.xml();
}

std::shared_ptr<EisDataset> read(const std::string& xml, std::uint64_t version, MXml::DeserializationContext& context)
{
    Fixture fixture(xml);
    // The version must be set before building, because it decides which element names and table
    // layouts are accepted, as the version 3 potentiostat refusal shows.
    context.formatVersion = version;
    // A refused dataset comes back as nullptr, and the reason is left in the context for
    // reportedMessage.
    return std::dynamic_pointer_cast<EisDataset>(DataSet::buildFromXmlElement(fixture.root(), context));
}

} // namespace

TEST(EisDatasetXmlFixtures, Version4)
{
    MXml::DeserializationContext context;
    const auto dataset = read(Parts().xml(), 4, context);
    // On failure, the output shows the reason the reader left in the context.
    ASSERT_NE(dataset, nullptr) << reportedMessage(context);
    EXPECT_EQ(dataset->getHeader().getMeasurementType(), "Electrochemical Impedance Spectroscopy");
    EXPECT_EQ(dataset->getHeader().getShortMeasurementType(), "EIS");
    EXPECT_EQ(dataset->getRowCount(), 2u);
    EXPECT_EQ(dataset->getFrequencies(), (Values{1000, 100}));
    EXPECT_EQ(dataset->getTimes(), (Values{0, 1}));
    EXPECT_EQ(dataset->getPathDcValues(0), (Values{0.1, 0.2}));
    // The |impedance| column (50 and 60) is filed under impedance U/I, and the second dc column
    // (0.7 and 0.8) under potentiostat P: columns are matched to classes by urn, not by name.
    EXPECT_EQ(dataset->getImpedancesMetaData(0, 0), (Values{50, 60}));
    EXPECT_EQ(dataset->getPotentiostatsMetaData(0, 0), (Values{0.7, 0.8}));
    EXPECT_EQ(dataset->getPotentiostatsDataHeaders()[0].polynomial.coefficients, (Values{0.5, 2}));
    EXPECT_EQ(dataset->getPathsDataHeaders()[0].getColumns()[0], ColumnHeader("dc", "V", "U"));
    // Without "impedance_name" the header names itself after its paths.
    EXPECT_EQ(dataset->getImpedancesHeaders()[0].getImpedanceName(), "U/I");
    // The first argument picks the path and the second the row: row 0's wave_id of 0 gives the
    // wave, while row 1's -1 gives none.
    EXPECT_EQ(dataset->getWaveForRow(0, 0), (Values{1, 2, 3}));
    EXPECT_TRUE(dataset->getWaveForRow(0, 1).empty());
    // The job id comes from the section that section() builds.
    EXPECT_EQ(dataset->getJobInfo().jobId, "j1");
    EXPECT_TRUE(dataset->getIncludedDatasets().empty());
}

TEST(EisDatasetXmlFixtures, Version3NamesThePotentiostatPolynomialDifferently)
{
    Parts parts;
    parts.otherClasses = "<column-class type=\"impedance\" urn=\"U/I\" numerator=\"U\" denominator=\"I\" "
                         "impedance_name=\"Z\"/><column-class type=\"potentiostat\" urn=\"P\">"
                         "<potentiostatic_polynomial><coefficient>1</coefficient><coefficient>3</coefficient>"
                         "</potentiostatic_polynomial></column-class>";
    // Two sections of one row each still cover the two data rows; the dataset takes its job info
    // from the first section and lists every section as an included dataset.
    parts.sections = section("AC", "1", "first") + section("AC", "1", "second");
    // Without CDATA, the element's text is read directly, and the line ';' is a wave with no
    // samples.
    parts.waves = "<csv type=\"wave\" urn=\"U\">\n4;5\n;\n</csv>";
    MXml::DeserializationContext context;
    const auto dataset = read(parts.xml(), 3, context);
    ASSERT_NE(dataset, nullptr) << reportedMessage(context);
    EXPECT_EQ(dataset->getPotentiostatsDataHeaders()[0].polynomial.coefficients, (Values{1, 3}));
    EXPECT_EQ(dataset->getImpedancesHeaders()[0].getImpedanceName(), "Z");
    EXPECT_EQ(dataset->getPathWaves(0), (std::vector<Values>{{4, 5}, {}}));
    EXPECT_EQ(dataset->getJobInfo().jobId, "first");
    ASSERT_EQ(dataset->getIncludedDatasets().size(), 2u);
    EXPECT_EQ(dataset->getIncludedDatasets()[1].jobInfo.jobId, "second");
}

TEST(EisDatasetXmlFixtures, Version2HasFixedSizeWavesAndNoWaveColumns)
{
    MXml::DeserializationContext context;
    const auto dataset = read(legacyParts().xml(), 2, context);
    ASSERT_NE(dataset, nullptr) << reportedMessage(context);
    // Each line under the two header lines is one wave of wave-size samples.
    EXPECT_EQ(dataset->getPathWaves(0), (std::vector<Values>{{1, 2}, {3, 4}}));
    // One wave per row, booked in the columns the reader adds.
    EXPECT_EQ(dataset->getWaveIds(), (Values{0, 1}));
    EXPECT_EQ(dataset->getWaveSizes(), (Values{2, 2}));
    EXPECT_EQ(dataset->getWaveForRow(0, 1), (Values{3, 4}));
}

TEST(EisDatasetXmlFixtures, TheLastDataTableIsRead)
{
    Parts parts;
    // The first table's text would not parse, so a successful read shows that only the last data
    // table is used.
    parts.data = "<csv type=\"data\">ignored</csv>" + parts.data;
    MXml::DeserializationContext context;
    const auto dataset = read(parts.xml(), 4, context);
    ASSERT_NE(dataset, nullptr) << reportedMessage(context);
    EXPECT_EQ(dataset->getFrequencies(), (Values{1000, 100}));
}

TEST(EisDatasetXmlFixtures, CommentsInsideATableAreSkipped)
{
    Parts parts;
    // Comments may sit before and between CDATA sections; the sections' text is joined, so the
    // second row, split off into the second section, is still read.
    parts.data = "<csv type=\"data\"><!-- two rows --><![CDATA[\nfrequency;periods;time;wave_id;dc;|impedance|;dc\n"
                 "Hz;;s;;V;Ohm;V\n;;;;U;U/I;P\n1000;10;0;0;0.1;50;0.7\n]]><!-- of --><![CDATA[100;10;1;-1;0.2;60;0.8\n"
                 "]]></csv>";
    // The wave table's text after the comment is not wrapped in CDATA.
    parts.waves = "<csv type=\"wave\" urn=\"U\"><!-- one wave -->\n1;2;3\n</csv>";
    MXml::DeserializationContext context;
    const auto dataset = read(parts.xml(), 4, context);
    ASSERT_NE(dataset, nullptr) << reportedMessage(context);
    EXPECT_EQ(dataset->getFrequencies(), (Values{1000, 100}));
    EXPECT_EQ(dataset->getPathWaves(0), (std::vector<Values>{{1, 2, 3}}));
}

TEST(EisDatasetXmlFixtures, WaveIdsThatNameNoWaveMeanNoWave)
{
    // Each of these ids is either not finite or too large or too negative to index a wave. Row 0
    // then gets id -1 and no wave, while row 1, with id 0, still gets the only wave.
    for (const char* id : {"nan", "inf", "-inf", "1e300", "-1e19"}) {
        Parts parts;
        parts.data = std::string("<csv type=\"data\"><![CDATA[\nfrequency;periods;time;wave_id;dc;|impedance|;dc\n"
                                 "Hz;;s;;V;Ohm;V\n;;;;U;U/I;P\n1000;10;0;")
                     + id + ";0.1;50;0.7\n100;10;1;0;0.2;60;0.8\n]]></csv>";
        MXml::DeserializationContext context;
        const auto dataset = read(parts.xml(), 4, context);
        ASSERT_NE(dataset, nullptr) << reportedMessage(context);
        EXPECT_EQ(dataset->getWaveIdForRow(0), -1) << id;
        EXPECT_TRUE(dataset->getWaveForRow(0, 0).empty()) << id;
        EXPECT_EQ(dataset->getWaveForRow(0, 1), (Values{1, 2, 3})) << id;
    }
}

namespace {

// Each case edits a fresh Parts, reads it as the given version, and expects a nullptr result with
// exactly this first reported message.
struct Refusal {
    const char* name;
    std::uint64_t version;
    std::function<void(Parts&)> change;
    std::string message;
};

class EisDatasetXmlRefused : public testing::TestWithParam<Refusal> {};

TEST_P(EisDatasetXmlRefused, ReportsTheFirstFault)
{
    Parts parts;
    GetParam().change(parts);
    MXml::DeserializationContext context;
    EXPECT_EQ(read(parts.xml(), GetParam().version, context), nullptr);
    EXPECT_EQ(reportedMessage(context), GetParam().message);
}

// Used as a section length. LengthsOverflowingTheirSum adds a second section of length 1 to it and
// still expects the message to name HUGE rows, not a sum that wrapped around to a small count.
const std::string HUGE = "18446744073709551615";

INSTANTIATE_TEST_SUITE_P(
    Cases, EisDatasetXmlRefused,
    testing::Values(
        Refusal{"NoConfiguration", 4,
                [](Parts& p) { p.configurationTag = "configurations"; },
                "AC <dataset> is missing its <configuration> or <data-structure> element"},
        Refusal{"PathPolynomialOfOneCoefficient", 4,
                [](Parts& p) {
                    // This class has no name attribute and a single coefficient, and the refusal
                    // is for the polynomial.
                    p.pathClass = "<column-class type=\"path\" urn=\"U\"><polynomial><coefficient>1</coefficient>"
                                  "</polynomial></column-class>";
                },
                "<column-class type=\"path\" urn=\"U\"> has no valid <polynomial>"},
        Refusal{"AsyncPathWithoutPolynomial", 4,
                [](Parts& p) { p.otherClasses += "<column-class type=\"async-path\" urn=\"A\"/>"; },
                "<column-class type=\"async_path\" urn=\"A\"> has no valid <polynomial>"},
        Refusal{"ImpedanceWithoutDenominator", 4,
                [](Parts& p) { p.otherClasses = "<column-class type=\"impedance\" urn=\"U/I\" numerator=\"U\"/>"; },
                "<column-class type=\"impedance\" urn=\"U/I\"> is missing its 'numerator' or 'denominator' "
                "attribute"},
        Refusal{"Version3PotentiostatWithTheNewName", 3, [](Parts&) {},
                "<column-class type=\"potentiostat\" urn=\"P\"> has no valid <potentiostatic_polynomial>"},
        Refusal{"NoSections", 4, [](Parts& p) { p.sectionsTag = "section-list"; },
                "AC <dataset> is missing its <sections> element"},
        Refusal{"SectionWithoutType", 4,
                [](Parts& p) { p.sections = "<section length=\"2\" time-start=\"0\"><job-info/></section>"; },
                "<section> is missing its required 'type' attribute"},
        Refusal{"NoDataTable", 4, [](Parts& p) { p.data = "<csv type=\"other\"/>"; },
                "AC <dataset> has no <csv type=\"data\"> element"},
        Refusal{"MoreRowsThanTheTable", 4, [](Parts& p) { p.sections = section("AC", "3"); },
                "the AC data table does not match the declared 7 columns x 3 rows"},
        Refusal{"HugeLength", 4, [](Parts& p) { p.sections = section("AC", HUGE); },
                "the AC data table does not match the declared 7 columns x " + HUGE + " rows"},
        Refusal{"LengthsOverflowingTheirSum", 4,
                [](Parts& p) { p.sections = section("AC", HUGE) + section("AC", "1"); },
                "the AC data table does not match the declared 7 columns x " + HUGE + " rows"},
        Refusal{"TwoMetaColumns", 4,
                [](Parts& p) {
                    // Only frequency and periods are declared, and the table below parses the same
                    // two, which the message reports as 2 declared and 2 parsed.
                    p.columns = "<column urn=\"\" name=\"frequency\"/><column urn=\"\" name=\"periods\"/>";
                    p.data = "<csv type=\"data\">\nfrequency;periods\nHz;\n;\n1;2\n3;4\n</csv>";
                },
                "AC <dataset> does not contain the expected meta data columns (frequency, periods, time): found 2 "
                "declared and 2 parsed"},
        Refusal{"EmptyDataTable", 4, [](Parts& p) { p.data = "<csv type=\"data\"/>"; },
                "AC <dataset> does not contain the expected meta data columns (frequency, periods, time): found 4 "
                "declared and 0 parsed"},
        Refusal{"MissingWaveTable", 4, [](Parts& p) { p.waves = ""; },
                "AC <dataset> declares 1 sync paths but carries 0 wave tables"},
        Refusal{"WaveTableInAnUnknownDeclaration", 4, [](Parts& p) { p.waves = damaged(p.waves); },
                "the wave table of sync path 0 holds markup that is not text"},
        Refusal{"DataTableWithAnElement", 4,
                [](Parts& p) { p.data.insert(p.data.find("<![CDATA["), "<row/>"); },
                "the <csv type=\"data\"> of the AC <dataset> holds markup that is not text"},
        Refusal{"MalformedWaveTable", 4, [](Parts& p) { p.waves = "<csv type=\"wave\">\n1;x\n</csv>"; },
                "the wave table of sync path 0 is malformed for file format version 4"},
        Refusal{"MoreWavesThanRows", 4, [](Parts& p) { p.waves = "<csv type=\"wave\">\n1\n2\n3\n</csv>"; },
                "sync path 0 carries 3 waves but the dataset has only 2 rows"},
        Refusal{"LegacyWaveTableTooShort", 2,
                [](Parts& p) {
                    // Wave-size 3 with two rows, but the second wave line has only two samples;
                    // the two h lines fill the two legacy header lines.
                    p.pathClass = "<column-class type=\"path\" urn=\"U\" wave-size=\"3\">" + POLYNOMIAL
                                  + "</column-class>";
                    // No other class is declared, which leaves only the path to check.
                    p.otherClasses = "";
                    p.waves = "<csv type=\"wave\">\nh\nh\n1;2;3\n4;5\n</csv>";
                },
                "the legacy wave table of sync path 0 does not match 2 rows of 3 samples"},
        // A forged wave size is refused before waves are sized by it.
        Refusal{"ForgedLegacyWaveSize", 1,
                [](Parts& p) {
                    // The lines hold 3 samples each, far below the declared size, and the message
                    // repeats the declared size unchanged.
                    p.pathClass = "<column-class type=\"path\" urn=\"U\" wave-size=\"9223372036854775807\">"
                                  + POLYNOMIAL + "</column-class>";
                    p.otherClasses = "";
                    p.waves = "<csv type=\"wave\">\nh\nh\n1;2;3\n4;5;6\n</csv>";
                },
                "the legacy wave table of sync path 0 does not match 2 rows of 9223372036854775807 samples"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Legacy datasets damaged where no other check catches them: read on, each
// would give a dataset without rows or without the tracks its header
// promises.
struct LegacyRefusal {
    // These are whole documents rather than edits to Parts, and the test below always reads them
    // as version 2.
    const char* name;
    std::string xml;
    std::string message;
};

class EisDatasetXmlLegacyRefused : public testing::TestWithParam<LegacyRefusal> {};

TEST_P(EisDatasetXmlLegacyRefused, ReportsTheFirstFault)
{
    MXml::DeserializationContext context;
    EXPECT_EQ(read(GetParam().xml, 2, context), nullptr);
    EXPECT_EQ(reportedMessage(context), GetParam().message);
}

// The legacy dataset changed; without meta columns and rows, so that only
// the objects' columns are left to be read.
std::string legacyWithoutRows(const std::function<void(Parts&)>& change)
{
    // Keeps only U's and P's dc columns, declares zero rows and leaves the wave table with just
    // its two header lines, then applies change last so it can override any of these.
    return legacyWith([&](Parts& parts) {
        parts.columns = "<column urn=\"U\" name=\"dc\" type=\"double\" unit=\"V\"/>"
                        "<column urn=\"P\" name=\"dc\" type=\"double\" unit=\"V\"/>";
        parts.sections = section("AC", "0");
        parts.waves = "<csv type=\"wave\" urn=\"U\">\nsamples\nV\n</csv>";
        change(parts);
    });
}

// Shared by the four cases whose data table is damaged or holds non-text.
const std::string DATA_NOT_TEXT = "the <csv type=\"data\"> of the AC <dataset> holds markup that is not text";

// Two inputs the dataset fuzzer found, as they were: a path class whose type
// runs on in bytes that are not UTF-8, columns of no class, and a data table
// whose CDATA opening is damaged so that its first line is no text.
const std::string FOUND_FIRST =
    "<dataset type=\"AC\" job-type-short=\"EIS\" job-type=\"Electrochemical Impedance Spectroscopy\"><configuration>"
    "<column-class type=\"path" + std::string(16, '\x84') + "\" urn=\"U\" name=\"voltage\" wave-size=\"2\">"
    "<polynomial><coefficient>0</coefficient><coefficient>1</coefficient></polynomial></column-class>"
    "<column-class type=\"potentiostat\" urn=\"P\"><potentiostatic_polynomial><coefficient>1</coefficient>"
    "<coefficient>3</coefficient></potentiostatic_polynomial></column-class></configuration><data-structure>"
    "1column urn=\"\" name=\"frequency\" type=\"double&\" u\xff" "e\" unit=\"\"/>"
    "<co\x97\x8amn urn=\"\" name=\"time\" type=\"double\" unit=\"s\"/>"
    "<column urn=\"U\" name=\"dc\" type=\"double\" unit=\"V\"/><column urn=\"P\" name=\"dc\" type=\"double\" "
    "unit=\"V\"/></data-structure><sections><section type=\"AC\" job-type-short=\"EIS\" job-type=\"Electroscopy\" "
    "length=\"0\" time-start=\"0\"><job-info><job-id>eis-1</job-id></job-info></section></sections>"
    "<csv type=\"data\"><![Cb-type-short=\"EIS\" job-type=\"ElectrochemicaroscopAzA[\nsamples\nV\n1;2\n]]></csv>"
    "</dataset>";

// Its column classes are intact, and one column gives only a urn, V, with no class; the reader
// still reports the data table.
const std::string FOUND_SECOND =
    "<dataset type=\"AC\" job-type-short=\"EIS\" job-type=\"Electrochemical Impedance Spectroscopy\"><configuration>"
    "<column-class type=\"path\" urn=\"U\" name=\"voltage\" wave-size=\"2\"><polynomial><coefficient>0"
    "</coefficient><coefficient>1</coefficient></polynomial></column-class><column-class type=\"potentiostat\" "
    "urn=\"P\"><potentiostatic_polynomial><coefficient>1</coefficient><coefficient>3</coefficient>"
    "</potentiostatic_polynomial></column-class></configuration><data-structure><column urn=\"V\"/>"
    "<column urn=\"P\" name=\"dc\" type=\"double\" unit=\"V\"/></data-structure><sections><section type=\"AC\" "
    "job-type-short=\"EIS\" job-type=\"Electroscopy\" length=\"0\" time-start=\"0\"><job-info><job-id>eis-1"
    "</job-id></job-info></section></sections><csv type=\"data\"><![CDAT" + std::string(44, '\x9e')
    + std::string(65, '\xff') + std::string(14, '\x9e') + std::string(50, '\xbd')
    + "\nHz;;s;V;V\n;;;U;P\n1000;10;0;0.1;0.7\n]]></csv><csv type=\"wave\" urn=\"U\"><![CDATA[\nsamples\nV\n1;2\n]]>"
      "</csv></dataset>";

INSTANTIATE_TEST_SUITE_P(
    Cases, EisDatasetXmlLegacyRefused,
    testing::Values(
        LegacyRefusal{"FoundFirst", FOUND_FIRST, DATA_NOT_TEXT},
        LegacyRefusal{"FoundSecond", FOUND_SECOND, DATA_NOT_TEXT},
        LegacyRefusal{"DataTableInAnUnknownDeclaration",
                      legacyWithoutRows([](Parts& p) {
                          // Zero rows are declared, yet the damaged opening is reported before any
                          // track check.
                          p.data = "<csv type=\"data\"><![CDAT\xff\xfe\nHz;;s;V;V\n;;;U;P\n1000;10;0;0.1;0.7\n]]>"
                                   "</csv>";
                      }),
                      DATA_NOT_TEXT},
        // With the meta columns there, the table is still what is wrong.
        LegacyRefusal{"DataTableInAnUnknownDeclarationWithRows",
                      legacyWith([](Parts& p) { p.data = damaged(p.data); }), DATA_NOT_TEXT},
        LegacyRefusal{"WaveTableInAnUnknownDeclaration", legacyWith([](Parts& p) { p.waves = damaged(p.waves); }),
                      "the wave table of sync path 0 holds markup that is not text"},
        LegacyRefusal{"PathWithoutItsTrack", legacyWithoutRows([](Parts& p) { p.data = "<csv type=\"data\"/>"; }),
                      "<column-class type=\"path\" urn=\"U\"> has 1 declared columns but the AC data table holds 0 "
                      "for it"},
        LegacyRefusal{"PotentiostatWithoutItsTrack",
                      legacyWithoutRows([](Parts& p) {
                          // The path class gets no name, and its dc column is replaced below by
                          // one with urn V, so U has no declared columns and only P's missing
                          // track is reported.
                          p.pathClass = "<column-class type=\"path\" urn=\"U\" wave-size=\"2\">" + POLYNOMIAL
                                        + "</column-class>";
                          p.columns = "<column urn=\"V\"/><column urn=\"P\" name=\"dc\" unit=\"V\"/>";
                          // An empty data table gives P none of the one column it declares.
                          p.data = "<csv type=\"data\"></csv>";
                      }),
                      "<column-class type=\"potentiostat\" urn=\"P\"> has 1 declared columns but the AC data table "
                      "holds 0 for it"}),
    [](const testing::TestParamInfo<LegacyRefusal>& info) { return info.param.name; });

} // namespace
