/*
 * Cleans text for semicolon-separated table fields and reads table text back out of a parsed "csv"
 * element. CsvSectionWriter takes lines that the caller appends through text(). The caller reports
 * each line's estimated size to lineWritten, which cuts the buffer into a CDATA child once the
 * estimate passes the limit. finish must be called after the last line, or the tail is never
 * written.
 */
#include "marlek_link_json/xml/csv_table_text.hpp"

#include "marlek_json_common/json_common/text/number_text.hpp"
#include "marlek_link_json/xml/xml_text.hpp"

#include <tinyxml2.h>

#include <algorithm>

std::string removeSemicolons(std::string_view text)
{
    std::string result(text);
    std::replace(result.begin(), result.end(), ';', ',');
    return result;
}

namespace MXml {

std::string csvHeaderField(std::string_view text)
{
    std::string field = carriedText(removeSemicolons(text));
    // Each line-end character is replaced on its own, so "a\r\nb" becomes "a  b" with two spaces.
    std::replace_if(field.begin(), field.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return field;
}

void appendCsvValue(std::string& text, double value)
{
    numtext::appendSeventeenDigits(text, value);
}

std::string csvElementText(const tinyxml2::XMLElement* csv)
{
    std::string text;
    for (const tinyxml2::XMLNode* node = csv->FirstChild(); node != nullptr; node = node->NextSibling()) {
        // tinyxml2 represents CDATA as text nodes, so CDATA sections are joined too; comments are
        // skipped.
        if (const tinyxml2::XMLText* part = node->ToText()) {
            text += part->Value();
        }
    }
    return text;
}

bool csvElementHoldsOnlyText(const tinyxml2::XMLElement* csv)
{
    for (const tinyxml2::XMLNode* node = csv->FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (node->ToText() == nullptr && node->ToComment() == nullptr) {
            return false;
        }
    }
    return true;
}

CsvSectionWriter::CsvSectionWriter(tinyxml2::XMLDocument* document, tinyxml2::XMLElement* csv)
    : document(document), csv(csv)
{
}

void CsvSectionWriter::lineWritten(std::uint64_t characters)
{
    estimate += characters;
    // The comparison is strict: an estimate that lands exactly on SECTION_LIMIT does not cut.
    if (estimate > SECTION_LIMIT) {
        cutSection();
    }
}

void CsvSectionWriter::finish()
{
    // An empty buffer makes no empty section, so a table whose lines were all cut already, or that
    // had none, gets no extra child.
    if (!buffer.empty()) {
        cutSection();
    }
}

void CsvSectionWriter::cutSection()
{
    // tinyxml2 copies the string into the new node, so clearing the buffer afterwards is harmless.
    tinyxml2::XMLText* section = document->NewText(buffer.c_str());
    section->SetCData(true);
    csv->InsertEndChild(section);
    buffer.clear();
    estimate = 0;
}

} // namespace MXml
