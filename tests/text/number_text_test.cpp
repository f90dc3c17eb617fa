/*
 * Checks the numtext writers and readers and the MXml helpers against fixed tables, random bit
 * patterns printed by printf's "%.17g", and inputs on which they must agree with strtod or
 * tinyxml2's Query functions. The helper same compares optional doubles so that NaN matches NaN
 * and the sign of zero counts. A decimal-comma locale shows that neither writing nor reading
 * follows the process's locale.
 */
#include "support/decimal_comma_locale.hpp"

#include "marlek_json_common/json_common/text/number_text.hpp"
#include "marlek_link_json/xml/xml_number_text.hpp"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Equal values, NaN equal to NaN, and the same sign also for zeros.
bool same(std::optional<double> a, std::optional<double> b)
{
    // Two empties are equal; a value and an empty are not.
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    // NaN never equals itself under ==, so NaNs match by kind alone and their sign is not
    // compared.
    if (std::isnan(*a) || std::isnan(*b)) {
        return std::isnan(*a) && std::isnan(*b);
    }
    // 0.0 == -0.0 holds under ==, so signbit tells the two apart; parsing "-0" must give -0.0.
    return *a == *b && std::signbit(*a) == std::signbit(*b);
}

std::string printed(double value)
{
    char text[64];
    // Follows the process's locale, which is why IgnoresTheProcessLocale sees "0,5" from it.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// strtod's value and the length of the number it read; no value when it
// read none.
std::pair<std::optional<double>, std::size_t> readByTheCLibrary(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start when it reads nothing, so a length of 0 means no value and
    // the value it returned is dropped.
    const auto length = static_cast<std::size_t>(end - text.c_str());
    return {length == 0 ? std::nullopt : std::optional<double>(value), length};
}

struct WriteCase {
    double value;
    const char* seventeen;
    const char* shortest;
};

} // namespace

TEST(NumberText, WritesTheTextsOfTheCLocale)
{
    // shortest takes whichever of the fixed and exponent forms is shorter. 100000 gives 1e+05 (5
    // characters against 6), 0.0001 gives 1e-04, and 0.5 stays 0.5. A negative NaN loses its sign
    // in the seventeen-digit text but keeps it in the shortest.
    const std::vector<WriteCase> cases{
        {0.5, "0.5", "0.5"},
        {0.1, "0.10000000000000001", "0.1"},
        {-0.25, "-0.25", "-0.25"},
        {100000.0, "100000", "1e+05"},
        {1e15, "1000000000000000", "1e+15"},
        {0.0001, "0.0001", "1e-04"},
        {1e22, "1e+22", "1e+22"},
        {-0.0, "-0", "-0"},
        {5e-324, "4.9406564584124654e-324", "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308", "1.7976931348623157e+308"},
        {Inf, "inf", "inf"},
        {-Inf, "-inf", "-inf"},
        {NaN, "nan", "nan"},
        {-NaN, "nan", "-nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seventeen);
        EXPECT_EQ(numtext::seventeenDigits(c.value), c.seventeen);
        EXPECT_EQ(numtext::shortest(c.value), c.shortest);
        // The prefix must survive, so appending adds after the existing text rather than replacing
        // it.
        std::string text = "x;";
        numtext::appendSeventeenDigits(text, c.value);
        EXPECT_EQ(text, std::string("x;") + c.seventeen);
    }
}

// Files written before keep their exact text: the seventeen digits are
// printf's in the "C" locale for any bit pattern that is not NaN.
TEST(NumberText, SeventeenDigitsMatchPrintfForRandomBitPatterns)
{
    // A fixed seed makes every run check the same patterns, so a failure printed with its bits can
    // be run again.
    std::mt19937_64 random(20261211);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        // NaNs are left out, since the table above shows a negative one written as plain nan.
        if (std::isnan(value)) {
            continue;
        }
        ASSERT_EQ(numtext::seventeenDigits(value), printed(value)) << bits;
        // Each text must also read back to the same value, with zeros keeping their sign.
        ASSERT_TRUE(same(numtext::parseDouble(numtext::seventeenDigits(value)), value)) << bits;
    }
}

