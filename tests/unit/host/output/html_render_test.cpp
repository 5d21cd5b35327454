// The HTML page of a session: one HTML table per host table, charts beside frequency tables, escaping.
#include "host/output/html_tables.hpp"
#include "output/render.hpp"

#include <deque>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using hostk::testing::html::BodyRow;
using hostk::testing::html::FreqBlock;
using hostk::testing::html::InBatch;
using hostk::testing::html::Message;
using hostk::testing::html::StatisticsTable;

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

std::string Page(const std::deque<hostk::out::Item>& items) {
    std::ostringstream out;
    hostk::out::RenderHtml(out, items);
    return out.str();
}

TEST(HtmlRender, HostileLabelsStayText) {
    const auto two_way =
        FreqBlock({"<img src=x", "Tom & Jerry"},
                  {{"<script>aler", {"1", "0"}, "1"}, {"A&B \"q\" <i>", {"0", "1"}, "1"}}, false);
    const std::deque<hostk::out::Item> items = {
        Message(0, 70, "BY group: g = <script>x</script>"), Message(4, 8, "Frequencies"),
        Message(4, 6, "Rows: <b>   Columns: c"), Message(4, 61, ""), InBatch(two_way)};
    const std::string page = Page(items);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("<th scope=\"row\">&lt;script&gt;aler</th>"), std::string::npos);
    EXPECT_NE(page.find("<th scope=\"row\">A&amp;B &quot;q&quot; &lt;i&gt;</th>"), std::string::npos);
    EXPECT_NE(page.find("Rows: &lt;b&gt;"), std::string::npos);
    EXPECT_NE(page.find("<h2 class=\"group\">BY group: g = &lt;script&gt;x&lt;/script&gt;</h2>"),
              std::string::npos);
    EXPECT_NE(page.find("Content-Security-Policy"), std::string::npos);
}

TEST(HtmlRender, TablesBecomeHtmlTablesWithChartsBesideFrequencyTables) {
    auto two_way = FreqBlock({"a", "b"}, {{"x", {"5", "1"}, "6"}, {"y", {"1", "5"}, "6"}}, false);
    for (hostk::out::Element& e : two_way.elements) {
        if (e.row == 2 && e.column == 2 && e.kind == 0) {
            e.width -= 2; // sent with an alignment pad of 2, as a value without its decimals
        }
    }
    const auto one_way = FreqBlock({"a", "b", "c"}, {{"", {"4", "5", "6"}, "15"}}, true);
    const std::deque<hostk::out::Item> items = {Message(4, 8, "Frequencies"),
                                                Message(4, 6, "Rows: r   Columns: c"),
                                                Message(4, 61, ""),
                                                InBatch(two_way),
                                                InBatch(StatisticsTable()),
                                                Message(4, 8, "Frequencies", 2),
                                                Message(4, 5, "Variable: c", 2),
                                                Message(4, 61, "", 2),
                                                InBatch(one_way, 2),
                                                Message(4, 10, "Row percentages", 2),
                                                Message(4, 6, "Rows: r   Columns: c", 2),
                                                Message(4, 61, "", 2),
                                                InBatch(two_way, 2)}; // not a FREQ table: no chart
    const std::string page = Page(items);
    EXPECT_EQ(Occurrences(page, "<table>"), 4U);
    EXPECT_EQ(Occurrences(page, "<svg class=\"mosaic\""), 1U);
    EXPECT_EQ(Occurrences(page, "<svg class=\"bars\""), 1U);
    EXPECT_EQ(Occurrences(page, "<section class=\"command\">"), 2U);
    // The two-way table: a header row, two body rows and the totals line after the bottom rule.
    EXPECT_NE(page.find("<thead><tr><th scope=\"col\"></th><th scope=\"col\" class=\"n bar-left\">a</th>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><th scope=\"row\">x</th><td class=\"n bar-left\">5</td><td class=\"n\">1</td>"
                        "<td class=\"n bar-left\">6</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("<td class=\"n p2\">5</td>"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"total first-total\"><th scope=\"row\">Total</th>"), std::string::npos);
    // Numbers of the statistics table are formatted with their decimals.
    EXPECT_NE(page.find("<td class=\"n\">0.22</td>"), std::string::npos);
}

} // namespace

namespace {

// Tables the module does not send but the model can hold: rules alone, and a session whose batches come
// back (two sheets of one name in a workbook). Each renders without reading outside what it holds.
TEST(HtmlRender, ATableOfRulesAloneAndRepeatedBatchesRender) {
    hostk::out::Item rules;
    rules.kind = hostk::out::ItemKind::Table;
    rules.batch = 1;
    for (const int32_t row : {0, 2}) {
        hostk::out::Element rule;
        rule.kind = 3;
        rule.row = row;
        rule.width = 10;
        rule.text = "----------";
        rules.elements.push_back(rule);
    }
    const std::deque<hostk::out::Item> items = {rules, hostk::testing::html::Line("two", 2),
                                                hostk::testing::html::Line("one again", 1)};
    EXPECT_NE(Page(items).find("</html>"), std::string::npos);
    std::ostringstream book;
    hostk::out::RenderWorkbook(book, items);
    EXPECT_TRUE(book.str().starts_with("PK")); // a zip archive: the workbook was written whole
}

} // namespace
