// The saved table: every cell of a table written as a case of the host's save file.
//
// Owner: cell listing and saved table. Callers: the table driver (after each table, when saving is on).
#pragma once

#include "korva/cells/cell_store.hpp"

#include <cstdint>

namespace korva {

//! Writes the header when header_pending is set (and clears it), then one record per cell.
//! record: one double per column (CaseValues); row_totals, column_totals: work of LevelCount[1] and
//! LevelCount[2] (or 1) entries.
void WriteSavedTable(char* label_slots, double* record, CellStore& store, double* row_totals,
                     double* column_totals, int32_t& header_pending);

struct TextNumber {
    double value;
    int32_t error; //!< 1 when the text is not a number (value is then the missing value)
};

//! Reads the first length characters of text as a number.
TextNumber NumberFromText(const char* text, int32_t length);

} // namespace korva
