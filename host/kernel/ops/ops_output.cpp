// Exported host operations of the reporting side: errors, messages, settings, output, text helpers,
// memory, numbers, interrupts and halts. Each converts its arguments and calls host/kernel/output; what
// can fail runs through the operations' one guard (ops/guard.hpp): only the kernel's halt leaves it, to
// unwind to the module's recovery point.
#include "catalogue_numbers.hpp"
#include "hostkernel/ops.h"
#include "missing.hpp"
#include "numerics/distributions.hpp"
#include "ops/guard.hpp"
#include "output/catalogue.hpp"
#include "output/messages.hpp"
#include "output/model.hpp"
#include "output/text_format.hpp"
#include "runtime/failure.hpp"
#include "runtime/halts.hpp"
#include "runtime/interrupts.hpp"
#include "runtime/memory.hpp"
#include "runtime/progress.hpp"
#include "runtime/settings.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {

namespace out = hostk::out;

using hostk::ops::Guarded;

// Gives modules C entry points that add errors, lines and tables to the one output model and read
// or change the shared settings and error state. Integer arguments come as pointers, and Get turns
// a null one into 0 or the given fallback. Errors pass through AddError and plain lines through
// AddLine, while a table is built by BEGIN_TABLE, then TABLE_ELEMENT calls, then END_TABLE.
// Operations that can be armed to halt check for it before they do any work. Recovery points are
// pushed by set_halt_ex and popped by remove_halt_ex, so the calls must pair up.
int32_t Get(const int32_t* p, int32_t fallback = 0) {
    return p == nullptr ? fallback : *p;
}

// Reports one error as an output item and counts it. It leaves the error flag alone: that is
// changed through SETERR_EX, so counting and flagging are separate.
void AddError(int32_t list, int32_t number, int32_t value, const char* text) {
    out::Item item;
    item.kind = out::ItemKind::Error;
    item.list = list;
    item.number = number;
    item.parameter = value;
    // The sentence is composed now, while the caller's text pointer is valid; the item owns the
    // result.
    item.text = out::ErrorText(list, number, value, text);
    item.location = out::CurrentErrors().location;
    // Counted before the item is stored, so a failed Add still leaves the error counted.
    out::CurrentErrors().reported += 1;
    out::Model().Add(std::move(item));
}

// Takes the text by value so that callers can hand over a temporary without a copy.
void AddLine(std::string text) {
    out::Item item;
    item.kind = out::ItemKind::Line;
    item.text = std::move(text);
    out::Model().Add(std::move(item));
}

//! The keywords of a print-item list ("FREQ.CHIS."), blank-separated; "none" when empty.
std::string Keywords(const char* list) {
    std::string words;
    std::string_view rest = list == nullptr ? std::string_view{} : std::string_view(list);
    while (!rest.empty()) {
        // For "FREQ.CHIS." the passes yield FREQ and CHIS, then rest is empty and the result is
        // "FREQ CHIS". A list without the final dot gives the same, as its last word runs to the
        // end.
        const auto dot = rest.find('.');
        const std::string_view word = out::Trim(rest.substr(0, dot));
        // Two dots in a row, or blanks between them, give an empty word, which is dropped so that
        // no double blank appears.
        if (!word.empty()) {
            words += (words.empty() ? "" : " ") + std::string(word);
        }
        // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would remove nothing and
        // the same word would be added forever.
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    return words.empty() ? "none" : words;
}

//! Lines of "label words", wrapped to the page width with continuation lines under the words.
void AddWrapped(const std::string& label, const std::string& words) {
    // A page narrower than 40 is treated as 40, which leaves room for words after the label. Sizes
    // here count bytes.
    const std::size_t width = static_cast<std::size_t>(std::max(out::CurrentSettings().page_width, 40));
    std::string line = label;
    std::size_t pos = 0;
    while (pos < words.size()) {
        const auto next = words.find(' ', pos);
        const std::string word =
            words.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // Breaks only when the line already holds a word, so a word wider than the page still goes
        // out on a line of its own. The 1 is the joining blank: with a 14-byte label and width 40,
        // words and blanks share 26 bytes.
        if (line.size() > label.size() && line.size() + 1 + word.size() > width) {
            AddLine(line);
            // The indent is exactly as long as the label, because the comparisons with
            // label.size() are what tell whether the line has a word yet.
            line = std::string(label.size(), ' ');
        }
        line += (line.size() > label.size() ? " " : "") + word;
        // After the last word pos is set to the end, which stops the loop; otherwise it steps over
        // the blank.
        pos = next == std::string::npos ? words.size() : next + 1;
    }
    // The line still being filled goes out here, so an empty word list gives the bare label.
    AddLine(line);
}

} // namespace

