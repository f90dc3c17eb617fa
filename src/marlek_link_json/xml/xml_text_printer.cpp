#include "marlek_link_json/xml/xml_text_printer.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace MXml {

namespace {

constexpr std::string_view CDATA_END = "]]>";

const char* referenceFor(char c, XmlTextPrinter::Context context)
{
    using Context = XmlTextPrinter::Context;
    switch (c) {
    case '\r':
        return "&#13;";
    case '\n':
        return context != Context::TEXT ? "&#10;" : nullptr;
    case '\t':
        return context != Context::TEXT ? "&#9;" : nullptr;
    case ' ':
        return context == Context::BLANK_TEXT ? "&#32;" : nullptr;
    default:
        return nullptr;
    }
}

bool isBlank(std::string_view text)
{
    return !text.empty() && text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// Where the CDATA sections of a text have to end: before a carriage return,
// or between the brackets and the ">" of "]]>". The next of each is searched
// only once the writing has passed the last one found, so that a text full of
// "]]>" is read once, not once per section.
class CdataSplits {
public:
    explicit CdataSplits(std::string_view text)
        : text(text), carriageReturn(text.find('\r')), cdataEnd(text.find(CDATA_END))
    {
    }

    // Where the section that starts at `from` ends; npos when it runs to the
    // end of the text.
    std::size_t after(std::size_t from)
    {
        if (carriageReturn < from) {
            carriageReturn = text.find('\r', from);
        }
        if (cdataEnd < from) {
            cdataEnd = text.find(CDATA_END, from);
        }
        const std::size_t split = cdataEnd == std::string_view::npos ? cdataEnd : cdataEnd + 2;
        return std::min(carriageReturn, split);
    }

private:
    std::string_view text;
    std::size_t carriageReturn;
    std::size_t cdataEnd;
};

} // namespace

XmlTextPrinter::XmlTextPrinter(bool compact) : tinyxml2::XMLPrinter(nullptr, compact) {}

XmlTextPrinter::XmlTextPrinter(bool compact, Output output)
    : tinyxml2::XMLPrinter(nullptr, compact), output(std::move(output))
{
    gathered.reserve(PART_SIZE);
}

bool XmlTextPrinter::VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute)
{
    const tinyxml2::XMLElement* parent = element.Parent() != nullptr ? element.Parent()->ToElement() : nullptr;
    OpenElement(element.Name(), parent != nullptr ? CompactMode(*parent) : CompactMode(element));
    context = Context::ATTRIBUTE;
    for (; attribute != nullptr; attribute = attribute->Next()) {
        PushAttribute(attribute->Name(), attribute->Value());
    }
    context = Context::TEXT;
    // Opened all the same, since its closing follows: what the output no
    // longer wants is left out from its children on.
    return !outputFailed;
}

bool XmlTextPrinter::Visit(const tinyxml2::XMLText& text)
{
    if (outputFailed) {
        return false;
    }
    const std::string_view value = text.Value();
    if (!text.CData()) {
        // Parsers drop a text of blanks alone between two tags.
        context = isBlank(value) ? Context::BLANK_TEXT : Context::TEXT;
        tinyxml2::XMLPrinter::Visit(text);
        context = Context::TEXT;
        return true;
    }
    if (CdataSplits(value).after(0) == std::string_view::npos) {
        return tinyxml2::XMLPrinter::Visit(text);
    }
    writeCdata(value);
    return true;
}

void XmlTextPrinter::writeCdata(std::string_view text)
{
    CdataSplits splits(text);
    // The first piece goes through PushText, which closes the element's
    // start tag; the later ones follow it directly.
    bool first = true;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t length = std::min(splits.after(position), text.size()) - position;
        if (length == 0) {
            // A carriage return: outside any section, where it becomes a
            // character reference.
            if (first) {
                PushText("\r", false);
            } else {
                Write("\r", 1);
            }
            position += 1;
        } else if (first) {
            PushText(std::string(text.substr(position, length)).c_str(), true);
            position += length;
        } else {
            emit("<![CDATA[", 9);
            emit(text.data() + position, length);
            emit("]]>", 3);
            position += length;
        }
        first = false;
    }
}

void XmlTextPrinter::Write(const char* data, std::size_t size)
{
    const char* const end = data + size;
    while (data != end) {
        const char* special = std::find_if(data, end, [this](char c) { return referenceFor(c, context) != nullptr; });
        emit(data, static_cast<std::size_t>(special - data));
        if (special == end) {
            return;
        }
        const char* reference = referenceFor(*special, context);
        emit(reference, std::strlen(reference));
        data = special + 1;
    }
}

void XmlTextPrinter::Putc(char c)
{
    emit(&c, 1);
}

void XmlTextPrinter::emit(const char* data, std::size_t size)
{
    if (!output) {
        tinyxml2::XMLPrinter::Write(data, size);
        return;
    }
    if (outputFailed) {
        return;
    }
    if (gathered.size() + size <= PART_SIZE) {
        gathered.append(data, size);
        return;
    }
    handOn(gathered);
    gathered.clear();
    if (size < PART_SIZE) {
        gathered.append(data, size);
    } else {
        handOn({data, size});
    }
}

void XmlTextPrinter::handOn(std::string_view part)
{
    if (!outputFailed && !part.empty() && !output(part)) {
        outputFailed = true;
    }
}

void XmlTextPrinter::finish()
{
    if (output) {
        handOn(gathered);
        gathered.clear();
    }
}

} // namespace MXml
