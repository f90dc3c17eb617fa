/*
 * Checks a file's format version against the range MINIMUM_SUPPORTED..CURRENT and builds
 * FILE_VERSION_NOT_SUPPORTED errors that name the file and that range. The text variant also
 * quotes the version as written whenever that text differs from the number read.
 */
#include "marlek_link_json/xml/xml_format_version.hpp"

#include "marlek_json_common/json_common/text/format.hpp"

namespace MXml {

std::expected<std::uint64_t, ErrorObject> XmlFormatVersion::checkSupported(std::uint64_t version,
                                                                           std::string_view fileName)
{
    if (version >= MINIMUM_SUPPORTED && version <= CURRENT) {
        return version;
    }
    return std::unexpected(ErrorObject(ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED,
                                       "file '{0}' has format version {1} which is not supported (supported: {2})",
                                       std::string(fileName), version, supportedRange()));
}

std::expected<std::uint64_t, ErrorObject>
XmlFormatVersion::checkSupportedText(std::uint64_t version, std::string_view text, std::string_view fileName)
{
    auto checked = checkSupported(version, fileName);
    // The plain error is kept when the text is exactly the decimal form of the number. For
    // example, if 99 is not supported but was read from "099", the error quotes '099' and adds
    // "read as 99".
    if (checked || text == mfmt::format("{}", version)) {
        return checked;
    }
    return std::unexpected(
        ErrorObject(ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED,
                    "file '{0}' has format version '{1}', read as {2}, which is not supported (supported: {3})",
                    std::string(fileName), std::string(text), version, supportedRange()));
}

std::string XmlFormatVersion::supportedRange()
{
    // Gives two decimal numbers joined by "..", used in every refusal message.
    return mfmt::format("{}..{}", MINIMUM_SUPPORTED, CURRENT);
}

} // namespace MXml
