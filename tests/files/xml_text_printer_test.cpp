/*
 * Checks that MXml::XmlTextPrinter prints tinyxml2 documents so that attribute values, element
 * texts and CDATA texts read back unchanged, in both compact and indented form. Each document is
 * printed twice by printed: once into memory, and once through a callback that receives the text
 * in parts, with finish called after Print. The two outputs must be equal. readBack parses the
 * result with whitespace kept and gathers the three texts again. The expected strings show that
 * carriage returns and tabs become character references, and that every "]]>" inside a CDATA text
 * is split across two sections.
 */
#include "marlek_link_json/xml/xml_text_printer.hpp"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The text printed into memory, which a printer that hands it on part by
// part (as a save does) must hand on just the same.
std::string printed(const tinyxml2::XMLDocument& document, bool compact)
{
    MXml::XmlTextPrinter printer(compact);
    document.Print(&printer);
    std::string handedOn;
    // The callback returns true to go on receiving parts. finish is called once Print is done and
    // before the gathered parts are compared with the in-memory text.
    MXml::XmlTextPrinter parts(compact, [&handedOn](std::string_view part) {
        handedOn += part;
        return true;
    });
    document.Print(&parts);
    parts.finish();
    EXPECT_EQ(handedOn, printer.CStr());
    return printer.CStr();
}

// The texts of a parsed "e" element: its attribute, its first "t" child's
// text and the concatenated sections of its "c" child.
struct ReadBack {
    std::string attribute;
    std::string text;
    std::string sections;
};

ReadBack readBack(const std::string& xml)
{
    // PRESERVE_WHITESPACE keeps texts such as " " or " \t\n" from being collapsed or dropped, so
    // they can be compared exactly.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    EXPECT_EQ(document.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS) << xml;
    ReadBack read;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) {
        return read;
    }
    read.attribute = root->Attribute("a") != nullptr ? root->Attribute("a") : "<none>";
    // GetText gives null for an element with no text, and that is mapped to "" so the empty case
    // matches. The "t" and "c" children are dereferenced unchecked, so every printed document must
    // have both.
    const char* text = root->FirstChildElement("t")->GetText();
    read.text = text != nullptr ? text : "";
    // Every child of "c", whether a CDATA section or a reference between sections, adds its value
    // in order. A text split into several sections therefore reads back whole.
    for (const tinyxml2::XMLNode* node = root->FirstChildElement("c")->FirstChild(); node != nullptr;
         node = node->NextSibling()) {
        read.sections += node->Value();
    }
    return read;
}

TEST(XmlTextPrinter, EveryTextReadsBackUnchanged)
{
    // The cases cover carriage returns, tabs, whitespace-only texts, "]]>" at the start, middle
    // and end, repeated and next to extra brackets, markup characters, a literal "&#13;" that must
    // stay literal, non-ASCII bytes and the empty text.
    const std::vector<std::string> texts = {"plain",      "line\rend",   "\r\n",     "\r",        "tab\there",
                                            "two\nlines", " ",           " \t\n",    "]]>",       "a]]>b]]>c",
                                            "]]]>",       "]]",          "x]]>\ry",  "<&>\"'",    "&#13;",
                                            "\xCE\xA9",   "<![CDATA[",   "",
                                            "]]>]]>",     "]]>x",        "x]]>",     "]]>\r]]>", "]]]]>>"};
    for (const std::string& value : texts) {
        for (const bool compact : {true, false}) {
            SCOPED_TRACE(testing::PrintToString(value) + (compact ? " compact" : " indented"));
            tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
            tinyxml2::XMLElement* root = document.NewElement("e");
            document.InsertEndChild(root);
            root->SetAttribute("a", value.c_str());
            root->InsertNewChildElement("t")->SetText(value.c_str());
            // The same value is stored three ways: as an attribute, as element text and as a CDATA
            // text.
            root->InsertNewChildElement("c")->InsertNewText(value.c_str())->SetCData(true);

            const std::string xml = printed(document, compact);
            const ReadBack read = readBack(xml);
            EXPECT_EQ(read.attribute, value) << xml;
            EXPECT_EQ(read.text, value) << xml;
            EXPECT_EQ(read.sections, value) << xml;
        }
    }
}

TEST(XmlTextPrinter, SplitsSectionsAndWritesReferences)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = document.NewElement("e");
    document.InsertEndChild(root);
    root->SetAttribute("a", "1\r\n2\t3");
    root->InsertNewChildElement("t")->SetText("x\r\ny");
    root->InsertNewChildElement("b")->SetText(" ");
    root->InsertNewChildElement("c")->InsertNewText("u]]>v\rw")->SetCData(true);
    // In the attribute, "\r\n" becomes "&#13;&#10;" and the tab "&#9;". In element text only "\r"
    // becomes a reference and "\n" stays. A text of one space becomes "&#32;". "u]]>v\rw" becomes
    // the sections "u]]" and ">v", then "&#13;" outside any section, then "w".
    EXPECT_EQ(printed(document, true), "<e a=\"1&#13;&#10;2&#9;3\"><t>x&#13;\ny</t><b>&#32;</b>"
                                       "<c><![CDATA[u]]]]><![CDATA[>v]]>&#13;<![CDATA[w]]></c></e>");
}

