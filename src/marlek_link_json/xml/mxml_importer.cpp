/*
 * Reads Marlek XML back into objects through a table of readers keyed by element name, filled in
 * the constructor. A full import scans the text for forbidden character references and parses it.
 * It then finds the <marlek-fileinfo> block under the root and checks that the block's type equals
 * the root's name and that its version is supported. Finally it hands the payload element of that
 * name to the matching reader along with a DeserializationContext. Bare deserialize skips the
 * block and reads the root itself as the current version, while readFileInfo parses only the block
 * cut out of a file's first bytes. Every public entry runs inside ThrownFailure::caught.
 */
#include "marlek_link_json/xml/mxml_importer.hpp"

#include "marlek_json_common/json_common/text/format.hpp"
#include "marlek_link_json/file_input.hpp"
#include "marlek_link_json/jobs/dataset/dataset.hpp"
#include "marlek_link_json/thrown_failure.hpp"
#include "marlek_link_json/xml/measurement.hpp"
#include "marlek_link_json/xml/xml_characters.hpp"
#include "marlek_link_json/xml/xml_format_version.hpp"

#include <tinyxml2.h>

#include <cstddef>
#include <string_view>
#include <utility>

namespace MXml {

namespace {

// The number of leading bytes readFileInfo reads; a block that does not close within them counts
// as absent.
constexpr std::size_t FILE_INFO_PREFIX = 65536;
// Matched as plain text rather than parsed; leaving out the '>' lets attributes or whitespace
// after the name still match.
constexpr std::string_view FILE_INFO_OPENING = "<marlek-fileinfo";
constexpr std::string_view FILE_INFO_CLOSING = "</marlek-fileinfo>";

ErrorObject contentInvalid(std::string text)
{
    return ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID, "resource content invalid: {0}", std::move(text));
}

ErrorObject unknownTypeName(const char* what, const std::string& name)
{
    return ErrorObject(ErrorCodeEnum::TYPE_NAME_UNKNOWN, "{0} of type name {1} unknown", std::string(what), name);
}

// Parses the text into the document and returns its first element.
std::expected<tinyxml2::XMLElement*, ErrorObject> findRoot(tinyxml2::XMLDocument& document, std::string_view text)
{
    // Checked before parsing, since the parser itself would accept such a reference; the reported
    // offset is the reference's byte position in `text`.
    if (const auto forbidden = firstForbiddenReference(text)) {
        return std::unexpected(contentInvalid(
            mfmt::format("malformed XML: {} at byte {}", forbidden->description, forbidden->offset)));
    }
    // Parse is given an explicit length, so `text` need not be NUL-terminated and may be a slice,
    // as it is in readFileInfo.
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        const char* reason = document.ErrorStr();
        // ErrorStr may be null or empty, and the message then stays at the bare "malformed XML".
        return std::unexpected(contentInvalid(reason != nullptr && *reason != '\0'
                                                  ? std::string("malformed XML: ") + reason
                                                  : std::string("malformed XML")));
    }
    // Takes the first element child, so a leading declaration or comment is skipped.
    tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr) {
        return std::unexpected(contentInvalid("document has no root element"));
    }
    return root;
}

std::expected<MarlekFileInfo, ErrorObject> fileInfoOf(const tinyxml2::XMLElement* root)
{
    // Only a direct child of the root counts; a block nested any deeper is not found.
    const tinyxml2::XMLElement* block = root->FirstChildElement(MarlekFileInfo::XML_ELEMENT_NAME);
    if (block == nullptr) {
        return std::unexpected(contentInvalid("no <marlek-fileinfo> element found, not a standalone Marlek XML file"));
    }
    return MarlekFileInfo::buildFromXmlElement(block);
}

// The text of the block's version as written, to name in the error when the
// version is refused.
std::string_view versionText(const tinyxml2::XMLElement* root)
{
    const tinyxml2::XMLElement* version =
        root->FirstChildElement(MarlekFileInfo::XML_ELEMENT_NAME)->FirstChildElement("file-version");
    const char* text = version != nullptr ? version->GetText() : nullptr;
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// A null result with no error in the context still becomes an error that names the payload
// element, so a caller never receives a null pointer as success.
std::expected<std::shared_ptr<XmlSerializable>, ErrorObject>
readPayload(const AbstractXmlDeserializer& reader, tinyxml2::XMLElement* payload, DeserializationContext& context)
{
    std::shared_ptr<XmlSerializable> object = reader.deserialize(payload, context);
    if (object) {
        return object;
    }
    if (context.error.has_value()) {
        return std::unexpected(std::move(*context.error));
    }
    return std::unexpected(contentInvalid(std::string("could not deserialize <") + payload->Name() + ">"));
}

} // namespace

MXmlImporter::MXmlImporter()
{
    // The keys are the element names that select a reader; any other root name is refused later as
    // TYPE_NAME_UNKNOWN.
    readers.emplace(Measurement::XML_ELEMENT_NAME, std::make_unique<XmlDeserializer<Measurement>>());
    readers.emplace("dataset", std::make_unique<XmlDeserializer<DataSet>>());
}

// Returns null for a name with no reader, and each caller turns that into TYPE_NAME_UNKNOWN.
const AbstractXmlDeserializer* MXmlImporter::readerFor(const std::string& name) const
{
    const auto found = readers.find(name);
    return found != readers.end() ? found->second.get() : nullptr;
}