extern "C" {

// ---- Errors, messages, error state, halts ----

void PRTERR_EX(const int32_t* list, const int32_t* number, const int32_t* value, const char* text,
               int32_t /*last*/) {
    Guarded([&] { AddError(Get(list), Get(number), Get(value), text); });
}

// Of the two values only the second reaches the message, as its parameter; the first is ignored.
void PRTMSG_EX(const int32_t* list, const int32_t* number, const int32_t* /*value1*/, const int32_t* value2,
               int32_t /*zero*/, const char* text) {
    out::PrintMessage(Get(list), Get(number), Get(value2), text);
}

// Any nonzero state raises the flag; zero or a null pointer clears it.
void SETERR_EX(const int32_t* state) {
    out::CurrentErrors().flag = Get(state) != 0;
}

int32_t INQERR_EX(void) {
    return out::CurrentErrors().flag ? 1 : 0;
}

// Hands over a failed write that was noted earlier: the first call reports it and returns 1, the
// next returns 0 unless a new one has been noted. A failure inside the guard also gives 0.
int32_t IOERR_EX(void) {
    return Guarded(0, [] {
        auto& pending = out::CurrentErrors().pending_io_error;
        if (!pending) {
            return 0;
        }
        // The pending error is cleared before it is reported, so trouble in AddError cannot make
        // the same failure come up again.
        const std::string text = std::exchange(pending, std::nullopt).value_or("");
        AddError(hostk::catalogue::kHostList, hostk::catalogue::kErrSaveWrite, 0, text.c_str());
        return 1;
    });
}

// The argument is not used; the kernel keeps its own recovery points.
void set_halt_ex(void* /*recovery_point*/) {
    out::PushRecoveryPoint();
}

int32_t remove_halt_ex(void) {
    out::PopRecoveryPoint();
    return 0;
}

// ---- Settings ----

void GetGlobalVars(HostSettingsRecord* record, void* fifth, int32_t* name_width, int32_t* variable_limit,
                   int32_t* text_length) {
    // The halt comes before any argument is written, so a halted call leaves the caller's buffers
    // as they were.
    out::MaybeHalt("GetGlobalVars");
    const out::Settings& s = out::CurrentSettings();
    if (record != nullptr) {
        record->host_list = hostk::catalogue::kHostList;
        // Block 0: a version stamp and the settings; the other blocks are cleared.
        struct Block0 {
            char stamp[16];
            int32_t print_level, decimals, page_width, sort, variable_limit, name_width;
        } b{};
        // The stamp takes 13 bytes with its terminator, within the 16 of the field; the
        // value-initialized struct keeps the other 3 at zero.
        std::memcpy(b.stamp, "HOSTKERNEL 1", sizeof "HOSTKERNEL 1");
        b.print_level = s.print_level;
        b.decimals = s.decimals;
        b.page_width = s.page_width;
        b.sort = s.sort ? 1 : 0;
        b.variable_limit = s.variable_limit;
        b.name_width = out::kNameWidth;
        // Stops the build if a new field makes the struct outgrow the block that it is copied
        // into.
        static_assert(sizeof(Block0) <= KORVA_HOST_BLOCK_BYTES);
        // Blocks are cleared in full before block 0 is filled, so the bytes after the struct read
        // as zero. Null blocks are skipped, but a block that is given must have
        // KORVA_HOST_BLOCK_BYTES bytes.
        for (int i = 0; i < 4; ++i) {
            if (record->blocks[i] != nullptr) {
                std::memset(record->blocks[i], 0, KORVA_HOST_BLOCK_BYTES);
            }
        }
        if (record->blocks[0] != nullptr) {
            std::memcpy(record->blocks[0], &b, sizeof b);
        }
    }
    if (fifth != nullptr) {
        std::memset(fifth, 0, KORVA_HOST_BLOCK_BYTES);
    }
    if (name_width != nullptr) {
        *name_width = out::kNameWidth;
    }
    if (variable_limit != nullptr) {
        *variable_limit = s.variable_limit;
    }
    // The room for variable_limit names of fixed width laid end to end, with no separators or
    // terminators counted.
    if (text_length != nullptr) {
        *text_length = s.variable_limit * out::kNameWidth;
    }
}

int32_t INQPRT_EX(void) {
    return out::CurrentSettings().print_level;
}

// A null pointer counts as not missing, unlike in TABLE_ELEMENT, where a null number becomes the
// missing value.
int32_t MISD_EX(const double* value) {
    return value != nullptr && hostk::IsMissing(*value) ? 1 : 0;
}

double DMIS_EX(const int32_t* /*one*/) {
    return hostk::kMissing;
}

float RMIS_EX(const int32_t* /*one*/) {
    return static_cast<float>(hostk::kMissing);
}

void SETSOR_EX(const int32_t* flag) {
    out::CurrentSettings().sort = Get(flag) != 0;
}

int32_t INQSOR_EX(void) {
    return out::CurrentSettings().sort ? 1 : 0;
}

// Sorts ascending in place and keeps duplicates. A null array, or a count that is null or below 2,
// changes nothing.
void MSORT(int32_t* codes, const int32_t* count) {
    if (codes != nullptr && Get(count) > 1) {
        std::sort(codes, codes + Get(count));
    }
}

// ---- Output ----

void start_output_batch(void) {
    Guarded([] { out::Model().StartBatch(); });
}

// The batch is closed before the progress display is cleared; if closing fails, the guard ends the
// whole step and the display is not cleared here.
void end_output_batch(void) {
    Guarded([] {
        out::Model().EndBatch();
        out::ClearProgress();
    });
}

void BEGIN_TABLE(const int32_t* kind) {
    out::MaybeHalt("BEGIN_TABLE");
    Guarded([&] { out::Model().BeginTable(Get(kind)); });
}

// The kind decides what value points to: a double for a Number element, a zero-terminated string
// for the other kinds. A wrong kind would make the cast read the wrong type.
void TABLE_ELEMENT(const void* value, const int32_t* kind, const int32_t* width, const int32_t* decimals,
                   const int32_t* row, const int32_t* column, const int32_t* position) {
    Guarded([&] {
        out::Element e;
        e.kind = Get(kind);
        e.width = Get(width);
        e.decimals = Get(decimals);
        e.row = Get(row);
        e.column = Get(column);
        e.position = Get(position);
        if (e.kind == static_cast<int32_t>(out::ElementKind::Number)) {
            e.is_number = true;
            // A null number still takes its cell, shown as a missing value, so the element is not
            // lost.
            e.value = value == nullptr ? hostk::kMissing : *static_cast<const double*>(value);
        } else if (value != nullptr) {
            e.text = static_cast<const char*>(value);
        }
        out::Model().AddElement(std::move(e));
    });
}

void END_TABLE(void) {
    Guarded([] { out::Model().EndTable(); });
}

// A null text adds an empty line rather than none.
void WRTOUT(const char* text, const int32_t* /*a0*/, const int32_t* /*a1*/, const int32_t* /*a2*/) {
    out::MaybeHalt("WRTOUT");
    Guarded([&] { AddLine(text == nullptr ? std::string{} : std::string(text)); });
}

// Tells whether a print item is wanted. A null length means 4 characters, while a given length of
// zero or less, or a null item, answers 0 without looking at the list.
int32_t LPRINT(const char* list, const char* item, const int32_t* length) {
    return Guarded(0, [&] {
        const int32_t n = Get(length, 4);
        if (item == nullptr || n <= 0) {
            return 0;
        }
        return out::PrintItemRequested(list, out::Field(item, static_cast<std::size_t>(n))) ? 1 : 0;
    });
}

void PRINT_OPT(const char* level1, const char* level2, const char* level3, const char* level4,
               const char* current, const int32_t* /*a30*/, const int32_t* /*a4*/) {
    Guarded([&] {
        AddLine("Print items by print level (each level adds to the one before):");
        // The labels are padded to the same 14 characters so that the words line up in one column,
        // also on continuation lines.
        AddWrapped("  SHORT  (1): ", Keywords(level1));
        AddWrapped("  MEDIUM (2): ", Keywords(level2));
        AddWrapped("  LONG   (3): ", Keywords(level3));
        AddWrapped("  ALL    (4): ", Keywords(level4));
        AddWrapped("  Default:    ", Keywords(current));
        const auto& items = out::CurrentSettings().print_items;
        // An unset list gives no line at all; a list that is set but empty gives "none", so the
        // two cases stay distinct in the output.
        if (items) {
            std::string words;
            for (const std::string& w : *items) {
                words += (words.empty() ? "" : " ") + w;
            }
            AddWrapped("  Set now:    ", words.empty() ? "none" : words);
        }
    });
}

int32_t INQFLD_EX(void) {
    return out::CurrentSettings().decimals;
}

// Only a page width of exactly 80 gives 1; 79 or 132 gives 0.
int32_t INQTER_EX(void) {
    return out::CurrentSettings().page_width == 80 ? 1 : 0;
}

void SHOTIM_EX(const int32_t* step, const int32_t* total, const int32_t* /*one*/) {
    // Called once per case: with the bar off (output not to a terminal) nothing else is looked at.
    if (!out::g_progress.enabled) {
        return;
    }
    Guarded([&] { out::Progress(Get(step), Get(total)); });
}

int32_t INQTIM_EX(void) {
    return out::g_progress.enabled ? 1 : 0;
}

const char* getcstr_ex(int32_t module, int32_t number) {
    return out::ModuleText(module, number);
}

// ---- Text helpers ----

void CVNAME(const char* name, char* out, int32_t* length) {
    if (out == nullptr) {
        return;
    }
    // The parameter out hides the namespace alias in ordinary use, but a name before :: is looked
    // up among namespaces and types, so out::TrimRight still means the namespace. The buffer must
    // hold kNameWidth + 1 bytes.
    const std::string_view trimmed = out::TrimRight(out::Field(name, out::kNameWidth));
    std::memcpy(out, trimmed.data(), trimmed.size());
    out[trimmed.size()] = '\0';
    // The length includes the terminator: "AGE" gives 4.
    if (length != nullptr) {
        *length = static_cast<int32_t>(trimmed.size()) + 1;
    }
}

// Writes the formatted value with a terminator, so the buffer needs one byte more than the text.
// If formatting fails, the result is an empty string.
void choll(double value, int32_t width, int32_t decimals, char* out) {
    if (out == nullptr) {
        return;
    }
    const std::string s = Guarded(std::string{}, [&] { return out::FormatValue(value, width, decimals); });
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
}

// Fills a fixed-width field, with the value right-aligned: a text of 4 characters in width 8
// follows 4 blanks. A failure gives w blanks. A null value or a width of zero or less leaves the
// field unchanged.
void HOLL_EX(const double* value, const int32_t* width, const int32_t* decimals, char* out) {
    const int32_t w = Get(width);
    if (out == nullptr || value == nullptr || w <= 0) {
        return;
    }
    const std::string s = Guarded(std::string(static_cast<std::size_t>(w), ' '), [&] {
        return out::RightAlign(out::FormatValue(*value, w, Get(decimals)), w);
    });
    // No terminator is added, unlike in choll: the field may sit in the middle of a longer line.
    std::memcpy(out, s.data(), s.size());
}

void CHBLNK_EX(char* buffer, const int32_t* count) {
    if (buffer != nullptr && Get(count) > 0) {
        std::memset(buffer, ' ', static_cast<std::size_t>(Get(count)));
    }
}

// Gives the length without trailing blanks and zero bytes, both as the result and through count:
// "AB  " with length 4 gives 2. Blanks between words are kept. Null text or a negative length
// gives 0.
int32_t NBLANK_EX(const char* text, const int32_t* length, int32_t* count) {
    int32_t n = text == nullptr ? 0 : std::max(Get(length), 0);
    // The test of n must come first, or an all-blank text would be read before its start.
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) {
        --n;
    }
    if (count != nullptr) {
        *count = n;
    }
    return n;
}

