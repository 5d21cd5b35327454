// The charts of the HTML page: mosaic geometry and residual shading against worked values, escaping,
// and the error bars of the bar chart.
#include "output/html_chart.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace h = hostk::out::html;

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(HtmlChart, ShadesByTheStandardizedResidual) {
    const struct {
        double residual;
        h::Shade shade;
    } cases[] = {{0.0, h::Shade::Neutral}, {1.99, h::Shade::Neutral},     {-1.99, h::Shade::Neutral},
                 {2.0, h::Shade::Above},   {3.99, h::Shade::Above},       {4.0, h::Shade::StrongAbove},
                 {-2.0, h::Shade::Below},  {-4.0, h::Shade::StrongBelow}, {-40.0, h::Shade::StrongBelow}};
    for (const auto& c : cases) {
        EXPECT_EQ(h::ShadeOf(c.residual), c.shade) << c.residual;
    }
}

TEST(HtmlChart, MosaicTilesFollowTheRowSharesAndTheResiduals) {
    // 30 10 / 10 30: every expected count is 20, residuals +-10 / sqrt(20) = +-2.2361.
    const auto tiles = h::MosaicTiles({{30, 10}, {10, 30}});
    ASSERT_EQ(tiles.size(), 4U);
    EXPECT_DOUBLE_EQ(tiles[1].x, 0.75);
    EXPECT_DOUBLE_EQ(tiles[1].width, 0.25);
    EXPECT_DOUBLE_EQ(tiles[2].y, 0.5);
    EXPECT_DOUBLE_EQ(tiles[2].height, 0.5);
    EXPECT_NEAR(tiles[0].residual, 2.2360680, 1e-7);
    EXPECT_NEAR(tiles[1].residual, -2.2360680, 1e-7);

    // 6 0 / 0 0 / 2 2: the empty row has no tiles; e(1,1) = 4.8, e(1,2) = 1.2, e(3,2) = 0.8.
    const auto uneven = h::MosaicTiles({{6, 0}, {0, 0}, {2, 2}});
    ASSERT_EQ(uneven.size(), 4U);
    EXPECT_EQ(uneven[2].row, 2U);
    EXPECT_DOUBLE_EQ(uneven[2].y, 0.6);
    EXPECT_DOUBLE_EQ(uneven[2].height, 0.4);
    EXPECT_DOUBLE_EQ(uneven[3].row_share, 0.5);
    EXPECT_NEAR(uneven[0].residual, 0.5477226, 1e-7);
    EXPECT_NEAR(uneven[1].residual, -1.0954451, 1e-7);
    EXPECT_NEAR(uneven[3].residual, 1.3416408, 1e-7);
}

TEST(HtmlChart, NoChartOfUnusableCountsOrOfTooManyLevels) {
    const double nan = std::nan("");
    for (const auto& counts : std::vector<std::vector<std::vector<double>>>{
             {}, {{0, 0}, {0, 0}}, {{1, -1}, {2, 3}}, {{1, nan}, {2, 3}}, {{1, 2}, {3}}}) {
        EXPECT_TRUE(h::MosaicTiles(counts).empty());
    }
    EXPECT_EQ(h::MosaicSvg(h::Crosstab{{"a", "b"}, {"x", "y"}, {{0, 0}, {0, 0}}}), "");
    // More rows than the plot has pixels for (the gaps between them alone fill it): no chart, rather than
    // strips of negative height (a million-row table's mosaic took 1.4 GB).
    h::Crosstab many;
    many.column_labels = {"x", "y"};
    for (int r = 0; r < 200; ++r) {
        many.row_labels.push_back(std::to_string(r));
        many.values.push_back({1.0, 2.0});
    }
    EXPECT_EQ(h::MosaicSvg(many), "");
    many.row_labels.resize(80);
    many.values.resize(80);
    EXPECT_NE(h::MosaicSvg(many), "");
    // A bar a level up to a thousand levels; past that no bar chart (a million-level table's took 233 MB).
    h::Crosstab levels;
    levels.row_labels = {""};
    levels.values.assign(1, std::vector<double>(1001, 1.0));
    for (int c = 0; c < 1001; ++c) {
        levels.column_labels.push_back(std::to_string(c));
    }
    EXPECT_EQ(h::BarSvg(levels, nullptr, ""), "");
    levels.values.front().pop_back();
    levels.column_labels.pop_back();
    EXPECT_NE(h::BarSvg(levels, nullptr, ""), "");
}

TEST(HtmlChart, MosaicTextsAreEscaped) {
    const h::Crosstab counts{{"<script>aler", "A&B \"q\""}, {"<i>", "x'y"}, {{50, 0}, {0, 50}}};
    const std::string svg = h::MosaicSvg(counts);
    EXPECT_EQ(Occurrences(svg, "<rect"), 4U + 5U);            // the tiles and the legend's swatches
    EXPECT_EQ(Occurrences(svg, "fill=\"#2166ac\""), 2U + 1U); // residual 5 on the diagonal, and its swatch
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find("<i>"), std::string::npos);
    EXPECT_NE(svg.find("&lt;script&gt;aler"), std::string::npos);
    EXPECT_NE(svg.find("A&amp;B &quot;q&quot;"), std::string::npos);
    EXPECT_NE(svg.find("x&#39;y"), std::string::npos);
}

TEST(HtmlChart, BarsCarryTheIntervalsOnlyWhenTheyMatch) {
    const h::Crosstab counts{{""}, {"a", "b", "c", "d"}, {{10, 20, 30, 40}}};
    const h::Crosstab limits{
        {"", ""}, {"a", "b", "c", "d"}, {{19.5, 31.37, 42.27, 52.56}, {3.67, 10.73, 18.81, 27.54}}};
    const std::string with = h::BarSvg(counts, &limits, "95% <intervals>");
    EXPECT_EQ(Occurrences(with, "class=\"bar\""), 4U);
    EXPECT_EQ(Occurrences(with, "class=\"interval\""), 4U);
    EXPECT_NE(with.find("a: 10 (10.0%), interval 3.67 to 19.50"), std::string::npos); // total 100: counts = %
    EXPECT_NE(with.find("Error bars: 95% &lt;intervals&gt;"), std::string::npos);

    h::Crosstab other = limits;
    other.column_labels[3] = "e";
    EXPECT_EQ(Occurrences(h::BarSvg(counts, &other, "x"), "class=\"interval\""), 0U);
    EXPECT_EQ(Occurrences(h::BarSvg(counts, nullptr, ""), "class=\"bar\""), 4U);
    EXPECT_EQ(h::BarSvg(h::Crosstab{{""}, {"a"}, {{0}}}, nullptr, ""), "");
}

} // namespace
