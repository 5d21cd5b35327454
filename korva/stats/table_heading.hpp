// The line that names a table before its statistics ("Statistics of the table a * b") when none of the
// table's displays was printed just before them: armed by the output sequence for one table, shown by
// the first statistics output (a table, a message) and only then, so that a table without statistics
// gets no heading.
//
// Owner: statistics. Callers: the output sequence (arms and disarms), every statistics block.
#pragma once

#include "korva/cells/cell_store.hpp"

#include <cstdint>

namespace korva::stats {

//! Arms the heading of the store's table; disarmed when this leaves scope.
class TableHeadingScope {
  public:
    TableHeadingScope(const CellStore& s, bool armed);
    ~TableHeadingScope();
    TableHeadingScope(const TableHeadingScope&) = delete;
    TableHeadingScope& operator=(const TableHeadingScope&) = delete;
};

//! Prints the armed heading once; nothing when none is armed.
void ShowTableHeading();

//! A message of the module's list that belongs to a statistics block: the armed heading first.
void StatisticsMessage(int32_t number, int32_t value = 0, const char* text = nullptr);

} // namespace korva::stats
