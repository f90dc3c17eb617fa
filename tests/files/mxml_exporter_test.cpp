/*
 * Tests the XML exporter and the format version check. Note is a minimal serializable whose text
 * sets the output size, and FileSizeLimit lowers the process's file size limit so that a save
 * fails partway through writing. The tests check the bare and standalone text, the file
 * information block and its timestamp, and the options. They also check that a save creates
 * missing folders and replaces a file whole, and that after a failure the old file remains, with
 * no extra entries and none of the folders the save made. The permission test runs the save in a
 * child process and switches user there when it may.
 */
#include "child_process.hpp"
#include "file_test_support.hpp"

#include "marlek_link_json/xml/mxml_exporter.hpp"
#include "marlek_link_json/xml/xml_format_version.hpp"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <csignal>
#include <regex>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>

using namespace file_test;

namespace {

// A payload of a given size, so that a save can be made to outgrow a limit.
class Note : public MXml::XmlSerializable {
public:
    explicit Note(std::string text) : text(std::move(text)) {}

    // The element is made in the serializer's own document and handed back through
    // serializer.element. The attribute "a&b" and text such as "x < y" exercise the escaping of &
    // and <.
    void acceptSerializer(MXml::XmlSerializer& serializer) const override
    {
        auto* element = serializer.document->NewElement("note");
        element->SetAttribute("kind", "a&b");
        element->SetText(text.c_str());
        serializer.element = element;
    }

private:
    std::string text;
};

MXml::MXmlExporter exporter(bool compact = true)
{
    return MXml::MXmlExporter("marlek tests", "1.2.3", compact);
}

// Date and time to the second (19 characters), with an optional six-digit fraction.
const std::regex TIMESTAMP(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?)");

// Lets a write fail with EFBIG beyond `bytes` for the lifetime of the guard.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first because its default action ends the process; while it is ignored, a
    // write past the limit fails with EFBIG instead. Only the soft limit is lowered and the hard
    // one is kept, so the old limit can be set again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undoes the constructor in reverse order: first the old limit, then the old handler for
    // SIGXFSZ.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

// Counts only direct entries. The tests use it to show that a save leaves no other entry behind.
std::size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

} // namespace

TEST(XmlFormatVersion, AcceptsOneToFourAndNamesTheFileOtherwise)
{
    // Versions 1 through 4 are supported. 0, 5 and UINT64_MAX are refused, and the text names the
    // file and the range.
    EXPECT_EQ(MXml::XmlFormatVersion::supportedRange(), "1..4");
    for (std::uint64_t version = 1; version <= 4; ++version) {
        EXPECT_EQ(MXml::XmlFormatVersion::checkSupported(version, ""), version);
    }
    for (const std::uint64_t version : {std::uint64_t{0}, std::uint64_t{5}, UINT64_MAX}) {
        const auto refused = MXml::XmlFormatVersion::checkSupported(version, "run.xml");
        ASSERT_FALSE(refused.has_value()) << version;
        EXPECT_EQ(refused.error().getErrorCodeEnum(), ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED);
        EXPECT_EQ(textOf(refused.error()), "file 'run.xml' has format version " + std::to_string(version)
                                               + " which is not supported (supported: 1..4)");
    }
}

TEST(MXmlExporter, SerializesTheBareElement)
{
    const auto text = exporter().serialize(Note("x < y"));
    ASSERT_TRUE(text.has_value());
    // Compact output has no line break, while non-compact output ends with a newline.
    EXPECT_EQ(*text, R"(<note kind="a&amp;b">x &lt; y</note>)");

    const auto indented = exporter(false).serialize(std::make_shared<Note>("z"));
    ASSERT_TRUE(indented.has_value());
    EXPECT_EQ(*indented, "<note kind=\"a&amp;b\">z</note>\n");

    // An empty shared_ptr yields an error rather than text.
    const auto none = exporter().serialize(std::shared_ptr<MXml::XmlSerializable>());
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(textOf(none.error()), "resource content invalid: nothing to serialize: the serializable is a null pointer");
}

