// The case pass: counting part (see case_pass.hpp).
#include "korva/cells/case_pass.hpp"

#include "korva/cells/add_case.hpp"
#include "korva/cells/design_pass.hpp"
#include "korva/cells/lattice.hpp"
#include "korva/cells/output_sequence.hpp"
#include "korva/hostapi/host.hpp"
#include "korva/module/numbers.hpp"
#include "korva/print/case_summary.hpp"

#include <algorithm>
#include <array>

namespace korva {

namespace {

void ReportCodeRange(int32_t variable, int32_t name_width, int32_t handle) {
    std::array<char, 64> name{};
    host::CVARNAME(variable, name.data(), std::min<int32_t>(name_width, 63), handle);
    host::PRTERR_EX(kModuleNumber, number::kErrorLevelCodeRange, 0, name.data());
    host::SETERR_EX(1);
}

enum class Counted { AllCases, Stopped };

//! Additions to cells of the direct table, held back and made in a short loop of their own. A store to an
//! address that comes from the case's values holds up the next case's reading in the host until the
//! address is known; collected here, the loop of the pass stores only to addresses it knows in advance.
//! The additions are made in the order of the cases, so every cell's sums are the same as when each case
//! is added at once. Each addition is the case weight f x w, the frequency f and the square sum f x w^2.
class PendingAdditions {
  public:
    static constexpr int32_t kCapacity = 512;

    explicit PendingAdditions(const CellStore& s)
        : freq_(s.CellFreq), cases_(s.CellCases), squares_(s.CellSquares) {}

    //! Holds back the sums of one case for cell (from 1); true when the buffer is full and must be applied.
    bool Add(int32_t cell, const CaseAddition& a) {
        const auto k = static_cast<std::size_t>(count_);
        cells_[k] = cell - 1;
        additions_[k] = a;
        count_ += 1;
        return count_ == kCapacity;
    }
    void Apply() {
        for (int32_t k = 0; k < count_; ++k) {
            const auto c = static_cast<std::size_t>(cells_[static_cast<std::size_t>(k)]);
            const CaseAddition& a = additions_[static_cast<std::size_t>(k)];
            freq_[c] = freq_[c] + a.w;
            cases_[c] = cases_[c] + a.n;
            squares_[c] = squares_[c] + a.q;
        }
        count_ = 0;
    }

