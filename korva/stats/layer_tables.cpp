// Statistics of each layer (see layer_tables.hpp).
#include "korva/stats/layer_tables.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/print/layout.hpp"
#include "korva/stats/table_heading.hpp"

#include <array>
#include <string>
#include <vector>

namespace korva::stats {

namespace {

constexpr int32_t kMsgLayerStatistics = 119; // "Statistics of the layer a = x, b = y"
constexpr int32_t kNameChars = 64;

// One flag serves the whole module and keeps its value from table to table, so a command that does
// not clear it passes the option on to the next one.
bool g_layers = false;

} // namespace

void SetLayerStatistics(bool on) {
    g_layers = on;
}

bool LayerStatisticsOn() {
    return g_layers;
}

// The last two factors are the rows and columns, so only the level counts before them are
// multiplied: outer counts 2 and 3 give 6 layers, and a two-way table keeps the starting 1.
int64_t LayerCount(const CellStore& s) {
    int64_t layers = 1;
    for (int32_t f = 0; f + 2 < s.NumFactors; ++f) {
        layers *= s.LevelCount[f];
    }
    return layers;
}

// Sums the layer once to find the rows and columns to keep, then copies the kept cells into a
// compact array and forms the totals from them. On false, r_ and c_ already belong to the new
// layer while n_ does not, so Table must not be used.
bool LayerTable::Take(const CellStore& s, int64_t k) {
    const int32_t nf = s.NumFactors;
    const int32_t R = s.LevelCount[nf - 2];
    const int32_t C = s.LevelCount[nf - 1];
    const double* layer = s.CellFreq + k * static_cast<int64_t>(R) * C;
    std::vector<int32_t> keep_rows;
    std::vector<int32_t> keep_cols;
    std::vector<double> row_sum(static_cast<std::size_t>(R), 0.0);
    std::vector<double> col_sum(static_cast<std::size_t>(C), 0.0);
    for (int32_t i = 0; i < R; ++i) {
        for (int32_t j = 0; j < C; ++j) {
            const double x = layer[static_cast<int64_t>(i) * C + j];
            row_sum[static_cast<std::size_t>(i)] += x;
            col_sum[static_cast<std::size_t>(j)] += x;
        }
    }
    for (int32_t i = 0; i < R; ++i) {
        if (row_sum[static_cast<std::size_t>(i)] > 0.0) {
            keep_rows.push_back(i);
        }
    }
    for (int32_t j = 0; j < C; ++j) {
        if (col_sum[static_cast<std::size_t>(j)] > 0.0) {
            keep_cols.push_back(j);
        }
    }
    r_ = static_cast<int32_t>(keep_rows.size());
    c_ = static_cast<int32_t>(keep_cols.size());
    // A layer without positive totals leaves r_ and c_ at 0. The sizes are raised to 1 so that no
    // array of length 0 is requested.
    const int64_t cells = std::max<int64_t>(static_cast<int64_t>(r_) * c_, 1);
    if (!cells_.Assign(cells) || !rows_.Assign(std::max(r_, 1)) || !cols_.Assign(std::max(c_, 1)) ||
        !work_.Assign(cells)) {
        return false;
    }
    n_ = 0.0;
    for (int32_t a = 0; a < r_; ++a) {
        for (int32_t b = 0; b < c_; ++b) {
            const double x = layer[static_cast<int64_t>(keep_rows[static_cast<std::size_t>(a)]) * C +
                                   keep_cols[static_cast<std::size_t>(b)]];
            cells_[static_cast<int64_t>(a) * c_ + b] = x;
            rows_[a] += x;
            cols_[b] += x;
            n_ += x;
        }
    }
    return true;
}

// Built from pointers into this object's arrays, so finish with the result before the next Take.
// The lengths come from r_ and c_, not from the raised allocation sizes.
TwoWayTable LayerTable::Table() const {
    const auto rc = static_cast<std::size_t>(r_) * static_cast<std::size_t>(c_);
    return TwoWayTable{{cells_.data(), rc},
                       r_,
                       c_,
                       {rows_.data(), static_cast<std::size_t>(r_)},
                       {cols_.data(), static_cast<std::size_t>(c_)},
                       n_};
}

void LayerHeading(const CellStore& s, int64_t k) {
    const int32_t handle = host::INQKS_EX();
    const int32_t outer = s.NumFactors - 2;
    std::vector<int32_t> level(static_cast<std::size_t>(outer), 1);
    for (int32_t f = outer; f >= 1; --f) { // the last outer factor varies fastest
        const int32_t n = s.LevelCount[f - 1];
        // Peels k like a mixed-radix number. With outer level counts 2 and 3, k = 4 gives 4 % 3 +
        // 1 = 2 for the second factor, and the remaining 4 / 3 = 1 gives 1 % 2 + 1 = 2 for the
        // first.
        level[static_cast<std::size_t>(f - 1)] = static_cast<int32_t>(k % n) + 1;
        k /= n;
    }
    std::string text;
    for (int32_t f = 1; f <= outer; ++f) {
        std::array<char, kNameChars + 1> name{};
        host::CVARNAME(s.Factors()[f], name.data(), kNameChars, handle);
        std::array<char, print::kFullLabelBytes + 1> label{};
        host::ITOLABX_EX(s.Factors()[f], s.Codes()(level[static_cast<std::size_t>(f - 1)], f), label.data(),
                         static_cast<int32_t>(label.size()), handle);
        text += (f == 1 ? "" : ", ") + std::string(name.data()) + " = " + print::Trimmed(label.data());
    }
    StatisticsMessage(kMsgLayerStatistics, 0, text.c_str());
}

} // namespace korva::stats
