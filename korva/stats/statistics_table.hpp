// The statistics table of a two-way table: its rows in their fixed order, each described once by its
// print item, label, condition, values and value columns, shown from the statistics computed before.
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include "korva/stats/statistic_notes.hpp"
#include "korva/stats/two_way_statistics.hpp"

#include <cstdint>

namespace korva::stats {

//! Shows the statistics table of s: the test block, the exact runs' rows and messages, the measure block.
//! cells: the cells of the table (for the note on low expected counts). The table is closed at the end.
void ShowStatisticsTable(const TwoWayStatistics& s, int32_t cells, const char* print_items, int32_t decimals,
                         PrintedStatistics& printed);

} // namespace korva::stats
