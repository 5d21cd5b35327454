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

enum class Step { Next, Stop };

//! The case just read by RSYSC_EX: its values in the case buffer, its frequency and weight asked of the
//! host. Without a frequency (weight) variable the host gives every case the same frequency 1 (weight
//! 1.0): it is asked for the first counted case and kept, which spares a call per case.
class DeliveredCase {
  public:
    DeliveredCase(const double* case_values, const int32_t* factor_vars, int32_t handle)
        : values_(case_values), factor_vars_(factor_vars), handle_(handle),
          same_frequency_(host::INQIFR_EX(handle) == 0), same_weight_(host::INQIWT_EX(handle) == 0),
          grouped_(host::INQGRP_EX(handle)) {}

    double Value(int32_t f) const { return values_[factor_vars_[f] - 1]; }
    //! The frequency and the frequency x weight of a case the tables leave out.
    void Missing(double& cases, double& weighted) const {
        const double n = host::INQIFRVAL_EX(handle_);
        cases = n;
        weighted = n * host::DNQIWTVAL_EX(handle_);
    }
    //! The case's sums (frequency times weight, the frequency, frequency times weight squared); a case
    //! that stands for a group the data source counted carries the group's square sum (its mean weight
    //! squared would not give it).
    CaseAddition Sums() {
        if (w_fixed_) {
            return fixed_;
        }
        if (!frequency_known_) {
            frequency_ = host::INQIFRVAL_EX(handle_);
            frequency_known_ = same_frequency_;
        }
        if (!weight_known_) {
            weight_ = host::DNQIWTVAL_EX(handle_);
            weight_known_ = same_weight_;
        }
        CaseAddition a;
        a.n = static_cast<double>(frequency_);
        a.w = a.n * weight_;
        a.q = grouped_ ? host::DNQIWSQVAL_EX(handle_) : a.w * weight_;
        if (frequency_known_ && weight_known_) {
            fixed_ = a;
            w_fixed_ = true;
        }
        return a;
    }

  private:
    const double* values_;
    const int32_t* factor_vars_;
    int32_t handle_;
    bool same_frequency_;
    bool same_weight_;
    bool grouped_;
    int32_t frequency_ = 0;
    double weight_ = 0.0;
    bool frequency_known_ = false;
    bool weight_known_ = false;
    CaseAddition fixed_{};
    bool w_fixed_ = false;
};

//! Cases taken many at a time with RSYSCB_EX while they stand for the cells the host counted: the
//! factor values variable by variable, the frequencies, mean weights and square sums case by case.
class CaseBatch {
  public:
    static constexpr int32_t kMostCases = 512;
    static constexpr int32_t kMostValues = 4096;

    CaseBatch(const int32_t* factor_vars, int32_t factors, int32_t handle)
        : factor_vars_(factor_vars), factors_(factors), handle_(handle),
          capacity_(factors < 1 ? 0 : std::min(kMostCases, kMostValues / factors)) {}

    //! False when the factors are too many for the batch's values (the cases are read one by one).
    bool Usable() const { return capacity_ >= 1; }
    //! The next batch: the cases given, 0 at the end, -1 to read one by one from here on.
    int32_t Read() {
        return host::RSYSCB_EX(factor_vars_, factors_, capacity_, values_.data(), frequency_.data(),
                               weight_.data(), squares_.data(), handle_);
    }

    //! Case i of the batch.
    class Case {
      public:
        Case(const CaseBatch& b, int32_t i) : b_(b), i_(static_cast<std::size_t>(i)) {}
        double Value(int32_t f) const {
            return b_.values_[static_cast<std::size_t>(f) * static_cast<std::size_t>(b_.capacity_) + i_];
        }
        void Missing(double& cases, double& weighted) const {
            cases = b_.frequency_[i_];
            weighted = cases * b_.weight_[i_];
        }
        CaseAddition Sums() const {
            CaseAddition a;
            a.n = static_cast<double>(b_.frequency_[i_]);
            a.w = a.n * b_.weight_[i_];
            a.q = b_.squares_[i_];
            return a;
        }

      private:
        const CaseBatch& b_;
        std::size_t i_;
    };

  private:
    const int32_t* factor_vars_;
    int32_t factors_;
    int32_t handle_;
    int32_t capacity_;
    std::array<double, kMostValues> values_{};
    std::array<int32_t, kMostCases> frequency_{};
    std::array<double, kMostCases> weight_{};
    std::array<double, kMostCases> squares_{};
};

//! Steps 4 to 8 of the pass for each case: takes its factors and its sums and counts it. Each way the
//! cases come (DeliveredCase, CaseBatch::Case) is counted alike.
class CaseCounter {
  public:
    CaseCounter(CellStore& s, const CasePassInputs& in, int32_t handle)
        : s_(s), in_(in), direct_(s), pending_(s), handle_(handle) {
        // A factor value found in the direct level tables is then known not to be missing, which is tested
        // only for the others. The host's missing value lies below every level code; were it ever in the
        // tables' range, every case goes to AddCase.
        if (direct_.InRange(missing_)) {
            direct_.Disable();
        }
    }

