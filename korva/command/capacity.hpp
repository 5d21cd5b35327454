// The capacity estimate of a BY group: how many levels and cells any table of the group can need.
//
// Owner: table driver. Callers: the driver, once per BY group.
#pragma once

#include <cstdint>

namespace korva {

struct CapacityEstimate {
    int32_t MaxLevels = 0; //!< 1 + the largest level count of the command's variables
    int32_t MaxCells = 0;  //!< the largest product of (levels + 1) over the factors of one table
    bool Overflow = false; //!< a bound does not fit a 32-bit integer
};

//! level_counts[i - 1]: the level count of variable-list entry i, entries 1 to first_count the first
//! list, the rest the crossing variables. Each table is one first-list variable crossed with all crossing
//! variables, so MaxCells bounds the cells of every table of the group.
CapacityEstimate EstimateCapacity(const int32_t* level_counts, int32_t first_count, int32_t variable_count);

} // namespace korva
