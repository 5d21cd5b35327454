// Served cells delivered many at a time (data_file.hpp: NextServedCells). While the host serves one case
// per cell, the module takes the cases of a pass in batches: each variable's values gathered over the
// batch's rows in one loop, and the cells' frequencies, mean weights and square sums copied as they are
// kept, in place of a delivery and three questions per case.
#include "data/data_file.hpp"

#include <algorithm>
#include <utility>

namespace hostk::data {

namespace {

int64_t g_batches_left = -1;

} // namespace

int64_t LimitServedCellBatches(int64_t n) {
    return std::exchange(g_batches_left, n);
}

int32_t DataFile::NextServedCells(const int32_t* variables, int32_t count, int32_t capacity, double* values,
                                  int32_t* frequency, double* weight, double* squares) {
    if (!serving_cells_ || g_batches_left == 0) {
        return -1;
    }
    if (DeliveryStale()) {
        RebuildDelivery(); // as the first NextCase of a pass does
    }
    if (!compact_plan_ || order_rows_ == nullptr || capacity < 1 || count < 0) {
        return -1;
    }
    if (position_ >= group_end_) {
        position_ = GroupBegin();
        has_row_ = false;
        return 0;
    }
    const std::size_t first = position_;
    const std::size_t n = std::min(static_cast<std::size_t>(capacity), group_end_ - first);
    const int32_t* rows = order_rows_ + first;
    const std::size_t stride = static_cast<std::size_t>(capacity);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t v = variables[k];
        if (!Valid(v) ||
            !delivery_.GatherCompact(static_cast<std::size_t>(v - 1), rows, n, group_end_ - first,
                                     values + static_cast<std::size_t>(k) * stride)) {
            return -1;
        }
    }
    std::copy_n(cell_frequency_.begin() + static_cast<std::ptrdiff_t>(first), n, frequency);
    if (weight_ == 0) {
        std::fill_n(weight, n, 1.0);
    } else {
        std::copy_n(cell_weight_.begin() + static_cast<std::ptrdiff_t>(first), n, weight);
    }
    if (cell_squares_.empty()) {
        std::transform(frequency, frequency + n, squares, [](int32_t f) { return static_cast<double>(f); });
    } else {
        std::copy_n(cell_squares_.begin() + static_cast<std::ptrdiff_t>(first), n, squares);
    }
    g_batches_left -= g_batches_left > 0 ? 1 : 0;
    position_ = first + n;
    row_ = static_cast<std::size_t>(rows[n - 1]);
    has_row_ = true;
    return static_cast<int32_t>(n);
}

} // namespace hostk::data
