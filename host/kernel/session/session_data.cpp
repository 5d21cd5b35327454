// Session interface: the data file and the command line (session.hpp).
#include "catalogue_numbers.hpp"
#include "command/command_tables.hpp"
#include "command/tokenizer.hpp"
#include "data/data_file.hpp"
#include "data/data_source.hpp"
#include "hostkernel/session.hpp"
#include "missing.hpp"
#include "output/messages.hpp"
#include "output/model.hpp"
#include "runtime/interrupts.hpp"
#include "runtime/progress.hpp"
#include "runtime/release.hpp"
#include "sources/database/database_source.hpp"
#include "sources/database/engine.hpp"

#include <cmath>
#include <fmt/format.h>

namespace hostk {

namespace {

// Commands that set something go through here and fail without a file, while the queries and Clear
// functions below test data::Current() themselves and quietly do nothing or return an empty value.
data::DataFile& Need(std::string_view what) {
    data::DataFile* f = data::Current();
    if (f == nullptr) {
        throw UserError(fmt::format("{}: no data file is in use (USE one first)", what));
    }
    return *f;
}

// Variable numbers start at 1; Find returns 0 for an unknown name, and that becomes an error here
// so that callers always hold a usable number.
int32_t NeedVariable(data::DataFile& f, std::string_view what, std::string_view name) {
    int32_t v = f.Find(name);
    if (v == 0) {
        throw UserError(fmt::format("{}: unknown variable '{}'", what, name));
    }
    return v;
}

int32_t NeedNumeric(data::DataFile& f, std::string_view what, std::string_view name) {
    int32_t v = NeedVariable(f, what, name);
    // The variable is loaded before its type is read, as IsStringVariable does too; keep this
    // order.
    f.EnsureLoaded(v);
    if (f.Var(v).is_string) {
        throw UserError(fmt::format("{}: '{}' is a string variable; a number is needed", what, name));
    }
    return v;
}

//! The largest sum of case weights times frequencies that a table may count: past it the tables' cells
//! and the statistics' sums of squares leave the range they are computed in (inf and NaN).
constexpr double kMaxTotalWeight = 1e30;

//! Refuses a weight and frequency (variable numbers, 0: none) whose cases add up to more than a table
//! can hold.
void CheckWeightTotal(const data::DataFile& f, std::string_view what, int32_t weight, int32_t frequency) {
    const data::Dataset& d = f.Data();
    const data::NumericColumn* w = weight != 0 ? &f.Var(weight).numbers : nullptr;
    const data::NumericColumn* q = frequency != 0 ? &f.Var(frequency).numbers : nullptr;
    double total = 0.0;
    for (std::size_t i = 0; i < d.rows; ++i) {
        // A role that is not set counts as 1 for each case, so a weight alone is summed as it
        // stands and a frequency alone gives the number of cases it stands for.
        const double x = w != nullptr ? (*w)[i] : 1.0;
        const double n = q != nullptr ? (*q)[i] : 1.0;
        const bool user_missing = (weight != 0 && f.Var(weight).user_missing.Has(x)) ||
                                  (frequency != 0 && f.Var(frequency).user_missing.Has(n));
        // Cases with a missing weight or frequency, or a frequency of zero or less, add nothing.
        // Weights count by size so that negative ones cannot cancel large positive ones: weights
        // -2 and 3 with frequencies 2 and 1 give 4 + 3 = 7.
        if (!IsMissing(x) && !IsMissing(n) && n > 0.0 && !user_missing) {
            total += std::fabs(x) * n;
        }
    }
    // Written as a negation so that a NaN total is refused as well; the plain test total >
    // kMaxTotalWeight would let it through.
    if (!(total <= kMaxTotalWeight)) {
        throw UserError(fmt::format(
            "{}: the cases' weights{} add up to {:.3g}; a table can count at most {:.0e}", what,
            frequency != 0 && weight != 0 ? " times their frequencies" : "", total, kMaxTotalWeight));
    }
}

} // namespace

void UseDataFile(const std::string& path) {
    out::SetProgressTables({}); // the bar of the reading names no table
    // The dataset is opened before Install is called, so a file that fails to open with an
    // exception leaves the current one in place and is not noted in the model.
    data::Install(data::OpenDataset(path));
    out::Model().NoteDataFile(path);
}

void UseDatabaseTable(const std::string& locator, const std::string& table, const std::string& labels_file,
                      const std::string& label_table) {
    data::database::DatabaseSource source({table, labels_file, label_table});
    data::Install(data::OpenDataset(source, locator));
}

bool IsDatabaseLocator(std::string_view text) {
    return data::database::IsDatabaseLocator(text);
}

void EndSessionMemory() {
    data::CloseCurrent();
    WaitForReleases();
}

bool HasDataFile() {
    return data::Current() != nullptr;
}

std::string DataFilePath() {
    data::DataFile* f = data::Current();
    return f != nullptr ? f->Data().path : std::string();
}

int32_t VariableCount() {
    data::DataFile* f = data::Current();
    return f != nullptr ? f->VariableCount() : 0;
}

// Without a data file the answer is 0, the same as for an unknown name, so callers need one test
// for both.
int32_t FindVariable(std::string_view name) {
    data::DataFile* f = data::Current();
    return f != nullptr ? f->Find(name) : 0;
}

std::string ShortName(int32_t variable) {
    data::DataFile* f = data::Current();
    return (f != nullptr && f->Valid(variable)) ? f->Var(variable).short_name : std::string();
}

std::string LongName(int32_t variable) {
    data::DataFile* f = data::Current();
    return (f != nullptr && f->Valid(variable)) ? f->Var(variable).name : std::string();
}

bool IsStringVariable(int32_t variable) {
    data::DataFile* f = data::Current();
    if (f == nullptr || !f->Valid(variable)) {
        return false;
    }
    // The type is read only after loading, so this query may cause the variable to be read from
    // its source.
    f->EnsureLoaded(variable);
    return f->Var(variable).is_string;
}

std::vector<std::string> NameMappingNotes() {
    std::vector<std::string> notes;
    data::DataFile* f = data::Current();
    if (f == nullptr) {
        return notes;
    }
    // One line per variable that has a short name of its own or a variable label (from the file).
    for (const data::Column& c : f->Data().columns) {
        // A line can have either part or both: "income_total -> INCOME_T: Total income" for a
        // variable with a short name and a label, "AGE: Age in years" for one with a label only. A
        // variable with neither gives no line.
        std::string line;
        if (c.name != c.short_name) {
            line = c.name + " -> " + c.short_name;
        }
        if (!c.label.empty()) {
            line = (line.empty() ? c.name : line) + ": " + c.label;
        }
        if (!line.empty()) {
            notes.push_back(std::move(line));
        }
    }
    return notes;
}

void SetWeight(std::string_view name) {
    data::DataFile& f = Need("WEIGHT");
    const int32_t v = NeedNumeric(f, "WEIGHT", name);
    // The new weight is checked together with the frequency in force, and before it is set, so a
    // refusal leaves the old weight standing.
    CheckWeightTotal(f, "WEIGHT", v, f.Frequency());
    f.SetWeight(v);
}

void ClearWeight() {
    if (data::DataFile* f = data::Current()) {
        f->SetWeight(0);
    }
}

void SetFrequency(std::string_view name) {
    data::DataFile& f = Need("FREQUENCY");
    const int32_t v = NeedNumeric(f, "FREQUENCY", name);
    // This mirrors SetWeight: whichever of the two is set second is checked against the first, so
    // the limit holds for their product in either order of commands.
    CheckWeightTotal(f, "FREQUENCY", f.Weight(), v);
    f.SetFrequency(v);
}

void ClearFrequency() {
    if (data::DataFile* f = data::Current()) {
        f->SetFrequency(0);
    }
}

void SetDesign(std::string_view strata, std::string_view cluster, bool centre) {
    data::DataFile& f = Need("DESIGN");
    data::DataFile::SurveyDesign design;
    // An empty name means that part of the design is not used and is passed on as 0; a name that
    // is given must exist.
    design.strata = strata.empty() ? 0 : NeedVariable(f, "DESIGN", strata);
    design.cluster = cluster.empty() ? 0 : NeedVariable(f, "DESIGN", cluster);
    design.centre = centre;
    const int64_t left_out = f.SetDesign(design);
    // SetDesign returns how many were left out; the message appears only when there were some.
    if (left_out > 0) {
        const std::string text = std::to_string(left_out);
        out::PrintMessage(catalogue::kHostList, catalogue::kMsgDesignLeftOut, 0, text.c_str());
    }
}

void ClearDesign() {
    if (data::DataFile* f = data::Current()) {
        f->SetDesign({});
    }
}

void SetBy(const std::vector<std::string>& names) {
    data::DataFile& f = Need("BY");
    std::vector<int32_t> vars;
    // All names are resolved before SetBy is called, so one unknown name leaves the previous BY
    // variables unchanged.
    for (const std::string& n : names) {
        vars.push_back(NeedVariable(f, "BY", n));
    }
    f.SetBy(std::move(vars));
}

void ClearBy() {
    if (data::DataFile* f = data::Current()) {
        f->SetBy({});
    }
}

int64_t LimitCaseBatches(int64_t n) {
    return data::LimitServedCellBatches(n);
}

void AddValueLabel(std::string_view variable, std::string_view value, std::string_view label) {
    data::DataFile& f = Need("LABEL");
    int32_t v = NeedVariable(f, "LABEL", variable);
    if (!f.AddLabel(v, value, label)) {
        throw UserError(fmt::format("LABEL: '{}' is no number (variable '{}' is numeric)", value, variable));
    }
}

namespace {

//! The tables of a TABULATE line, for the progress bar: each variable of the first list crossed with the
//! variables after each "*" ("a b * c" gives "a * c", "b * c"); every variable of the file when the line
//! names none. Empty when a word is no variable name (the bar then only counts the tables).
std::vector<std::string> TableLabels(std::string_view rest) {
    // Only the part before the first "/" names tables. Without a slash find returns npos and
    // substr keeps the whole line.
    const std::string_view names = rest.substr(0, rest.find('/'));
    // Starting with one empty list means lists.back() is always valid; each "*" opens another
    // list.
    std::vector<std::vector<std::string>> lists(1);
    std::string word;
    const auto flush = [&] {
        if (!word.empty()) {
            lists.back().push_back(word);
            word.clear();
        }
    };
    for (char c : names) {
        // The star ends a word by itself, so "a*b" and "a * b" are split alike.
        if (c == '*') {
            flush();
            lists.emplace_back();
        } else if (c == ' ' || c == '\t' || c == ',') {
            flush();
        } else {
            word += c;
        }
    }
    // The last word has no separator after it and would be lost without this call.
    flush();
    data::DataFile* f = data::Current();
    if (f == nullptr) {
        return {};
    }
    for (const auto& list : lists) {
        for (const std::string& w : list) {
            if (f->Find(w) == 0) {
                return {};
            }
        }
    }
    std::vector<std::string> first = lists.front();
    // A line without names stands for every variable. When a "*" is present but nothing precedes
    // it, the first list stays empty and no labels result.
    if (first.empty() && lists.size() == 1) {
        for (int32_t v = 1; v <= f->VariableCount(); ++v) {
            first.push_back(f->Var(v).short_name);
        }
    }
    // The variables of all later lists are chained into one tail shared by every label: "a b * c
    // d" builds " * c * d" and returns "a * c * d" and "b * c * d".
    std::string crossing;
    for (std::size_t l = 1; l < lists.size(); ++l) {
        for (const std::string& w : lists[l]) {
            crossing += " * " + w;
        }
    }
    std::vector<std::string> labels;
    for (const std::string& w : first) {
        labels.push_back(w + crossing);
    }
    return labels;
}

} // namespace

void SetCommandLine(std::string_view rest) {
    // The counted rows belong to the previous command, so they are ended before the new line is
    // stored. The labels are made from the data file in use at this moment, so a file opened later
    // does not change them.
    if (data::DataFile* f = data::Current()) {
        f->EndCounted(); // the rows a database counted for the command before
    }
    data::ForgetVariableLists();
    data::CommandLine().SetLine(rest);
    out::SetProgressTables(TableLabels(rest));
}

} // namespace hostk
