// The layout rules of the printed tables (see layout.hpp).
#include "korva/print/layout.hpp"

#include <algorithm>
#include <cmath>

namespace korva::print {

// Only blanks at the two ends go; a text that is empty or all blanks gives an empty string.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

int32_t DecimalTail(std::string_view text) {
    const auto point = text.find('.');
    if (point == std::string_view::npos) {
        return 0;
    }
    // The point itself is counted: "12.50" gives 3.
    return static_cast<int32_t>(text.size() - point);
}

// Blanks to add on the right so that decimal points line up. With 2 decimals, "12" gets 3, "12.5"
// gets 1 and "12.50" none; a text with more decimals than that gives a negative number.
int32_t AlignmentPad(std::string_view text, int32_t decimals) {
    const int32_t tail = DecimalTail(text);
    if (tail == 0) {
        return decimals + 1;
    }
    return decimals + 1 - tail;
}

int32_t ColumnWidth(int32_t longest_label, const double* counts, int32_t ncells, bool wide_values,
                    int32_t decimals) {
    int32_t width = std::clamp(longest_label, kMinColumnWidth, kMaxColumnWidth);
    for (int32_t i = 0; i < ncells; ++i) {
        // One less than the digits of a count of at least 1; 0 for counts above 0.1 and below 10.
        int32_t digits = 1;
        // A count of zero skips the logarithm and keeps 1.
        if (counts[i] > 0.0) {
            digits = static_cast<int32_t>(std::log10(counts[i]));
        }
        if (wide_values) {
            // Wide values reserve at least 4 places before the decimals are added: a count of 250
            // with 2 decimals gives 4 + 2 = 6.
            digits = std::max(digits, 4) + decimals;
        }
        width = std::max(width, digits);
    }
    return std::min(width, kMaxColumnWidth);
}

int32_t ValueDecimals(int32_t decimals, int32_t width) {
    return decimals > width ? width - 4 : decimals;
}

int32_t PageColumns(int32_t width, bool narrow_page) {
    // The division drops the remainder: width 12 gives 10 - 4 = 6 columns, or 6 - 4 = 2 on a
    // narrow page. A wide column can bring the result to 0 or below.
    return (narrow_page ? 80 : 125) / width - 4;
}

std::string RuleText(int32_t width, int32_t columns) {
    // For width 8 and 3 columns the run is 9 * 3 + 1 = 28 dashes, set between plus signs after 10
    // blanks.
    const int32_t run = (width + 1) * columns + 1;
    std::string rule(static_cast<std::size_t>(width + 2), ' ');
    rule += '+';
    rule.append(static_cast<std::size_t>(run), '-');
    rule += '+';
    return rule;
}

} // namespace korva::print
