// The SVG charts of the HTML page.
#include "output/html_chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace hostk::out::html {

namespace {

// Nothing here measures a font, so each decision about cutting, slanting or leaving out a text
// rests on this estimate. A larger value cuts labels earlier; a smaller one lets them run past
// their tile or slot.
constexpr double kCharWidth = 6.2; //!< average advance of a character of the 10.5 px chart font
constexpr double kChartWidth = 560.0;
constexpr std::size_t kMostBars = 1000; //!< bars of at least 22 px each: 22000 px

struct ShadeStyle {
    Shade shade;
    const char* fill;
    const char* ink; //!< colour of a text on the fill
    const char* label;
};

// The order is that of the legend, left to right, and StyleOf falls back to index 2, so the
// neutral entry must stay in the middle. The labels go into the SVG without EscapeHtml and must
// therefore hold no markup characters.
constexpr std::array<ShadeStyle, 5> kShades{{
    {Shade::StrongAbove, "#2166ac", "#ffffff", "4 and above"},
    {Shade::Above, "#92c5de", "#1a1a1a", "2 to 4"},
    {Shade::Neutral, "#eeeeee", "#1a1a1a", "\u22122 to 2"},
    {Shade::Below, "#f4a582", "#1a1a1a", "\u22124 to \u22122"},
    {Shade::StrongBelow, "#b2182b", "#ffffff", "below \u22124"},
}};

const ShadeStyle& StyleOf(Shade shade) {
    for (const ShadeStyle& s : kShades) {
        if (s.shade == shade) {
            return s;
        }
    }
    return kShades[2];
}

//! The count of characters (code points) of a UTF-8 text.
double Chars(std::string_view text) {
    // Continuation bytes of UTF-8 have the top bits 10, so counting the bytes without that pattern
    // counts code points. The cast keeps the mask away from a negative char.
    return static_cast<double>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

//! At most width pixels of text, cut with an ellipsis; empty when not even two characters fit.
std::string Fit(std::string_view text, double width) {
    // For a width of 40 px, 40 / 6.2 is 6.45, so room is 6. A text of 8 ASCII letters is then cut
    // to 5 letters and the ellipsis. The max with 0 matters because callers pass tile widths less
    // a margin, which can be negative, and a negative double must not be converted to size_t.
    const auto room = static_cast<std::size_t>(std::max(0.0, std::floor(width / kCharWidth)));
    if (Chars(text) <= static_cast<double>(room)) {
        return std::string(text);
    }
    if (room < 3) {
        return {};
    }
    // One place is kept for the ellipsis. The index is in range: the text has more than room
    // characters, hence more than room bytes. As cut counts bytes, a text with multi-byte
    // characters comes out shorter than room, never longer.
    std::size_t cut = room - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
        --cut; // never inside a UTF-8 sequence
    }
    return std::string(text.substr(0, cut)) + "\u2026";
}

std::string Num(double v) {
    return fmt::format("{:.1f}", v);
}

std::string Count(double v) {
    // Whole numbers print without decimals and others with two: 12 gives 12, and 12.5 gives 12.50.
    // Weighted tables can thus show fractions while plain counts stay short.
    return v == std::floor(v) && std::fabs(v) < 1e15 ? fmt::format("{:.0f}", v) : fmt::format("{:.2f}", v);
}

//! A step of 1, 2 or 5 times a power of ten that cuts [0, top] into at most about five parts.
double TickStep(double top) {
    // top must be positive, since the logarithm of 0 has no finite value. For top = 230, raw is 46
    // and power is 10; 10 and 20 are too small, so the step is 50. For top = 37, raw is 7.4 and
    // power is 1; even 5 is too small, so the last line returns 10.
    const double raw = top / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10.0 * power;
}

bool UsableCounts(const std::vector<double>& row) {
    // An infinity or NaN fails isfinite, so a missing cell, which the table reader turns into NaN,
    // suppresses the whole chart. An empty row passes, and callers have to deal with that case
    // themselves.
    return std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v) && v >= 0.0; });
}

} // namespace

