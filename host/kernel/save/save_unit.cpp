// The host's save unit: temporary file, CSV streaming, .sav and .dta through ReadStat's writer.
// Long because the three writers share one unit's life (open, header, records, close, the rename of every
// table's file); the names of its columns are written_names.cpp.
#include "save/save_unit.hpp"

#include "catalogue_numbers.hpp"
#include "data/data_file.hpp"
#include "hostkernel/session.hpp"
#include "missing.hpp"
#include "output/messages.hpp"
#include "runtime/settings.hpp"
#include "save/temporary.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <readstat.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace hostk::save {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kMaxColumns = 32767;
//! CSV text is handed to the file in pieces of about this size.
constexpr std::size_t kFlushBytes = 1 << 16;

struct Value {
    double number = 0.0;
    std::string text;
};

//! One table of the run: its own file (a temporary one until the unit closes).
struct TableFile {
    std::string temp;
    int fd = -1;
    std::vector<Column> columns;
    std::vector<int32_t> factors; //!< variable of each factor column pair; 0: not known (the module's slot)
    std::string what;             //!< "a by b" and the BY group, for the message that names the file
    std::string csv_pending;      //!< CSV text not yet handed to the file
    std::vector<std::vector<Value>> rows; //!< records kept for the binary formats
};

struct Unit {
    int32_t number = -1;
    std::string target;
    Format format = Format::Csv;
    std::string first_temp; //!< made at Open, so that an unwritable folder fails the SAVE at once
    int first_fd = -1;
    std::vector<Column> header; //!< the module's header, as written names
    int32_t factor_count = 0;   //!< the header's factor columns (before FREQUENCY)
    bool header_written = false;
    bool failed = false;
    bool formula_prefix = true; //!< CSV: formula-like texts get a leading ' (SAVE ... / NOPREFIX: not)
    bool table_pending = true;  //!< a case pass began since the last record: the next one starts a table
    std::vector<std::pair<int32_t, int32_t>> labels; //!< (variable, code) of ITOLAB_EX since the last record
    std::vector<TableFile> tables;
};

std::optional<Unit> g_unit;
int32_t g_last_number = 0;
int32_t g_state = 0;
bool g_simulate_failure = false;
bool g_records_as_sent = false;

//! Removes a temporary file left by an unfinished unit when the process ends normally.
struct ExitCleanup {
    ~ExitCleanup() { Abandon(); }
} g_exit_cleanup;

//! The failure is reported by the next IOERR_EX, the call the writer makes after a failed write.
void Report(const std::string& text) {
    SetPendingIoError(text);
}

void DropTemp(int& fd, std::string& temp) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!temp.empty()) {
        ::unlink(temp.c_str());
        temp.clear();
    }
}

void DropFile(Unit& unit) {
    DropTemp(unit.first_fd, unit.first_temp);
    for (TableFile& t : unit.tables) {
        DropTemp(t.fd, t.temp);
    }
}

//! Marks the unit failed: reports once, removes the temporary files; the targets are not touched.
void Fail(Unit& unit, const std::string& reason) {
    if (!unit.failed) {
        Report(unit.target + ": " + reason + "; the file was not written");
    }
    unit.failed = true;
    DropFile(unit);
    unit.tables.clear();
}