TEST(MXmlExporter, WritesTheStandaloneFileLayout)
{
    const auto text = exporter().serializeAsFileStandalone(Note("body"), "");
    ASSERT_TRUE(text.has_value());
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(text->c_str()), tinyxml2::XML_SUCCESS);
    ASSERT_NE(document.FirstChild()->ToDeclaration(), nullptr);
    // The value of a declaration node is its text without the <? and ?> marks.
    EXPECT_STREQ(document.FirstChild()->Value(), R"(xml version="1.0" encoding="utf-8" standalone="yes")");

    const auto* root = document.RootElement();
    EXPECT_STREQ(root->Name(), "note");
    // The root carries no attributes. After the file information comes the payload element, a
    // second note, as the root's last child.
    EXPECT_EQ(root->FirstAttribute(), nullptr);
    const auto* info = root->FirstChildElement();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->Name(), "marlek-fileinfo");
    std::vector<std::string> names;
    for (const auto* child = info->FirstChildElement(); child; child = child->NextSiblingElement()) {
        names.emplace_back(child->Name());
    }
    // The order of the six fields is checked. An empty comment gives an element with no text.
    EXPECT_EQ(names, (std::vector<std::string>{"type", "file-version", "creation-timestamp", "generator",
                                               "generator-version", "comment"}));
    EXPECT_STREQ(info->FirstChildElement("type")->GetText(), "note");
    EXPECT_STREQ(info->FirstChildElement("file-version")->GetText(), "4");
    EXPECT_STREQ(info->FirstChildElement("generator")->GetText(), "marlek tests");
    EXPECT_STREQ(info->FirstChildElement("generator-version")->GetText(), "1.2.3");
    EXPECT_EQ(info->FirstChildElement("comment")->GetText(), nullptr);
    EXPECT_TRUE(std::regex_match(info->FirstChildElement("creation-timestamp")->GetText(), TIMESTAMP));

    const auto* payload = info->NextSiblingElement();
    ASSERT_NE(payload, nullptr);
    EXPECT_STREQ(payload->Name(), "note");
    EXPECT_STREQ(payload->GetText(), "body");
    EXPECT_EQ(payload->NextSiblingElement(), nullptr);
}

TEST(MXmlExporter, TimestampHasMicrosecondsOnlyWhenNotZero)
{
    // Taken many times, a whole second is rare; the form is checked each time.
    for (int i = 0; i < 50; ++i) {
        const std::string stamp = MXml::MXmlExporter::getCurrentTimeString();
        ASSERT_TRUE(std::regex_match(stamp, TIMESTAMP)) << stamp;
        // Position 19 holds the '.', so substr(20) is the six-digit fraction. A fraction of all
        // zeros must have been left out instead.
        if (stamp.size() > 19) {
            EXPECT_NE(stamp.substr(20), "000000");
        }
    }
}

TEST(MXmlExporter, OptionsCanBeReadAndReplaced)
{
    MXml::MXmlExporter e(MXml::ExportOptions{"gen", "0.1", false});
    e.setGenerator("other");
    e.setGeneratorVersion("2");
    e.setCompactXml(true);
    // Each setter changes one field, getOptions returns all three together, and setOptions
    // replaces them at once.
    EXPECT_EQ(e.getOptions(), (MXml::ExportOptions{"other", "2", true}));
    e.setOptions({"g", "v", false});
    EXPECT_EQ(e.getGenerator(), "g");
    EXPECT_EQ(e.getGeneratorVersion(), "v");
    EXPECT_FALSE(e.getCompactXml());
}

TEST(MXmlExporter, SavesIntoMissingFoldersAndReplacesWholeFiles)
{
    TempFolder folder;
    const auto path = folder / "a" / "b" / "note.xml";
    // The missing folders a and b are made by the save. A default ErrorObject means success.
    ASSERT_EQ(exporter().saveAsFileStandalone(Note("first"), path, "c1"), ErrorObject());
    const std::string first = readFile(path);
    EXPECT_NE(first.find("<comment>c1</comment>"), std::string::npos);

    ASSERT_EQ(exporter().saveAsFileStandalone(std::make_shared<Note>("second"), path, "c2"), ErrorObject());
    const std::string second = readFile(path);
    EXPECT_NE(second.find("second"), std::string::npos);
    EXPECT_EQ(second.find("first"), std::string::npos);
    // The second save replaces the content whole and leaves only note.xml in the folder.
    EXPECT_EQ(entriesIn(path.parent_path()), 1u);
}

