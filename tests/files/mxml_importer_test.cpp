/*
 * Tests the importer that turns standalone Marlek XML, from memory or from a path, into dataset or
 * measurement objects plus their file-info block, and the error objects it returns when it
 * refuses. The cases cover the accepted format versions 1 to 4 and how refused version texts are
 * named, the legacy layouts of versions 1 and 2, and the order in which content faults are
 * checked. They also cover bare-element deserialization, reading the file-info block on its own,
 * file-system faults with the system's reason text, and forbidden character references. All tests
 * share one const importer, so each call goes through a const member and one test's calls must not
 * change what the next test sees.
 */
#include "file_test_support.hpp"
#include "xml_fixtures.hpp"

#include "marlek_link_json/jobs/ac/dataset/eis_dataset.hpp"
#include "marlek_link_json/jobs/dc/dataset/dc_dataset.hpp"
#include "marlek_link_json/xml/measurement.hpp"
#include "marlek_link_json/xml/mxml_exporter.hpp"
#include "marlek_link_json/xml/mxml_importer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace file_test;

namespace {

using Values = std::vector<double>;

// Shared by every test below; being const, only const members such as importFromMemory,
// importFromFile, deserialize and readFileInfo can be called on it.
const MXml::MXmlImporter importer;

// Yields a null pointer when the object is not a DcDataset, so callers assert non-null before
// dereferencing.
std::shared_ptr<DcDataset> dcOf(const std::shared_ptr<MXml::XmlSerializable>& object)
{
    return std::dynamic_pointer_cast<DcDataset>(object);
}

// ASSERT_FALSE in a void helper returns only from this helper, so on an unexpected success the two
// text checks are skipped, the test is marked failed and the calling loop still runs its other
// cases. The text must match in full, not just as a prefix.
void expectRefused(const std::expected<MXml::ImportedFile, ErrorObject>& result, ErrorCodeEnum code,
                   const std::string& text)
{
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().getErrorCodeEnum(), code) << textOf(result.error());
    EXPECT_EQ(textOf(result.error()), text);
}

} // namespace

TEST(MXmlImporter, ReadsEveryVersionFromOneToFour)
{
    // "3.6" and "4 " are accepted as well as plain digits, so a fractional version and a trailing
    // space are both tolerated.
    for (const char* version : {"1", "2", "3", "4", "3.6", "4 "}) {
        const auto imported = importer.importFromMemory(standaloneFile("dataset", version, dcDatasetElement()));
        ASSERT_TRUE(imported.has_value()) << version << ": " << textOf(imported.error());
        const auto dc = dcOf(imported->object);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(dc->getTracks(), (std::vector<Values>{{0, 1}, {0.5, -0.25}}));
        EXPECT_EQ(dc->getJobInfo().jobId, "cv-7");
        // The expected version is derived from the text: std::stoull stops at the first non-digit,
        // and a '.' in second place adds one. For "3.6" that is 3 + 1 = 4, the rounded value. For
        // "4 " it is 4 + 0. For "1" version[1] is the terminating '\0', which adds nothing.
        EXPECT_EQ(imported->file_info, MXml::MarlekFileInfo("dataset", std::stoull(version) + (version[1] == '.'),
                                                            "2026-01-02T03:04:05.250000", "by hand", "0.9",
                                                            "fixture"));
    }
}

TEST(MXmlImporter, RefusesVersionsOutsideOneToFour)
{
    // Plain decimal texts are named by their value alone, without quotes and without a comma
    // before "which".
    const std::string range = " which is not supported (supported: 1..4)";
    // UINT64_MAX itself is read exactly and refused as too large, rather than being treated as an
    // overflow.
    const std::string largest = std::to_string(UINT64_MAX);
    for (const auto& [text, reads] : std::vector<std::pair<std::string, std::string>>{
             {"0", "0"}, {"5", "5"}, {largest, largest}}) {
        expectRefused(importer.importFromMemory(standaloneFile("dataset", text, dcDatasetElement())),
                      ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED,
                      "file '<memory>' has format version " + reads + range);
    }
}