std::string EscapeHtml(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    // A single pass over the source characters means that the ampersands of the references added
    // here are not escaped again. Escape a text just once, and only after Fit has cut it, or the
    // cut could fall inside a reference.
    for (char c : text) {
        switch (c) {
        case '<':
            s += "&lt;";
            break;
        case '>':
            s += "&gt;";
            break;
        case '&':
            s += "&amp;";
            break;
        case '"':
            s += "&quot;";
            break;
        case '\'':
            s += "&#39;";
            break;
        default:
            // Without the cast, the bytes of multi-byte UTF-8 characters would be negative where
            // char is signed and would be replaced as control characters.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                s += "&#xFFFD;";
            } else {
                s += c;
            }
        }
    }
    return s;
}

// The outer limit of each side is tested before the inner one, because a residual of 5 also
// satisfies the test for 2. A NaN fails each comparison and ends as Neutral.
Shade ShadeOf(double residual) {
    if (residual >= 4.0) {
        return Shade::StrongAbove;
    }
    if (residual >= 2.0) {
        return Shade::Above;
    }
    if (residual <= -4.0) {
        return Shade::StrongBelow;
    }
    if (residual <= -2.0) {
        return Shade::Below;
    }
    return Shade::Neutral;
}

// The first pass checks the shape and sums the margins, the second lays out the tiles, since each
// height and residual needs the final totals. Example: rows {30, 10} and {20, 40} have row totals
// 40 and 60, column totals 50 and 50, and total 100. The first tile is 0.75 wide and 0.4 high; its
// expected count is 20 and its residual 10 / sqrt(20) = 2.24, so ShadeOf gives Above.
std::vector<Tile> MosaicTiles(const std::vector<std::vector<double>>& counts) {
    if (counts.empty() || !std::all_of(counts.begin(), counts.end(), UsableCounts)) {
        return {};
    }
    const std::size_t columns = counts.front().size();
    std::vector<double> row_totals(counts.size(), 0.0);
    std::vector<double> column_totals(columns, 0.0);
    double total = 0.0;
    for (std::size_t r = 0; r < counts.size(); ++r) {
        if (counts[r].size() != columns) {
            return {};
        }
        for (std::size_t c = 0; c < columns; ++c) {
            row_totals[r] += counts[r][c];
            column_totals[c] += counts[r][c];
            total += counts[r][c];
        }
    }
    // This also catches a table whose rows have no columns, as its total stays 0. Past this point
    // the divisions by total are defined.
    if (!(total > 0.0)) {
        return {};
    }
    std::vector<Tile> tiles;
    double y = 0.0;
    for (std::size_t r = 0; r < counts.size(); ++r) {
        // Skipping the row avoids a division by 0 and leaves y where it is, so no empty band
        // appears. The remaining tiles keep their original row index, which MosaicSvg needs to
        // find the label.
        if (row_totals[r] <= 0.0) {
            continue;
        }
        const double height = row_totals[r] / total;
        double x = 0.0;
        for (std::size_t c = 0; c < columns; ++c) {
            Tile t;
            t.row = r;
            t.column = c;
            t.count = counts[r][c];
            t.row_share = t.count / row_totals[r];
            t.x = x;
            t.y = y;
            t.width = t.row_share;
            t.height = height;
            const double expected = row_totals[r] * column_totals[c] / total;
            // A column with a total of 0 has an expected count of 0 in each row; the test keeps 0
            // / 0 out of the residual.
            t.residual = expected > 0.0 ? (t.count - expected) / std::sqrt(expected) : 0.0;
            x += t.width;
            tiles.push_back(t);
        }
        y += height;
    }
    return tiles;
}

