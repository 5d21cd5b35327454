// StatisticRow (see statistic_row.hpp).
#include "korva/stats/statistic_row.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/stats/probability_text.hpp"
#include "korva/stats/table_heading.hpp"

#include <algorithm>
#include <array>

namespace korva::stats {

namespace {
constexpr int32_t kTextElement = 0;
constexpr int32_t kValueWidth = 12;
// Numbers the rows of the current block; reset by each heading row.
int32_t row_index = 0;

const char* Text(int32_t number) {
    const char* t = host::getcstr_ex(kModuleNumber, number);
    // A null from the host becomes an empty string, so callers can measure and print the result
    // directly.
    return t != nullptr ? t : "";
}

} // namespace

void StatisticValue(double value, int32_t decimals, ValueFormat format, int32_t row, int32_t column,
                    int32_t position) {
    if (format == ValueFormat::Whole) {
        decimals = 0;
    } else if (format == ValueFormat::Probability) {
        const std::string below = ProbabilityBelow(value, decimals);
        if (!below.empty()) {
            host::TABLE_SHOWN(value, below.c_str(), kValueWidth, row, column, position);
            return;
        }
        decimals = ProbabilityDecimals(decimals);
    }
    // This text only measures the number; the table receives the value, width and decimals
    // instead.
    constexpr int32_t kWidest = 40;
    std::array<char, kWidest + 1> text{};
    host::choll(value, kWidest, decimals, text.data());
    const int32_t width = std::max(kValueWidth, host::sys_strlen_ex(text.data()));
    // Moving the start left by the extra width keeps the right edge fixed: 15 characters at
    // position 32 start at 29 and still end at 44.
    host::TABLE_ELEMENT(value, width, decimals, row, column, position - (width - kValueWidth));
}
int32_t StatisticRowIndex() {
    // Between calls this is the index the next row will take: 3 after a heading and two rows.
    return row_index;
}

void StatisticRow(const StatisticRowRecord& row, StatisticsTableState& state) {
    // A pending heading starts a new table, so one still open is ended first; the heading is row 0
    // and data rows restart at 1.
    if (state.pending_header > 0) {
        if (state.table_open) {
            host::END_TABLE();
        }
        ShowTableHeading();
        host::BEGIN_TABLE(3);
        state.table_open = true;
        for (int32_t c = 0; c < row.columns; ++c) {
            host::TABLE_ELEMENT(Text(state.pending_header + c), kTextElement, kValueWidth, 0, 0, c,
                                row.positions[static_cast<std::size_t>(c)]);
        }
        row_index = 1;
    }
    state.pending_header = 0;
    const char* label = Text(row.label);
    host::TABLE_ELEMENT(label, kTextElement, host::sys_strlen_ex(label), 0, row_index, 0, row.positions[0]);
    const double values[] = {row.value1, row.value2, row.value3};
    for (int32_t c = 1; c <= 3; ++c) {
        const auto k = static_cast<std::size_t>(c);
        // The column count is checked as well as the switch: with 3 columns, value3 is not sent
        // even when switches[3] is set.
        if (row.columns > c && row.switches[k] != 0) {
            StatisticValue(values[c - 1], row.decimals, row.formats[k], row_index, c, row.positions[k]);
        }
    }
    ++row_index;
}

} // namespace korva::stats
