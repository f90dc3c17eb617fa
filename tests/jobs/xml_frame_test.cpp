/*
 * Tests the XML file framing. A new DeserializationContext holds format version 4, an empty
 * MarlekFileInfo and no error, and keeps only the first error reported to it, wrapped as
 * RESOURCE_CONTENT_INVALID. MarlekFileInfo writes itself as a detached marlek-fileinfo element
 * with six children and reads back equal. A table pins how the file-version text becomes a uint64:
 * rounded, with unparsable text giving 0 and large values saturating. Missing children read as
 * empty.
 */
#include "support/case_name.hpp"
#include "support/xml_print.hpp"

#include "marlek_link_json/xml/deserialization_context.hpp"
#include "marlek_link_json/xml/marlek_file_info.hpp"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <limits>
#include <string>

TEST(DeserializationContext, FirstReportedErrorWins)
{
    MXml::DeserializationContext context;
    // The defaults that a fresh context starts from.
    EXPECT_EQ(context.formatVersion, 4u);
    EXPECT_EQ(context.fileInfo, MXml::MarlekFileInfo());
    EXPECT_FALSE(context.error.has_value());

    context.reportError("<section> is missing its required 'type' attribute");
    // Ignored: the first report stays.
    context.reportError("second");
    ASSERT_TRUE(context.error.has_value());
    EXPECT_EQ(context.error->getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // Pins the raw value as well, so renumbering the enum fails here.
    EXPECT_EQ(static_cast<std::uint64_t>(context.error->getErrorCodeEnum()), 0x20002u);
    // The reported text becomes the format's single parameter.
    EXPECT_EQ(context.error->getMessageFormatString(), "resource content invalid: {0}");
    ASSERT_EQ(context.error->getMessageParameters().size(), 1u);
    EXPECT_EQ(std::get<std::string>(context.error->getMessageParameters()[0]),
              "<section> is missing its required 'type' attribute");
}

TEST(MarlekFileInfo, WritesSixChildrenInOrderWithoutInsertingItself)
{
    tinyxml2::XMLDocument document;
    // The last argument, an empty comment, must still be written out.
    const MXml::MarlekFileInfo info("dataset", 4, "2024-01-02 03:04:05", "gen", "1.2", "");
    MXml::XmlSerializer serializer{&document, nullptr};
    info.acceptSerializer(serializer);
    ASSERT_NE(serializer.element, nullptr);
    // acceptSerializer builds the element without inserting it; the caller decides where it goes.
    EXPECT_EQ(document.FirstChild(), nullptr) << "the produced element stays detached";

    // Children come in a fixed order, and the empty comment is written as an empty element.
    EXPECT_EQ(print(*serializer.element),
              "<marlek-fileinfo><type>dataset</type><file-version>4</file-version>"
              "<creation-timestamp>2024-01-02 03:04:05</creation-timestamp><generator>gen</generator>"
              "<generator-version>1.2</generator-version><comment></comment></marlek-fileinfo>");

    // Inserted only now, to read it back as the document's root.
    document.InsertEndChild(serializer.element);
    EXPECT_EQ(MXml::MarlekFileInfo::buildFromXmlElement(document.RootElement()), info);
}

struct VersionCase {
    // A null text means no element at all, which differs from the empty text "".
    const char* text; // null: no "file-version" element
    // The file_version the text must read as.
    std::uint64_t expected;
};

class FileVersionText : public testing::TestWithParam<VersionCase> {};

TEST_P(FileVersionText, ReadsAsRoundedSaturatedNumber)
{
    const auto& c = GetParam();
    tinyxml2::XMLDocument document;
    auto* root = document.NewElement("marlek-fileinfo");
    document.InsertEndChild(root);
    // A null text leaves the element out entirely.
    if (c.text != nullptr) {
        root->InsertNewChildElement("file-version")->SetText(c.text);
    }
    EXPECT_EQ(MXml::MarlekFileInfo::buildFromXmlElement(root).file_version, c.expected);
}

// "4.5" rounds up to 5 and "0.4" down to 0. "4x" reads as its leading 4, while "1e300" and "inf"
// saturate to the maximum. "-1", "nan" and "1e400" read as 0, and "9007199254740992" is kept
// exactly.
INSTANTIATE_TEST_SUITE_P(
    Texts, FileVersionText,
    testing::Values(VersionCase{"4", 4}, VersionCase{"4.6", 5}, VersionCase{"4.5", 5}, VersionCase{"0.4", 0},
                    VersionCase{"-1", 0}, VersionCase{"abc", 0}, VersionCase{"4x", 4}, VersionCase{"", 0},
                    VersionCase{nullptr, 0}, VersionCase{"nan", 0}, VersionCase{"1e-400", 0},
                    VersionCase{"inf", std::numeric_limits<std::uint64_t>::max()},
                    VersionCase{"1e300", std::numeric_limits<std::uint64_t>::max()},
                    VersionCase{"1e400", 0},
                    VersionCase{"18446744073709551616", std::numeric_limits<std::uint64_t>::max()},
                    VersionCase{"9007199254740992", 9007199254740992ull},
                    // The number must start the text, in general notation.
                    VersionCase{"+4", 0}, VersionCase{" 4", 0}, VersionCase{"\t4", 0}, VersionCase{"0x4", 0},
                    VersionCase{"4e0", 4}, VersionCase{".4e1", 4}),
    [](const auto& info) { return caseName(info.index, info.param.text ? info.param.text : "no element"); });

TEST(MarlekFileInfo, MissingChildrenReadAsEmpty)
{
    tinyxml2::XMLDocument document;
    auto* root = document.NewElement("marlek-fileinfo");
    // Only generator is present.
    root->InsertNewChildElement("generator")->SetText("g");
    const auto info = MXml::MarlekFileInfo::buildFromXmlElement(root);
    EXPECT_EQ(info.generator, "g");
    EXPECT_EQ(info.type, "");
    EXPECT_EQ(info.comment, "");
    // A missing file-version reads as INVALID_FILE_VERSION.
    EXPECT_EQ(info.file_version, MXml::MarlekFileInfo::INVALID_FILE_VERSION);
}
