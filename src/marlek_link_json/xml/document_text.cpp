/*
 * Prints its owned document through XmlTextPrinter, either streaming parts to an output callback
 * or collecting the whole text in memory.
 */
#include "marlek_link_json/xml/document_text.hpp"

#include "marlek_link_json/xml/xml_text_printer.hpp"

#include <tinyxml2.h>

#include <utility>

namespace MXml {

DocumentText::DocumentText(std::unique_ptr<tinyxml2::XMLDocument> document, bool compact)
    : document(std::move(document)), compact(compact)
{
}

DocumentText::~DocumentText() = default;
DocumentText::DocumentText(DocumentText&&) noexcept = default;

void DocumentText::print(const Output& output) const
{
    XmlTextPrinter printer(compact, output);
    document->Print(&printer);
    printer.finish();
}

std::string DocumentText::whole() const
{
    XmlTextPrinter printer(compact);
    document->Print(&printer);
    // tinyxml2's CStrSize counts the terminating NUL, which is left out here.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

} // namespace MXml
