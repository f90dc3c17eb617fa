/*
 * Checks text against the XML 1.0 character set in two ways. firstUnwritableCharacter decodes
 * UTF-8, checks each sequence's lead and continuation bytes, and refuses any code point outside
 * the allowed ranges. firstForbiddenReference scans raw document text for numeric character
 * references and refuses any that name a disallowed code point, skipping comments, CDATA and
 * processing instructions. Both return the byte offset of the first finding together with a
 * message, or nothing.
 */
#include "marlek_link_json/xml/xml_characters.hpp"

#include "marlek_json_common/json_common/text/format.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace MXml {

namespace {

bool isContinuation(unsigned char byte)
{
    // Continuation bytes have the form 10xxxxxx, which is 0x80 to 0xBF.
    return (byte & 0xC0) == 0x80;
}

bool isXmlCharacter(std::uint32_t code)
{
    return code == 0x09 || code == 0x0A || code == 0x0D || (code >= 0x20 && code <= 0xD7FF)
           || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

UnwritableCharacter notXml(std::size_t offset, std::uint32_t code)
{
    // "{:04X}" pads to at least four hex digits: code 0x0B gives "U+000B", and 0x1FFFE gives
    // "U+1FFFE".
    return {offset, mfmt::format("U+{:04X}, which XML 1.0 cannot carry", code)};
}

UnwritableCharacter notUtf8(std::size_t offset, unsigned char byte)
{
    return {offset, mfmt::format("the byte 0x{:02X}, which is not UTF-8", byte)};
}

// The sequence length a lead byte announces, and the range its second byte
// must lie in so that the sequence is neither overlong nor beyond U+10FFFF.
// Surrogates (ED A0..BF) are let through and refused by code point.
struct Lead {
    std::size_t length;
    unsigned char low;
    unsigned char high;
};

// C0, C1, F5 to FF and the continuation bytes 80 to BF get nothing here, so the caller reports
// them as bytes that are not UTF-8.
std::optional<Lead> leadOf(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF) {
        return Lead{2, 0x80, 0xBF};
    }
    if (byte == 0xE0) {
        return Lead{3, 0xA0, 0xBF};
    }
    if (byte >= 0xE1 && byte <= 0xEF) {
        return Lead{3, 0x80, 0xBF};
    }
    if (byte == 0xF0) {
        return Lead{4, 0x90, 0xBF};
    }
    if (byte >= 0xF1 && byte <= 0xF3) {
        return Lead{4, 0x80, 0xBF};
    }
    if (byte == 0xF4) {
        return Lead{4, 0x80, 0x8F};
    }
    return std::nullopt;
}

// Where a markup that holds no references ends, when one starts at `at`.
std::optional<std::size_t> afterUnparsedMarkup(std::string_view document, std::size_t at)
{
    struct Markup {
        std::string_view open;
        std::string_view close;
    };
    static constexpr Markup unparsed[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    for (const auto& [open, close] : unparsed) {
        // substr clamps at the end of the text, so a markup opening cut off by the end simply does
        // not match.
        if (document.substr(at, open.size()) == open) {
            const std::size_t end = document.find(close, at + open.size());
            // An unclosed comment, CDATA section or instruction runs to the end of the document,
            // and nothing after it is scanned.
            return end == std::string_view::npos ? document.size() : end + close.size();
        }
    }
    return std::nullopt;
}

// The code point a reference at `at` ("&#" found there) names, with the
// reference's text; nothing when it is not one, which the parser judges.
std::optional<std::pair<std::uint32_t, std::string_view>> referenceAt(std::string_view document, std::size_t at)
{
    // Skips the "&#" that the caller has already found.
    std::size_t i = at + 2;
    const bool hex = i < document.size() && document[i] == 'x';
    i += hex ? 1 : 0;
    const std::size_t digits = i;
    std::uint32_t code = 0;
    for (; i < document.size(); ++i) {
        const char c = document[i];
        const int digit = c >= '0' && c <= '9'         ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        if (digit < 0) {
            break;
        }
        // Beyond every character; kept there, so that it cannot wrap round.
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
    }
    // Anything with no digits, no ';' or no end is not a reference. For example, "&#x41;" yields
    // 0x41 with the text "&#x41;", while "&#x;" yields nothing.
    if (i == digits || i >= document.size() || document[i] != ';') {
        return std::nullopt;
    }
    return std::pair{code, document.substr(at, i + 1 - at)};
}

} // namespace

std::optional<UnwritableCharacter> firstForbiddenReference(std::string_view document)
{
    std::size_t i = 0;
    while ((i = document.find_first_of("<&", i)) != std::string_view::npos) {
        if (document[i] == '<') {
            // A '<' that starts no unparsed markup moves on by one byte, so references inside
            // element tags are still scanned.
            i = afterUnparsedMarkup(document, i).value_or(i + 1);
            continue;
        }
        // Named entities such as "&amp;" are not examined.
        if (document.substr(i, 2) == "&#") {
            // Example: "&#99999999999;" clamps at 0x110000 on the way and, being above 0x10FFFF,
            // is reported as naming no character.
            if (const auto reference = referenceAt(document, i); reference && !isXmlCharacter(reference->first)) {
                const auto& [code, text] = *reference;
                return UnwritableCharacter{
                    i, code > 0x10FFFF ? mfmt::format("the reference {}, which names no character", text)
                                       : mfmt::format("the reference {} to U+{:04X}, which XML 1.0 cannot carry",
                                                      text, code)};
            }
        }
        ++i;
    }
    return std::nullopt;
}

std::optional<UnwritableCharacter> firstUnwritableCharacter(std::string_view text)
{
    const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byteAt(i);
        // Numbers and markup, nearly all of a table, take the short way.
        if (lead >= 0x20 && lead < 0x80) {
            ++i;
            continue;
        }
        // Only control bytes below 0x20 reach this point, and of those only TAB, LF and CR pass.
        if (lead < 0x80) {
            if (!isXmlCharacter(lead)) {
                return notXml(i, lead);
            }
            ++i;
            continue;
        }
        // "C0 80" is reported as U+0000 rather than as a bad byte, so a NUL carried in its
        // overlong form is named as a NUL.
        if (lead == 0xC0 && i + 1 < text.size() && byteAt(i + 1) == 0x80) {
            return notXml(i, 0);
        }
        const std::optional<Lead> sequence = leadOf(lead);
        // Writing the test as text.size() - i cannot overflow; a sequence cut off by the end of
        // the text is reported as a UTF-8 error at its lead byte.
        if (!sequence || text.size() - i < sequence->length) {
            return notUtf8(i, lead);
        }
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three and 0x07 for
        // four. For E2 82 AC this gives 0x02, then 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        std::uint32_t code = lead & (0xFF >> (sequence->length + 1));
        for (std::size_t k = 1; k < sequence->length; ++k) {
            const unsigned char next = byteAt(i + k);
            const bool fits = k == 1 ? next >= sequence->low && next <= sequence->high : isContinuation(next);
            if (!fits) {
                return notUtf8(i, lead);
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Surrogates end up here: ED A0 80 decodes to U+D800, which isXmlCharacter refuses.
        if (!isXmlCharacter(code)) {
            return notXml(i, code);
        }
        i += sequence->length;
    }
    return std::nullopt;
}

} // namespace MXml
