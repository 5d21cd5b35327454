// Reading printed frequency tables back from their elements, and grouping the items of a page.
#include "host/output/html_tables.hpp"
#include "output/html_shape.hpp"

#include <cmath>
#include <deque>
#include <gtest/gtest.h>

namespace {

namespace h = hostk::out::html;
using hostk::testing::html::BodyRow;
using hostk::testing::html::FreqBlock;
using hostk::testing::html::InBatch;
using hostk::testing::html::Line;
using hostk::testing::html::Message;
using hostk::testing::html::StatisticsTable;

TEST(HtmlShape, TwoWayBlockGivesLabelsAndCellsButNotTheMargins) {
    // Each row is given as its label, its cell texts and its total. The totals 3 and 3.5 must not
    // turn up as a third value of their rows.
    const auto block = FreqBlock({"a", "b"}, {{"x", {"1", "2"}, "3"}, {"y", {" 3.50", "."}, "3.5"}}, false);
    const auto cells = h::ReadCrosstabBlock(block);
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->row_labels, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(cells->column_labels, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(cells->values.size(), 2U);
    EXPECT_EQ(cells->values[0], (std::vector<double>{1.0, 2.0}));
    // This row is compared cell by cell because it holds a NaN, which equals nothing, so comparing
    // whole vectors would fail.
    EXPECT_EQ(cells->values[1][0], 3.5);
    EXPECT_TRUE(std::isnan(cells->values[1][1])); // the missing value
}

TEST(HtmlShape, OneWayBlockHasNoRowLabels) {
    const auto cells =
        h::ReadCrosstabBlock(FreqBlock({"red", "blue", "green"}, {{"", {"4", "5", "6"}, "15"}}, true));
    ASSERT_TRUE(cells);
    // The single row is kept under an empty label, so a one-way table has the same rows-by-columns
    // shape as a two-way one.
    EXPECT_EQ(cells->row_labels, (std::vector<std::string>{""}));
    EXPECT_EQ(cells->column_labels, (std::vector<std::string>{"red", "blue", "green"}));
    EXPECT_EQ(cells->values[0], (std::vector<double>{4.0, 5.0, 6.0}));
}

TEST(HtmlShape, TablesWithoutSeparatedBodyRowsAreNotFrequencyBlocks) {
    EXPECT_FALSE(h::ReadCrosstabBlock(StatisticsTable()));
    hostk::out::Item no_rule = FreqBlock({"a"}, {{"x", {"1"}, "1"}}, false);
    // Elements of kind 3 are the rules. Without them nothing marks where the body begins and ends,
    // so the same block is no longer readable as a frequency table.
    std::erase_if(no_rule.elements, [](const hostk::out::Element& e) { return e.kind == 3; });
    EXPECT_FALSE(h::ReadCrosstabBlock(no_rule));
}

TEST(HtmlShape, NumbersFromCellTexts) {
    EXPECT_EQ(h::NumberFromCellText("  12.50"), 12.5);
    EXPECT_EQ(h::NumberFromCellText("-3"), -3.0);
    // A text counts as a number only when all of it is one: 12a gives NaN, not its leading 12.
    for (const char* text : {"", ".", "****", "12a", "Total"}) {
        EXPECT_TRUE(std::isnan(h::NumberFromCellText(text))) << text;
    }
}

TEST(HtmlShape, ColumnBlocksJoinSideBySideWhenTheirRowsAgree) {
    // A wide table is printed in blocks of columns, with the row totals in the last one: 8 = 1 + 2
    // + 5 and 13 = 3 + 4 + 6. The left block therefore has empty totals.
    const auto left =
        h::ReadCrosstabBlock(FreqBlock({"a", "b"}, {{"x", {"1", "2"}, ""}, {"y", {"3", "4"}, ""}}, false));
    const auto right = h::ReadCrosstabBlock(FreqBlock({"c"}, {{"x", {"5"}, "8"}, {"y", {"6"}, "13"}}, false));
    const auto joined = h::JoinBlocks({*left, *right});
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->column_labels, (std::vector<std::string>{"a", "b", "c"}));
    // Row y takes 3 and 4 from the left block and 6 from the right; the total 13 stays out.
    EXPECT_EQ(joined->values[1], (std::vector<double>{3.0, 4.0, 6.0}));

    // One row against the left block's two: the cells cannot be paired, so there is no joined
    // table, and neither is there one of no blocks.
    const auto other = h::ReadCrosstabBlock(FreqBlock({"c"}, {{"x", {"5"}, "8"}}, false));
    EXPECT_FALSE(h::JoinBlocks({*left, *other}));
    EXPECT_FALSE(h::JoinBlocks({}));
}

TEST(HtmlShape, TitleNamesLayersAndBlocksGroupIntoOneFigure) {
    const auto block = FreqBlock({"a"}, {{"x", {"1"}, "1"}}, false);
    std::deque<hostk::out::Item> items = {
        Message(0, 55, "Cases weighted by w"),
        Message(4, 8, "Frequencies"),
        Message(4, 6, "Rows: r   Columns: c"),
        Message(4, 56, "Layer: g = one"),
        Message(4, 61, ""),
        InBatch(block),
        Line("  "),
        InBatch(block), // a second column block of the same layer
        Line("  "),
        Message(4, 56, "Layer: g = two"),
        Message(4, 61, ""),
        Message(4, 16, "This layer is empty."),
        InBatch(StatisticsTable()), // ends the figure
        Message(4, 10, "Row percentages", 2),
    };
    // The sections point into items instead of holding copies, which is why the checks compare
    // addresses. The deque must outlive them.
    const auto sections = h::GroupItems(items);
    ASSERT_EQ(sections.size(), 2U);
    // Batch 1 gives three entries: the weighting note before the title, the figure built from
    // items 1 to 11, and the statistics table that ends it.
    ASSERT_EQ(sections[0].entries.size(), 3U);
    EXPECT_EQ(sections[0].entries[0].item, &items[0]);
    const auto& figure = sections[0].entries[1].figure;
    ASSERT_TRUE(figure);
    EXPECT_EQ(figure->kind, h::DisplayKind::Freq);
    EXPECT_EQ(figure->names, &items[2]);
    // Rows r, columns c and the layer variable g make three; the two layers are levels of one
    // factor.
    EXPECT_EQ(figure->factors, 3);
    ASSERT_EQ(figure->layers.size(), 2U);
    EXPECT_EQ(figure->layers[0].headings, (std::vector<const hostk::out::Item*>{&items[3]}));
    EXPECT_EQ(figure->layers[0].tables, (std::vector<const hostk::out::Item*>{&items[5], &items[7]}));
    EXPECT_EQ(figure->layers[1].headings, (std::vector<const hostk::out::Item*>{&items[9]}));
    // A layer without a table is still kept, with the message that explains it as its note.
    EXPECT_TRUE(figure->layers[1].tables.empty());
    EXPECT_EQ(figure->layers[1].notes, (std::vector<const hostk::out::Item*>{&items[11]}));
    EXPECT_EQ(sections[0].entries[2].item, &items[12]);
    EXPECT_EQ(sections[1].batch, 2);
    // A title opens a figure even when no table follows it.
    ASSERT_TRUE(sections[1].entries[0].figure);
    EXPECT_EQ(sections[1].entries[0].figure->kind, h::DisplayKind::Rowp);
}

TEST(HtmlShape, AFrequencyBlockWithoutATitleStaysASingleTable) {
    // The block is readable as a frequency table, but only a title starts a figure, so both items
    // stay entries of their own.
    std::deque<hostk::out::Item> items = {InBatch(FreqBlock({"a"}, {{"x", {"1"}, "1"}}, false)),
                                          Line("shown")};
    const auto sections = h::GroupItems(items);
    ASSERT_EQ(sections.size(), 1U);
    ASSERT_EQ(sections[0].entries.size(), 2U);
    EXPECT_FALSE(sections[0].entries[0].figure);
    EXPECT_EQ(sections[0].entries[1].item, &items[1]);
}

} // namespace