// Shifts the text left over its leading blanks within the same n bytes: "  AB " becomes "AB   ".
void LJSTR_EX(char* text, const int32_t* length) {
    const int32_t n = Get(length);
    if (text == nullptr || n <= 0) {
        return;
    }
    int32_t lead = 0;
    while (lead < n && text[lead] == ' ') {
        ++lead;
    }
    // No leading blanks, or nothing but blanks: the field is already as it should be.
    if (lead == 0 || lead == n) {
        return;
    }
    // The two ranges can overlap, so this must be memmove. For "  AB " it moves 3 bytes, and the 2
    // freed at the end are then blanked.
    std::memmove(text, text + lead, static_cast<std::size_t>(n - lead));
    std::memset(text + (n - lead), ' ', static_cast<std::size_t>(lead));
}

void NULLIFY_EX(char* buffer, const int32_t* count) {
    if (buffer != nullptr && Get(count) > 0) {
        std::memset(buffer, 0, static_cast<std::size_t>(Get(count)));
    }
}

int32_t sys_strlen_ex(const char* text) {
    return text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text));
}

// memset uses only the low byte of the character: 288 fills with 32, a blank.
void sys_memset_ex(void* buffer, const int32_t* character, const int32_t* count) {
    if (buffer != nullptr && Get(count) > 0) {
        std::memset(buffer, Get(character), static_cast<std::size_t>(Get(count)));
    }
}