  private:
    double* freq_;
    double* cases_;
    double* squares_;
    int32_t count_ = 0;
    std::array<int32_t, kCapacity> cells_{};
    std::array<CaseAddition, kCapacity> additions_{};
};

//! Steps 4 to 8 of the pass: reads, shows progress, takes the factors and the weight of every case and
//! counts it. Stopped when a code did not fit, AddCase failed or the host's error state was set.
[[gnu::noinline]] Counted CountCases(CellStore& s, const CasePassInputs& in, const int32_t handle,
                                     const int32_t cases, double& total_out) {
    // The host's MISD_EX is a comparison with this value; asking once per pass spares a call per factor.
    const double missing = host::DMIS_EX();
    // The store's pointers and sizes do not change during the pass; held here, they are not read again
    // after every host call.
    const int32_t factors = s.NumFactors;
    const int32_t* factor_vars = s.FactorVars;
    double* factor_values = s.FactorValues;
    char* const case_text = in.CaseText;
    double* const case_values = in.CaseValues;
    DirectLookup direct(s);
    // A factor value found in the direct level tables is then known not to be missing, which is tested only
    // for the others. The host's missing value lies below every level code; were it ever in the tables'
    // range, every case goes to AddCase.
    if (direct.InRange(missing)) {
        direct.Disable();
    }
    PendingAdditions pending(s);
    // Without a frequency (weight) variable the host gives every case the same frequency 1 (weight 1.0): it
    // is asked for the first counted case and kept, which spares a call per case.
    const bool same_frequency = host::INQIFR_EX(handle) == 0;
    const bool same_weight = host::INQIWT_EX(handle) == 0;
    // A case that stands for a group the data source counted carries the group's square sum (its mean
    // weight squared would not give it).
    const bool grouped = host::INQGRP_EX(handle);
    int32_t frequency = 0;
    double weight = 0.0;
    bool frequency_known = false;
    bool weight_known = false;
    // The case's sums (frequency times weight, the frequency, frequency times weight squared), once the
    // frequency and the weight are fixed.
    CaseAddition fixed{};
    bool w_fixed = false;
    double total = 0.0;
    int32_t step = 1;
    // The error state is looked at after every case that went through AddCase, and whenever the held-back
    // additions are made: cases counted in the direct table make no host call of their own.
    auto stopped = [&] {
        pending.Apply();
        total_out = total;
        return Counted::Stopped;
    };
    while (host::RSYSC_EX(case_text, case_values, handle) != 0) {
        host::SHOTIM_EX(step, cases);
        step += 1;
        bool missing_factor = false;
        int32_t code_out_of_range = 0; // the first factor whose level code does not fit, 0 when none
        bool in_direct = direct.usable;
        uint64_t position = 0;
        for (int32_t f = 0; f < factors; ++f) {
            const double v = case_values[factor_vars[f] - 1];
            // AddCase's first lookup, made while the factor values are taken from the case.
            const int32_t j = direct.LevelIndex(f, v);
            if (j != 0) {
                position = direct.Next(position, f, j);
                continue;
            }
            if (v == missing) {
                missing_factor = true;
                break;
            }
            in_direct = false;
            if (code_out_of_range == 0 && !FitsLevelCode(v)) {
                code_out_of_range = f + 1;
            }
        }
        if (missing_factor) {
            if (in.Missing != nullptr) {
                // The case summary counts what the tables leave out: its frequency and weight.
                const double n = host::INQIFRVAL_EX(handle);
                in.Missing->cases += n;
                in.Missing->weighted += n * host::DNQIWTVAL_EX(handle);
            }
            continue;
        }
        if (code_out_of_range != 0) {
            ReportCodeRange(factor_vars[code_out_of_range - 1], in.NameWidth, handle);
            return stopped();
        }
        CaseAddition a = fixed;
        if (!w_fixed) {
            if (!frequency_known) {
                frequency = host::INQIFRVAL_EX(handle);
                frequency_known = same_frequency;
            }
            if (!weight_known) {
                weight = host::DNQIWTVAL_EX(handle);
                weight_known = same_weight;
            }
            a.n = static_cast<double>(frequency);
            a.w = a.n * weight;
            a.q = grouped ? host::DNQIWSQVAL_EX(handle) : a.w * weight;
            if (frequency_known && weight_known) {
                fixed = a;
                w_fixed = true;
            }
        }
        total += a.w;
        const int32_t cell = in_direct ? direct.Cell(position) : 0;
        if (cell != 0) {
            if (!pending.Add(cell, a)) {
                continue;
            }
            pending.Apply();
        } else {
            // AddCase works on the store as the plain count leaves it: the held-back additions are made
            // first. FactorValues, which only AddCase reads, is filled for it here.
            pending.Apply();
            for (int32_t f = 0; f < factors; ++f) {
                factor_values[f] = case_values[factor_vars[f] - 1];
            }
            // Every level found in the direct tables and no cell in the direct cell table: a new cell of
            // known levels (every case when the host serves one case per cell), without AddCase's lookups.
            if (in_direct) {
                for (int32_t f = 0; f < factors; ++f) {
                    s.LevelCursor[f] = direct.LevelIndex(f, factor_values[f]);
                }
            }
            if (!(in_direct ? AddCaseOfNewTuple(s, a) : AddCase(s, a))) {
                return stopped();
            }
        }
        if (host::INQERR_EX()) {
            return stopped();
        }
    }
    pending.Apply();
    total_out = total;
    return Counted::AllCases;
}

} // namespace

void RunCasePass(CellStore& s, const CasePassInputs& in) {
    const int32_t handle = host::INQKS_EX();
    const int32_t cases = host::N_FILE_CASES_EX(handle);
    host::SETERR_EX(0);
    s.NumCells = 0;
    double total = 0.0;
    ClearCellIndex(s);
    if (in.Missing != nullptr) {
        *in.Missing = MissingCases{};
    }
    if (host::INQEOF_EX(handle)) {
        return;
    }
    if (CountCases(s, in, handle, cases, total) == Counted::Stopped) {
        return;
    }
    ForgetCountedCells(s);
    if (s.NumCells == 0 || total <= 0.0) {
        host::PRTMSG_EX(kModuleNumber, number::kMessageNoUsableCase);
        host::SETERR_EX(1);
        return;
    }
    // Completed (CompleteLattice) and, with the host's sort flag, sorted (SortCells), the cells moving once.
    if (!StartLattice(s)) {
        return;
    }
    if (host::INQERR_EX()) {
        FinishLattice(s, false);
        return;
    }
    FinishLattice(s, host::INQSOR_EX());
    // The survey design's covariance, when a survey item needs it: a second pass over the cases.
    DesignPass design;
    const DesignPass::Outcome outcome =
        design.Run(s, in.PrintItemList, in.CaseText, in.CaseValues, handle, cases);
    if (outcome == DesignPass::Outcome::Failed) {
        return;
    }
    if (outcome == DesignPass::Outcome::Done) {
        CasePassInputs with_design = in;
        with_design.Design = &design.Covariance();
        RunOutputSequence(s, with_design);
        return;
    }
    RunOutputSequence(s, in);
}

} // namespace korva
