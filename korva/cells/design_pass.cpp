// The design pass (see design_pass.hpp).
#include "korva/cells/design_pass.hpp"

#include "korva/cells/add_case.hpp"
#include "korva/hostapi/host.hpp"
#include "korva/print/layout.hpp"
#include "korva/stats/design_variance.hpp"
#include "korva/stats/survey_pass.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace korva {

namespace {

constexpr int32_t kErrSingleUnit = 290;              // text: the stratum
constexpr int32_t kErrNotNested = 291;               // text: the cluster
constexpr int32_t kErrFrequency = 292;               // a design with a FREQUENCY variable
constexpr int32_t kErrUnitMemory = 293;              // no memory for the units' totals
constexpr int64_t kMostUnitCells = int64_t{1} << 26; // units x cells of the totals' array

//! Numbers the distinct values of a variable from 0 in order of first appearance, in module memory: a
//! whole number from 0 to kDirectValues - 1 through a direct table, any other value through an
//! open-addressing hash of its bit pattern.
class ValueIndex {
  public:
    static constexpr double kDirectValues = 1 << 20;

    //! The value's number, a new one when it is new (created set then); -1 when there is no memory.
    int32_t Find(double value, bool& created) {
        created = false;
        if (value >= 0.0 && value < kDirectValues &&
            value == static_cast<double>(static_cast<int32_t>(value))) {
            const auto at = static_cast<int64_t>(value);
            if (at < direct_.size() && direct_[at] != 0) {
                return direct_[at] - 1;
            }
            if (!direct_.Grow(at + 1, 0)) {
                return -1;
            }
            const int32_t n = New(value, created);
            if (n >= 0) {
                direct_[at] = n + 1;
            }
            return n;
        }
        if ((hashed_ + 1) * 2 > capacity_ && !Rehash(capacity_ == 0 ? 64 : 2 * capacity_)) {
            return -1;
        }
        int64_t slot = Slot(value);
        while (numbers_[slot] != 0) {
            if (std::bit_cast<uint64_t>(keys_[slot]) == std::bit_cast<uint64_t>(value)) {
                return numbers_[slot] - 1;
            }
            slot = (slot + 1) & (capacity_ - 1);
        }
        const int32_t n = New(value, created);
        if (n >= 0) {
            keys_[slot] = value;
            numbers_[slot] = n + 1;
            hashed_ += 1;
        }
        return n;
    }
    int32_t Count() const { return static_cast<int32_t>(values_.size()); }
    //! The value numbered n.
    double ValueOf(int32_t n) const { return values_[n]; }

  private:
    int32_t New(double value, bool& created) {
        const int64_t n = values_.size();
        if (!values_.Grow(n + 1)) {
            return -1;
        }
        values_[n] = value;
        created = true;
        return static_cast<int32_t>(n);
    }
    int64_t Slot(double value) const {
        // The finaliser of splitmix64: a double's low bits are often all 0, so every bit is mixed in.
        uint64_t h = std::bit_cast<uint64_t>(value);
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
        h ^= h >> 31;
        return static_cast<int64_t>(h & static_cast<uint64_t>(capacity_ - 1));
    }
    bool Rehash(int64_t capacity) {
        HostArray<double> keys;
        HostArray<int32_t> numbers;
        if (!keys.Assign(capacity) || !numbers.Assign(capacity, 0)) {
            return false;
        }
        keys.Swap(keys_);
        numbers.Swap(numbers_);
        const int64_t old = capacity_;
        capacity_ = capacity;
        for (int64_t slot = 0; slot < old; ++slot) {
            if (numbers[slot] != 0) {
                int64_t to = Slot(keys[slot]);
                while (numbers_[to] != 0) {
                    to = (to + 1) & (capacity_ - 1);
                }
                keys_[to] = keys[slot];
                numbers_[to] = numbers[slot];
            }
        }
        return true;
    }

