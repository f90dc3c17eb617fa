/*
 * Turns an XmlSerializable into XML text, either as the bare element or as a standalone document
 * made of a declaration, a root named after the payload, an information block and the payload.
 * Each path first asks the object for a read-back problem. It then builds a fresh tinyxml2
 * document through visit and scans the finished tree with unwritableTextIn, all before any text is
 * produced. The checked document goes into a DocumentText, which either yields the whole string
 * or, when saving, prints into saveReplacing's output. The options supply the generator fields for
 * the information block and the compact-printing choice.
 */
#include "marlek_link_json/xml/mxml_exporter.hpp"

#include "marlek_link_json/thrown_failure.hpp"
#include "marlek_link_json/xml/marlek_file_info.hpp"
#include "marlek_link_json_private/replacing_save.hpp"
#include "marlek_link_json/xml/unwritable_text.hpp"
#include "marlek_link_json/xml/xml_format_version.hpp"
#include "marlek_link_json_private/missing_folders.hpp"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <tinyxml2.h>

#include <memory>
#include <utility>

namespace MXml {

namespace {

// NewDeclaration adds the surrounding "<?" and "?>" itself, so this holds only the inside of the
// declaration.
const char* const XML_DECLARATION = "xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"";

ErrorObject nullSerializable()
{
    return ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID, "resource content invalid: {0}",
                       "nothing to serialize: the serializable is a null pointer");
}

ErrorObject notReadableBack(const std::string& problem)
{
    return ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID, "resource content invalid: {0}",
                       "the object would not read back from its XML: " + problem);
}

// Runs text.whole() inside ThrownFailure::caught, so a failure thrown while printing comes back as
// the ErrorObject of the expected instead of leaving the exporter.
std::expected<std::string, ErrorObject> whole(const DocumentText& text)
{
    return ThrownFailure::caught([&text]() -> std::expected<std::string, ErrorObject> { return text.whole(); });
}

// Runs the object's acceptSerializer against a serializer bound to `document` and returns the
// element the serializer ends up holding; the caller decides where that element goes in the tree.
tinyxml2::XMLElement* visit(const XmlSerializable& object, tinyxml2::XMLDocument& document)
{
    XmlSerializer serializer{&document, nullptr};
    object.acceptSerializer(serializer);
    return serializer.element;
}

} // namespace

MXmlExporter::MXmlExporter(ExportOptions options) : options(std::move(options)) {}

MXmlExporter::MXmlExporter(std::string generator, std::string generatorVersion, bool compactXml)
    : options{std::move(generator), std::move(generatorVersion), compactXml}
{
}

const ExportOptions& MXmlExporter::getOptions() const
{
    return options;
}

void MXmlExporter::setOptions(ExportOptions newOptions)
{
    options = std::move(newOptions);
}

const std::string& MXmlExporter::getGenerator() const
{
    return options.generator;
}

void MXmlExporter::setGenerator(std::string generator)
{
    options.generator = std::move(generator);
}

const std::string& MXmlExporter::getGeneratorVersion() const
{
    return options.generator_version;
}

void MXmlExporter::setGeneratorVersion(std::string generatorVersion)
{
    options.generator_version = std::move(generatorVersion);
}

bool MXmlExporter::getCompactXml() const
{
    return options.compact_xml;
}

void MXmlExporter::setCompactXml(bool compactXml)
{
    options.compact_xml = compactXml;
}

// The read-back check comes first, so an object that names its own problem never costs a document;
// the text scan must come after the element is built, because only then is every attribute and
// text in place.
std::expected<std::string, ErrorObject> MXmlExporter::serialize(const XmlSerializable& object) const
{
    if (auto problem = object.readBackProblem()) {
        return std::unexpected(notReadableBack(*problem));
    }
    // PRESERVE_WHITESPACE keeps text values exactly as set, and `true` is tinyxml2's
    // processEntities flag.
    auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    // In the bare form the element is the document's only child: there is no declaration and no
    // information block.
    document->InsertEndChild(visit(object, *document));
    if (auto problem = unwritableTextIn(*document)) {
        return std::unexpected(notReadableBack(*problem));
    }
    return whole(DocumentText(std::move(document), options.compact_xml));
}

