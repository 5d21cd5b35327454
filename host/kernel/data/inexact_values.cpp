// Warnings on values that are not whole numbers (see inexact_values.hpp).
#include "data/inexact_values.hpp"

#include "catalogue_numbers.hpp"
#include "missing.hpp"
#include "output/messages.hpp"
#include "output/model.hpp"

#include <cmath>
#include <fmt/format.h>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace hostk::data {

namespace {

//! The smallest value of a numeric column, neither missing nor user-missing, that is not a whole number
//! (the smallest, not the first: a database's rows come in an order of their own).
std::optional<double> FirstFraction(const Column& c, bool positive_only = false) {
    if (c.is_string || !c.loaded) {
        return std::nullopt;
    }
    const NumericColumn& n = c.numbers;
    if (n.kind() != NumericColumn::Kind::F64 && n.scale() == 0) {
        return std::nullopt; // whole numbers by their form
    }
    std::optional<double> least;
    for (std::size_t i = 0; i < n.size(); ++i) {
        const double x = n[i];
        if (!IsMissing(x) && std::isfinite(x) && x != std::floor(x) && (!least || x < *least) &&
            (!positive_only || x > 0.0) && !c.user_missing.Has(x)) {
            least = x;
        }
    }
    return least;
}

std::optional<double> FirstFractionLabel(const Column& c) {
    for (const auto& [value, label] : c.number_labels) {
        if (std::isfinite(value) && value != std::floor(value)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string Number(double x) {
    return fmt::format("{}", x);
}

void Warn(int32_t number, const std::string& text) {
    out::PrintMessage(catalogue::kHostList, number, 0, text.c_str());
}

//! The variables warned of in the current output batch.
struct Warned {
    int32_t batch = -1;
    std::set<std::pair<int32_t, int32_t>> done; //!< (message, variable)
};

bool FirstTime(int32_t number, int32_t variable) {
    static Warned warned;
    const int32_t batch = out::Model().Batch();
    if (batch != warned.batch) {
        warned.batch = batch;
        warned.done.clear();
    }
    return warned.done.insert({number, variable}).second;
}

} // namespace

void WarnInexactValues(const DataFile& file) {
    for (int32_t v = 1; v <= file.VariableCount(); ++v) {
        if (!file.IsCategory(v)) {
            continue;
        }
        const Column& c = file.Var(v);
        if (const auto x = FirstFraction(c)) {
            if (FirstTime(catalogue::kMsgFractionalCodes, v)) {
                Warn(catalogue::kMsgFractionalCodes,
                     fmt::format("{}\t{}\t{}", c.name, Number(*x), Number(std::floor(*x + 1e-15))));
            }
        } else if (const auto l = FirstFractionLabel(c)) {
            if (FirstTime(catalogue::kMsgFractionalLabel, v)) {
                Warn(catalogue::kMsgFractionalLabel, fmt::format("{}\t{}", c.name, Number(*l)));
            }
        }
    }
    const int32_t f = file.Frequency();
    if (f > 0 && file.Valid(f)) {
        const Column& c = file.Var(f);
        const auto x = file.ServingCounted() ? file.CountedFrequencyFraction() : FirstFraction(c, true);
        if (x && FirstTime(catalogue::kMsgFractionalFrequency, f)) {
            Warn(catalogue::kMsgFractionalFrequency,
                 fmt::format("{}\t{}\t{}", c.name, Number(*x), Number(std::max(std::round(*x), 0.0))));
        }
    }
}

} // namespace hostk::data