    //! Stopped when a code did not fit, AddCase failed or the host's error state was set. With
    //! check_errors, the error state is looked at after every case that went through AddCase, and whenever
    //! the held-back additions are made (cases counted in the direct table make no host call of their own);
    //! without, the caller looks at it after the cases it gave.
    template <bool check_errors, class Case> Step Count(Case& c) {
        bool missing_factor = false;
        int32_t code_out_of_range = 0; // the first factor whose level code does not fit, 0 when none
        bool in_direct = direct_.usable;
        uint64_t position = 0;
        for (int32_t f = 0; f < factors_; ++f) {
            const double v = c.Value(f);
            // AddCase's first lookup, made while the factor values are taken from the case.
            const int32_t j = direct_.LevelIndex(f, v);
            if (j != 0) {
                position = direct_.Next(position, f, j);
                s_.LevelCursor[f] = j; // the tuple of a new cell of known levels
                continue;
            }
            if (v == missing_) {
                missing_factor = true;
                break;
            }
            in_direct = false;
            if (code_out_of_range == 0 && !FitsLevelCode(v)) {
                code_out_of_range = f + 1;
            }
        }
        if (missing_factor) {
            if (in_.Missing != nullptr) {
                // The case summary counts what the tables leave out: its frequency and weight.
                double cases = 0.0;
                double weighted = 0.0;
                c.Missing(cases, weighted);
                in_.Missing->cases += cases;
                in_.Missing->weighted += weighted;
            }
            return Step::Next;
        }
        if (code_out_of_range != 0) {
            ReportCodeRange(s_.FactorVars[code_out_of_range - 1], in_.NameWidth, handle_);
            return Step::Stop;
        }
        const CaseAddition a = c.Sums();
        total_ += a.w;
        const int32_t cell = in_direct ? direct_.Cell(position) : 0;
        if (cell != 0) {
            if (!pending_.Add(cell, a)) {
                return Step::Next;
            }
            pending_.Apply();
            return check_errors && host::INQERR_EX() ? Step::Stop : Step::Next;
        }
        // AddCase works on the store as the plain count leaves it: the held-back additions are made first.
        pending_.Apply();
        if (in_direct) {
            // Every level found in the direct tables (LevelCursor holds them) and no cell in the direct cell
            // table: a new cell of known levels (every case when the host serves one case per cell), made at
            // the position already found, without AddCase's lookups.
            if (!AddCaseOfNewTupleAt(s_, a, position)) {
                return Step::Stop;
            }
        } else {
            // FactorValues, which only AddCase reads, is filled for it here.
            for (int32_t f = 0; f < factors_; ++f) {
                s_.FactorValues[f] = c.Value(f);
            }
            if (!AddCase(s_, a)) {
                return Step::Stop;
            }
        }
        return check_errors && host::INQERR_EX() ? Step::Stop : Step::Next;
    }
    //! Asks the processor for the direct cell-table entry (and its bit) of a case to be counted soon, when
    //! its levels are in the direct tables: the cells the host serves lie far apart in that table.
    template <class Case> void Prefetch(const Case& c) const {
        if (!direct_.usable) {
            return;
        }
        uint64_t position = 0;
        for (int32_t f = 0; f < factors_; ++f) {
            const int32_t j = direct_.LevelIndex(f, c.Value(f));
            if (j == 0) {
                return;
            }
            position = direct_.Next(position, f, j);
        }
        direct_.Prefetch(position);
    }
    //! The held-back additions made and the total of the counted cases' weights.
    double Finish() {
        pending_.Apply();
        return total_;
    }

  private:
    CellStore& s_;
    const CasePassInputs& in_;
    // The host's MISD_EX is a comparison with this value; asking once per pass spares a call per factor.
    const double missing_ = host::DMIS_EX();
    // The store's sizes do not change during the pass; held here, they are not read again after every
    // host call.
    const int32_t factors_ = s_.NumFactors;
    DirectLookup direct_;
    PendingAdditions pending_;
    int32_t handle_;
    double total_ = 0.0;
};

//! How many cases of a batch ahead the pass asks for the cell-table entry of a case.
constexpr int32_t kPrefetchAhead = 8;

//! Steps 4 to 8 of the pass: reads, shows progress and counts every case; the cases that stand for the
//! host's cells come in batches, the others (and those after the host declines a batch) one by one.
[[gnu::noinline]] Counted CountCases(CellStore& s, const CasePassInputs& in, const int32_t handle,
                                     const int32_t cases, double& total_out) {
    CaseCounter counter(s, in, handle);
    DeliveredCase delivered(in.CaseValues, s.FactorVars, handle);
    CaseBatch batch(s.FactorVars, s.NumFactors, handle);
    bool batched = host::INQGRP_EX(handle) && batch.Usable();
    // While the host shows no progress its SHOTIM_EX does nothing: the pass then makes no call per case for
    // it.
    const bool progress = host::INQTIM_EX();
    char* const case_text = in.CaseText;
    double* const case_values = in.CaseValues;
    int32_t step = 1;
    auto stopped = [&] {
        total_out = counter.Finish();
        return Counted::Stopped;
    };
    for (;;) {
        if (batched) {
            const int32_t n = batch.Read();
            if (n > 0) {
                for (int32_t i = 0; i < n; ++i) {
                    if (i + kPrefetchAhead < n) {
                        counter.Prefetch(CaseBatch::Case(batch, i + kPrefetchAhead));
                    }
                    if (progress) {
                        host::SHOTIM_EX(step, cases);
                    }
                    step += 1;
                    CaseBatch::Case c(batch, i);
                    if (counter.Count<false>(c) == Step::Stop) {
                        return stopped();
                    }
                }
                // Only the pass's own failures, which stop it at once, can set the error state within a
                // batch.
                if (host::INQERR_EX()) {
                    return stopped();
                }
                continue;
            }
            if (n == 0) {
                break;
            }
            batched = false;
        }
        if (host::RSYSC_EX(case_text, case_values, handle) == 0) {
            break;
        }
        if (progress) {
            host::SHOTIM_EX(step, cases);
        }
        step += 1;
        if (counter.Count<true>(delivered) == Step::Stop) {
            return stopped();
        }
    }
    total_out = counter.Finish();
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