TEST(MXmlImporter, RefusedVersionTextsAreNamedAsWritten)
{
    const std::string range = ", which is not supported (supported: 1..4)";
    const std::string largest = std::to_string(UINT64_MAX);
    // The second member of each pair is the number the text was read as. Fractions round, so "4.6"
    // reads as 5. Anything past the 64-bit range saturates to UINT64_MAX, as "inf", "1e30" and
    // 2^64 do. Signs, a leading space, hex, words, the empty text and "nan" read as 0. "05" and "5
    // " read as 5 but are still quoted, because they are not written in plain form.
    for (const auto& [text, reads] : std::vector<std::pair<std::string, std::string>>{
             {"+4", "0"}, {" 4", "0"}, {"0x4", "0"}, {"4.6", "5"}, {"0.4", "0"}, {"-1", "0"}, {"four", "0"},
             {"", "0"}, {"05", "5"}, {"5 ", "5"}, {"inf", largest}, {"1e30", largest},
             {"18446744073709551616", largest}, {"nan", "0"}}) {
        const auto refused = importer.importFromMemory(standaloneFile("dataset", text, dcDatasetElement()));
        expectRefused(refused, ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED,
                      "file '<memory>' has format version '" + text + "', read as " + reads + range);
        // The raw text is kept as the second message parameter, so it is reported exactly as
        // written.
        EXPECT_EQ(refused.error().getMessageParameters().at(1), ErrorParameter(text));
    }
}

TEST(MXmlImporter, OlderVersionsReadTheirOwnLayouts)
{
    // Only versions 1 and 2 are fed the legacy EIS element. The checks that follow show its path
    // waves and polynomial coefficients being read from the old layout next to a current DC
    // dataset.
    for (const char* version : {"1", "2"}) {
        const auto imported = importer.importFromMemory(
            standaloneFile("marlek-measurement", version, "<marlek-measurement>" + legacyEisDatasetElement()
                                                              + dcDatasetElement() + "</marlek-measurement>"));
        ASSERT_TRUE(imported.has_value()) << version << ": " << textOf(imported.error());
        const auto measurement = std::dynamic_pointer_cast<MXml::Measurement>(imported->object);
        ASSERT_NE(measurement, nullptr);
        ASSERT_EQ(measurement->getDatasets().size(), 2u);
        const auto eis = std::dynamic_pointer_cast<EisDataset>(measurement->getDatasets()[0]);
        ASSERT_NE(eis, nullptr);
        EXPECT_EQ(eis->getPathWaves(0), (std::vector<Values>{{1, 2}}));
        EXPECT_EQ(eis->getPotentiostatsDataHeaders()[0].polynomial.coefficients, (Values{1, 3}));
        EXPECT_NE(std::dynamic_pointer_cast<DcDataset>(measurement->getDatasets()[1]), nullptr);
        // The legacy measurement carries no <hardware-info>, so the optional stays empty.
        EXPECT_FALSE(measurement->getHardwareInfo().has_value());
    }
}