TEST(NumberText, ParseDoubleReadsOnlyAWholeNumber)
{
    // parseDouble takes only a text that is wholly one number. Blanks, a leading plus, a comma,
    // hexadecimal, trailing text and an exponent beyond the range all give nothing, while inf, nan
    // and a point with digits on one side are read.
    const std::vector<std::pair<const char*, std::optional<double>>> cases{
        {"0.25", 0.25},      {"-1.5e3", -1500.0},     {".5", 0.5},       {"5.", 5.0},           {"1E-2", 0.01},
        {"inf", Inf},        {"-Infinity", -Inf},     {"nan", NaN},      {"-0", -0.0},          {"", std::nullopt},
        {"0,5", std::nullopt}, {"+1", std::nullopt},  {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1e5x", std::nullopt},
        {"0x10", std::nullopt}, {"1e400", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(same(numtext::parseDouble(text), expected));
    }
}

// The lenient reader stands in for the C library's strtod in the "C" locale,
// on which the readers of XML numbers and spectrum keys relied; the tests run
// in that locale.
TEST(NumberText, LeadingDoubleReadsWhatTheCLibraryReadsInTheCLocale)
{
    // parseLeadingDouble must give strtod's value or none, and scanDouble must stop where strtod
    // did. For example, "  -1.5e3xyz" gives -1500 after 8 characters.
    for (const std::string text :
         {"0.25", "  -1.5e3xyz", "\t\n+2", "+-1", "-+1", "0x1p3", "-0X1.8P1", "0x.8", "0xg", "0x", "0x-1", "inf",
          "-Infinity", "infx", "nan", "-nan", "NaN(12)", "1e400", "-1e400", "1e-400", "-1e-400", "4e-320",
          "100000e-330", "0.000001e310", "1.7976931348623159e308", "0.0000e999999", "0e-999", "1e", "1.5e+", ".5",
          "5.", ".", "-", "", "   ", "abc", "0,5", "12,5"}) {
        SCOPED_TRACE(text);
        // strtod still gives a value for 1e400 (infinity) and 1e-400 (zero) while it flags the
        // range, so the lenient reader must give the same.
        const auto [expected, length] = readByTheCLibrary(text);
        EXPECT_TRUE(same(numtext::parseLeadingDouble(text), expected));
        double value = 0.0;
        const auto result = numtext::scanDouble(text, value);
        EXPECT_EQ(static_cast<std::size_t>(result.ptr - text.data()), length);
    }
}

TEST(NumberText, ScanDoubleSaysWhereTheNumberEndsAndWhetherItFits)
{
    struct Case {
        std::string text;
        std::errc error;
        double value;
        std::size_t length;
    };
    // Error, value and length are all checked. In "0x777p+-77~" the p is followed by "+-", which
    // is not one sign and a digit, so the number ends after "0x777": 5 characters worth 1911. In
    // "0x1e+-3" the e is a hex digit, so 0x1e gives 30 after 4 characters. Out of range, a value
    // is still stored: an infinity, or a zero with its sign.
    const std::vector<Case> cases{
        {" 1.5Hz", std::errc{}, 1.5, 4},
        {"1e999", std::errc::result_out_of_range, Inf, 5},
        {"-1e-999;", std::errc::result_out_of_range, -0.0, 7},
        {"0xffp-2", std::errc{}, 63.75, 7},
        {"abc", std::errc::invalid_argument, 7.0, 0},
        {"--1", std::errc::invalid_argument, 7.0, 0},
        // An exponent is its mark, at most one sign and a digit at least;
        // anything else ends the number before the mark, as strtod reads it.
        {"0x777p+-77~", std::errc{}, 1911.0, 5},
        {"0x7777P+-24\"0I", std::errc{}, 30583.0, 6},
        {"-0x7373777Ep+-755+4", std::errc{}, -1936947070.0, 11},
        {"0x7777777333E37777777777777p+-303", std::errc{}, 0x7777777333E37777777777777p0, 27},
        {"0x1.8p+-1", std::errc{}, 1.5, 5},
        {"0x.8p+-1", std::errc{}, 0.5, 4},
        {"0x1p+-1075", std::errc{}, 1.0, 3},
        {"0x1p-+3", std::errc{}, 1.0, 3},
        {"0x1p--3", std::errc{}, 1.0, 3},
        {"0x1p+", std::errc{}, 1.0, 3},
        {"0x1p", std::errc{}, 1.0, 3},
        {"0x1e+-3", std::errc{}, 30.0, 4},
        {"0x1P+3x", std::errc{}, 8.0, 6},
        {"1.5e+-2", std::errc{}, 1.5, 3},
        {"1e-+5", std::errc{}, 1.0, 1},
        {"1e+", std::errc{}, 1.0, 1},
        {"1E", std::errc{}, 1.0, 1},
        {"1e-2x", std::errc{}, 0.01, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 7.0 marks the cases that read nothing: there the value must stay as it was.
        double value = 7.0;
        const auto result = numtext::scanDouble(c.text, value);
        EXPECT_EQ(result.ec, c.error);
        EXPECT_TRUE(same(value, c.value));
        // Measured from the text's start, so the leading blank of " 1.5Hz" is one of its 4
        // characters.
        EXPECT_EQ(static_cast<std::size_t>(result.ptr - c.text.data()), c.length);
    }
}

TEST(NumberText, ParseIntegerReadsOnlyAWholeDecimalThatFits)
{
    // Only decimal digits, with a minus for signed types, make up the whole text. Anything past
    // the type's maximum gives nothing, such as 2^64 for uint64 or 2^31 for int.
    EXPECT_EQ(numtext::parseInteger<std::int64_t>("-3"), -3);
    EXPECT_EQ(numtext::parseInteger<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(numtext::parseInteger<int>("2147483647"), 2147483647);
    for (const char* text : {"-1", "18446744073709551616", "", " 1", "1 ", "+1", "12a", "0x1", "1.0"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(numtext::parseInteger<std::uint64_t>(text), std::nullopt);
    }
    EXPECT_EQ(numtext::parseInteger<int>("2147483648"), std::nullopt);
}

TEST(NumberText, ParseLeadingIntegerIgnoresWhatFollowsTheDigits)
{
    // The digits end at the first other character, so "-3.5" gives -3. The text must still begin
    // with the number, and the number must fit its type.
    EXPECT_EQ(numtext::parseLeadingInteger<std::uint64_t>("2rows"), 2u);
    EXPECT_EQ(numtext::parseLeadingInteger<std::uint64_t>("7"), 7u);
    EXPECT_EQ(numtext::parseLeadingInteger<std::int64_t>("-3.5"), -3);
    for (const char* text : {"", "rows", " 1", "+1", "-1", "18446744073709551616"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(numtext::parseLeadingInteger<std::uint64_t>(text), std::nullopt);
    }
}

TEST(NumberText, IgnoresTheProcessLocale)
{
    locale_test::DecimalCommaLocale decimalComma;
    // Where no decimal-comma locale can be made active, the test is skipped rather than passing
    // without checking.
    if (!decimalComma.active()) {
        GTEST_SKIP() << locale_test::DecimalCommaLocale::MISSING;
    }
    // What the C library does meanwhile.
    ASSERT_EQ(printed(0.5), "0,5");

    EXPECT_EQ(numtext::seventeenDigits(0.5), "0.5");
    EXPECT_EQ(numtext::shortest(-1.25), "-1.25");
    std::string text;
    numtext::appendSeventeenDigits(text, 0.1);
    EXPECT_EQ(text, "0.10000000000000001");
    EXPECT_EQ(numtext::parseDouble("0.25"), 0.25);
    // A comma is no decimal mark here, even though the process's locale uses one.
    EXPECT_EQ(numtext::parseDouble("0,25"), std::nullopt);
    EXPECT_EQ(numtext::parseLeadingDouble(" 1.5e-1"), 0.15);
    // The lenient reader stops at the comma, giving 1, as it would in the "C" locale.
    EXPECT_EQ(numtext::parseLeadingDouble("1,5"), 1.0);
}

TEST(XmlNumberText, WritesAndReadsTextAndAttributesWhateverTheLocale)
{
    locale_test::DecimalCommaLocale decimalComma;
    if (!decimalComma.active()) {
        GTEST_SKIP() << locale_test::DecimalCommaLocale::MISSING;
    }
    tinyxml2::XMLDocument document;
    auto* element = document.NewElement("e");
    document.InsertEndChild(element);
    MXml::setDoubleText(element, 0.25);
    MXml::setDoubleAttribute(element, "a", -1.5);
    // A negative NaN is written as plain nan; reading it back gives a NaN, checked with isnan
    // since == never holds for one.
    MXml::setDoubleAttribute(element, "n", -NaN);
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    EXPECT_STREQ(printer.CStr(), "<e a=\"-1.5\" n=\"nan\">0.25</e>");
    EXPECT_EQ(MXml::doubleText(*element), 0.25);
    EXPECT_EQ(MXml::doubleAttribute(*element, "a"), -1.5);
    EXPECT_TRUE(std::isnan(MXml::doubleAttribute(*element, "n").value_or(0.0)));
    // A missing attribute gives nothing, not zero.
    EXPECT_EQ(MXml::doubleAttribute(*element, "missing"), std::nullopt);
}

TEST(XmlNumberText, ReadsTheFirstChildWhenItIsText)
{
    // Only a first child that is text is read, CDATA included, and leniently: blanks before and
    // units after are allowed. An element first, or no leading number, gives nothing.
    const std::vector<std::pair<const char*, std::optional<double>>> cases{
        {"<e> 1.5 </e>", 1.5},
        {"<e>2.5V</e>", 2.5},
        {"<e><![CDATA[3.5]]></e>", 3.5},
        {"<e/>", std::nullopt},
        {"<e><x/>1</e>", std::nullopt},
        {"<e>volt</e>", std::nullopt},
    };
    for (const auto& [xml, expected] : cases) {
        SCOPED_TRACE(xml);
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        EXPECT_TRUE(same(MXml::doubleText(*document.RootElement()), expected));
    }
}

// Record fields, job-information and hardware numbers were read with the XML
// library's QueryDoubleText and QueryDoubleAttribute (sscanf's "%lf"): blanks
// and "+" before the number, hexadecimal, any spelling of inf and nan, what
// follows ignored, beyond the range an infinity. The readers keep that rule,
// in the "C" locale whatever the process's; the tests run in that locale.
TEST(XmlNumberText, ReadsWhatTheXmlLibraryReadsInTheCLocale)
{
    // Each text is set both as the element's text and as its attribute, and MXml must give what
    // tinyxml2's Query functions give, value and failure alike.
    for (const char* text : {"0.25", " 1.5", "\t+2", "+-1", "0x10", "0x1p-2", "inf", "-Infinity", "INF", "nan",
                             "NaN(1)", "1.5abc", "1e400", "-1e400", "1e-400", "4e-320", "abc", "", " ", ",5", "1,5",
                             ".5", "5.", "1e", "-"}) {
        SCOPED_TRACE(text);
        tinyxml2::XMLDocument document;
        auto* element = document.NewElement("e");
        document.InsertEndChild(element);
        element->InsertEndChild(document.NewText(text));
        element->SetAttribute("a", text);

        double byTheLibrary = 0.0;
        const bool textRead = element->QueryDoubleText(&byTheLibrary) == tinyxml2::XML_SUCCESS;
        EXPECT_TRUE(same(MXml::doubleText(*element), textRead ? std::optional(byTheLibrary) : std::nullopt));
        // byTheLibrary is reused here; the text's result was compared on the line before, so
        // overwriting it is harmless.
        const bool attributeRead = element->QueryDoubleAttribute("a", &byTheLibrary) == tinyxml2::XML_SUCCESS;
        EXPECT_TRUE(
            same(MXml::doubleAttribute(*element, "a"), attributeRead ? std::optional(byTheLibrary) : std::nullopt));
    }
}

TEST(NumberText, ParseDoublePrefixReadsTheGeneralNumberThatStartsTheText)
{
    // parseDoublePrefix is narrower than the lenient reader. It takes no blanks or plus, and
    // hexadecimal reads only the leading 0, so "0x10" gives 0. An exponent mark without digits is
    // left behind, so "1e" gives 1. A value beyond the range gives nothing rather than an infinity
    // or zero.
    const std::vector<std::pair<const char*, std::optional<double>>> cases{
        {"0.25", 0.25},        {"1.5s", 1.5},          {"-1e-3;", -0.001},    {"0x10", 0.0},
        {"inf", Inf},          {"-Infinity", -Inf},    {"nan", NaN},          {".5", 0.5},
        {"1e", 1.0},           {"+1", std::nullopt},   {" 1", std::nullopt},  {"", std::nullopt},
        {"1e400", std::nullopt}, {"-1e400", std::nullopt}, {"1e-400", std::nullopt}, {"x", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(same(numtext::parseDoublePrefix(text), expected));
    }
}
