// StatisticRow: prints one row of the statistics table, opening the table of its block with the heading
// row when a heading is pending.
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include <array>
#include <cstdint>

namespace korva::stats {

//! The two blocks of the statistics table: the first heading text (the rest follow it) and the columns.
struct BlockLayout {
    int32_t header;                   //!< heading text of column 0; columns 1.. use header + 1, ...
    int32_t columns;                  //!< 4 in the test block, 3 in the measure block
    std::array<int32_t, 4> positions; //!< character position of each column
};
inline constexpr BlockLayout kTestBlock{71, 4, {2, 32, 44, 59}};
inline constexpr BlockLayout kMeasureBlock{75, 3, {2, 32, 52, 0}};

//! How a value column prints: with the row's decimals, as a whole number (degrees of freedom), or as a
//! probability (at least three decimals, "<0.001" below them).
enum class ValueFormat : int32_t { Plain = 0, Whole = 1, Probability = 2 };

//! What one row shows. switches[1..3] turn value columns 1..3 on; switches[0] is not consulted.
struct StatisticRowRecord {
    double value1 = 0.0;
    double value2 = 0.0;
    double value3 = 0.0;
    int32_t label = 0; //!< the module's text that names the statistic
    int32_t columns = 0;
    std::array<int32_t, 4> positions{};
    std::array<int32_t, 4> switches{};
    int32_t decimals = 0;
    std::array<ValueFormat, 4> formats{}; //!< entries 1..3: the format of value columns 1..3
};

//! The state of the statistics table during one pass.
struct StatisticsTableState {
    int32_t pending_header = 0; //!< heading to print before the next row, 0 when none
    bool table_open = false;
};

void StatisticRow(const StatisticRowRecord& row, StatisticsTableState& state);

//! Sends one value of a statistics row right-aligned at position + 12, in its format. A value whose text
//! with the row's decimals needs more than 12 characters gets that width and reaches further left, so
//! that no digit or decimal is lost.
void StatisticValue(double value, int32_t decimals, ValueFormat format, int32_t row, int32_t column,
                    int32_t position);

//! The row index of the current block (kept from load, as the host's tables number their rows).
int32_t StatisticRowIndex();

} // namespace korva::stats
