// The capacity estimate (see capacity.hpp).
#include "korva/command/capacity.hpp"

#include <algorithm>

namespace korva {

// Bounds the levels and cells a BY group's tables can need, so that the driver can size its arrays
// once. With first-list counts 3 and 5 and one crossing variable of 2 levels, MaxLevels is 6 and
// MaxCells is 6 * 3 = 18.
CapacityEstimate EstimateCapacity(const int32_t* level_counts, int32_t first_count, int32_t variable_count) {
    constexpr int64_t kLimit = INT32_MAX;
    CapacityEstimate e;
    int64_t bound = -1;
    for (int32_t i = 0; i < variable_count; ++i) {
        if (level_counts[i] >= bound) {
            bound = static_cast<int64_t>(level_counts[i]) + 1;
        }
    }
    int64_t crossing = 1;
    for (int32_t i = first_count; i < variable_count; ++i) {
        crossing *= std::max<int64_t>(level_counts[i], 0) + 1;
        // Tested after each factor: a product within 32 bits times one more factor still fits 64
        // bits.
        if (crossing > kLimit) {
            e.Overflow = true;
            return e;
        }
    }
    int64_t cells = 0;
    for (int32_t i = 0; i < first_count; ++i) {
        cells = std::max(cells, (std::max<int64_t>(level_counts[i], 0) + 1) * crossing);
    }
    if (bound > kLimit || cells > kLimit) {
        e.Overflow = true;
        return e;
    }
    e.MaxLevels = static_cast<int32_t>(std::max<int64_t>(bound, 0));
    e.MaxCells = static_cast<int32_t>(cells);
    return e;
}

} // namespace korva
