// A two-way table held with its margins, for the tests of the statistic families.
#pragma once

#include "korva/stats/two_way.hpp"

#include <vector>

namespace korva::stats::testing {

struct HeldTable {
    std::vector<double> cells;
    std::vector<double> row;
    std::vector<double> col;
    TwoWayTable view;

    HeldTable(int32_t R, int32_t C, std::vector<double> counts)
        : cells(std::move(counts)), row(static_cast<std::size_t>(R)), col(static_cast<std::size_t>(C)) {
        const double N = SumMargins(cells, R, C, row, col);
        view = TwoWayTable{cells, R, C, row, col, N};
    }
    HeldTable(const HeldTable&) = delete;
    HeldTable& operator=(const HeldTable&) = delete;
};

//! |actual - expected| within rel x |expected| (or rel, near 0).
inline bool Near(double actual, double expected, double rel) {
    const double scale = expected < 0 ? -expected : expected;
    const double diff = actual > expected ? actual - expected : expected - actual;
    return diff <= rel * (scale > 1.0 ? scale : 1.0);
}

} // namespace korva::stats::testing