TEST(MXmlImporter, ReportsTheFirstFaultInCheckOrder)
{
    const auto invalid = ErrorCodeEnum::RESOURCE_CONTENT_INVALID;
    const std::string prefix = "resource content invalid: ";
    struct Case {
        std::string xml;
        ErrorCodeEnum code;
        std::string text;
    };
    // The cases are ordered so that each one passes every check that the case before it failed.
    // For example, a file with version 5 and an empty payload reports the version, and an unknown
    // type "spectrum" is reported before any payload is looked for. So the version and type checks
    // come before the payload checks.
    const Case cases[] = {
        {"<dataset><unclosed></dataset>", invalid, prefix + "malformed XML: "},
        {"", invalid, prefix + "malformed XML: "},
        {"<!-- only a comment -->", invalid, prefix + "document has no root element"},
        {dcDatasetElement(), invalid,
         prefix + "no <marlek-fileinfo> element found, not a standalone Marlek XML file"},
        {standaloneFile("dataset", "4", dcDatasetElement(), "marlek-measurement"), invalid,
         prefix + "root element <dataset> does not match the declared type 'marlek-measurement'"},
        {standaloneFile("dataset", "5", ""), ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED,
         "file '<memory>' has format version 5 which is not supported (supported: 1..4)"},
        {standaloneFile("spectrum", "4", "<spectrum/>"), ErrorCodeEnum::TYPE_NAME_UNKNOWN,
         "xml file of type name spectrum unknown"},
        {standaloneFile("dataset", "4", "<other/>"), invalid,
         prefix + "no <dataset> payload element inside the file"},
        {standaloneFile("dataset", "4", "<dataset/>"), invalid,
         prefix + "<dataset> is missing its required 'type' attribute"},
        {standaloneFile("marlek-measurement", "4",
                        "<marlek-measurement>" + dcDatasetElement() + "<dataset type=\"DC\"/></marlek-measurement>"),
         invalid, prefix + "DC <dataset> is missing its <data-structure> element"},
        {standaloneFile("marlek-measurement", "4",
                        "<marlek-measurement><hardware-info/>" + dcDatasetElement() + "</marlek-measurement>"),
         invalid, prefix + "<hardware-info> is present but could not be parsed"},
    };
    for (const auto& c : cases) {
        const auto result = importer.importFromMemory(c.xml);
        ASSERT_FALSE(result.has_value()) << c.xml;
        EXPECT_EQ(result.error().getErrorCodeEnum(), c.code) << textOf(result.error());
        // A prefix match, because the malformed-XML messages go on with the parser's own detail.
        EXPECT_TRUE(textOf(result.error()).starts_with(c.text)) << textOf(result.error());
    }
}

TEST(MXmlImporter, ReadsMeasurementsWithoutDatasets)
{
    // Unknown children such as <note/> are ignored, and a measurement with no <dataset> elements
    // yields an empty dataset list rather than an error.
    const auto imported = importer.importFromMemory(
        standaloneFile("marlek-measurement", "4", "<marlek-measurement><note/></marlek-measurement>"));
    ASSERT_TRUE(imported.has_value());
    const auto measurement = std::dynamic_pointer_cast<MXml::Measurement>(imported->object);
    ASSERT_NE(measurement, nullptr);
    EXPECT_TRUE(measurement->getDatasets().empty());
}

TEST(MXmlImporter, DeserializesBareElements)
{
    // deserialize takes a bare element with no <marlek-fileinfo> wrapper, so no version or type
    // check applies.
    const auto dataset = importer.deserialize(dcDatasetElement("bare"));
    ASSERT_TRUE(dataset.has_value()) << textOf(dataset.error());
    ASSERT_NE(dcOf(*dataset), nullptr);
    EXPECT_EQ(dcOf(*dataset)->getJobInfo().jobId, "bare");

    const auto unknown = importer.deserialize("<spectrum/>");
    ASSERT_FALSE(unknown.has_value());
    // For bare elements the first parameter is "xml element", whereas importing a file names an
    // "xml file".
    EXPECT_EQ(unknown.error(), ErrorObject(ErrorCodeEnum::TYPE_NAME_UNKNOWN, "{0} of type name {1} unknown",
                                           "xml element", "spectrum"));
    // The type attribute is compared case-sensitively: "dc" is refused and only "AC" or "DC" are
    // accepted.
    const auto broken = importer.deserialize("<dataset type=\"dc\"/>");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(textOf(broken.error()), "resource content invalid: <dataset type=\"dc\"> is not a known dataset type "
                                      "(expected \"AC\" or \"DC\")");
}

TEST(MXmlImporter, ReadsTheFileInfoBlockWithoutJudgingIt)
{
    // readFileInfoFromMemory only parses the block. Version 9 and a type that matches neither the
    // root nor any known name are returned unchecked.
    const auto info = importer.readFileInfoFromMemory(standaloneFile("dataset", "9", "<x/>", "whatever"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->type, "whatever");
    EXPECT_EQ(info->file_version, 9u);
    const auto none = importer.readFileInfoFromMemory("<dataset/>");
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(textOf(none.error()),
              "resource content invalid: no <marlek-fileinfo> element found, not a standalone Marlek XML file");
    // A static helper, callable without an importer, that gives the error for an imported object
    // of the wrong type.
    EXPECT_EQ(MXml::MXmlImporter::makeTypeMismatchError(),
              ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID, "resource content invalid: {0}",
                          "imported object type does not match the requested type"));
}