    HostArray<int32_t> direct_;  // per whole value: its number + 1, 0 when not seen
    HostArray<double> keys_;     // the hash of the other values
    HostArray<int32_t> numbers_; // 0: empty, else the value's number + 1
    HostArray<double> values_;   // per number: the value
    int64_t capacity_ = 0;
    int64_t hashed_ = 0;
};

//! A level code's index in its factor, by a binary search of the codes in order.
struct LevelEntry {
    int32_t code;
    int32_t index;
};

//! The codes from 0 below it have a direct table of their level index in each factor.
constexpr int32_t kDirectCodes = 1 << 16;

//! Reports error with the stratum's or cluster's label in full (or its value when it is no level code).
void ReportValue(int32_t error, int32_t variable, double value, int32_t handle) {
    std::array<char, print::kFullLabelBytes + 1> text{};
    if (FitsLevelCode(value) && static_cast<double>(LevelCodeOf(value)) == value) {
        host::ITOLABX_EX(variable, LevelCodeOf(value), text.data(), static_cast<int32_t>(text.size()),
                         handle);
    } else {
        host::choll(value, 40, 6, text.data());
    }
    host::PRTERR_EX(kModuleNumber, error, 0, text.data());
    host::SETERR_EX(1);
}

//! What the cases leave: per unit (or per stratum without clusters) the sums per cell, and the cases per
//! layer.
struct UnitSums {
    ValueIndex strata;
    ValueIndex units;
    HostArray<int32_t> unit_stratum; //!< per unit
    HostArray<double> totals;        //!< per unit (or stratum) x cell: sum of w
    HostArray<double> squares;       //!< per stratum x cell: sum of w^2 (without clusters)
    HostArray<double> layer_cases;   //!< per unit (or stratum) x layer
    HostArray<double> stratum_cases; //!< per stratum: cases (without clusters)
};

} // namespace

