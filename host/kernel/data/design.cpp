// The survey design of the data file (see DataFile::SetDesign): its variables and the cases left out for
// a missing design value.
#include "data/data_file.hpp"
#include "hostkernel/user_error.hpp"
#include "missing.hpp"
#include "runtime/interrupts.hpp"
#include "runtime/progress.hpp"

namespace hostk::data {

// Variables count from 1. A string value is missing when its code is 0 or marked user-missing; a
// number when it is the missing value or one the column declares user-missing.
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
    EndCounted();
    const std::vector<int32_t> vars = design.Variables();
    Load(vars);
    // A table counted by its source: the cases left out are counted there (nothing changes on a failure);
    // the rows it counts for each command carry the design variables (CountAtSource).
    const int64_t counted_out = counter_ != nullptr ? CountDesignOutAtSource(vars) : 0;
    // Set only after the count at the source, which can throw, and before MarkDesignOut, which
    // reads the variables from design_.
    design_ = design;
    const int64_t left_out = MarkDesignOut() + counted_out;
    deliver_dirty_ = true;
    UpdateCompactPlan();
    GroupChanged();
    return left_out;
}

// Leaves design_out_ empty when no row is left out, so an empty vector means that every row stays,
// not that the marks have yet to be made.
int64_t DataFile::MarkDesignOut() {
    design_out_.clear();
    const std::vector<int32_t> vars = design_.Variables();
    if (vars.empty() || data_.rows == 0) {
        return 0;
    }
    std::vector<uint8_t> out(data_.rows, 0);
    int64_t left_out = 0;
    for (std::size_t row = 0; row < data_.rows; ++row) {
        for (const int32_t v : vars) {
            if (MissingAt(v, row)) {
                // Set rather than added to, so a row missing two design variables still counts as
                // one case left out.
                out[row] = 1;
            }
        }
        left_out += out[row];
    }
    if (left_out > 0) {
        design_out_ = std::move(out);
    }
    return left_out;
}

// Groups the source's cases by the design variables, then adds up the cases of each combination
// with a missing value. It needs a non-null counter_.
int64_t DataFile::CountDesignOutAtSource(const std::vector<int32_t>& vars) {
    if (vars.empty()) {
        return 0;
    }
    CountRequest request;
    for (const int32_t v : vars) {
        // Groups are numbered from 0: variable 3 is requested as 2.
        request.groups.push_back(static_cast<std::size_t>(v - 1));
    }
    request.stop_requested = [] {
        out::ProgressWaiting("the database counts");
        return out::PollStop() != 0;
    };
    CountedRows counted;
    try {
        counted = counter_->Count(data_, request);
        out::ClearProgress();
    } catch (const CountStopped&) {
        out::ClearProgress();
        throw UserError("DESIGN: stopped at the user's request (the design is not changed)");
    } catch (const UserError& e) {
        out::ClearProgress();
        throw UserError(std::string("DESIGN: ") + e.what());
    }
    int64_t left_out = 0;
    for (std::size_t r = 0; r < counted.rows; ++r) {
        bool missing = false;
        for (std::size_t j = 0; j < vars.size(); ++j) {
            const Column& c = counted.columns[j];
            const MissingValues& user = Var(vars[j]).user_missing;
            if (c.is_string) {
                const int32_t code = c.codes[r];
                // Code 0 is tested first because it has no text: code 1 is texts[0]. User-missing
                // values are matched by text, since these codes index the counted column's own
                // texts.
                missing = missing || code == 0 || user.HasText(c.texts[static_cast<std::size_t>(code - 1)]);
            } else {
                const double x = c.numbers[r];
                missing = missing || IsMissing(x) || user.Has(x);
            }
        }
        // A counted row stands for many cases: combinations of 40, 25 and 10 cases with only the
        // second missing add 25.
        left_out += missing ? static_cast<int64_t>(counted.cases[r]) : 0;
    }
    return left_out;
}

} // namespace hostk::data
