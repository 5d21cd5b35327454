// choll, HOLL_EX and the text helpers.
#include "host/output/fixture.hpp"
#include "missing.hpp"
#include "output/text_format.hpp"

#include <array>
#include <cstring>
#include <string>

namespace {

struct CholCase {
    double value;
    int32_t width;
    int32_t decimals;
    const char* expected;
};

class CholTest : public ::testing::TestWithParam<CholCase> {};

TEST_P(CholTest, FormatsWithinWidth) {
    const CholCase& c = GetParam();
    std::array<char, 64> out{};
    out.fill('#');
    choll(c.value, c.width, c.decimals, out.data());
    EXPECT_STREQ(out.data(), c.expected);

    // HOLL_EX: the same text right-aligned in exactly width characters, nothing written after them.
    out.fill('#');
    HOLL_EX(&c.value, &c.width, &c.decimals, out.data());
    const std::string text(c.expected);
    EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(c.width)),
              std::string(static_cast<std::size_t>(c.width) - text.size(), ' ') + text);
    EXPECT_EQ(out[static_cast<std::size_t>(c.width)], '#');
}

INSTANTIATE_TEST_SUITE_P(Values, CholTest,
                         ::testing::Values(CholCase{345, 5, -1, "345"}, // whole count, no point
                                           CholCase{2.5, 5, -1, "2"},   // rounds half to even, as printf does
                                           CholCase{7, 5, 0, "7"},      // 0 decimals, no point
                                           CholCase{1.0 / 3, 6, 2, "0.33"},      //
                                           CholCase{-0.125, 6, 2, "-0.12"},      // negative
                                           CholCase{-0.001, 6, 2, "0.00"},       // no minus sign on a zero
                                           CholCase{hostk::kMissing, 5, 2, "."}, // the missing value
                                           CholCase{12345.678, 7, 2, "12345.7"}, // too wide: fewer decimals
                                           CholCase{99999.6, 5, 2, "1e+5"},      // rounds up past the width
                                           CholCase{1234567, 5, -1, "1e+6"},     // too wide: scientific
                                           CholCase{1234567, 6, -1, "1.2e+6"},   //
                                           CholCase{123, 1, -1, "*"}));          // nothing fits

TEST(TextHelpers, CvnameWritesTwoConsecutiveNames) {
    std::array<char, 32> buffer{};
    int32_t first = 0;
    int32_t second = 0;
    CVNAME("age         ", buffer.data(), &first);
    CVNAME("sex         ", buffer.data() + first, &second);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 4);
    EXPECT_EQ(std::string(buffer.data(), 8), std::string("age\0sex\0", 8));
}

TEST(TextHelpers, BlankAndJustify) {
    char text[] = "  ab c  ";
    const int32_t length = 8;
    LJSTR_EX(text, &length);
    EXPECT_STREQ(text, "ab c    ");
    int32_t count = -1;
    EXPECT_EQ(NBLANK_EX(text, &length, &count), 4);
    EXPECT_EQ(count, 4);

    char blanks[] = "xxxx";
    const int32_t four = 4;
    CHBLNK_EX(blanks, &four);
    EXPECT_EQ(NBLANK_EX(blanks, &four, &count), 0);
    NULLIFY_EX(blanks, &four);
    EXPECT_EQ(sys_strlen_ex(blanks), 0);
}

} // namespace

TEST(EscapeControls, ShowsEveryControlCharacterAndLeavesTheRest) {
    using hostk::out::EscapeControls;
    const std::array<std::pair<std::string, std::string>, 7> cases = {{
        {"plain text", "plain text"},
        {"tab\tstays", "tab\tstays"},
        {"\x1b[2Jwiped", "\\x1B[2Jwiped"},          // clear the screen
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07"}, // set the window title
        {"a\rb\x7f", "a\\x0Db\\x7F"},               // carriage return, DEL
        {"C1 \xc2\x9b"
         "2J",
         "C1 \\xC2\\x9B2J"},                                  // CSI as a UTF-8 C1 control
        {"\xc2\xa0 Z\xc3\xbcrich", "\xc2\xa0 Z\xc3\xbcrich"}, // other non-ASCII text is left alone
    }};
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(EscapeControls(text), shown) << text;
    }
}

TEST(WrapLabel, BreaksAtBlanksThenAfterHyphensThenAtTheWidth) {
    using hostk::out::WrapLabel;
    using Lines = std::vector<std::string>;
    const std::array<std::tuple<std::string, int32_t, Lines>, 8> cases = {{
        {"Secondary", 12, {"Secondary"}},                                 // fits: one line
        {"  Twelve chars  ", 12, {"Twelve chars"}},                       // blanks around do not count
        {"Primary school or less", 12, {"Primary", "school or", "less"}}, // at blanks
        {"Saint-Rémy-de-Provence", 12, {"Saint-Rémy-", "de-Provence"}},   // after the last hyphen that fits
        {"Llanfairpwllgwyngyll", 8, {"Llanfair", "pwllgwyn", "gyll"}},    // a long word where the width ends
        {"東京都 (Tōkyō-to)", 6, {"東京都", "(Tōkyō", "-to)"}},           // wide letters take two columns
        {"東京都", 5, {"東京", "都"}},                                    // a wide letter is never split
        {"Any label at all", 0, {"Any label at all"}},                    // no width: whole
    }};
    for (const auto& [text, width, lines] : cases) {
        EXPECT_EQ(WrapLabel(text, width), lines) << text << " in " << width;
    }
}
