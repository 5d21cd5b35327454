// The survey design of the data file (see DataFile::SetDesign): its variables and the cases left out for
// a missing design value.
#include "data/data_file.hpp"
#include "missing.hpp"

namespace hostk::data {

bool DataFile::MissingAt(int32_t v, std::size_t row) const {
    const Column& c = Var(v);
    if (c.is_string) {
        const int32_t code = c.codes[row];
        return code == 0 || UserMissingCode(v, code);
    }
    const double x = c.numbers[row];
    return IsMissing(x) || c.user_missing.Has(x);
}

int64_t DataFile::SetDesign(const SurveyDesign& design) {
    EndCells();
    std::vector<int32_t> vars;
    for (const int32_t v : {design.strata, design.cluster}) {
        if (v != 0) {
            vars.push_back(v);
        }
    }
    Load(vars);
    design_ = design;
    design_out_.clear();
    int64_t left_out = 0;
    if (!vars.empty()) {
        std::vector<uint8_t> out(data_.rows, 0);
        for (std::size_t row = 0; row < data_.rows; ++row) {
            for (const int32_t v : vars) {
                if (MissingAt(v, row)) {
                    out[row] = 1;
                }
            }
            left_out += out[row];
        }
        if (left_out > 0) {
            design_out_ = std::move(out);
        }
    }
    deliver_dirty_ = true;
    UpdateCompactPlan();
    GroupChanged();
    return left_out;
}

} // namespace hostk::data
