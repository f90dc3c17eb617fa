/*
 * Walks a finished tinyxml2 document and reports, as a message, the first attribute value or text
 * node holding something that firstUnwritableCharacter refuses. The finder records only the first
 * finding and then answers false, so tinyxml2 stops both descending and moving on to later
 * siblings.
 */
#include "marlek_link_json/xml/unwritable_text.hpp"

#include "marlek_json_common/json_common/text/format.hpp"
#include "marlek_link_json/xml/xml_characters.hpp"

#include <tinyxml2.h>

namespace MXml {

namespace {

// Stops at the first finding: the visits of the element's children and of
// every later sibling end there.
class UnwritableTextFinder : public tinyxml2::XMLVisitor {
public:
    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override
    {
        for (; attribute != nullptr; attribute = attribute->Next()) {
            if (const auto character = firstUnwritableCharacter(attribute->Value())) {
                found = mfmt::format("<{}> attribute '{}' holds {}", element.Name(), attribute->Name(),
                                     character->description);
                return false;
            }
        }
        return true;
    }

    // Answering false once something has been found makes each enclosing element's Accept stop as
    // well, so the walk ends all the way up.
    bool VisitExit(const tinyxml2::XMLElement&) override { return !found.has_value(); }

    bool Visit(const tinyxml2::XMLText& text) override
    {
        if (const auto character = firstUnwritableCharacter(text.Value())) {
            // A text whose parent is not an element gets an empty name in the message.
            const tinyxml2::XMLElement* parent = text.Parent() != nullptr ? text.Parent()->ToElement() : nullptr;
            found = mfmt::format("the text of <{}> holds {}", parent != nullptr ? parent->Name() : "",
                                 character->description);
            return false;
        }
        return true;
    }

    std::optional<std::string> found;
};

} // namespace

std::optional<std::string> unwritableTextIn(const tinyxml2::XMLDocument& document)
{
    UnwritableTextFinder finder;
    document.Accept(&finder);
    return finder.found;
}

} // namespace MXml
