// The layout rules: decimal tail, alignment pad, column width, value decimals, page columns, rules.
#include "korva/print/layout.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace korva::print {
namespace {

TEST(DecimalTail, CountsFromTheFirstPointToTheEnd) {
    EXPECT_EQ(DecimalTail("33.33"), 3);
    EXPECT_EQ(DecimalTail("100."), 1);
    EXPECT_EQ(DecimalTail("."), 1);
    EXPECT_EQ(DecimalTail("1.2.3"), 4);
    EXPECT_EQ(DecimalTail("345"), 0);
    EXPECT_EQ(DecimalTail(""), 0);
}

TEST(AlignmentPad, KeepsPointsAndUnitsUnderEachOther) {
    EXPECT_EQ(AlignmentPad("33.33", 2), 0); // all decimals
    EXPECT_EQ(AlignmentPad("100", 2), 3);   // no point in a column of 2 decimals
    EXPECT_EQ(AlignmentPad("2.5", 2), 1);
    EXPECT_EQ(AlignmentPad(".", 2), 2);   // the missing value
    EXPECT_EQ(AlignmentPad("17", -1), 0); // unweighted counts
}

struct WidthCase {
    int32_t longest_label;
    std::vector<double> counts;
    bool wide;
    int32_t decimals;
    int32_t width;
};

class ColumnWidthTest : public testing::TestWithParam<WidthCase> {};

TEST_P(ColumnWidthTest, FollowsLabelsAndCounts) {
    const WidthCase& c = GetParam();
    EXPECT_EQ(ColumnWidth(c.longest_label, c.counts.data(), static_cast<int32_t>(c.counts.size()), c.wide,
                          c.decimals),
              c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnWidthTest,
    testing::Values(WidthCase{3, {1, 2, 999999}, false, 2, 5}, // short labels, counts below 1000000
                    WidthCase{5, {1234567}, false, 2, 6},      // seven digits
                    WidthCase{12, {1}, false, 2, 12},          // a label cut at 12 characters
                    WidthCase{7, {1, 2}, false, 2, 7},         // the label decides
                    WidthCase{5, {1, 2}, true, 2, 6},          // four digits and two decimals
                    WidthCase{5, {0.05, 0}, true, 0, 5},       // small counts still leave four digits
                    WidthCase{5, {123456}, true, 3, 8},        // five digits and three decimals
                    WidthCase{5, {1}, true, 10, 12},           // the width stops at 12
                    WidthCase{5, {0, 0.5, 5}, false, 2, 5}));  // counts of one digit

TEST(ValueDecimals, FitTheWidth) {
    // Width 12 from decimals 10 and 13 (ColumnWidth caps at 12): 10 stays, 13 becomes 8.
    const double counts[] = {1};
    EXPECT_EQ(ColumnWidth(5, counts, 1, true, 10), 12);
    EXPECT_EQ(ColumnWidth(5, counts, 1, true, 13), 12);
    EXPECT_EQ(ValueDecimals(10, 12), 10);
    EXPECT_EQ(ValueDecimals(13, 12), 8);
    EXPECT_EQ(ValueDecimals(2, 5), 2);
}

TEST(PageColumns, PerWidthOnBothPages) {
    const int32_t wide[] = {21, 16, 13, 11, 9, 8, 7, 6};
    const int32_t narrow[] = {12, 9, 7, 6, 4, 4, 3, 2};
    for (int32_t width = 5; width <= 12; ++width) {
        EXPECT_EQ(PageColumns(width, false), wide[width - 5]) << width;
        EXPECT_EQ(PageColumns(width, true), narrow[width - 5]) << width;
    }
}

TEST(RuleText, CornersUnderTheSeparators) {
    // Width 5, two columns: separators at 7 and 7 + 1 + 2 * 6 + 1 = 21.
    const std::string rule = RuleText(5, 2);
    EXPECT_EQ(rule, "       +-------------+");
    EXPECT_EQ(rule.find('+'), 7u);
    EXPECT_EQ(rule.rfind('+'), 21u);
}

} // namespace
} // namespace korva::print
