// Column-letter tests of a row (see column_letters.hpp).
#include "korva/print/column_letters.hpp"

#include "korva/hostapi/host.hpp"

#include <span>

namespace korva::print {

ColumnLetterTests::~ColumnLetterTests() {
    if (storage_ != nullptr) {
        host::Free(storage_);
    }
}

bool ColumnLetterTests::Row(const stats::TwoWayTable& t, int32_t i, double base, stats::Adjustment method) {
    pairs_ = static_cast<int64_t>(t.C) * t.C;
    if (3 * pairs_ > capacity_) {
        if (!host::Resize(storage_, 3 * pairs_)) {
            return false;
        }
        capacity_ = 3 * pairs_;
    }
    const auto n = static_cast<std::size_t>(pairs_);
    stats::RowPairProbabilities(t, i, base, method, {storage_, n}, {storage_ + n, n}, {storage_ + 2 * n, n});
    return true;
}

void ColumnLetterTests::Letters(const stats::TwoWayTable& t, int32_t i, int32_t j, char* out,
                                int32_t capacity) const {
    stats::CellLetters(t, i, j, {storage_, static_cast<std::size_t>(pairs_)}, out, capacity);
}

} // namespace korva::print