// Uses memmove, so the target and source may overlap.
void sys_memcpy_ex(void* target, const void* source, const int32_t* count) {
    if (target != nullptr && source != nullptr && Get(count) > 0) {
        std::memmove(target, source, static_cast<std::size_t>(Get(count)));
    }
}

// ---- Memory ----

int32_t reallocate_mem_ex(void** pointer, int64_t count, int64_t size, const int32_t* owner) {
    out::MaybeHalt("reallocate_mem_ex");
    return Guarded(0, [&] {
        // Caught inside the guard so that running out of memory becomes an ordinary 0 for the
        // module; other exceptions pass on to the guard.
        try {
            return out::Reallocate(pointer, count, size, Get(owner)) ? 1 : 0;
        } catch (const std::bad_alloc&) {
            return 0; // the module reports a request that memory cannot meet itself
        }
    });
}

void free_mem_ex(void** pointer) {
    Guarded([&] { out::Free(pointer); });
}

// The result is 0 whether or not freeing succeeded; failures are left to the guard.
int32_t FreeModuleMemory(int32_t owner) {
    Guarded([&] { out::FreeOwner(owner); });
    return 0;
}

// ---- Numbers ----

double CDF_EX(const double* x, const double* df1, const double* df2, const int32_t* code) {
    // Only df2 may be left out, and then counts as 0; any other null argument gives the missing
    // value.
    if (x == nullptr || df1 == nullptr || code == nullptr) {
        return hostk::kMissing;
    }
    return Guarded(hostk::kMissing, [&] { return out::Cdf(*x, *df1, df2 == nullptr ? 0.0 : *df2, *code); });
}

double DLGAM_EX(const double* x) {
    return x == nullptr ? hostk::kMissing : Guarded(hostk::kMissing, [&] { return out::LogGamma(*x); });
}

double GAUINV_EX(const double* q) {
    return q == nullptr ? hostk::kMissing : Guarded(hostk::kMissing, [&] { return out::NormalQuantile(*q); });
}

int32_t INTCHK(void) {
    return out::PollStop();
}

} // extern "C"
