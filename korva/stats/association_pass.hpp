// The association extensions of the statistics pass: the intervals of the measures (print item CINT), the
// measures in their other direction and symmetric (DIRS), weighted kappa (WKAP), the 2 x 2 risks (RISK)
// and, for a 2 x 2 x K table, the Breslow-Day test and the common odds ratio's interval (BRES). None is
// part of STAT or of a print level: each prints only when its own item is asked for.
//
// Owner: statistics. Callers: the statistics pass, after the rows of the statistics table.
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/command/association_options.hpp"
#include "korva/stats/two_way.hpp"
#include "korva/stats/two_way_statistics.hpp"

#include <cstdint>
#include <span>

namespace korva::stats {

//! The extensions of a complete two-way table t (R, C >= 2) with its statistics m. work: R x C doubles.
void AssociationTwoWay(const TwoWayTable& t, const TwoWayStatistics& m, const CellStore& store,
                       const AssociationOptions& options, const char* print_items, int32_t decimals,
                       std::span<double> work);

//! The extensions of a complete 2 x 2 x K table.
void AssociationStrata(const CellStore& store, const AssociationOptions& options, const char* print_items,
                       int32_t decimals);

} // namespace korva::stats
