// Session interface: settings, output, interrupts, progress, memory and halts.
#include "hostkernel/session.hpp"
#include "output/model.hpp"
#include "output/render.hpp"
#include "output/text_format.hpp"
#include "runtime/halts.hpp"
#include "runtime/interrupts.hpp"
#include "runtime/memory.hpp"
#include "runtime/progress.hpp"
#include "runtime/settings.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fmt/format.h>
#include <iostream>

namespace hostk {

namespace {

constexpr int32_t kMaxPrintLevel = 4;
constexpr int32_t kMaxDecimals = 16;
constexpr int32_t kNarrowPage = 80;
constexpr int32_t kWidePage = 125;

//! Error items already echoed to standard error by FlushOutput in JSON or HTML mode.
std::size_t g_errors_echoed = 0;

//! Text streamed while a command runs: where it goes, and whether a table's blank line is still due.
std::ostream* g_stream = nullptr;
bool g_blank_pending = false;
//! Complete items are written once this many have gathered (a table block is one item).
constexpr std::size_t kStreamItems = 64;

void StreamComplete() {
    out::OutputModel& model = out::Model();
    const std::size_t complete = model.CompleteCount();
    if (g_stream == nullptr || complete < kStreamItems) {
        return;
    }
    out::ClearProgress();
    out::RenderText(*g_stream, std::cerr, model.Items(), 0, complete, g_blank_pending);
    g_stream->flush();
    model.Drop(complete);
}

//! KORVA_MEMORY_LIMIT (SetMemoryLimit); 0: none.
std::size_t g_memory_limit = 0;

//! The output model's bound: the memory limit when one is set, else a share of the machine's memory: half
//! while text streams (only the open table is held), a sixteenth for a report kept whole until its end
//! (JSON, HTML, workbook): writing a JSON report of one big table took six times what it kept.
void BoundOutput() {
    if (g_memory_limit != 0) {
        out::Model().SetByteLimit(g_memory_limit,
                                  fmt::format("the memory limit of {} bytes", g_memory_limit));
        return;
    }
    const auto [memory, of] = out::MachineMemory();
    const bool streaming = g_stream != nullptr;
    const auto bound = static_cast<std::size_t>(memory / (streaming ? 2.0 : 16.0));
    out::Model().SetByteLimit(
        bound, bound == 0
                   ? std::string()
                   : fmt::format("the output bound of {} bytes ({} of {}{})", bound,
                                 streaming ? "half" : "a sixteenth", of,
                                 streaming ? "" : ", since a report is kept whole until it is written"));
}

//! Excel's sheet size, or the one KORVA_TEST_SHEET_LIMITS="rows,columns" sets (each at least 2), so that
//! a test makes a table go on over sheets with a few cells.
out::SheetLimits WorkbookSheetLimits() {
    out::SheetLimits limits;
    const char* text = std::getenv("KORVA_TEST_SHEET_LIMITS");
    unsigned rows = 0;
    unsigned columns = 0;
    if (text != nullptr && std::sscanf(text, "%u,%u", &rows, &columns) == 2 && rows >= 2 && columns >= 2 &&
        rows <= limits.rows && columns <= limits.columns) {
        limits.rows = rows;
        limits.columns = static_cast<uint16_t>(columns);
    }
    return limits;
}

} // namespace

// ---- Settings ----

void SetPrintLevel(int32_t level) {
    if (level < 0 || level > kMaxPrintLevel) {
        throw UserError(fmt::format("print level {} is not one of 0 (NONE) to 4 (ALL)", level));
    }
    out::CurrentSettings().print_level = level;
}

int32_t PrintLevel() {
    return out::CurrentSettings().print_level;
}

void SetPrintItems(const std::vector<std::string>& items) {
    std::vector<std::string> normal;
    for (const std::string& item : items) {
        std::string word(out::Trim(item));
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (!word.empty()) {
            normal.push_back(std::move(word));
        }
    }
    out::CurrentSettings().print_items = std::move(normal);
}

void ClearPrintItems() {
    out::CurrentSettings().print_items.reset();
}

void SetDecimals(int32_t decimals) {
    if (decimals < 0 || decimals > kMaxDecimals) {
        throw UserError(fmt::format("decimals must be 0 to {}, not {}", kMaxDecimals, decimals));
    }
    out::CurrentSettings().decimals = decimals;
}

int32_t Decimals() {
    return out::CurrentSettings().decimals;
}

void SetPageWidth(int32_t columns) {
    if (columns != kNarrowPage && columns != kWidePage) {
        throw UserError(fmt::format("the page width must be 80 or 125 columns, not {}", columns));
    }
    out::CurrentSettings().page_width = columns;
}

int32_t PageWidth() {
    return out::CurrentSettings().page_width;
}

void SetVariableLimit(int32_t limit) {
    out::CurrentSettings().variable_limit = std::max(limit, 1);
}

// ---- Output ----

void FlushOutput(std::ostream& out, OutputFormat format) {
    out::ClearProgress();
    out::OutputModel& model = out::Model();
    const std::size_t complete = model.CompleteCount();
    if (format == OutputFormat::Text) {
        out::RenderText(out, std::cerr, model.Items(), 0, complete, g_blank_pending);
        model.Drop(complete);
        g_blank_pending = false; // each command's text starts afresh
        g_errors_echoed = 0;
        return;
    }
    // JSON and HTML keep every item for FinishOutput; errors are shown on standard error at once.
    for (std::size_t i = g_errors_echoed; i < complete; ++i) {
        if (model.Items()[i].kind == out::ItemKind::Error) {
            std::cerr << out::ErrorLine(model.Items()[i]) << '\n';
        }
    }
    g_errors_echoed = std::max(g_errors_echoed, complete);
    std::cerr.flush();
}

void FinishOutput(std::ostream& out, OutputFormat format) {
    out::ClearProgress();
    out::OutputModel& model = out::Model();
    model.EndTable();
    if (format != OutputFormat::Text) {
        // Errors not yet shown on standard error are shown there too, not only inside the document.
        for (std::size_t i = g_errors_echoed; i < model.Items().size(); ++i) {
            if (model.Items()[i].kind == out::ItemKind::Error) {
                std::cerr << out::ErrorLine(model.Items()[i]) << '\n';
            }
        }
        std::cerr.flush();
    }
    switch (format) {
    case OutputFormat::Text:
        out::RenderText(out, std::cerr, model.Items(), 0, model.Items().size(), g_blank_pending);
        g_blank_pending = false;
        break;
    case OutputFormat::Json:
        out::RenderJson(out, model.Items());
        break;
    case OutputFormat::Html:
        out::RenderHtml(out, model.Items());
        break;
    case OutputFormat::Xlsx:
        // A table too big for one sheet goes on over further sheets; the workbook says so and so does
        // standard error, where a report to a file is otherwise silent.
        for (const std::string& note : out::RenderWorkbook(out, model.Items(), WorkbookSheetLimits())) {
            std::cerr << "korva: note: " << note << '\n';
        }
        break;
    }
    model.Clear();
    g_errors_echoed = 0;
}

void StreamTextOutput(std::ostream* out) {
    g_stream = out;
    g_blank_pending = false;
    out::Model().SetStreamHook(out != nullptr ? &StreamComplete : nullptr);
    BoundOutput();
}

void DropPendingOutput() {
    out::OutputModel& model = out::Model();
    model.EndTable();
    model.Drop(model.Items().size());
    g_errors_echoed = 0;
}

void Note(std::string_view text) {
    out::Item item;
    item.kind = out::ItemKind::Note;
    item.text = std::string(text);
    out::Model().Add(std::move(item));
}

void ReportUserError(std::string_view text) {
    out::Item item;
    item.kind = out::ItemKind::Error;
    item.list = out::kApplicationList;
    item.text = std::string(text);
    out::CurrentErrors().reported += 1;
    out::Model().Add(std::move(item));
}

void SetCommandLocation(std::string_view location) {
    out::CurrentErrors().location = std::string(location);
}

bool AnyErrorReported() {
    return out::CurrentErrors().reported > 0;
}

int64_t ErrorsReported() {
    return out::CurrentErrors().reported;
}

// ---- Interrupts, progress, memory, halts ----

void RequestStop() noexcept {
    out::RequestStop();
}
void ClearStopRequest() noexcept {
    out::ClearStopRequest();
}
void StopAtPoll(int64_t n) {
    out::StopAtPoll(n);
}
void SlowCaseDelivery(int64_t microseconds) {
    out::SlowCaseDelivery(microseconds);
}
double StopLatencySeconds() {
    const int64_t ns = out::StopLatencyNanoseconds();
    return ns < 0 ? -1.0 : static_cast<double>(ns) * 1e-9;
}
void SignalAtPoll(int64_t n) {
    out::SignalAtPoll(n);
}
bool StopRequestPending() noexcept {
    return out::StopRequestPending();
}
void SetProgressEnabled(bool enabled) {
    out::EnableProgress(enabled);
}
void SetMemoryLimit(std::size_t bytes) {
    out::SetLimit(bytes);
    g_memory_limit = bytes;
    BoundOutput();
}
std::size_t ModuleMemoryInUse(int32_t owner) {
    return out::InUse(owner);
}
void ArmHalt(std::string_view operation) {
    out::ArmHalt(operation);
}
void MaybeHalt(std::string_view operation) {
    out::MaybeHalt(operation);
}

[[noreturn]] void Halt(std::string_view reason) {
    throw out::HaltSignal{std::string(reason)};
}

bool IsHalt(const std::exception_ptr& e) {
    if (!e) {
        return false;
    }
    try {
        std::rethrow_exception(e);
    } catch (const out::HaltSignal&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace hostk
