#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tinyxml2 {
class XMLDocument;
} // namespace tinyxml2

namespace MXml {

// The text of a document the exporter made and checked
// (MXmlExporter::standaloneText), printed only as it is read, so that a save
// writes it part by part and the text never stands whole in memory beside
// its document. The document is a copy of the object's content: printing it
// reads nothing else, so it may be printed while others change the object.
class DocumentText {
public:
    // Takes the next part of the text; false stops the printing early.
    using Output = std::function<bool(std::string_view part)>;

    DocumentText(std::unique_ptr<tinyxml2::XMLDocument> document, bool compact);
    ~DocumentText();
    DocumentText(DocumentText&&) noexcept;

    // Hands the text to `output` in order, in parts of bounded size (a long
    // text of the object goes as one part, without a copy), until all of it
    // is handed on or `output` returns false.
    void print(const Output& output) const;
    // The whole text at once, printed into memory.
    std::string whole() const;

private:
    std::unique_ptr<tinyxml2::XMLDocument> document;
    bool compact;
};

} // namespace MXml
