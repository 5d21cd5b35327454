// The survey statistics of a table, printed after the statistics table when their items are named:
// SVYN (unweighted cases, weighted total, Kish effective base and design effect), RSCH (the Rao-Scott
// first-order chi-square and second-order F of the Pearson and likelihood-ratio tests) and SVSE (the
// design-based standard errors and intervals of every cell's row and column proportion). Two-way tables
// and every layer of a three-way table.
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/cells/design_covariance.hpp"
#include "korva/command/association_options.hpp"

#include <cstdint>

namespace korva {

namespace stats {

//! True when print_items name a survey item.
bool SurveyItemsWanted(const char* print_items);

//! Prints the survey items of a complete two- or three-way table in table order. design: the
//! covariance under a design with strata or clusters, null for weights only.
void SurveyStatistics(const CellStore& store, const char* print_items, const AssociationOptions& options,
                      int32_t decimals, const DesignCovariance* design);

} // namespace stats
} // namespace korva