// The unit-square tiles are scaled to pixels here, with the gaps between rows added afterwards.
// The labels are looked up by the row and column index of a tile, so counts needs a label for each
// row and column, as ReadCrosstabBlock delivers.
std::string MosaicSvg(const Crosstab& counts) {
    const std::vector<Tile> tiles = MosaicTiles(counts.values);
    if (tiles.empty()) {
        return {};
    }
    std::size_t longest = 0;
    std::size_t rows_drawn = 0;
    for (std::size_t r = 0; r < counts.row_labels.size(); ++r) {
        longest = std::max(longest, counts.row_labels[r].size());
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // Tiles arrive row by row, so a change of row index marks a new strip. Counting from the
        // tiles rather than the table leaves out rows with a total of 0.
        rows_drawn += (i == 0 || tiles[i].row != tiles[i - 1].row) ? 1 : 0;
    }
    const double label_width = std::min(110.0, static_cast<double>(longest) * kCharWidth + 8.0);
    const double x0 = label_width + 8.0;
    const double plot_width = kChartWidth - x0 - 8.0;
    const double gap = 3.0;
    const double plot_height = std::clamp(34.0 * static_cast<double>(rows_drawn), 140.0, 340.0);
    // The gaps come out of the plot height first, and the tiles share the rest. Four rows give a
    // height of 140 (136 raised to the minimum) and strips of 140 - 9 = 131 px. With 86 rows the
    // height is 340 and strips is 85, less than one pixel per row on average, so no mosaic is
    // drawn.
    const double strips = plot_height - gap * static_cast<double>(rows_drawn - 1);
    if (strips < static_cast<double>(rows_drawn)) {
        return {}; // rows that cannot have a pixel each (a table of many levels): no mosaic
    }
    const double y0 = 8.0;
    const double legend_y = y0 + plot_height + 22.0;
    const double height = legend_y + 44.0;

    std::string s = fmt::format("<svg class=\"mosaic\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
                                "viewBox=\"0 0 {:.0f} {:.0f}\" width=\"{:.0f}\" height=\"{:.0f}\">\n",
                                kChartWidth, height, kChartWidth, height);
    s += "<title>Mosaic of the row percentages, tiles shaded by the standardized residual</title>\n";
    std::size_t strip = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Tile& t = tiles[i];
        if (i > 0 && t.row != tiles[i - 1].row) {
            ++strip;
        }
        // The gap is multiplied by the number of strips above, not by t.row, which would leave
        // holes where empty rows were skipped.
        const double ty = y0 + t.y * strips + gap * static_cast<double>(strip);
        const double th = t.height * strips;
        const double tx = x0 + t.x * plot_width;
        const double tw = t.width * plot_width;
        const std::string& row_label = counts.row_labels[t.row];
        const std::string& column_label = counts.column_labels[t.column];
        if (t.column == 0) {
            s += fmt::format("<text class=\"row-label\" x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"end\" "
                             "dominant-baseline=\"middle\">{}</text>\n",
                             x0 - 6.0, ty + th / 2.0, EscapeHtml(Fit(row_label, label_width)));
        }
        const ShadeStyle& style = StyleOf(ShadeOf(t.residual));
        s += fmt::format("<g><rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\" fill=\"{}\" "
                         "stroke=\"#ffffff\" stroke-width=\"1\"/>",
                         tx, ty, tw, th, style.fill);
        s += fmt::format("<title>{} / {}: {}% of the row (count {}, standardized residual {})</title>",
                         EscapeHtml(row_label), EscapeHtml(column_label), Num(100.0 * t.row_share),
                         Count(t.count), fmt::format("{:.2f}", t.residual));
        // The margin of 6 px leaves 3 px on each side. A tile too narrow or too low for its name
        // stays blank, but the title element above still gives its full labels and numbers as a
        // tooltip.
        const std::string name = Fit(column_label, tw - 6.0);
        if (!name.empty() && th >= 13.0) {
            const bool two_lines = th >= 28.0;
            s += fmt::format(
                "<text x=\"{:.1f}\" y=\"{:.1f}\" fill=\"{}\" dominant-baseline=\"middle\">{}</text>",
                tx + 3.0, ty + th / 2.0 - (two_lines ? 6.0 : 0.0), style.ink, EscapeHtml(name));
            const std::string pct = Num(100.0 * t.row_share) + "%";
            // The percentage is dropped, not shortened, when it does not fit: a cut number would
            // mislead.
            if (two_lines && static_cast<double>(pct.size()) * kCharWidth <= tw - 6.0) {
                s += fmt::format("<text class=\"pct\" x=\"{:.1f}\" y=\"{:.1f}\" fill=\"{}\" "
                                 "dominant-baseline=\"middle\">{}</text>",
                                 tx + 3.0, ty + th / 2.0 + 7.0, style.ink, pct);
            }
        }
        s += "</g>\n";
    }
    double legend_width = 134.0;
    for (const ShadeStyle& style : kShades) {
        legend_width += 26.0 + Chars(style.label) * kCharWidth;
    }
    // The 134 px are for the heading, and each entry takes 26 px plus its text. The five labels
    // have 40 characters, so the width is 134 + 130 + 248 = 512 and the legend would start at 560
    // - 8 - 512 = 40, or at x0 if that is smaller. The clamp is valid because x0 is at least 16.
    double lx = std::clamp(kChartWidth - 8.0 - legend_width, 4.0, x0);
    s += fmt::format("<g class=\"legend\"><text x=\"{:.1f}\" y=\"{:.1f}\">Standardized residual:</text>", lx,
                     legend_y + 11.0);
    lx += 134.0;
    for (const ShadeStyle& style : kShades) {
        s += fmt::format("<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"12\" height=\"12\" fill=\"{}\" "
                         "stroke=\"#999999\" stroke-width=\"0.5\"/><text x=\"{:.1f}\" y=\"{:.1f}\">{}</text>",
                         lx, legend_y + 2.0, style.fill, lx + 16.0, legend_y + 11.0, style.label);
        lx += 26.0 + Chars(style.label) * kCharWidth;
    }
    std::string order;
    for (const std::string& label : counts.column_labels) {
        order += (order.empty() ? "" : " \u00b7 ") + label;
    }
    s += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\">{}</text>",
                     std::clamp(kChartWidth - 8.0 - legend_width, 4.0, x0), legend_y + 31.0,
                     EscapeHtml(Fit("Left to right: " + order, kChartWidth - 12.0)));
    s += "</g>\n</svg>\n";
    return s;
}

