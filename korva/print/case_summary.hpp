// The case summary before a table (print item CASE): the valid, missing and total cases of the table, as
// counted cases (each case its frequency) and, when a weight variable is in use, weighted, each with its
// percentage of the total.
//
// Owner: table printer. Callers: the case pass (counts the missing cases), the per-table output sequence.
#pragma once

#include "korva/cells/cell_store.hpp"

namespace korva {

//! The cases the pass left out because a factor was missing: their frequencies and frequency x weight.
struct MissingCases {
    double cases = 0.0;
    double weighted = 0.0;
};

//! True when the print item CASE is requested.
bool CaseSummaryRequested(const char* print_items);

//! Prints the summary of the table in the store (its cells hold the valid cases).
void PrintCaseSummary(const CellStore& s, const MissingCases& missing);

} // namespace korva
