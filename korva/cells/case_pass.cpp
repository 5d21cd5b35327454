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

} // namespace

void RunCasePass(CellStore& s, const CasePassInputs& in) {
    const int32_t handle = host::INQKS_EX();
    const int32_t cases = host::N_FILE_CASES_EX(handle);
    int32_t step = 1;
    host::SETERR_EX(0);
    s.NumCells = 0;
    double total = 0.0;
    ClearCellIndex(s);
    if (host::INQEOF_EX(handle)) {
        return;
    }
    // The host's MISD_EX is a comparison with this value; asking once per pass spares a call per factor.
    const double missing = host::DMIS_EX();
    while (host::RSYSC_EX(in.CaseText, in.CaseValues, handle) != 0) {
        host::SHOTIM_EX(step, cases);
        step += 1;
        bool missing_factor = false;
        int32_t code_out_of_range = 0; // the first factor whose level code does not fit, 0 when none
        for (int32_t f = 1; f <= s.NumFactors; ++f) {
            const double v = in.CaseValues[s.FactorVars[f - 1] - 1];
            if (v == missing) {
                missing_factor = true;
                break;
            }
            s.FactorValues[f - 1] = v;
            if (code_out_of_range == 0 && !FitsLevelCode(v)) {
                code_out_of_range = f;
            }
        }
        if (missing_factor) {
            continue;
        }
        if (code_out_of_range != 0) {
            ReportCodeRange(s.FactorVars[code_out_of_range - 1], in.NameWidth, handle);
            return;
        }
        const double w = static_cast<double>(host::INQIFRVAL_EX(handle)) * host::DNQIWTVAL_EX(handle);
        total += w;
        if (!AddCase(s, static_cast<float>(w)) || host::INQERR_EX()) {
            return;
        }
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
