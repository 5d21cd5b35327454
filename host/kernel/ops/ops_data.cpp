// Exported host operations: the command line, the data file and its cases, categories, BY groups.
// Each operation converts its arguments and calls the data layer (host/kernel/data); what can fail runs
// through the operations' one guard (ops/guard.hpp), which lets nothing but the kernel's halt out.
#include "catalogue_numbers.hpp"
#include "command/command_line.hpp"
#include "command/command_tables.hpp"
#include "command/print_bound.hpp"
#include "command/tokenizer.hpp"
#include "data/data_file.hpp"
#include "data/inexact_values.hpp"
#include "hostkernel/ops.h"
#include "hostkernel/session.hpp"
#include "missing.hpp"
#include "ops/guard.hpp"
#include "output/messages.hpp"
#include "output/model.hpp"
#include "runtime/failure.hpp"
#include "runtime/halts.hpp"
#include "runtime/interrupts.hpp"
#include "runtime/progress.hpp"
#include "runtime/settings.hpp"
#include "save/save_unit.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <thread>

namespace {

using hostk::data::DataFile;
using hostk::ops::Guarded;

//! Keeps, for the renderers that describe tables, what the module named or labelled in the open batch.
void NoteFacts(const DataFile& f, int32_t v, const int32_t* code, const std::string* label) {
    hostk::out::VariableFact* fact = hostk::out::Model().NoteVariable(v);
    if (fact == nullptr) {
        return;
    }
    const hostk::data::Column& c = f.Var(v);
    if (fact->name.empty()) {
        fact->name = c.name;
        fact->short_name = c.short_name;
        fact->label = c.label;
        fact->is_string = c.is_string;
    }
    // A table of very many levels keeps the facts of its first ones only: they are held until the output
    // is written, and such a table's labels are printed in full anyway.
    constexpr std::size_t kMaxLevelFacts = 20000;
    if (code != nullptr && label != nullptr && c.loaded &&
        (fact->levels.size() < kMaxLevelFacts || fact->levels.count(*code) != 0)) {
        const DataFile::LevelValue value = f.ValueOfLevel(v, *code);
        fact->levels[*code] =
            hostk::out::LevelFact{value.missing, c.is_string, value.number, value.text, *label};
    }
}

DataFile* File(const int32_t* handle) {
    return handle != nullptr ? hostk::data::ForHandle(*handle) : nullptr;
}

DataFile* FileVar(const int32_t* handle, const int32_t* variable) {
    DataFile* f = File(handle);
    return (f != nullptr && variable != nullptr && f->Valid(*variable)) ? f : nullptr;
}

//! Writes text into out blank-padded (or cut) to exactly width characters.
void PutPadded(char* out, int32_t width, std::string_view text) {
    if (out == nullptr || width <= 0) {
        return;
    }
    auto w = static_cast<std::size_t>(width);
    std::size_t n = hostk::text::FitUtf8(text, w);
    std::memcpy(out, text.data(), n);
    std::memset(out + n, ' ', w - n);
}

void ReportHostError(int32_t number, const std::string& text) {
    const int32_t list = hostk::catalogue::kHostList;
    const int32_t zero = 0;
    const int32_t one = 1;
    PRTERR_EX(&list, &number, &zero, text.c_str(), 0);
    SETERR_EX(&one);
}

//! Runs body, which may read the columns of a lazily read file: a failure to read them (the file changed
//! on disk) is reported as the kernel's error and gives fallback.
template <class R, class F> R ReadingColumns(R fallback, F&& body) {
    try {
        return body();
    } catch (const hostk::UserError& e) {
        ReportHostError(hostk::catalogue::kErrDataRead, e.what());
        return fallback;
    }
}

//! RSYSC_EX in full (after the inline path declined the case, or with a halt armed): the halt hook, the
//! data file's general delivery, its errors reported.
[[gnu::noinline]] int32_t ReadCase(char* text, double* values, const int32_t* handle) {
    hostk::MaybeHalt("RSYSC_EX");
    return Guarded(0, [&] {
        DataFile* f = File(handle);
        // Ctrl-C: the pass ends at this case, and the module's next stop poll (completing the table) stops
        // the command, so that it does not read the rest of the file first.
        if (hostk::out::StopPending()) {
            if (f != nullptr) {
                f->Rewind();
            }
            return 0;
        }
        if (const int64_t delay = hostk::out::CaseDelayMicroseconds(); delay > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
        }
        return ReadingColumns(0, [&] { return (f != nullptr && f->NextCaseGeneral(text, values)) ? 1 : 0; });
    });
}

//! The groups of the command counted by a source that keeps its rows (a database); a failure or a stop
//! is one error line and a halt, so that no table is made.
void CountAtSource(DataFile& f) {
    // The engine polls for a stop while it works: the waiting line (on a terminal) is drawn then, as the
    // amount of its work is not known. It is gone before a message or the first table's bar.
    try {
        f.CountAtSource(
            [] {
                hostk::out::ProgressWaiting("the database counts");
                return INTCHK() != 0;
            },
            [&](const std::vector<int32_t>& categories) {
                return hostk::data::CommandTables(f.VariableCount(), categories);
            });
        hostk::out::ClearProgress();
        return;
    } catch (const hostk::data::CountStopped&) {
        hostk::out::ClearProgress();
        ReportHostError(hostk::catalogue::kErrUserStop, "");
    } catch (const hostk::UserError& e) {
        hostk::out::ClearProgress();
        ReportHostError(hostk::catalogue::kErrDatabase, e.what());
    }
    hostk::Halt("the database could not count");
}

//! The label of level code of variable, given to put (which writes it for the module); the facts of the
//! batch and the save unit note the level.
template <class Put>
void GiveLabel(const int32_t* variable, const int32_t* code, const int32_t* handle, Put&& put) {
    Guarded([&] {
        DataFile* f = FileVar(handle, variable);
        std::string label;
        if (f != nullptr) {
            label = ReadingColumns(std::string(), [&] {
                f->EnsureLoaded(*variable);
                return f->LevelLabel(*variable, *code);
            });
        }
        put(std::string_view(label));
        if (f != nullptr) {
            NoteFacts(*f, *variable, code, &label);
            hostk::save::NoteLabel(*variable, *code);
        }
    });
}

//! From this many cases on, a command's cases are counted by cell unless KORVA_COUNT_BY_CELL says
//! otherwise ("0": case by case, the reference; "1": by cell wherever it applies, for the tests).
constexpr std::size_t kCellCountCases = std::size_t{1} << 17;

bool CountByCell(const DataFile& f) {
    if (const char* env = std::getenv("KORVA_COUNT_BY_CELL"); env != nullptr && *env != '\0') {
        return std::string_view(env) != "0";
    }
    // The test hooks that act on single cases (a slowed delivery, an armed halt) keep the cases.
    return f.Data().rows >= kCellCountCases && hostk::out::CaseDelayMicroseconds() == 0 &&
           !hostk::out::g_any_armed.load(std::memory_order_relaxed);
}

//! Counts the command's cells on every CPU; when that does not apply or fails (a column that cannot be
//! read, no memory for the count), the cases are served one by one, which report such a failure.
void CountCells(DataFile& f) {
    try {
        f.CountCells(0, [] { return hostk::out::StopPending(); });
    } catch (const hostk::UserError&) {
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

extern "C" {

// ---- Command line ----

int32_t IREAD_EX(char* text, int32_t* list, const int32_t* max_count, const int32_t* name_width,
                 const int32_t* /*text_length*/, int32_t* count, const int32_t* /*one*/,
                 const int32_t* /*zero*/) {
    hostk::MaybeHalt("IREAD_EX");
    return Guarded(0, [&] {
        const DataFile* file = hostk::data::Current();
        auto r =
            hostk::data::ReadVariableNames(hostk::data::CommandLine(), file, list, std::max(0, *max_count));
        // A list as long as the command's whole variable limit that goes on with another variable's name
        // has too many variables (the word would otherwise end the list and read as a syntax error).
        const int32_t limit = hostk::out::CurrentSettings().variable_limit;
        if (r.error == 0 && *max_count == limit && r.count == limit && file != nullptr &&
            file->Find(r.stop_word) != 0) {
            r.error = hostk::catalogue::kErrTooManyVariables;
            r.error_text = std::to_string(limit);
        }
        PutPadded(text, *name_width,
                  r.error != 0 ? std::string_view(r.error_text) : std::string_view(r.stop_word));
        *count = r.count;
        if (r.error != 0) {
            ReportHostError(r.error, r.error_text);
        } else {
            hostk::data::NoteVariableList(list, r.count);
        }
        return r.count;
    });
}

void WORD_SYS_EX(char* text, const int32_t* name_width) {
    Guarded(
        [&] { PutPadded(text, *name_width, hostk::text::UpperAscii(hostk::data::CommandLine().Take())); });
}

int32_t INQEOL_EX(void) {
    return hostk::data::CommandLine().AtEnd() ? 1 : 0;
}

double DNUM_EX(const int32_t* /*name_width*/, int32_t* status) {
    return Guarded(0.0, [&] {
        auto& words = hostk::data::CommandLine();
        hostk::data::SkipEqualsBeforeNumber(words);
        double x = 0.0;
        if (!words.AtEnd() && hostk::data::IsNumberWord(words.Peek(), &x)) {
            words.Take();
            *status = 0;
            return x;
        }
        *status = 1;
        return 0.0;
    });
}

void NULLTERM_EX(char* text, const int32_t* width) {
    if (text == nullptr || width == nullptr || *width <= 0) {
        return;
    }
    int32_t n = *width;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) {
        --n;
    }
    text[n] = '\0';
}

void parse_sample(const int32_t* handle) {
    Guarded([&] {
        DataFile* f = File(handle);
        if (f == nullptr) {
            ReportHostError(hostk::catalogue::kErrNoDataFile, "");
            return;
        }
        if (f->CountsAtSource()) {
            ReportHostError(hostk::catalogue::kErrSampleAtSource, "");
            hostk::Halt("SAMPLE of a database table");
        }
        auto r = hostk::data::ParseSample(hostk::data::CommandLine(), *f);
        if (!r.ok) {
            ReportHostError(hostk::catalogue::kErrBadSample, r.text);
        }
    });
}

void clear_sample(const int32_t* handle) {
    Guarded([&] {
        if (DataFile* f = File(handle)) {
            f->ClearSample();
        }
    });
}

// ---- Data file and cases ----

int32_t INQKS_EX(void) {
    DataFile* f = hostk::data::Current();
    return f != nullptr ? f->Handle() : -1;
}

int32_t INQFNV_EX(const int32_t* handle) {
    DataFile* f = File(handle);
    return f != nullptr ? f->VariableCount() : 0;
}

void INQVARNAME_EX(const int32_t* variable, char* out, const int32_t* width, const int32_t* /*one*/,
                   const int32_t* handle) {
    Guarded([&] {
        DataFile* f = FileVar(handle, variable);
        PutPadded(out, *width,
                  f != nullptr ? std::string_view(f->Var(*variable).short_name) : std::string_view());
        if (f != nullptr) {
            NoteFacts(*f, *variable, nullptr, nullptr);
        }
    });
}

void CVARNAME(const int32_t* variable, char* out, const int32_t* width, const int32_t* /*one*/,
              const int32_t* handle) {
    Guarded([&] {
        if (out == nullptr) {
            return;
        }
        DataFile* f = FileVar(handle, variable);
        std::string_view name =
            f != nullptr ? std::string_view(f->Var(*variable).short_name) : std::string_view();
        std::size_t n = std::min(name.size(), static_cast<std::size_t>(std::max(0, *width)));
        std::memcpy(out, name.data(), n);
        out[n] = '\0';
        if (f != nullptr) {
            NoteFacts(*f, *variable, nullptr, nullptr);
        }
    });
}

int32_t INQIFR_EX(const int32_t* handle) {
    DataFile* f = File(handle);
    return f != nullptr ? f->ReportedFrequency() : 0;
}

int32_t INQIWT_EX(const int32_t* handle) {
    DataFile* f = File(handle);
    return f != nullptr ? f->Weight() : 0;
}

void INQDESIGN_EX(const int32_t* handle, int32_t* strata, int32_t* cluster, int32_t* centre) {
    const DataFile* f = File(handle);
    const DataFile::SurveyDesign design = f != nullptr ? f->Design() : DataFile::SurveyDesign{};
    if (strata != nullptr) {
        *strata = design.strata;
    }
    if (cluster != nullptr) {
        *cluster = design.cluster;
    }
    if (centre != nullptr) {
        *centre = design.centre ? 1 : 0;
    }
}

int32_t N_FILE_CASES_EX(const int32_t* handle) {
    DataFile* f = File(handle);
    if (f == nullptr) {
        return 0;
    }
    // A table that could not be printed within the memory bound is refused before its cases are read.
    if (Guarded(false, [&] {
            hostk::data::CheckPrintBound(*f);
            return true;
        }) == false) {
        return 0;
    }
    f->Rewind(); // a pass begins here
    hostk::save::NotePassStart();
    hostk::out::ProgressTableStarts(f->GroupCount());
    return f->CasesInGroup();
}

int32_t INQEOF_EX(const int32_t* handle) {
    DataFile* f = File(handle);
    if (f == nullptr) {
        return 1;
    }
    f->Rewind(); // a pass begins here
    hostk::save::NotePassStart();
    return f->CasesInGroup() == 0 ? 1 : 0;
}

int32_t RSYSC_EX(char* text, double* values, const int32_t* handle) {
    // Called once per case: the common case, which cannot fail or halt, is served without a call.
    DataFile* f = File(handle);
    if (f != nullptr && !hostk::out::g_any_armed.load(std::memory_order_relaxed)) {
        const int32_t r = f->NextCaseInGroup(text, values);
        if (r >= 0) {
            return r;
        }
    }
    return ReadCase(text, values, handle);
}

int32_t RSYSCB_EX(const int32_t* variables, const int32_t* count, const int32_t* capacity, double* values,
                  int32_t* frequency, double* weight, double* squares, const int32_t* handle) {
    // An armed halt, a slowed delivery or a stop request act on single cases: those go through RSYSC_EX.
    DataFile* f = File(handle);
    if (f == nullptr || hostk::out::g_any_armed.load(std::memory_order_relaxed)) {
        return -1;
    }
    return Guarded(0, [&] {
        return ReadingColumns(0, [&] {
            return f->NextServedCells(variables, *count, *capacity, values, frequency, weight, squares);
        });
    });
}

int32_t INQIFRVAL_EX(const int32_t* handle) {
    DataFile* f = File(handle);
    return f != nullptr ? f->FrequencyValue() : 1;
}

double DNQIWTVAL_EX(const int32_t* handle) {
    DataFile* f = File(handle);
    return f != nullptr ? f->WeightValue() : 1.0;
}

int32_t INQGRP_EX(const int32_t* handle) {
    DataFile* f = File(handle);
    return f != nullptr && f->ServingGroups() ? 1 : 0;
}

double DNQIWSQVAL_EX(const int32_t* handle) {
    DataFile* f = File(handle);
    return f != nullptr ? f->WeightSquaresValue() : 1.0;
}

// ---- Categories and labels ----

void INQCATS_EX(const int32_t* handle, int32_t* count, int32_t* snapshot, int32_t* status) {
    Guarded([&] {
        DataFile* f = File(handle);
        if (f == nullptr) {
            *count = 0;
            *status = 1;
            return;
        }
        f->Snapshot(snapshot);
        *count = f->SnapshotSize();
        *status = 0;
    });
}

void SETCATS_EX(const int32_t* handle, const int32_t* count, const int32_t* snapshot, int32_t* status) {
    Guarded([&] {
        DataFile* f = File(handle);
        *status = (f != nullptr && f->Restore(*count, snapshot)) ? 0 : 1;
    });
}

int32_t INQCATM_EX(const int32_t* handle) {
    DataFile* f = File(handle);
    return f != nullptr ? f->MissingMode() : 0;
}

void SETCATM_EX(const int32_t* handle, const int32_t* mode) {
    Guarded([&] {
        if (DataFile* f = File(handle)) {
            f->SetMissingMode(*mode);
        }
    });
}

void ADDCATS_EX(const int32_t* handle, const int32_t* count, const int32_t* list, int32_t* status) {
    Guarded([&] {
        DataFile* f = File(handle);
        *status = f != nullptr ? 0 : 1;
        if (f == nullptr) {
            return;
        }
        for (int32_t i = 0; i < *count; ++i) {
            if (f->Valid(list[i])) {
                f->SetCategory(list[i], true);
            } else {
                *status = 1;
            }
        }
    });
}

int32_t GETCAT_EX(int32_t* status, const int32_t* /*zero1*/, const int32_t* /*zero2*/,
                  const int32_t* handle) {
    hostk::MaybeHalt("GETCAT_EX");
    return Guarded(0, [&] {
        DataFile* f = File(handle);
        if (f == nullptr) {
            *status = 1;
            return 0;
        }
        *status = 1;
        return ReadingColumns(0, [&] {
            f->CollectLevels();
            hostk::data::WarnInexactValues(*f);
            *status = 0;
            return 1;
        });
    });
}

int32_t NUMLEV_EX(const int32_t* variable, int32_t* count, const int32_t* handle) {
    hostk::MaybeHalt("NUMLEV_EX");
    return Guarded(0, [&] {
        DataFile* f = FileVar(handle, variable);
        int32_t n = f != nullptr ? ReadingColumns(0, [&] { return f->LevelCount(*variable); }) : 0;
        if (variable != nullptr) {
            hostk::data::NoteLevelsAsked(*variable);
        }
        *count = n;
        return n;
    });
}

void FRECAT_EX(const int32_t* handle, const int32_t* all) {
    Guarded([&] {
        DataFile* f = File(handle);
        if (f == nullptr) {
            return;
        }
        f->ForgetLevels();
        if (all != nullptr && *all != 0) {
            for (int32_t v = 1; v <= f->VariableCount(); ++v) {
                f->SetCategory(v, false);
            }
        }
    });
}

int32_t GETLABC_EX(int32_t* r1, int32_t* r2, int32_t* r3, int32_t* r4, const int32_t* /*file_variables*/,
                   const int32_t* /*variable_limit*/, const int32_t* handle) {
    for (int32_t* r : {r1, r2, r3, r4}) {
        if (r != nullptr) {
            *r = 0;
        }
    }
    DataFile* f = File(handle);
    if (f == nullptr) {
        return 0;
    }
    // Labels are kept in memory. The module loads them before each table of a BY group: the table's
    // start, for the rows a source counted table by table.
    return Guarded(0, [&] {
        f->TableBegins();
        return 1;
    });
}

void ITOLAB_EX(const int32_t* variable, const int32_t* code, char* out, const int32_t* length,
               const int32_t* handle) {
    GiveLabel(variable, code, handle, [&](std::string_view label) { PutPadded(out, *length, label); });
}

void ITOLABX_EX(const int32_t* variable, const int32_t* code, char* out, const int32_t* capacity,
                const int32_t* handle) {
    if (out == nullptr || capacity == nullptr || *capacity <= 0) {
        return;
    }
    GiveLabel(variable, code, handle, [&](std::string_view label) {
        const std::size_t n = hostk::text::FitUtf8(label, static_cast<std::size_t>(*capacity - 1));
        std::memcpy(out, label.data(), n);
        out[n] = '\0';
    });
}

// ---- BY groups ----

int32_t GETBY_EX(const int32_t* handle) {
    hostk::MaybeHalt("GETBY_EX");
    return Guarded(0, [&] {
        DataFile* f = File(handle);
        if (f == nullptr) {
            const int32_t pending = hostk::catalogue::kErrNoDataFile;
            SETERR_EX(&pending);
            return 0;
        }
        if (f->CountsAtSource()) {
            CountAtSource(*f);
        } else if (CountByCell(*f)) {
            CountCells(*f);
        }
        f->FirstGroup();
        return 1;
    });
}

void DISPBY_EX(const int32_t* handle) {
    Guarded([&] {
        DataFile* f = File(handle);
        if (f == nullptr || f->ByVariables().empty()) {
            return;
        }
        const std::string text = f->GroupText();
        hostk::out::PrintMessage(hostk::catalogue::kHostList, hostk::catalogue::kMsgByGroup, 0, text.c_str());
    });
}

int32_t NEXTBY_EX(const int32_t* handle) {
    hostk::MaybeHalt("NEXTBY_EX");
    return Guarded(0, [&] {
        DataFile* f = File(handle);
        return (f != nullptr && f->NextGroup()) ? 1 : 0;
    });
}

} // extern "C"