std::expected<ImportedFile, ErrorObject> MXmlImporter::importFrom(std::string_view text,
                                                                  std::string_view source) const
{
    // The checks run in a fixed order and the first failure returns: parse, block present and
    // readable, type equal to the root's name, version supported, reader known, payload present,
    // and payload read. For example, a root <dataset> whose block declares type
    // 'marlek-measurement' fails at the type check, before its version is looked at.
    return ThrownFailure::caught([&]() -> std::expected<ImportedFile, ErrorObject> {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        const auto root = findRoot(document, text);
        if (!root) {
            return std::unexpected(root.error());
        }
        auto info = fileInfoOf(*root);
        if (!info) {
            return std::unexpected(std::move(info.error()));
        }
        const std::string name = (*root)->Name();
        if (name != info->type) {
            return std::unexpected(
                contentInvalid("root element <" + name + "> does not match the declared type '" + info->type + "'"));
        }
        // Passing the version's text lets a refused version be reported as the file wrote it,
        // whenever that text differs from the number read.
        const auto version = XmlFormatVersion::checkSupportedText(info->file_version, versionText(*root), source);
        if (!version) {
            return std::unexpected(version.error());
        }
        const AbstractXmlDeserializer* reader = readerFor(name);
        if (reader == nullptr) {
            return std::unexpected(unknownTypeName("xml file", name));
        }
        // The payload is the root's first child element that carries the root's own name; the
        // information block is a different child, so the two cannot be confused.
        tinyxml2::XMLElement* payload = (*root)->FirstChildElement(name.c_str());
        if (payload == nullptr) {
            return std::unexpected(contentInvalid("no <" + name + "> payload element inside the file"));
        }
        // The context hands the block and the checked version to the reader; its error slot starts
        // empty, and the reader may fill it.
        DeserializationContext context{*info, *version, std::nullopt};
        auto object = readPayload(*reader, payload, context);
        if (!object) {
            return std::unexpected(std::move(object.error()));
        }
        return ImportedFile{std::move(*object), std::move(*info)};
    });
}

std::expected<ImportedFile, ErrorObject> MXmlImporter::importFromMemory(std::string_view text) const
{
    // Errors from this import name the source as "<memory>" where a file name would otherwise
    // appear.
    return importFrom(text, "<memory>");
}

std::expected<ImportedFile, ErrorObject> MXmlImporter::importFromFile(const std::filesystem::path& path) const
{
    return ThrownFailure::caught([&]() -> std::expected<ImportedFile, ErrorObject> {
        // The whole file is read into memory before parsing, and a read failure is returned as it
        // is.
        const auto content = FileInput::readWhole(path);
        if (!content) {
            return std::unexpected(content.error());
        }
        return importFrom(*content, path.string());
    });
}

std::expected<std::shared_ptr<XmlSerializable>, ErrorObject> MXmlImporter::deserialize(std::string_view text) const
{
    return ThrownFailure::caught([&]() -> std::expected<std::shared_ptr<XmlSerializable>, ErrorObject> {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        const auto root = findRoot(document, text);
        if (!root) {
            return std::unexpected(root.error());
        }
        const std::string name = (*root)->Name();
        const AbstractXmlDeserializer* reader = readerFor(name);
        if (reader == nullptr) {
            return std::unexpected(unknownTypeName("xml element", name));
        }
        // There is no information block here: the reader gets an empty MarlekFileInfo and the
        // current version, and the root itself is the payload.
        DeserializationContext context{MarlekFileInfo(), XmlFormatVersion::CURRENT, std::nullopt};
        return readPayload(*reader, *root, context);
    });
}

std::expected<MarlekFileInfo, ErrorObject> MXmlImporter::readFileInfoFromMemory(std::string_view text) const
{
    return ThrownFailure::caught([&]() -> std::expected<MarlekFileInfo, ErrorObject> {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        const auto root = findRoot(document, text);
        if (!root) {
            return std::unexpected(root.error());
        }
        // No type or version check happens here, so a block of any version is returned.
        return fileInfoOf(*root);
    });
}

std::expected<MarlekFileInfo, ErrorObject> MXmlImporter::readFileInfo(const std::filesystem::path& path) const
{
    return ThrownFailure::caught([&]() -> std::expected<MarlekFileInfo, ErrorObject> {
        const auto prefix = FileInput::readBeginning(path, FILE_INFO_PREFIX);
        if (!prefix) {
            return std::unexpected(prefix.error());
        }
        // Worked example: with the opening at byte 100 and the closing at byte 400, the slice runs
        // from 100 for 400 + 18 - 100 = 318 bytes, which includes the closing tag.
        const std::size_t begin = prefix->find(FILE_INFO_OPENING);
        // The closing tag is searched for only after the opening; a missing opening also leaves
        // `end` at npos, so one test covers both cases.
        const std::size_t end = begin == std::string::npos ? std::string::npos : prefix->find(FILE_INFO_CLOSING, begin);
        if (end == std::string::npos) {
            return std::unexpected(contentInvalid(mfmt::format(
                "no <marlek-fileinfo> element within the first {} bytes, not a standalone Marlek XML file",
                FILE_INFO_PREFIX)));
        }
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        // The slice is parsed as a document of its own, so the block becomes the root that
        // findRoot returns.
        const auto block =
            findRoot(document, std::string_view(*prefix).substr(begin, end + FILE_INFO_CLOSING.size() - begin));
        if (!block) {
            return std::unexpected(block.error());
        }
        return MarlekFileInfo::buildFromXmlElement(*block);
    });
}

ErrorObject MXmlImporter::makeTypeMismatchError()
{
    return contentInvalid("imported object type does not match the requested type");
}

} // namespace MXml
