// Adjusted cell probabilities (see cell_probabilities.hpp).
#include "korva/print/cell_probabilities.hpp"

#include "korva/hostapi/host.hpp"

#include <optional>
#include <span>

namespace korva::print {

CellProbabilities::~CellProbabilities() {
    if (storage_ != nullptr) {
        host::Free(storage_);
    }
}

bool CellProbabilities::Form(const double* freq, const double* rows, const double* columns, int32_t nrows,
                             int32_t ncols, double total, stats::Adjustment method) {
    const int64_t cells = static_cast<int64_t>(nrows) * ncols;
    // One block serves all three arrays: a layer of 3 x 4 cells needs 36 doubles. It is kept for
    // the next layer and grows only when that one is larger; on failure the old capacity stands.
    if (3 * cells > capacity_) {
        if (!host::Resize(storage_, 3 * cells)) {
            return false;
        }
        capacity_ = 3 * cells;
    }
    const auto n = static_cast<std::size_t>(cells);
    const std::span<double> p{storage_, n};
    tested_ = 0;
    for (int32_t r = 0; r < nrows; ++r) {
        for (int32_t c = 0; c < ncols; ++c) {
            const auto k =
                static_cast<std::size_t>(r) * static_cast<std::size_t>(ncols) + static_cast<std::size_t>(c);
            const std::optional<double> z = stats::AdjustedResidualOf(freq[k], rows[r], columns[c], total);
            // A probability is never negative, so -1 marks a cell without a residual, or one whose
            // probability is the host's missing value. Such cells are not counted in tested_.
            const double q = z ? stats::TwoSidedNormalProbability(*z) : -1.0;
            p[k] = host::MISD_EX(q) ? -1.0 : q;
            tested_ += p[k] >= 0.0 ? 1 : 0;
        }
    }
    stats::AdjustProbabilities(p, method, {storage_ + n, n}, {storage_ + 2 * n, n});
    return true;
}

// Needs a successful Form first, and k is not checked. The negative mark becomes the host's
// missing value here.
double CellProbabilities::At(int32_t k) const {
    const double p = storage_[k];
    return p >= 0.0 ? p : host::DMIS_EX();
}

} // namespace korva::print
