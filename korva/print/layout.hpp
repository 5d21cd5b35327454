// The layout rules of the printed tables: the column width, the value decimals, the page columns, the
// decimal tail and alignment pad of a formatted value, and the rule line.
//
// Owner: table printing. Callers: the printer (print_table.cpp, table_bodies.cpp) and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korva::print {

inline constexpr int32_t kMinColumnWidth = 5;
inline constexpr int32_t kMaxColumnWidth = 12;

//! Room for a level's label in full and its NUL: a package file's label has at most 120 bytes; a longer one
//! (of a labels file) is cut after a whole letter.
inline constexpr int32_t kFullLabelBytes = 255;

//! text without its leading and trailing blanks.
std::string Trimmed(std::string_view text);

//! Characters from the first "." of text to its end, the point included; 0 when there is none.
int32_t DecimalTail(std::string_view text);

//! The alignment pad of a value formatted with d decimals: d + 1 without a point, d + 1 minus the decimal
//! tail with one. Sending the text with width L - pad keeps the points of a column under each other.
int32_t AlignmentPad(std::string_view text, int32_t decimals);

//! The column width L from the longest level label (at most 12 characters counted) and the cell counts
//! counts[0..ncells). wide_values: the display kind is not FREQ or the table is weighted, so every value
//! needs room for at least four digits and the decimals. The printer widens it where a value's text
//! needs more.
int32_t ColumnWidth(int32_t longest_label, const double* counts, int32_t ncells, bool wide_values,
                    int32_t decimals);

//! The value decimals once the width is known: the host's setting, or L - 4 when it exceeds L.
int32_t ValueDecimals(int32_t decimals, int32_t width);

//! Columns of one column block: 125 / L - 4, or 80 / L - 4 on the 80-character page.
int32_t PageColumns(int32_t width, bool narrow_page);

//! A rule line for n columns of width L: L + 2 blanks, "+", (L + 1) x n + 1 times "-", "+".
std::string RuleText(int32_t width, int32_t columns);

} // namespace korva::print