TEST(XmlTextPrinter, SplitsSectionsAtEveryEnd)
{
    // Each "]]>" is cut after its "]]", so ">" opens the next section. "]]" with no ">" after it
    // stays in one section. A "\r" at either end is written as a reference, with no empty section
    // beside it.
    for (const auto& [text, sections] : std::vector<std::pair<std::string, std::string>>{
             {"]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
             {"]]>x", "<![CDATA[]]]]><![CDATA[>x]]>"},
             {"x]]>", "<![CDATA[x]]]]><![CDATA[>]]>"},
             {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
             {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
             {"]]]]>>", "<![CDATA[]]]]]]><![CDATA[>>]]>"},
             {"\r]]>", "&#13;<![CDATA[]]]]><![CDATA[>]]>"},
             {"]]>\r", "<![CDATA[]]]]><![CDATA[>]]>&#13;"},
             {"]]", "<![CDATA[]]]]>"},
         }) {
        SCOPED_TRACE(testing::PrintToString(text));
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        document.InsertEndChild(document.NewElement("c"))->InsertEndChild(document.NewText(text.c_str()));
        document.RootElement()->FirstChild()->ToText()->SetCData(true);
        EXPECT_EQ(printed(document, true), "<c>" + sections + "</c>");
    }
}

TEST(XmlTextPrinter, LongTextsOfSectionEndsReadBack)
{
    std::string text;
    // This builds about 314000 characters, with every seventh "]]>" followed by "\r", so the
    // printer must make many splits and references in one text.
    for (int i = 0; i < 100000; ++i) {
        text += i % 7 == 0 ? "]]>\r" : "]]>";
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = document.NewElement("e");
    document.InsertEndChild(root);
    // The empty "t" and the "a" attribute exist only so that readBack, which dereferences "t" and
    // "c", can run.
    root->InsertNewChildElement("t")->SetText("");
    root->InsertNewChildElement("c")->InsertNewText(text.c_str())->SetCData(true);
    root->SetAttribute("a", "");
    EXPECT_EQ(readBack(printed(document, true)).sections, text);
}

// A document of many small nodes and long texts: the text is handed on in
// parts of at most PART_SIZE, or a long text of the document by itself,
// straight from the document; never gathered whole. Once the output no
// longer wants it, the printing stops.
TEST(XmlTextPrinter, HandsTheTextOnInBoundedParts)
{
    constexpr std::size_t PART_SIZE = MXml::XmlTextPrinter::PART_SIZE;
    const std::string longText(3 * PART_SIZE, 'x');
    std::string splitText = longText;
    // The "\r" at PART_SIZE forces this CDATA text into two sections with a reference between
    // them.
    splitText[PART_SIZE] = '\r';
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = document.NewElement("e");
    document.InsertEndChild(root);
    // 20000 small elements make the output far larger than one part.
    for (int i = 0; i < 20000; ++i) {
        root->InsertNewChildElement("v")->SetAttribute("i", i);
    }
    std::vector<std::string_view> texts;
    for (const auto& [name, text, cdata] : std::vector<std::tuple<const char*, std::string, bool>>{
             {"c", longText, true}, {"c", splitText, true}, {"t", longText, false}}) {
        tinyxml2::XMLText* node = root->InsertNewChildElement(name)->InsertNewText(text.c_str());
        node->SetCData(cdata);
        // This keeps a view of the node's own stored buffer, so inText can tell whether a part
        // points into the document's text.
        texts.emplace_back(node->Value(), text.size());
    }
    const auto inText = [&texts](std::string_view part) {
        return std::ranges::any_of(texts, [part](std::string_view text) {
            // A part counts as document text only if its memory lies entirely inside one stored
            // buffer.
            return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
        });
    };

    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "indented");
        std::vector<std::string_view> parts;
        std::string whole;
        MXml::XmlTextPrinter printer(compact, [&](std::string_view part) {
            parts.push_back(part);
            whole += part;
            return true;
        });
        document.Print(&printer);
        printer.finish();
        EXPECT_EQ(whole, printed(document, compact));
        EXPECT_GT(parts.size(), 4U);
        for (const std::string_view part : parts) {
            EXPECT_FALSE(part.empty());
            // A part longer than PART_SIZE is allowed only when it points straight into one of the
            // document's texts.
            EXPECT_TRUE(part.size() <= PART_SIZE || inText(part)) << part.size();
        }

        std::size_t calls = 0;
        MXml::XmlTextPrinter refused(compact, [&calls](std::string_view) {
            ++calls;
            return false;
        });
        document.Print(&refused);
        refused.finish();
        // Refusing the first part means no later part is handed on, even after finish.
        EXPECT_EQ(calls, 1U);
    }
}

} // namespace