//! Writes all of data to fd; false with errno set when it cannot.
bool WriteAll(int fd, const void* data, std::size_t length) {
    if (g_simulate_failure) {
        errno = ENOSPC;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FlushCsv(Unit& unit, TableFile& table) {
    if (table.csv_pending.empty() && !g_simulate_failure) {
        return true;
    }
    if (!WriteAll(table.fd, table.csv_pending.data(), table.csv_pending.size())) {
        Fail(unit, std::strerror(errno));
        return false;
    }
    table.csv_pending.clear();
    return true;
}

//! A text that a spreadsheet would take for a formula: it starts with = + - @, a TAB or a CR.
bool LooksLikeFormula(std::string_view field) {
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

//! A text field as CSV: quoted when it holds a separator, a quote, a line end (LF or CR) or blanks at
//! either end; with formula_prefix, a formula-like text gets a leading ' (and quotes), so that opening
//! the file in a spreadsheet shows it instead of running it.
void AppendCsvField(std::string& out, std::string_view field, bool formula_prefix) {
    const bool prefix = formula_prefix && LooksLikeFormula(field);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool quote = prefix || field.find_first_of(",\"\n\r") != std::string_view::npos ||
                       (!field.empty() && (blank(field.front()) || blank(field.back())));
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    if (prefix) {
        out += '\'';
    }
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

bool IsWritableNumber(double v) {
    return !IsMissing(v) && std::isfinite(v);
}

void AppendCsvNumber(std::string& out, double v) {
    if (!IsWritableNumber(v)) {
        return;
    }
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
    out.append(buffer.data(), result.ptr);
}

// ---- ReadStat output ----

struct SinkContext {
    int fd;
    int saved_errno = 0;
};

ssize_t SinkWrite(const void* data, size_t length, void* ctx) {
    auto* sink = static_cast<SinkContext*>(ctx);
    if (!WriteAll(sink->fd, data, length)) {
        sink->saved_errno = errno;
        // Not -1: ReadStat compares the result with the length unsigned, so only a short count fails.
        return 0;
    }
    return static_cast<ssize_t>(length);
}

//! Writes the kept records through ReadStat; an empty string on success, else the reason.
std::string WriteBinary(TableFile& unit, Format format) {
    readstat_writer_t* writer = readstat_writer_init();
    if (writer == nullptr) {
        return "out of memory";
    }
    SinkContext sink{unit.fd};
    std::string reason;
    auto check = [&](readstat_error_t e) {
        if (e != READSTAT_OK && reason.empty()) {
            reason = sink.saved_errno != 0 ? std::strerror(sink.saved_errno) : readstat_error_message(e);
        }
        return reason.empty();
    };
    readstat_set_data_writer(writer, &SinkWrite);
    std::vector<readstat_variable_t*> variables;
    for (std::size_t c = 0; c < unit.columns.size(); ++c) {
        std::size_t width = 0;
        if (unit.columns[c].text) {
            width = 1;
            for (const auto& row : unit.rows) {
                width = std::max(width, row[c].text.size());
            }
        }
        variables.push_back(
            readstat_add_variable(writer, unit.columns[c].name.c_str(),
                                  unit.columns[c].text ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE, width));
    }
    const long row_count = static_cast<long>(unit.rows.size());
    bool ok = check(format == Format::Sav ? readstat_begin_writing_sav(writer, &sink, row_count)
                                          : readstat_begin_writing_dta(writer, &sink, row_count));
    for (std::size_t r = 0; ok && r < unit.rows.size(); ++r) {
        ok = check(readstat_begin_row(writer));
        for (std::size_t c = 0; ok && c < unit.columns.size(); ++c) {
            const Value& v = unit.rows[r][c];
            if (unit.columns[c].text) {
                ok = check(readstat_insert_string_value(writer, variables[c], v.text.c_str()));
            } else if (IsWritableNumber(v.number)) {
                ok = check(readstat_insert_double_value(writer, variables[c], v.number));
            } else {
                ok = check(readstat_insert_missing_value(writer, variables[c]));
            }
        }
        ok = ok && check(readstat_end_row(writer));
    }
    if (ok) {
        check(readstat_end_writing(writer));
    }
    readstat_writer_free(writer);
    if (reason.empty() && sink.saved_errno != 0) {
        reason = std::strerror(sink.saved_errno);
    }
    return reason;
}

} // namespace

void Open(const std::string& path, bool formula_prefix) {
    const Format format = FormatOf(path);
    const auto fail = [&](const std::string& reason) {
        throw UserError("cannot save to '" + path + "': " + reason);
    };
    if (path.empty()) {
        fail("no file name");
    }
    const fs::path target(path);
    std::error_code ec;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const auto folder_status = fs::status(folder, ec);
    if (!fs::exists(folder_status)) {
        fail("no such folder");
    }
    if (!fs::is_directory(folder_status)) {
        fail("'" + folder.string() + "' is not a folder");
    }
    const auto target_status = fs::status(target, ec);
    if (fs::is_directory(target_status)) {
        fail("it is a folder");
    }
    if (fs::exists(target_status) && ::access(path.c_str(), W_OK) != 0) {
        fail(std::strerror(errno));
    }
    RemoveStaleTemporaries(folder); // what killed runs left beside their targets
    std::string temp;
    const int fd = MakeTemporaryBeside(target, temp);
    if (fd < 0) {
        fail(std::strerror(errno));
    }

    Abandon();
    Unit unit;
    unit.number = ++g_last_number;
    unit.target = path;
    unit.first_temp = temp;
    unit.format = format;
    unit.first_fd = fd;
    unit.formula_prefix = formula_prefix;
    g_unit = std::move(unit);
}

void Abandon() {
    if (g_unit) {
        DropFile(*g_unit);
        g_unit.reset();
    }
}

int32_t CurrentUnit() {
    return g_unit ? g_unit->number : -1;
}

int32_t HeaderColumns(int32_t unit) {
    if (!g_unit || g_unit->number != unit || !g_unit->header_written) {
        return 0;
    }
    return static_cast<int32_t>(g_unit->header.size());
}

int32_t WriteHeader(int32_t unit, int32_t columns, int32_t nrt, const char* names) {
    if (!g_unit || g_unit->number != unit) {
        Report("save unit " + std::to_string(unit) + " is not open");
        return 1;
    }
    Unit& u = *g_unit;
    if (u.failed) {
        return 1;
    }
    if (u.header_written || nrt != HeaderColumns(unit)) {
        Report(u.target + ": the header was already written");
        return 1;
    }
    if (columns < 1 || columns > kMaxColumns || names == nullptr) {
        Report(u.target + ": cannot write a header of " + std::to_string(columns) + " columns");
        return 1;
    }
    if (g_simulate_failure) {
        Fail(u, std::strerror(ENOSPC));
        return 1;
    }
    std::vector<std::string> header;
    for (int32_t c = 0; c < columns; ++c) {
        header.emplace_back(names + static_cast<std::ptrdiff_t>(c) * kNameWidth, kNameWidth);
    }
    const std::vector<std::string> written = WrittenNames(header, u.format);
    u.header.clear();
    u.factor_count = columns - 1;
    for (std::size_t c = 0; c < header.size(); ++c) {
        u.header.push_back(Column{written[c], IsTextName(header[c])});
        // A two-way table's header ends in FREQUENCY, EXPECTED, RESIDUAL and STANDARD.
        if (c == 2 && columns == 6 && text::TrimPadding(header[c]) == "FREQUENCY") {
            u.factor_count = 2;
        }
    }
    u.labels.clear();
    u.header_written = true;
    return 0;
}

namespace {

//! The factors of a new table are the variables of the labels the module asked for just before its
//! first record, one per factor column; without them a column keeps the module's slot.
void StartTable(Unit& u) {
    TableFile t;
    if (u.tables.empty()) {
        t.temp = std::move(u.first_temp);
        t.fd = u.first_fd;
        u.first_temp.clear();
        u.first_fd = -1;
    } else {
        std::string temp;
        t.fd = MakeTemporaryBeside(fs::path(u.target), temp);
        if (t.fd < 0) {
            Fail(u, std::strerror(errno));
            return;
        }
        t.temp = temp;
        struct stat st {};
        if (::fstat(u.tables.front().fd, &st) == 0) {
            ::fchmod(t.fd, st.st_mode & 07777);
        }
    }
    const auto n = static_cast<std::size_t>(u.factor_count);
    const data::DataFile* file = data::Current();
    std::vector<std::string> names;
    std::vector<bool> text;
    for (std::size_t f = 0; f < n; ++f) {
        const int32_t v = file != nullptr && !g_records_as_sent && u.labels.size() >= n
                              ? u.labels[u.labels.size() - n + f].first
                              : 0;
        t.factors.push_back(v != 0 && file->Valid(v) ? v : 0);
        if (t.factors.back() == 0) {
            names.push_back(u.header[f].name);
            text.push_back(u.header[f].text);
            continue;
        }
        const data::Column& c = file->Var(v);
        names.push_back(c.name);
        text.push_back(c.is_string);
        names.push_back(c.name + "_label");
        text.push_back(true);
        t.what += (t.what.empty() ? "" : " by ") + c.name;
    }
    for (std::size_t c = n; c < u.header.size(); ++c) {
        names.push_back(u.header[c].name);
        text.push_back(u.header[c].text);
    }
    if (file != nullptr && !file->ByVariables().empty()) {
        t.what += ", BY group " + file->GroupText();
    }
    const std::vector<std::string> written = WrittenNames(names, u.format);
    for (std::size_t c = 0; c < names.size(); ++c) {
        t.columns.push_back(Column{written[c], text[c]});
    }
    if (u.format == Format::Csv) {
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (c > 0) {
                t.csv_pending += ',';
            }
            AppendCsvField(t.csv_pending, t.columns[c].name, u.formula_prefix);
        }
        t.csv_pending += "\n";
    }
    u.tables.push_back(std::move(t));
    u.table_pending = false;
}

//! The record's values in the table's columns: a known factor's value and full label, else the slot.
std::vector<Value> RecordValues(const Unit& u, const TableFile& t, const char* slots, const double* values) {
    const auto n = static_cast<std::size_t>(u.factor_count);
    const data::DataFile* file = data::Current();
    std::vector<Value> row;
    row.reserve(t.columns.size());
    for (std::size_t f = 0; f < n; ++f) {
        const int32_t v = t.factors[f];
        if (v == 0 || file == nullptr || u.labels.size() < n ||
            u.labels[u.labels.size() - n + f].first != v) {
            Value slot;
            if (u.header[f].text) {
                slot.text =
                    std::string(text::TrimPadding(std::string_view(slots + f * kNameWidth, kNameWidth)));
            }
            slot.number = values[f];
            row.push_back(slot);
            if (v != 0) {
                row.push_back(Value{});
            }
            continue;
        }
        const int32_t code = u.labels[u.labels.size() - n + f].second;
        const data::DataFile::LevelValue level = file->ValueOfLevel(v, code);
        row.push_back(Value{level.missing ? kMissing : level.number, level.text});
        row.push_back(Value{0.0, file->LevelLabel(v, code)});
    }
    for (std::size_t c = n; c < u.header.size(); ++c) {
        Value value;
        if (u.header[c].text) {
            value.text = std::string(text::TrimPadding(std::string_view(slots + c * kNameWidth, kNameWidth)));
        }
        value.number = values[c];
        row.push_back(value);
    }
    return row;
}

} // namespace

int32_t WriteRecord(int32_t unit, const char* slots, const double* values) {
    if (!g_unit || g_unit->number != unit) {
        Report("save unit " + std::to_string(unit) + " is not open");
        return 1;
    }
    Unit& u = *g_unit;
    if (u.failed) {
        return 1;
    }
    if (!u.header_written) {
        Report(u.target + ": a record came before the header");
        return 1;
    }
    if (g_simulate_failure) {
        Fail(u, std::strerror(ENOSPC));
        return 1;
    }
    if (u.table_pending || u.tables.empty()) {
        StartTable(u);
        if (u.failed) {
            return 1;
        }
    }
    TableFile& t = u.tables.back();
    std::vector<Value> row = RecordValues(u, t, slots, values);
    u.labels.clear();
    if (u.format != Format::Csv) {
        t.rows.push_back(std::move(row));
        return 0;
    }
    for (std::size_t c = 0; c < row.size(); ++c) {
        if (c > 0) {
            t.csv_pending += ',';
        }
        if (t.columns[c].text) {
            AppendCsvField(t.csv_pending, row[c].text, u.formula_prefix);
        } else {
            AppendCsvNumber(t.csv_pending, row[c].number);
        }
    }
    t.csv_pending += "\n";
    if (t.csv_pending.size() >= kFlushBytes && !FlushCsv(u, t)) {
        return 1;
    }
    return 0;
}

namespace {

//! The file of table k (from 1) of count: the target itself for one table, else its stem with _k.
std::string TableTarget(const std::string& target, std::size_t k, std::size_t count) {
    if (count == 1) {
        return target;
    }
    const fs::path p(target);
    return (p.parent_path() / (p.stem().string() + "_" + std::to_string(k) + p.extension().string()))
        .string();
}

//! Writes out, syncs and closes a table's temporary file; false (the unit failed) when that fails.
bool FinishTable(Unit& u, TableFile& t) {
    if (u.format == Format::Csv) {
        if (!FlushCsv(u, t)) {
            return false;
        }
    } else if (const std::string reason = WriteBinary(t, u.format); !reason.empty()) {
        Fail(u, reason);
        return false;
    }
    if (::fsync(t.fd) != 0) {
        Fail(u, std::strerror(errno));
        return false;
    }
    const int rc = ::close(t.fd);
    t.fd = -1;
    if (rc != 0) {
        Fail(u, std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int32_t Close(int32_t unit) {
    if (!g_unit || g_unit->number != unit) {
        Report("save unit " + std::to_string(unit) + " is not open");
        return 1;
    }
    Unit& u = *g_unit;
    int32_t status = 0;
    if (u.failed) {
        status = 1;
    } else if (u.tables.empty()) {
        Fail(u, "no table was saved");
        status = 1;
    } else {
        bool ok = true;
        for (std::size_t k = 0; ok && k < u.tables.size(); ++k) {
            ok = FinishTable(u, u.tables[k]);
        }
        std::vector<std::string> saved;
        for (std::size_t k = 0; ok && k < u.tables.size(); ++k) {
            TableFile& t = u.tables[k];
            const std::string target = TableTarget(u.target, k + 1, u.tables.size());
            if (std::rename(t.temp.c_str(), target.c_str()) != 0) {
                Fail(u, std::strerror(errno));
                ok = false;
                break;
            }
            t.temp.clear();
            saved.push_back(target + ": " + t.what);
        }
        if (ok && saved.size() > 1) {
            for (const std::string& line : saved) {
                out::PrintMessage(catalogue::kHostList, catalogue::kMsgSavedTable, 0, line.c_str());
            }
        }
        status = ok ? 0 : 1;
    }
    Abandon();
    return status;
}

bool Failed() {
    return g_unit && g_unit->failed;
}

std::string Target() {
    return g_unit ? g_unit->target : std::string();
}

void NotePassStart() {
    if (g_unit && !g_records_as_sent) {
        g_unit->table_pending = true;
    }
}

void NoteLabel(int32_t variable, int32_t code) {
    if (g_unit && g_unit->header_written && !g_unit->failed) {
        g_unit->labels.emplace_back(variable, code);
    }
}

int32_t State() {
    return g_state;
}
void SetState(int32_t state) {
    g_state = state;
}

void SimulateWriteFailure(bool fail) {
    g_simulate_failure = fail;
}

void WriteRecordsAsSent(bool on) {
    g_records_as_sent = on;
}

} // namespace hostk::save
