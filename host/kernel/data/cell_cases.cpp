// Cells counted by the host (data_file.hpp: CountCells, EndCells). The cases of a command are counted by
// cell on every CPU (cell_counts.hpp) and each cell is served as one case: its first case's row, so that
// the delivery and everything read from the columns stay the same, with the cell's frequency, mean weight
// and square sum, so that the module's sums are the cell's. The cells of each BY group keep the order of
// their first cases, the group order of the cases.
#include "data/cell_counts.hpp"
#include "data/data_file.hpp"
#include "runtime/threads.hpp"

#include <algorithm>

namespace hostk::data {

bool DataFile::CountCells(unsigned threads, const std::function<bool()>& stop_requested) {
    if (serving_cells_ || serving_counted_ || CountsAtSource() || design_.strata != 0 ||
        design_.cluster != 0 || !design_out_.empty() || data_.rows == 0) {
        return false;
    }
    std::vector<int32_t> keys = by_;
    for (int32_t v = 1; v <= VariableCount(); ++v) {
        if (IsCategory(v) && std::find(keys.begin(), keys.end(), v) == keys.end()) {
            keys.push_back(v);
        }
    }
    std::vector<int32_t> read = keys;
    for (const int32_t v : {weight_, frequency_}) {
        if (v != 0) {
            read.push_back(v);
        }
    }
    Load(read);
    CellCountInput in;
    for (const int32_t v : keys) {
        in.keys.push_back(&Var(v));
    }
    in.weight = weight_ != 0 ? &Var(weight_) : nullptr;
    in.frequency = frequency_ != 0 ? &Var(frequency_) : nullptr;
    if ((in.weight != nullptr && in.weight->is_string) ||
        (in.frequency != nullptr && in.frequency->is_string)) {
        return false;
    }
    in.positions = group_start_.back();
    in.order = order_rows_;
    in.selected = selected_.empty() ? nullptr : selected_.data();
    in.threads = threads;
    in.stop_requested = stop_requested;
    std::optional<CellCases> cells = hostk::data::CountCells(in);
    if (!cells) {
        return false;
    }

    // The cells' first cases by group: the groups stay those of the cases, an empty one included. The
    // cells come in the order of their positions, so a group's cells start at the first cell at or past
    // the group's first position.
    const std::vector<uint32_t>& positions = cells->positions;
    std::vector<std::size_t> starts(group_start_.size(), 0);
    for (std::size_t g = 0; g < starts.size(); ++g) {
        starts[g] = static_cast<std::size_t>(
            std::lower_bound(positions.begin(), positions.end(), group_start_[g]) - positions.begin());
    }
    std::vector<int32_t> rows(positions.size());
    const unsigned pieces = static_cast<unsigned>(
        std::clamp<std::size_t>(rows.size() >> 16, 1, threads != 0 ? threads : UsableThreads()));
    ParallelFor(pieces, pieces, [&](std::size_t k) {
        for (std::size_t i = rows.size() * k / pieces; i < rows.size() * (k + 1) / pieces; ++i) {
            rows[i] = order_.empty() ? static_cast<int32_t>(positions[i]) : order_[positions[i]];
        }
        return true;
    });
    file_order_ = std::move(order_);
    file_group_start_ = std::move(group_start_);
    order_ = std::move(rows);
    group_start_ = std::move(starts);
    order_rows_ = order_.empty() ? nullptr : order_.data();
    cell_frequency_ = std::move(cells->frequency);
    cell_weight_ = std::move(cells->weight);
    cell_squares_ = std::move(cells->squares);
    serving_cells_ = true;
    GroupChanged();
    return true;
}

void DataFile::EndCells() {
    if (!serving_cells_) {
        return;
    }
    serving_cells_ = false;
    order_ = std::move(file_order_);
    group_start_ = std::move(file_group_start_);
    order_rows_ = order_.empty() ? nullptr : order_.data();
    file_order_.clear();
    file_group_start_.clear();
    cell_frequency_.clear();
    cell_weight_.clear();
    cell_squares_.clear();
    GroupChanged();
}

} // namespace hostk::data