TEST(MXmlImporter, ReadsFilesAndReportsFileFaults)
{
    TempFolder folder;
    const auto good = folder / "v2.xml";
    writeFile(good, standaloneFile("dataset", "2", dcDatasetElement()));
    const auto imported = importer.importFromFile(good);
    ASSERT_TRUE(imported.has_value()) << textOf(imported.error());
    EXPECT_NE(dcOf(imported->object), nullptr);

    const auto newer = folder / "v5.xml";
    writeFile(newer, standaloneFile("dataset", "5", dcDatasetElement()));
    // When a path is imported, the message names that path where memory imports name '<memory>'.
    expectRefused(importer.importFromFile(newer), ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED,
                  "file '" + newer.string() + "' has format version 5 which is not supported (supported: 1..4)");
    // The same version-5 file that import refuses still yields its info block.
    const auto info = importer.readFileInfo(newer);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->file_version, 5u);

    const auto empty = folder / "empty.xml";
    writeFile(empty, "");
    const auto missing = folder / "missing.xml";
    // Each tuple must deduce the same types (path, ErrorCodeEnum, std::string) for the braced list
    // to form one initializer_list.
    for (const auto& [path, code, text] : {
             std::tuple{empty, ErrorCodeEnum::FILE_IS_EMPTY, "file is empty: '" + empty.string() + "'"},
             std::tuple{missing, ErrorCodeEnum::FILE_NOT_FOUND, "file not found: '" + missing.string() + "'"},
             std::tuple{folder.path(), ErrorCodeEnum::FILE_NOT_FOUND,
                        "file not found: '" + folder.path().string() + "': Is a directory"},
         }) {
        expectRefused(importer.importFromFile(path), code, text);
        // readFileInfo must fail on each path with exactly the same text as importFromFile.
        const auto noInfo = importer.readFileInfo(path);
        ASSERT_FALSE(noInfo.has_value());
        EXPECT_EQ(textOf(noInfo.error()), text);
    }
}

TEST(MXmlImporter, ReadErrorsKeepTheSystemsReason)
{
    TempFolder folder;
    const auto missing = folder / "missing.xml";
    // A path below a regular file fails with "Not a directory" and is still classed as not found.
    const auto belowFile = folder / "plain.xml" / "inner.xml";
    writeFile(folder / "plain.xml", standaloneFile("dataset", "4", dcDatasetElement()));
    const auto locked = folder / "locked.xml";
    writeFile(locked, standaloneFile("dataset", "4", dcDatasetElement()));
    // With all permission bits removed, opening fails for a normal user and is classed as
    // could-not-be-opened rather than not-found.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    struct Case {
        std::filesystem::path path;
        ErrorCodeEnum code;
        // The expected parameters are the path, then the system's reason text when there is one.
        std::vector<ErrorParameter> parameters;
    };
    std::vector<Case> cases{
        {missing, ErrorCodeEnum::FILE_NOT_FOUND, {missing.string()}},
        {folder.path(), ErrorCodeEnum::FILE_NOT_FOUND, {folder.path().string(), std::string("Is a directory")}},
        {belowFile, ErrorCodeEnum::FILE_NOT_FOUND, {belowFile.string(), std::string("Not a directory")}},
    };
    // The superuser reads the file all the same.
    if (::geteuid() != 0) {
        cases.push_back({locked, ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED,
                         {locked.string(), std::string("Permission denied")}});
    }
    for (const auto& [path, code, parameters] : cases) {
        // Both calls are expected to fail for every case, so their errors are taken directly and
        // compared parameter by parameter.
        for (const ErrorObject& error : {importer.importFromFile(path).error(), importer.readFileInfo(path).error()}) {
            EXPECT_EQ(error.getErrorCodeEnum(), code) << path << ": " << textOf(error);
            EXPECT_EQ(error.getMessageParameters(), parameters) << path;
        }
    }
    EXPECT_EQ(textOf(importer.importFromFile(folder.path()).error()),
              "file not found: '" + folder.path().string() + "': Is a directory");
}

