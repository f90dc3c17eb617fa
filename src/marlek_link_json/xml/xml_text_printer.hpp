#pragma once

#include <tinyxml2.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace MXml {

// Prints a document so that every text reads back unchanged. XML readers
// turn a raw carriage return into a line feed, in attribute values line feeds
// and tabs into spaces, and drop a text of blanks alone; these characters are
// written as character references instead. A CDATA section cannot hold a reference, nor the text
// "]]>": such a section is written as several sections with the reference,
// or the split "]]>", between them.
//
// The text is printed into memory (CStr), or handed on as it is printed, so
// that a large document's text never stands whole in memory.
class XmlTextPrinter : public tinyxml2::XMLPrinter {
public:
    // What the text being written is part of.
    enum class Context { TEXT, ATTRIBUTE, BLANK_TEXT };

    // Takes the next part of the text; false once the text is no longer
    // wanted (a write failed), after which the printing stops early.
    using Output = std::function<bool(std::string_view part)>;

    // The small parts of the text are gathered up to this size before they
    // are handed on; a longer text of the document goes on by itself, from
    // where the document holds it.
    static constexpr std::size_t PART_SIZE = 64 * 1024;

    explicit XmlTextPrinter(bool compact);
    XmlTextPrinter(bool compact, Output output);

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override;
    bool Visit(const tinyxml2::XMLText& text) override;

    // Hands on what is still gathered; once the document is printed.
    void finish();

protected:
    using tinyxml2::XMLPrinter::Write;
    void Write(const char* data, std::size_t size) override;
    void Putc(char c) override;

private:
    void writeCdata(std::string_view text);
    // The text as it is to stand in the file.
    void emit(const char* data, std::size_t size);
    void handOn(std::string_view part);

    Context context = Context::TEXT;
    Output output;
    std::string gathered;
    bool outputFailed = false;
};

} // namespace MXml
