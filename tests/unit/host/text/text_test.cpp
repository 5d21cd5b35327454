// The kernel's text helpers: ASCII case, trimming, UTF-8 checks and cuts, numbers from text.
#include "text/text.hpp"

#include <gtest/gtest.h>
#include <string_view>
#include <utility>

namespace hostk::text {
namespace {

using namespace std::string_literals;

TEST(Text, AsciiCaseLeavesOtherBytesAlone) {
    EXPECT_EQ(UpperAscii("age_Grp1 \xC3\xA9"), "AGE_GRP1 \xC3\xA9");
    EXPECT_TRUE(EqualsIgnoreCase("Region", "rEGION"));
    EXPECT_FALSE(EqualsIgnoreCase("Region", "Regio"));
    EXPECT_FALSE(EqualsIgnoreCase("\xC3\xA9", "\xC3\x89")); // not ASCII: compared as they are
}

TEST(Text, Trims) {
    EXPECT_EQ(TrimBlanks(" \t 2.5\t "), "2.5");
    EXPECT_EQ(TrimBlanks(" \r"), "\r");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    EXPECT_EQ(TrimPadding("name  \0\0 "s), "name");
    EXPECT_EQ(TrimPadding(" a\0b \0"s), " a\0b"s);
    EXPECT_EQ(TrimStart("  x ", " "), "x ");
    EXPECT_EQ(TrimEnd("  ", " "), "");
    EXPECT_EQ(UntilNul("ab\0cd"s), "ab");
    EXPECT_EQ(UntilNul("abc"), "abc");
}

TEST(Text, FitUtf8NeverSplitsASequence) {
    const std::string_view euro = "a\xE2\x82\xAC"; // a and a three-byte letter
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {9, 4}};
    for (const auto& [width, fit] : cases) {
        EXPECT_EQ(FitUtf8(euro, width), fit) << width;
    }
}

TEST(Text, ValidUtf8) {
    const std::pair<const char*, bool> cases[] = {
        {"plain", true},
        {"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"Z\xFCrich", false},            // ISO-8859-1
        {"\xC3", false},                 // cut short
        {"\x80", false},                 // a lone continuation byte
        {"\xC0\xAF", false},             // overlong
        {"\xE0\x80\xAF", false},         // overlong
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},     // past U+10FFFF
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"\xF8\x88\x80\x80\x80", false}, // five bytes
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(ValidUtf8(text), valid) << text;
    }
}

TEST(Text, ParseNumberIsLocaleFreeAndStrict) {
    double v = 0.0;
    EXPECT_TRUE(ParseNumber("2.5", v));
    EXPECT_EQ(v, 2.5);
    EXPECT_TRUE(ParseNumber("1e-3", v));
    for (const char* bad : {"2,5", "inf", "nan", "1.2.3", "0x10", "+-1", "-", "1e999", "12abc"}) {
        EXPECT_FALSE(ParseNumber(bad, v)) << bad;
    }
}

} // namespace
} // namespace hostk::text