TEST(MXmlImporter, FileInfoMustStartWithinTheFirst64KiB)
{
    TempFolder folder;
    const auto late = folder / "late.xml";
    std::string content = standaloneFile("dataset", "4", dcDatasetElement());
    // The 70000-character comment pushes the start of <marlek-fileinfo> past byte 65536 without
    // changing the document's meaning.
    content.insert(content.find("<marlek-fileinfo>"), "<!-- " + std::string(70000, 'x') + " -->");
    writeFile(late, content);

    // A full import parses the whole document, so it still finds the block that readFileInfo,
    // scanning only the first 65536 bytes, misses.
    EXPECT_TRUE(importer.importFromFile(late).has_value());
    const auto info = importer.readFileInfo(late);
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(textOf(info.error()), "resource content invalid: no <marlek-fileinfo> element within the first 65536 "
                                    "bytes, not a standalone Marlek XML file");
}

// A FIFO, a device or a socket has no content to import: the error says
// what the path names, and nothing waits for a writer.
TEST(MXmlImporter, NamesTheNodeAPathLeadsToWhenItIsNoFile)
{
    TempFolder folder;
    // Creates a FIFO node that has no writer.
    ASSERT_EQ(::mkfifo((folder / "stream").c_str(), 0600), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (folder / "socket").native().copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding the socket creates a socket node at that path for the importer to meet.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const auto& [path, what] : {std::pair{folder / "stream", "Is a FIFO"},
                                     std::pair{std::filesystem::path("/dev/null"), "Is a character device"},
                                     std::pair{folder / "socket", "Is a socket"}}) {
        // Each node kind is named by its system reason, under FILE_COULD_NOT_BE_OPENED, for both
        // import and readFileInfo.
        const std::string text = "file '" + path.string() + "' could not be opened: " + what;
        expectRefused(importer.importFromFile(path), ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, text);
        EXPECT_EQ(textOf(importer.readFileInfo(path).error()), text);
    }
    ::close(listening);
}

// A character reference to a character that XML forbids makes the file
// malformed, as for every standard parser, rather than cutting its text
// short; in a comment or a CDATA section it is no reference.
TEST(MXmlImporter, RefusesReferencesToCharactersXmlForbids)
{
    // Puts the reference into the text of the fixture's <comment> element, right after its opening
    // tag, between "before" and "after".
    const auto withComment = [](const std::string& reference) {
        std::string file = standaloneFile("dataset", "4", dcDatasetElement());
        const std::string comment = "<comment>";
        return file.insert(file.find(comment) + comment.size(), "before" + reference + "after");
    };
    for (const auto& [reference, description] : {
             // U+0000 in decimal and hex, another control character, a noncharacter and a
             // surrogate are all forbidden. The last reference lies beyond U+10FFFF and so names
             // no character at all.
             std::pair{"&#0;", "the reference &#0; to U+0000, which XML 1.0 cannot carry"},
             std::pair{"&#x0;", "the reference &#x0; to U+0000, which XML 1.0 cannot carry"},
             std::pair{"&#1;", "the reference &#1; to U+0001, which XML 1.0 cannot carry"},
             std::pair{"&#xFFFE;", "the reference &#xFFFE; to U+FFFE, which XML 1.0 cannot carry"},
             std::pair{"&#xD800;", "the reference &#xD800; to U+D800, which XML 1.0 cannot carry"},
             std::pair{"&#99999999999;", "the reference &#99999999999;, which names no character"},
         }) {
        const std::string file = withComment(reference);
        // The byte offset given is that of the reference's '&' within the whole file.
        const std::string text = "resource content invalid: malformed XML: " + std::string(description) + " at byte "
                                 + std::to_string(file.find(reference));
        expectRefused(importer.importFromMemory(file), ErrorCodeEnum::RESOURCE_CONTENT_INVALID, text);
    }
    // Tab and U+10FFFF are allowed characters. Inside CDATA or an XML comment, "&#0;" is plain
    // text and not a reference, so those files import.
    for (const std::string kept : {"&#9;", "&#x10FFFF;", "<![CDATA[&#0;]]>", "<!-- &#0; -->"}) {
        const auto imported = importer.importFromMemory(withComment(kept));
        EXPECT_TRUE(imported.has_value()) << kept << ": " << textOf(imported.error());
    }
}