TEST(MXmlExporter, RefusesPathsThatCannotBeWritten)
{
    TempFolder folder;
    const auto plain = folder / "plain.txt";
    writeFile(plain, "keep");
    // A regular file inside the path gives "Not a directory", even when more folders would follow
    // it. A target that is the folder itself gives "Is a directory".
    const std::vector<std::pair<std::filesystem::path, std::string>> cases{
        {plain / "note.xml", "Not a directory"},
        {plain / "deeper" / "note.xml", "Not a directory"},
        {folder.path(), "Is a directory"},
    };
    for (const auto& [path, reason] : cases) {
        const ErrorObject error = exporter().saveAsFileStandalone(Note("x"), path, "");
        EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED) << path << ": " << textOf(error);
        // The system's reason tells a missing folder from a full disk.
        EXPECT_EQ(textOf(error),
                  "file '" + path.string() + "' could not be opened: could not open the file for writing: " + reason);
        // The message parameters are the path, the step and the system's reason, the same three
        // pieces that make up the text.
        EXPECT_EQ(error.getMessageParameters(),
                  (std::vector<ErrorParameter>{path.string(), std::string("could not open the file for writing"), reason}));
    }
    EXPECT_EQ(readFile(plain), "keep");
    // The only entry is plain.txt, so no refused save left a file or folder behind.
    EXPECT_EQ(entriesIn(folder.path()), 1u);

    const ErrorObject none = exporter().saveAsFileStandalone(nullptr, folder / "none.xml", "");
    EXPECT_EQ(textOf(none), "resource content invalid: nothing to serialize: the serializable is a null pointer");
    EXPECT_FALSE(std::filesystem::exists(folder / "none.xml"));
}

TEST(MXmlExporter, FailedWriteKeepsTheOldFile)
{
    TempFolder folder;
    const auto path = folder / "note.xml";
    ASSERT_EQ(exporter().saveAsFileStandalone(Note("old"), path, ""), ErrorObject());
    const std::string old = readFile(path);

    ErrorObject error;
    {
        // 4096 bytes is far below the 100000-character note, so the write fails. The limit is
        // lifted at the end of the block, before the file is read back.
        FileSizeLimit limit(4096);
        error = exporter().saveAsFileStandalone(Note(std::string(100000, 'n')), path, "");
    }
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN) << textOf(error);
    EXPECT_EQ(textOf(error), "file '" + path.string()
                                 + "' could not be written: an error occurred while writing the file: File too large");
    EXPECT_EQ(error.getMessageParameters(),
              (std::vector<ErrorParameter>{path.string(), std::string("an error occurred while writing the file"),
                                           std::string("File too large")}));
    // The old content survives, and the folder still holds one entry.
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

// A failed save leaves the folders as it found them: those it made for the
// file are gone again.
TEST(MXmlExporter, AFailedSaveRemovesTheFoldersItMade)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "kept");
    const auto path = folder / "kept" / "a" / "b" / "note.xml";
    ErrorObject error;
    {
        FileSizeLimit limit(4096);
        error = exporter().saveAsFileStandalone(Note(std::string(100000, 'n')), path, "");
    }
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN) << textOf(error);
    // "kept" existed before and stays, but a and b, which were made for the save, are gone.
    EXPECT_EQ(entriesIn(folder / "kept"), 0u);
}

// A folder that cannot be made: the text ends with the system's reason, as
// every other failure of a save does, and names the folder before it.
TEST(MXmlExporter, AFolderThatCannotBeMadeEndsTheTextWithTheReason)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "closed");
    // Mode 0555 lets the folder be read and entered but not written, so closed/a cannot be made.
    ASSERT_EQ(::chmod((folder / "closed").c_str(), 0555), 0);
    const auto path = folder / "closed" / "a" / "b" / "note.xml";
    // The superuser makes folders anywhere: it saves as another user.
    const std::string report = inChildProcess([&]() -> std::string {
        // A switch is tried only when the process may switch users. If it fails, the report is a
        // different text and the expectation below fails.
        if (maySwitchUsers() && !becomeNobody()) {
            return "could not become nobody";
        }
        return textOf(exporter().saveAsFileStandalone(Note("x"), path, ""));
    });
    // The error names the first folder that could not be made, closed/a, rather than the file, and
    // ends with the system's reason.
    EXPECT_EQ(report, "file '" + path.string() + "' could not be written: could not create the folder '"
                          + (folder / "closed" / "a").string() + "': Permission denied");
    EXPECT_EQ(entriesIn(folder / "closed"), 0u);
}
