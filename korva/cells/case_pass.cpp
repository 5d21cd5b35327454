// The case pass: counting part (see case_pass.hpp).
#include "korva/cells/case_pass.hpp"

#include "korva/cells/add_case.hpp"
#include "korva/cells/lattice.hpp"
#include "korva/cells/output_sequence.hpp"
#include "korva/hostapi/host.hpp"
#include "korva/module/numbers.hpp"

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

//! Steps 4 to 8 of the pass: reads, shows progress, takes the factors and the weight of every case and
//! counts it. Stopped when a code did not fit, AddCase failed or the host's error state was set.
[[gnu::noinline]] Counted CountCases(CellStore& s, const CasePassInputs& in, int32_t handle, int32_t cases,
                                     double& total) {
    // The host's MISD_EX is a comparison with this value; asking once per pass spares a call per factor.
    const double missing = host::DMIS_EX();
    // The store's pointers and sizes do not change during the pass; held here, they are not read again
    // after every host call.
    const int32_t factors = s.NumFactors;
    const int32_t* factor_vars = s.FactorVars;
    double* factor_values = s.FactorValues;
    const double* case_values = in.CaseValues;
    float* freq = s.CellFreq;
    const DirectLookup direct(s);
    int32_t step = 1;
    while (host::RSYSC_EX(in.CaseText, in.CaseValues, handle) != 0) {
        host::SHOTIM_EX(step, cases);
        step += 1;
        bool missing_factor = false;
        int32_t code_out_of_range = 0; // the first factor whose level code does not fit, 0 when none
        bool in_direct = direct.usable;
        uint64_t position = 0;
        for (int32_t f = 0; f < factors; ++f) {
            const double v = case_values[factor_vars[f] - 1];
            if (v == missing) {
                missing_factor = true;
                break;
            }
            factor_values[f] = v;
            // AddCase's first lookup, made while the factor values are taken from the case.
            const int32_t j = direct.LevelIndex(f, v);
            if (j != 0) {
                position = direct.Next(position, j);
            } else {
                in_direct = false;
                if (code_out_of_range == 0 && !FitsLevelCode(v)) {
                    code_out_of_range = f + 1;
                }
            }
        }
        if (missing_factor) {
            continue;
        }
        if (code_out_of_range != 0) {
            ReportCodeRange(factor_vars[code_out_of_range - 1], in.NameWidth, handle);
            return Counted::Stopped;
        }
        const double w = static_cast<double>(host::INQIFRVAL_EX(handle)) * host::DNQIWTVAL_EX(handle);
        total += w;
        const int32_t cell = in_direct ? direct.cell_table[position] : 0;
        if (cell != 0) {
            freq[cell - 1] = freq[cell - 1] + static_cast<float>(w);
        } else if (!AddCase(s, static_cast<float>(w))) {
            return Counted::Stopped;
        }
        if (host::INQERR_EX()) {
            return Counted::Stopped;
        }
    }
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
    if (!CompleteLattice(s) || host::INQERR_EX()) {
        return;
    }
    if (host::INQSOR_EX()) {
        SortCells(s);
    }
    RunOutputSequence(s, in);
}

} // namespace korva