DesignPass::Outcome DesignPass::Run(const CellStore& s, const char* print_items, char* case_text,
                                    double* case_values, int32_t handle, int32_t cases) {
    const host::SurveyDesignRecord design = host::INQDESIGN_EX(handle);
    const int32_t nf = s.NumFactors;
    const bool wanted = host::LPRINT(print_items, "RSCH") || host::LPRINT(print_items, "SVSE") ||
                        host::LPRINT(print_items, "CLET"); // the column letters' design-based tests
    if ((design.strata == 0 && design.cluster == 0) || !wanted || nf < 2 || nf > 3 || s.NumCells < 1) {
        return Outcome::WeightsOnly;
    }
    // A frequency variable of the file is refused; cases that stand for groups a data source counted
    // (INQGRP_EX) carry a frequency past the file's variables, their group's cases.
    const int32_t frequency = host::INQIFR_EX(handle);
    const bool grouped = host::INQGRP_EX(handle);
    if (frequency != 0 && !(grouped && frequency > host::INQFNV_EX(handle))) {
        host::PRTERR_EX(kModuleNumber, kErrFrequency);
        host::SETERR_EX(1);
        return Outcome::Failed;
    }
    const int64_t K = s.NumCells;
    const int32_t layers = nf == 3 ? s.LevelCount[0] : 1;
    const int64_t rc = K / layers;
    const bool clustered = design.cluster != 0;
    auto memory_failure = [] {
        host::PRTERR_EX(kModuleNumber, kErrUnitMemory);
        host::SETERR_EX(1);
        return Outcome::Failed;
    };

    // The lookups: each factor's codes in order with their level indices, and the cell of every tuple of
    // level indices (completion position: factor 1 fastest).
    HostArray<LevelEntry> levels;
    HostArray<int64_t> level_start;
    HostArray<int32_t> cell_of;
    int64_t level_total = 0;
    for (int32_t f = 1; f <= nf; ++f) {
        level_total += s.LevelCount[f - 1];
    }
    if (!levels.Assign(level_total, LevelEntry{0, 0}) || !level_start.Assign(nf + 1) ||
        !cell_of.Assign(K, 0)) {
        return memory_failure();
    }
    const ColMajor<int32_t> codes = s.Codes();
    for (int32_t f = 1; f <= nf; ++f) {
        const int64_t start = level_start[f - 1];
        for (int32_t j = 1; j <= s.LevelCount[f - 1]; ++j) {
            levels[start + j - 1] = LevelEntry{codes(j, f), j};
        }
        std::sort(levels.data() + start, levels.data() + start + s.LevelCount[f - 1],
                  [](const LevelEntry& a, const LevelEntry& b) { return a.code < b.code; });
        level_start[f] = start + s.LevelCount[f - 1];
    }
    // Direct tables of the level index (0: none) of every code from 0 below kDirectCodes.
    HostArray<int32_t> direct;
    if (!direct.Assign(static_cast<int64_t>(nf) * kDirectCodes, 0)) {
        return memory_failure();
    }
    for (int32_t f = 1; f <= nf; ++f) {
        for (int32_t j = 1; j <= s.LevelCount[f - 1]; ++j) {
            if (codes(j, f) >= 0 && codes(j, f) < kDirectCodes) {
                direct[static_cast<int64_t>(f - 1) * kDirectCodes + codes(j, f)] = j;
            }
        }
    }
    const ColMajor<float> cell_levels = s.CellLevel();
    for (int32_t k = 1; k <= s.NumCells; ++k) {
        int64_t position = 0;
        int64_t stride = 1;
        for (int32_t f = 1; f <= nf; ++f) {
            position += (static_cast<int64_t>(cell_levels(k, f)) - 1) * stride;
            stride *= s.LevelCount[f - 1];
        }
        if (position >= 0 && position < K) {
            cell_of[position] = k;
        }
    }

    // The pass.
    UnitSums sums;
    const double missing = host::DMIS_EX();
    int32_t step = 1;
    while (host::RSYSC_EX(case_text, case_values, handle) != 0) {
        host::SHOTIM_EX(step, cases);
        step += 1;
        int64_t position = 0;
        int64_t stride = 1;
        bool counted = true;
        for (int32_t f = 1; f <= nf && counted; ++f) {
            const double v = case_values[s.FactorVars[f - 1] - 1];
            if (v == missing || !FitsLevelCode(v)) {
                counted = false;
                break;
            }
            const int32_t code = LevelCodeOf(v);
            if (code >= 0 && code < kDirectCodes) {
                const int32_t j = direct[static_cast<int64_t>(f - 1) * kDirectCodes + code];
                if (j == 0) {
                    counted = false;
                    break;
                }
                position += (j - 1) * stride;
                stride *= s.LevelCount[f - 1];
                continue;
            }
            const LevelEntry* first = levels.data() + level_start[f - 1];
            const LevelEntry* last = levels.data() + level_start[f];
            const LevelEntry* found = std::lower_bound(
                first, last, code, [](const LevelEntry& e, int32_t c) { return e.code < c; });
            if (found == last || found->code != code) {
                counted = false;
                break;
            }
            position += (found->index - 1) * stride;
            stride *= s.LevelCount[f - 1];
        }
        if (!counted) {
            continue;
        }
        const int32_t cell = cell_of[position];
        const double stratum_value = design.strata != 0 ? case_values[design.strata - 1] : 0.0;
        const double unit_value = clustered ? case_values[design.cluster - 1] : 0.0;
        if (cell == 0 || stratum_value == missing || unit_value == missing) {
            continue;
        }
        // A case stands for n cases of its stratum and cluster: the sum of their weights n x mean, of
        // their squared weights the group's own sum.
        const double n = grouped ? static_cast<double>(host::INQIFRVAL_EX(handle)) : 1.0;
        const double w = n * host::DNQIWTVAL_EX(handle);
        const double w2 = grouped ? host::DNQIWSQVAL_EX(handle) : w * w;
        const int64_t layer = (cell - 1) / rc;
        bool new_stratum = false;
        const int32_t h = sums.strata.Find(stratum_value, new_stratum);
        if (h < 0) {
            return memory_failure();
        }
        if (clustered) {
            bool new_unit = false;
            const int32_t c = sums.units.Find(unit_value, new_unit);
            if (c < 0) {
                return memory_failure();
            }
            if (new_unit) {
                const int64_t units = static_cast<int64_t>(c) + 1;
                if (units * K > kMostUnitCells || !sums.unit_stratum.Grow(units, h) ||
                    !sums.totals.Grow(units * K) || !sums.layer_cases.Grow(units * layers)) {
                    return memory_failure();
                }
            } else if (sums.unit_stratum[c] != h) {
                ReportValue(kErrNotNested, design.cluster, unit_value, handle);
                return Outcome::Failed;
            }
            sums.totals[c * K + cell - 1] += w;
            sums.layer_cases[c * layers + layer] += n;
        } else {
            if (new_stratum) {
                const int64_t strata = static_cast<int64_t>(h) + 1;
                if (strata * K > kMostUnitCells || !sums.totals.Grow(strata * K) ||
                    !sums.squares.Grow(strata * K) || !sums.layer_cases.Grow(strata * layers) ||
                    !sums.stratum_cases.Grow(strata)) {
                    return memory_failure();
                }
            }
            sums.totals[h * K + cell - 1] += w;
            sums.squares[h * K + cell - 1] += w2;
            sums.layer_cases[h * layers + layer] += n;
            sums.stratum_cases[h] += n;
        }
    }
    if (host::INQERR_EX()) {
        return Outcome::Failed;
    }

    // The covariance, layer by layer.
    const int32_t H = sums.strata.Count();
    const int64_t units = clustered ? sums.units.Count() : 0;
    HostArray<double> per_stratum; // units of each stratum (clusters, or cases)
    HostArray<double> mean;        // per stratum x cell: the mean unit total; then the grand mean at H
    if (!per_stratum.Assign(H) || !mean.Assign((static_cast<int64_t>(H) + 1) * K) ||
        !s_.Assign(static_cast<int64_t>(layers) * rc * rc) || !nu_.Assign(layers)) {
        return memory_failure();
    }
    double all_units = 0.0;
    if (clustered) {
        for (int64_t c = 0; c < units; ++c) {
            per_stratum[sums.unit_stratum[c]] += 1.0;
            for (int64_t k = 0; k < K; ++k) {
                mean[sums.unit_stratum[c] * K + k] += sums.totals[c * K + k];
                mean[H * K + k] += sums.totals[c * K + k];
            }
        }
        all_units = static_cast<double>(units);
    } else {
        for (int32_t h = 0; h < H; ++h) {
            per_stratum[h] = sums.stratum_cases[h];
            all_units += sums.stratum_cases[h];
            for (int64_t k = 0; k < K; ++k) {
                mean[h * K + k] = sums.totals[h * K + k];
                mean[H * K + k] += sums.totals[h * K + k];
            }
        }
    }
    for (int32_t h = 0; h < H; ++h) {
        if (per_stratum[h] < 2.0 && design.centre == 0) {
            ReportValue(kErrSingleUnit, design.strata, sums.strata.ValueOf(h), handle);
            return Outcome::Failed;
        }
        for (int64_t k = 0; k < K; ++k) {
            mean[h * K + k] /= per_stratum[h];
        }
    }
    for (int64_t k = 0; k < K; ++k) {
        mean[H * K + k] /= all_units;
    }
    const auto add_outer = [&](const double* d, double scale, int64_t layer) {
        double* block = s_.data() + layer * rc * rc;
        const double* x = d + layer * rc;
        for (int64_t a = 0; a < rc; ++a) {
            if (x[a] == 0.0) {
                continue;
            }
            for (int64_t b = 0; b < rc; ++b) {
                block[a * rc + b] += scale * x[a] * x[b];
            }
        }
    };
    HostArray<double> deviation;
    if (!deviation.Assign(K)) {
        return memory_failure();
    }
    if (clustered) {
        for (int64_t c = 0; c < units; ++c) {
            const int32_t h = sums.unit_stratum[c];
            const bool single = per_stratum[h] < 2.0; // centred on the grand mean, scale 1
            const double* centre = mean.data() + (single ? H : h) * K;
            const double scale = single ? 1.0 : per_stratum[h] / (per_stratum[h] - 1.0);
            for (int64_t k = 0; k < K; ++k) {
                deviation[k] = sums.totals[c * K + k] - centre[k];
            }
            for (int64_t l = 0; l < layers; ++l) {
                add_outer(deviation.data(), scale, l);
            }
        }
    } else {
        // Each case its own unit: sum over the stratum's cases of (w e_k - centre)(w e_k - centre)' is
        // diag(Q_h) - W_h centre' - centre W_h' + n_h centre centre'.
        for (int32_t h = 0; h < H; ++h) {
            const bool single = per_stratum[h] < 2.0;
            const double n = per_stratum[h];
            const double* centre = mean.data() + (single ? H : h) * K;
            const double scale = single ? 1.0 : n / (n - 1.0);
            const double* W = sums.totals.data() + h * K;
            const double* Q = sums.squares.data() + h * K;
            for (int64_t l = 0; l < layers; ++l) {
                double* block = s_.data() + l * rc * rc;
                const int64_t o = l * rc;
                for (int64_t a = 0; a < rc; ++a) {
                    for (int64_t b = 0; b < rc; ++b) {
                        const double diagonal = a == b ? Q[o + a] : 0.0;
                        block[a * rc + b] +=
                            scale * (diagonal - W[o + a] * centre[o + b] - centre[o + a] * W[o + b] +
                                     n * centre[o + a] * centre[o + b]);
                    }
                }
            }
        }
    }
    // nu per layer: the units with a case in the layer less the strata with a case in it.
    for (int64_t l = 0; l < layers; ++l) {
        double with_cases = 0.0;
        if (clustered) {
            for (int64_t c = 0; c < units; ++c) {
                with_cases += sums.layer_cases[c * layers + l] > 0.0 ? 1.0 : 0.0;
            }
        }
        double strata_in = 0.0;
        HostArray<uint8_t> seen;
        if (!seen.Assign(H, 0)) {
            return memory_failure();
        }
        if (clustered) {
            for (int64_t c = 0; c < units; ++c) {
                if (sums.layer_cases[c * layers + l] > 0.0) {
                    seen[sums.unit_stratum[c]] = 1;
                }
            }
        } else {
            for (int32_t h = 0; h < H; ++h) {
                with_cases += sums.layer_cases[h * layers + l];
                seen[h] = sums.layer_cases[h * layers + l] > 0.0 ? 1 : 0;
            }
        }
        for (int32_t h = 0; h < H; ++h) {
            strata_in += seen[h];
        }
        nu_[l] = with_cases - strata_in;
    }
    covariance_.Layers = layers;
    covariance_.LayerCells = static_cast<int32_t>(rc);
    covariance_.S = s_.data();
    covariance_.Nu = nu_.data();
    covariance_.Strata = H;
    covariance_.Units = clustered ? units : static_cast<int64_t>(all_units);
    covariance_.Clustered = clustered;
    return Outcome::Done;
}

} // namespace korva
