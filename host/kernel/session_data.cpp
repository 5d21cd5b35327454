// Session interface: the data file and the command line (session.hpp).
#include "data/data_file.hpp"
#include "data/data_source.hpp"
#include "data/tokenizer.hpp"
#include "hostkernel/session.hpp"
#include "sources/database/database_source.hpp"
#include "sources/database/engine.hpp"

#include <fmt/format.h>

namespace hostk {

namespace {

// Puts a data file in use for the session and answers questions about it. The Use calls install a
// data set as the current one, and later calls on the data fetch it through data::Current().
// Queries answer 0, false or empty when no file is in use, while the settings that name variables
// throw a UserError that starts with the command's word. Names become variable numbers before a
// setting is touched, with 0 standing for no variable.
data::DataFile& Need(std::string_view what) {
    data::DataFile* f = data::Current();
    if (f == nullptr) {
        throw UserError(fmt::format("{}: no data file is in use (USE one first)", what));
    }
    return *f;
}

int32_t NeedVariable(data::DataFile& f, std::string_view what, std::string_view name) {
    int32_t v = f.Find(name);
    if (v == 0) {
        throw UserError(fmt::format("{}: unknown variable '{}'", what, name));
    }
    return v;
}

int32_t NeedNumeric(data::DataFile& f, std::string_view what, std::string_view name) {
    int32_t v = NeedVariable(f, what, name);
    // The column is loaded before its type is asked for, since a CSV column turns out to be text
    // or numeric only once its fields are read.
    f.EnsureLoaded(v);
    if (f.Var(v).is_string) {
        throw UserError(fmt::format("{}: '{}' is a string variable; a number is needed", what, name));
    }
    return v;
}

} // namespace

void UseDataFile(const std::string& path) {
    // If opening throws, Install is not reached and the file in use before stays.
    data::Install(data::OpenDataset(path));
}

void UseDatabaseTable(const std::string& locator, const std::string& table, const std::string& labels_file,
                      const std::string& label_table) {
    // The source is given outright, so no file extension is looked at; the limit on columns and
    // the short names still come from OpenDataset.
    data::database::DatabaseSource source({table, labels_file, label_table});
    data::Install(data::OpenDataset(source, locator));
}

bool IsDatabaseLocator(std::string_view text) {
    return data::database::IsDatabaseLocator(text);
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
        std::string line;
        if (c.name != c.short_name) {
            line = c.name + " -> " + c.short_name;
        }
        if (!c.label.empty()) {
            // With name income_total, short name INCOME_T and label Yearly pay the line reads
            // "income_total -> INCOME_T: Yearly pay"; with AGE as both names and label Age in
            // years it reads "AGE: Age in years".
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
    // NeedNumeric throws before SetWeight is called, so a bad name leaves the earlier weight in
    // force.
    f.SetWeight(NeedNumeric(f, "WEIGHT", name));
}

void ClearWeight() {
    if (data::DataFile* f = data::Current()) {
        f->SetWeight(0);
    }
}

void SetFrequency(std::string_view name) {
    data::DataFile& f = Need("FREQUENCY");
    f.SetFrequency(NeedNumeric(f, "FREQUENCY", name));
}

void ClearFrequency() {
    if (data::DataFile* f = data::Current()) {
        f->SetFrequency(0);
    }
}

void SetBy(const std::vector<std::string>& names) {
    data::DataFile& f = Need("BY");
    // The names are all looked up first, so one unknown name leaves the earlier BY variables as
    // they were; the given order is kept, and a repeated name is passed on twice.
    std::vector<int32_t> vars;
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

void AddValueLabel(std::string_view variable, std::string_view value, std::string_view label) {
    data::DataFile& f = Need("LABEL");
    int32_t v = NeedVariable(f, "LABEL", variable);
    if (!f.AddLabel(v, value, label)) {
        throw UserError(fmt::format("LABEL: '{}' is no number (variable '{}' is numeric)", value, variable));
    }
}

void SetCommandLine(std::string_view rest) {
    if (data::DataFile* f = data::Current()) {
        f->EndCounted(); // the rows a database counted for the command before
    }
    data::CommandLine().SetLine(rest);
}

} // namespace hostk