// A null pointer is refused with RESOURCE_CONTENT_INVALID before anything is built; otherwise the
// reference overload does all the work, and the other shared_ptr overloads follow the same
// pattern.
std::expected<std::string, ErrorObject> MXmlExporter::serialize(const std::shared_ptr<XmlSerializable>& object) const
{
    if (!object) {
        return std::unexpected(nullSerializable());
    }
    return serialize(*object);
}

std::expected<DocumentText, ErrorObject> MXmlExporter::standaloneText(const XmlSerializable& object,
                                                                      std::string_view comment) const
{
    if (auto problem = object.readBackProblem()) {
        return std::unexpected(notReadableBack(*problem));
    }
    auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    // The payload is built before it is wrapped, because the root's name and the information
    // block's type are both taken from the payload element's name.
    wrapXmlForStandalone(*document, visit(object, *document), comment);
    // The scan runs after wrapping so that the information block, which carries the caller's
    // comment and the generator strings, is checked along with the object.
    if (auto problem = unwritableTextIn(*document)) {
        return std::unexpected(notReadableBack(*problem));
    }
    // The document is returned unprinted, so the caller can choose between the whole string and
    // printing it piece by piece into a file.
    return DocumentText(std::move(document), options.compact_xml);
}

std::expected<std::string, ErrorObject> MXmlExporter::serializeAsFileStandalone(const XmlSerializable& object,
                                                                                std::string_view comment) const
{
    std::expected<DocumentText, ErrorObject> text = standaloneText(object, comment);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    return whole(*text);
}

std::expected<std::string, ErrorObject>
MXmlExporter::serializeAsFileStandalone(const std::shared_ptr<XmlSerializable>& object, std::string_view comment) const
{
    if (!object) {
        return std::unexpected(nullSerializable());
    }
    return serializeAsFileStandalone(*object, comment);
}

ErrorObject MXmlExporter::saveAsFileStandalone(const XmlSerializable& object, const std::filesystem::path& path,
                                               std::string_view comment) const
{
    // Checked before anything is written: an existing file keeps its
    // content when the object cannot be written.
    std::expected<DocumentText, ErrorObject> text = standaloneText(object, comment);
    if (!text) {
        return std::move(text.error());
    }
    // The lambda holds `text` by reference; saveReplacing calls it with the output to print into,
    // and the DocumentText, a local here, lives until saveReplacing returns.
    return saveReplacing(path, [&text](const DocumentText::Output& output) { text->print(output); });
}

ErrorObject MXmlExporter::saveAsFileStandalone(const std::shared_ptr<XmlSerializable>& object,
                                               const std::filesystem::path& path, std::string_view comment) const
{
    if (!object) {
        return nullSerializable();
    }
    return saveAsFileStandalone(*object, path, comment);
}

// Order matters: the declaration becomes the first child, the root goes right after it, then the
// information block and finally the payload as the root's last child. For a payload <dataset> the
// result is <?xml ...?><dataset><marlek-fileinfo/><dataset>...</dataset></dataset>, which is the
// shape the importer looks for.
tinyxml2::XMLElement* MXmlExporter::wrapXmlForStandalone(tinyxml2::XMLDocument& document,
                                                         tinyxml2::XMLElement* payload,
                                                         std::string_view comment) const
{
    tinyxml2::XMLDeclaration* declaration = document.NewDeclaration(XML_DECLARATION);
    document.InsertFirstChild(declaration);
    tinyxml2::XMLElement* root = document.NewElement(payload->Name());
    document.InsertAfterChild(declaration, root);

    // The block records the payload's element name as the type, which the importer compares with
    // the root's name, and always the current format version.
    const MarlekFileInfo info(payload->Name(), XmlFormatVersion::CURRENT, getCurrentTimeString(), options.generator,
                              options.generator_version, comment);
    root->InsertEndChild(visit(info, document));
    root->InsertEndChild(payload);
    return payload;
}

// Uses local time, not UTC, in boost's ISO extended form of a date, 'T' and time of day, with no
// zone offset.
std::string MXmlExporter::getCurrentTimeString()
{
    return boost::posix_time::to_iso_extended_string(boost::posix_time::microsec_clock::local_time());
}

} // namespace MXml
