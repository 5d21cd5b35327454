// Column-letter tests of a layer (see column_letters.hpp).
#include "korva/print/column_letters.hpp"

#include "korva/hostapi/host.hpp"

#include <span>

namespace korva::print {

ColumnLetterTests::~ColumnLetterTests() {
    if (storage_ != nullptr) {
        host::Free(storage_);
    }
}

bool ColumnLetterTests::Prepare(const stats::TwoWayTable& t, const double* cases,
                                const DesignCovariance* design, int32_t layer, double base,
                                stats::Adjustment method) {
    const auto R = static_cast<std::size_t>(t.R);
    const auto C = static_cast<std::size_t>(t.C);
    pairs_ = C * C;
    // The block holds three C x C pair arrays, the column cases and the design work. For 2 rows
    // and 3 columns that is 27 + 3 + 6 = 36 doubles, with the column cases from index 27 and the
    // design work from 30.
    const auto need = static_cast<int64_t>(3 * pairs_ + C + R * C);
    if (need > capacity_) {
        if (!host::Resize(storage_, need)) {
            return false;
        }
        capacity_ = need;
    }
    double* column_cases = storage_ + 3 * pairs_;
    for (std::size_t j = 0; j < C; ++j) {
        column_cases[j] = 0.0;
        for (std::size_t i = 0; i < R; ++i) {
            column_cases[j] += cases[i * C + j];
        }
    }
    // These spans point into storage_, which a resize may move, so they are set anew on each call.
    inputs_.column_cases = {column_cases, C};
    inputs_.base = base;
    inputs_.method = method;
    inputs_.design = {};
    inputs_.design_work = {column_cases + C, R * C};
    // The covariance is used only when its cells per layer match this table and it has this layer.
    // Otherwise the span stays empty and DesignBased returns false.
    if (design != nullptr && design->S != nullptr && design->LayerCells == static_cast<int32_t>(R * C) &&
        layer < design->Layers) {
        // Each layer has a square block of (R C)^2 values: 36 for a 2 x 3 table, so layer 2 starts
        // at 72.
        const std::size_t block = R * C * R * C;
        inputs_.design = {design->S + static_cast<std::size_t>(layer) * block, block};
    }
    return true;
}

// Overwrites the pair values of the row before, so the letters of a row must be fetched before the
// next row is tested.
void ColumnLetterTests::Row(const stats::TwoWayTable& t, int32_t i) {
    stats::RowPairProbabilities(t, i, inputs_, {storage_, pairs_}, {storage_ + pairs_, pairs_},
                                {storage_ + 2 * pairs_, pairs_});
}

void ColumnLetterTests::Letters(const stats::TwoWayTable& t, int32_t i, int32_t j, char* out,
                                int32_t capacity) const {
    stats::CellLetters(t, i, j, {storage_, pairs_}, out, capacity);
}

// Rests on the column cases and base from Prepare alone, so it does not depend on which row was
// tested last.
bool ColumnLetterTests::Tested(const stats::TwoWayTable& t, int32_t j) const {
    return stats::ColumnTested(t, inputs_.column_cases, j, inputs_.base);
}

} // namespace korva::print
