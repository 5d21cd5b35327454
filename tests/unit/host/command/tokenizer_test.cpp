// The command-line operations: words, variable lists and their stopping words, numbers.
#include "catalogue_numbers.hpp"
#include "command/command_line.hpp"
#include "host/data/data_test_util.hpp"

#include <gtest/gtest.h>

namespace hostk::data {
namespace {

// Sets a command line and takes it apart with WORD_SYS_EX, DNUM_EX and IREAD_EX. They share one
// reading position, each going on where the last one stopped, so the order of calls within a test
// matters. Words come back padded with blanks to kWidth characters. Buffers start full of '#', so
// a byte that was not written shows up in the comparison.
constexpr int32_t kWidth = 12;

std::string Word() {
    std::string buffer(40, '#');
    WORD_SYS_EX(buffer.data(), &kWidth);
    return buffer.substr(0, kWidth);
}

struct ReadResult {
    std::vector<int32_t> vars;
    std::string buffer;
};

// list has 256 places, so max_count must not be larger. count starts at -1 so that an operation
// that leaves it unset cannot pass for one that found an empty list.
ReadResult Read(int32_t max_count) {
    std::vector<int32_t> list(256, 0);
    std::string buffer(3072, '#');
    int32_t count = -1;
    const int32_t text_length = 3072;
    const int32_t one = 1;
    const int32_t zero = 0;
    int32_t r = IREAD_EX(buffer.data(), list.data(), &max_count, &kWidth, &text_length, &count, &one, &zero);
    EXPECT_EQ(r, count);
    // Cuts off the unused zeros, so the list compares equal to the expected numbers alone.
    list.resize(static_cast<std::size_t>(count));
    return {list, buffer.substr(0, kWidth)};
}

class CommandLineTest : public ::testing::Test {
  protected:
    // Variables are numbered from 1 in column order: age 1, sex 2, Region 3, income_band 4, w 5.
    void SetUp() override { hostk::test::Use("age,sex,Region,income_band,w\n1,2,3,4,5\n"); }
};

TEST_F(CommandLineTest, WordsAreSplitAndFolded) {
    // Blanks and commas only separate words, while "/" and "*" are words of their own.
    SetCommandLine("  list,Missing/con=0.95*a_very_long_option_word ");
    EXPECT_EQ(Word(), "LIST        ");
    EXPECT_EQ(Word(), "MISSING     ");
    EXPECT_EQ(Word(), "/           ");
    EXPECT_EQ(Word(), "CON         ");
    int32_t status = -1; // the "=" before a number is taken with it
    EXPECT_EQ(DNUM_EX(&kWidth, &status), 0.95);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Word(), "*           ");
    EXPECT_EQ(INQEOL_EX(), 0);
    // The long word is cut to 12 characters and its remainder is dropped, so the line is at its
    // end afterwards.
    EXPECT_EQ(Word(), "A_VERY_LONG_");
    EXPECT_NE(INQEOL_EX(), 0);
    EXPECT_EQ(Word(), "            ");
    EXPECT_EQ(DNUM_EX(&kWidth, &status), 0.0);
    EXPECT_EQ(status, 1);
}

// A failed number read uses up nothing: "abc" is still the next word, and so is the "=" in front
// of LIST.
TEST_F(CommandLineTest, DnumLeavesAWordThatIsNoNumber) {
    SetCommandLine("abc 12");
    int32_t status = 0;
    DNUM_EX(&kWidth, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Word(), "ABC         ");
    EXPECT_EQ(DNUM_EX(&kWidth, &status), 12.0);
    EXPECT_EQ(status, 0);
    SetCommandLine("= LIST");
    DNUM_EX(&kWidth, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Word(), "=           ");
}

TEST_F(CommandLineTest, VariableListsStopAtWordsThatAreNoNames) {
    struct Row {
        const char* line;
        int32_t max_count;
        std::vector<int32_t> vars;
        const char* left; // the word left in the buffer
        bool at_end;      // nothing left after it
    };
    // The word that stops a list lands in the buffer with its case kept. "sex to income_band"
    // stands for 2, 3, 4; with room for two, 2 and 3 are returned, income_band is left in the
    // buffer and the line is at its end.
    const std::vector<Row> rows = {
        {"AGE sex", 256, {1, 2}, "            ", true},
        {"age * region", 256, {1}, "*           ", false},
        {"age sex / LIST", 256, {1, 2}, "/           ", false},
        {"age 12 sex", 256, {1}, "12          ", false},
        {"= age", 256, {}, "=           ", false},
        {"", 256, {}, "            ", true},
        {"sex age region", 1, {2}, "age         ", false},
        {"age TO region w", 256, {1, 2, 3, 5}, "            ", true},
        {"sex to income_band", 2, {2, 3}, "income_band ", true},
    };
    for (const Row& row : rows) {
        SetCommandLine(row.line);
        ReadResult r = Read(row.max_count);
        EXPECT_EQ(r.vars, row.vars) << row.line;
        EXPECT_EQ(r.buffer, row.left) << row.line;
        EXPECT_EQ(INQEOL_EX() != 0, row.at_end) << row.line;
    }
}

TEST_F(CommandLineTest, UnknownNameIsReportedAndEndsTheList) {
    SetCommandLine("age height sex");
    std::vector<int32_t> list(4, 0);
    NameListResult r = ReadVariableNames(CommandLine(), Current(), list.data(), 4);
    // Only age was stored; reading stops at height, so sex is never looked up.
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.error, catalogue::kErrUnknownVariable);
    EXPECT_EQ(r.error_text, "height");
    // Through the operation: the list so far is returned and the bad word stands in the buffer.
    SetCommandLine("age height sex");
    ReadResult op = Read(4);
    EXPECT_EQ(op.vars, (std::vector<int32_t>{1}));
    EXPECT_EQ(op.buffer, "height      ");
    // region is variable 3 and age is 1: a range that runs backwards is refused.
    SetCommandLine("region TO age");
    r = ReadVariableNames(CommandLine(), Current(), list.data(), 4);
    EXPECT_EQ(r.error, catalogue::kErrNotAVariableList);
}

// Only the first 12 characters count: the zero goes in after "LIST", and "rest" beyond the width
// plays no part. The blank text has 13 characters, one more than the width.
TEST(NullTerm, EndsAfterTheLastNonBlank) {
    std::string text = "LIST        rest";
    const int32_t width = 12;
    NULLTERM_EX(text.data(), &width);
    EXPECT_STREQ(text.c_str(), "LIST");
    std::string blank(13, ' ');
    NULLTERM_EX(blank.data(), &width);
    EXPECT_STREQ(blank.c_str(), "");
}

} // namespace
} // namespace hostk::data