// Only the first row of counts is drawn. Intervals are optional: if they do not match, upper and
// lower stay empty, and upper.empty() then decides throughout the function whether error bars,
// caption and extra space appear.
std::string BarSvg(const Crosstab& counts, const Crosstab* intervals, std::string_view caption) {
    if (counts.values.empty() || counts.values.front().empty() || !UsableCounts(counts.values.front())) {
        return {};
    }
    const std::vector<double>& bars = counts.values.front();
    const std::size_t n = bars.size();
    if (n > kMostBars) {
        return {}; // a table of very many levels: a chart tens of thousands of pixels wide tells nothing
    }
    double total = 0.0;
    for (double v : bars) {
        total += v;
    }
    if (!(total > 0.0)) {
        return {};
    }
    // Limits in counts: percent of the total, upper line first. Used only when they match the bars.
    std::vector<double> upper;
    std::vector<double> lower;
    if (intervals != nullptr && intervals->values.size() >= 2 && intervals->values[0].size() == n &&
        intervals->values[1].size() == n && intervals->column_labels == counts.column_labels) {
        // With a total of 200, a limit of 12.5 percent becomes 25 on the count axis. One limit
        // that is not finite discards all intervals, so upper and lower have either n entries or
        // none and can be indexed by bar. The max and min make the order of the two rows
        // irrelevant.
        for (std::size_t i = 0; i < n; ++i) {
            const double a = intervals->values[0][i] * total / 100.0;
            const double b = intervals->values[1][i] * total / 100.0;
            if (!std::isfinite(a) || !std::isfinite(b)) {
                upper.clear();
                lower.clear();
                break;
            }
            upper.push_back(std::max(a, b));
            lower.push_back(std::min(a, b));
        }
    }
    double top = *std::max_element(bars.begin(), bars.end());
    // The upper limits take part in the scale; otherwise an error bar could rise above the plot.
    for (double v : upper) {
        top = std::max(top, v);
    }
    const double step = TickStep(top > 0.0 ? top : 1.0);
    const double axis_top = std::ceil(top / step) * step;

    std::size_t longest = 0;
    for (const std::string& label : counts.column_labels) {
        longest = std::max(longest, label.size());
    }
    const double x0 = 56.0;
    // The bars share 480 px within limits: 3 bars get 80 px each, 10 get 48, and 100 get 22, which
    // widens the chart to 2200 px of plot.
    const double slot = std::clamp(480.0 / static_cast<double>(n), 22.0, 80.0);
    const double plot_width = slot * static_cast<double>(n);
    // At a slot of 48 px the labels have 44 px, so one of 8 bytes (49.6 px) slants all labels.
    // Slanted labels get more height below the axis, up to 12 characters' worth, which matches the
    // cut made when they are drawn.
    const bool slanted = static_cast<double>(longest) * kCharWidth > slot - 4.0;
    const double label_room =
        slanted ? std::min(12.0, static_cast<double>(longest)) * kCharWidth * 0.75 + 14.0 : 20.0;
    const double y0 = 10.0;
    const double plot_height = 200.0;
    const double caption_y = y0 + plot_height + label_room + 18.0;
    const double height = caption_y + (upper.empty() ? 0.0 : 14.0);
    // The 12 extra characters are those of the prefix "Error bars: ", so the caption is not
    // clipped when the plot is narrow.
    const double caption_width = upper.empty() ? 0.0 : x0 + (Chars(caption) + 12.0) * kCharWidth;
    const double width = std::max(x0 + plot_width + 12.0, caption_width);
    // SVG y grows downwards, so 0 maps to 210 and axis_top to 10. A bar therefore starts at ypos
    // of its count and is as high as the distance to ypos(0).
    const auto ypos = [&](double v) { return y0 + plot_height * (1.0 - v / axis_top); };

    std::string s = fmt::format("<svg class=\"bars\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
                                "viewBox=\"0 0 {:.0f} {:.0f}\" width=\"{:.0f}\" height=\"{:.0f}\">\n",
                                width, height, width, height);
    s += upper.empty() ? "<title>Bar chart of the counts</title>\n"
                       : "<title>Bar chart of the counts with confidence intervals</title>\n";
    // Repeated addition of a fractional step can drift slightly past axis_top; the half step of
    // tolerance keeps the top grid line without adding another.
    for (double v = 0.0; v <= axis_top + step / 2.0; v += step) {
        s += fmt::format("<line class=\"grid\" x1=\"{:.1f}\" y1=\"{:.1f}\" x2=\"{:.1f}\" y2=\"{:.1f}\"/>"
                         "<text class=\"tick\" x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"end\" "
                         "dominant-baseline=\"middle\">{}</text>\n",
                         x0, ypos(v), x0 + plot_width, ypos(v), x0 - 5.0, ypos(v), Count(v));
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double cx = x0 + slot * (static_cast<double>(i) + 0.5);
        const double bw = slot * 0.66;
        const std::string& label = i < counts.column_labels.size() ? counts.column_labels[i] : std::string{};
        s += fmt::format(
            "<g><rect class=\"bar\" x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\"/>",
            cx - bw / 2.0, ypos(bars[i]), bw, ypos(0.0) - ypos(bars[i]));
        s += fmt::format("<title>{}: {} ({}%)", EscapeHtml(label), Count(bars[i]),
                         Num(100.0 * bars[i] / total));
        if (!upper.empty()) {
            s += fmt::format(", interval {} to {}", Count(lower[i]), Count(upper[i]));
        }
        s += "</title></g>";
        if (!upper.empty()) {
            const double cap = std::min(8.0, bw / 3.0);
            // The path is a vertical line from the upper to the lower limit and a horizontal cap
            // at each end. The numbered placeholders reuse the same coordinates, so the argument
            // order matters.
            s += fmt::format("<path class=\"interval\" d=\"M{0:.2f} {1:.2f}V{2:.2f}M{3:.2f} {1:.2f}H{4:.2f}"
                             "M{3:.2f} {2:.2f}H{4:.2f}\"/>",
                             cx, ypos(upper[i]), ypos(lower[i]), cx - cap, cx + cap);
        }
        const double ly = y0 + plot_height + 13.0;
        if (slanted) {
            s += fmt::format("<text class=\"bar-label\" x=\"{0:.1f}\" y=\"{1:.1f}\" text-anchor=\"end\" "
                             "transform=\"rotate(-35 {0:.1f} {1:.1f})\">{2}</text>\n",
                             cx + 3.0, ly, EscapeHtml(Fit(label, 12.0 * kCharWidth)));
        } else {
            s += fmt::format(
                "<text class=\"bar-label\" x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"middle\">{}</text>\n", cx,
                ly, EscapeHtml(label));
        }
    }
    s += fmt::format("<line class=\"axis\" x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{2:.1f}\" y2=\"{1:.1f}\"/>\n",
                     x0, ypos(0.0), x0 + plot_width);
    if (!upper.empty()) {
        s += fmt::format("<text class=\"note\" x=\"{:.1f}\" y=\"{:.1f}\">Error bars: {}</text>\n", x0,
                         caption_y, EscapeHtml(caption));
    }
    s += "</svg>\n";
    return s;
}

} // namespace hostk::out::html
