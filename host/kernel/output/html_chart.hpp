// Charts of the HTML page, as inline SVG made from the numbers of a printed frequency table: a mosaic of
// the row percentages of a two-way table, its tiles shaded by the standardized residual, and a bar chart
// of the counts of a one-way table with its confidence intervals as error bars.
//
// Owner: host kernel output. Callers: render_html.cpp and the tests. Every text put into a chart is
// escaped (EscapeHtml).
#pragma once

#include "output/html_shape.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace hostk::out::html {

//! text with <, >, &, " and ' written as character references, and control characters (other than tab,
//! line feed and carriage return) as U+FFFD: safe as element content and inside quoted attributes.
std::string EscapeHtml(std::string_view text);

//! The shading classes of a standardized residual r: below -4, -4 to -2, -2 to 2, 2 to 4, 4 and above.
enum class Shade { StrongBelow, Below, Neutral, Above, StrongAbove };
Shade ShadeOf(double residual);

//! One tile of a mosaic in the unit square: the rows are strips stacked from the top, each as high as its
//! share of the total; a row is cut from the left into its cells, each as wide as its share of the row.
struct Tile {
    std::size_t row = 0;
    std::size_t column = 0;
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    double count = 0.0;
    double row_share = 0.0; //!< count / row total (0 when the row total is 0)
    double residual = 0.0;  //!< (count - e) / sqrt(e), e = row total x column total / total; 0 when e is 0
};

//! The tiles of a table of counts, row by row; empty when a count is negative or not a number, or when
//! the total is not positive. Rows with a total of 0 get no tiles.
std::vector<Tile> MosaicTiles(const std::vector<std::vector<double>>& counts);

//! A mosaic of the counts as an SVG element with its legend; empty when MosaicTiles is empty.
std::string MosaicSvg(const Crosstab& counts);

//! A bar chart of the counts of a one-way table (the first body row). intervals, when given, holds the
//! upper and the lower limits in percent of the total (two body rows of the same columns) and caption
//! names them under the chart. Empty when a count is negative or not a number or the total is not
//! positive.
std::string BarSvg(const Crosstab& counts, const Crosstab* intervals, std::string_view caption);

} // namespace hostk::out::html
