// Parsing the TABULATE command line (see parse_command.hpp).
#include "korva/command/parse_command.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/item_notes.hpp"
#include "korva/module/module_state.hpp"
#include "korva/module/numbers.hpp"
#include "korva/stats/layer_tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korva {

namespace {

// Turns the command line into a variable list, crossing marks and settings. ParseCommand reads the
// first list, then one variable after each "*", and hands over to ParseOptions once a "/" ends a
// list. ParseOptions takes a word at a time, gets its code from LookupOption and lets the option
// read its own values. Results go to the caller's settings, to module state (crossing marks,
// exact-test options) or straight to the host. Apart from a failed IREAD_EX, errors are reported
// here and end the parse as Ended.
constexpr float kHighestConfidence = 0.99999f;
constexpr double kLongestBudget = 86400.0;   // seconds: a day
constexpr double kLargestBudget = 1048576.0; // megabytes: a terabyte
constexpr double kMostTables = 1.0e9;
constexpr double kLargestSeed = 9.0e15; // as SAMPLE's seed

// Returns the outcome as well as reporting, so a caller can leave with a single return statement.
ParseOutcome SyntaxError() {
    host::PRTERR_EX(State().Settings.HostList, number::kErrorSyntax);
    return ParseOutcome::Ended;
}

ParseOutcome TooManyVariables() {
    host::PRTERR_EX(kModuleNumber, number::kErrorTooManyVariables, State().Settings.VariableLimit);
    return ParseOutcome::Ended;
}

bool EnsureCrossingMarks() {
    ModuleState& st = State();
    const int32_t limit = st.Settings.VariableLimit;
    // The array only grows, and the capacity is recorded after the resize succeeds, so a failed
    // one is tried again by the next command.
    if (limit > st.CrossingCapacity) {
        if (!host::Resize(st.CrossingMarks, limit)) {
            return false;
        }
        st.CrossingCapacity = limit;
    }
    // Refilled for every command, or a "*" set by an earlier one would remain.
    std::fill_n(st.CrossingMarks, limit, '+');
    return true;
}

//! The number after an option word; status nonzero when the next word is no number (it stays unread).
double OptionalNumber(int32_t width, int32_t& status) {
    // Preset to failure, because at the end of the line DNUM_EX is not called and could not set
    // it.
    status = 1;
    return host::INQEOL_EX() ? 0.0 : host::DNUM_EX(width, status);
}

//! EXACT seconds [megabytes]: the budget of the exact tests, each above 0.
ParseOutcome ParseExactBudget(stats::ExactOptions& o) {
    const int32_t width = State().Settings.NameWidth;
    int32_t status = 0;
    const double seconds = OptionalNumber(width, status);
    // Written as !(x > 0) so that a NaN is refused too.
    if (status != 0 || !(seconds > 0.0) || seconds > kLongestBudget) {
        return SyntaxError();
    }
    o.Seconds = seconds;
    // The second number may be absent. In "EXACT 60 LIST" the status is nonzero, Megabytes keeps
    // its default and LIST is left for the option loop.
    const double megabytes = OptionalNumber(width, status);
    if (status == 0) {
        if (!(megabytes > 0.0) || megabytes > kLargestBudget) {
            return SyntaxError();
        }
        o.Megabytes = megabytes;
    }
    return ParseOutcome::Continue;
}

//! MONTE tables [seed]: the Monte Carlo tables (a whole number from 1) and the seed (a whole number).
ParseOutcome ParseMonteCarlo(stats::ExactOptions& o) {
    const int32_t width = State().Settings.NameWidth;
    int32_t status = 0;
    const double tables = OptionalNumber(width, status);
    // The floor test refuses fractions such as 2.5, and the upper limit keeps the cast to a 64-bit
    // integer in range.
    if (status != 0 || tables < 1.0 || tables != std::floor(tables) || tables > kMostTables) {
        return SyntaxError();
    }
    o.Tables = static_cast<int64_t>(tables);
    const double seed = OptionalNumber(width, status);
    if (status == 0) {
        // The limit lies below 2^53, so each whole number accepted is held exactly by the double
        // before the cast.
        if (seed < 0.0 || seed != std::floor(seed) || seed > kLargestSeed) {
            return SyntaxError();
        }
        o.Seed = static_cast<uint64_t>(seed);
    }
    return ParseOutcome::Continue;
}

ParseOutcome ParseOptions(char* text, int32_t handle, CommandSettings& out) {
    const int32_t width = State().Settings.NameWidth;
    while (!host::INQEOL_EX()) {
        host::WORD_SYS_EX(text, width);
        const int32_t code = LookupOption(text);
        // LookupOption signals an unknown word through the host's error state, so this test must
        // come before the code is used.
        if (host::INQERR_EX()) {
            host::NULLTERM_EX(text, width);
            host::PRTERR_EX(kModuleNumber, number::kErrorUnknownOption, 0, text);
            return ParseOutcome::Ended;
        }
        switch (code) {
        case kOptionMissing:
            // Changes the data file's mode at once; RunCommand saved the old mode before parsing
            // and puts it back at the end.
            host::SETCATM_EX(handle, 1);
            break;
        case kOptionList:
            out.ListOption = 1;
            break;
        case kOptionSample:
            host::parse_sample(handle);
            break;
        case kOptionExact:
            if (ParseExactBudget(State().ExactTests) != ParseOutcome::Continue) {
                return ParseOutcome::Ended;
            }
            break;
        case stats::kOptionLayers:
            stats::SetLayerStatistics(true);
            break;
        case kOptionMonte:
            if (ParseMonteCarlo(State().ExactTests) != ParseOutcome::Continue) {
                return ParseOutcome::Ended;
            }
            break;
        case kOptionConfi: {
            if (host::INQEOL_EX()) {
                return SyntaxError();
            }
            int32_t status = 0;
            float x = static_cast<float>(host::DNUM_EX(width, status));
            if (status != 0) {
                return SyntaxError();
            }
            if (out.NumFactors != 1) {
                // The level is read (so it is no option of its own), and the intervals are for one-way
                // tables.
                NoteItem("CONFI", ItemNote::OneWayOnly);
                break;
            }
            // A value of 1 or more becomes 0.99999, and a negative one becomes 0, which is the
            // same as CONFI being absent.
            x = std::clamp(x, 0.0f, kHighestConfidence);
            out.ConfidenceLevel = x;
            break;
        }
        case kOptionLevel:
        case kOptionAdjust:
        case kOptionMark:
        case kOptionBase:
            // The word buffer is passed on because ADJUST reads its method name into it,
            // overwriting the option word.
            if (!ParseAssociationOption(code, text, width, out.Association)) {
                return SyntaxError();
            }
            break;
        default: // DELTA: accepted and ignored
            break;
        }
    }
    return ParseOutcome::Continue;
}

} // namespace

// "LIS" and "LISTING" both give LIST. The first match wins, so a new option needs first three
// letters that no other entry has.
int32_t LookupOption(const char* word) {
    static constexpr struct {
        const char* name;
        int32_t code;
    } kOptions[] = {{"DELTA", kOptionDelta},   {"MISSING", kOptionMissing}, {"CONFI", kOptionConfi},
                    {"LIST", kOptionList},     {"SAMPLE", kOptionSample},   {"LEVEL", kOptionLevel},
                    {"ADJUST", kOptionAdjust}, {"MARK", kOptionMark},       {"BASE", kOptionBase},
                    {"EXACT", kOptionExact},   {"MONTE", kOptionMonte},     {"LAYERS", stats::kOptionLayers}};
    for (const auto& option : kOptions) {
        if (std::strncmp(word, option.name, 3) == 0) {
            return option.code;
        }
    }
    host::SETERR_EX(1);
    return kOptionUnknown;
}

ParseOutcome ParseCommand(char* text, int32_t* variables, int32_t file_variables, int32_t handle,
                          CommandSettings& out) {
    ModuleState& st = State();
    const HostSettings& hs = st.Settings;
    // Without this reset, an EXACT or MONTE of an earlier command would still apply.
    st.ExactTests = stats::ExactOptions{};
    if (!EnsureCrossingMarks()) {
        host::PRTERR_EX(kModuleNumber, number::kErrorMemory);
        return ParseOutcome::Ended;
    }
    int32_t first = 0;
    host::IREAD_EX(text, variables, hs.VariableLimit, hs.NameWidth, hs.TextLength, first);
    if (host::INQERR_EX()) {
        return ParseOutcome::HostFailed;
    }
    out.NumFactors = 1;
    // An empty first list stands for all the file's variables, numbered from 1. The limit is
    // checked before the loop because the list has only VariableLimit entries.
    if (first == 0) {
        if (file_variables > hs.VariableLimit) {
            return TooManyVariables();
        }
        first = file_variables;
        for (int32_t i = 1; i <= first; ++i) {
            variables[i - 1] = i;
        }
    }
    out.FirstCount = first;
    out.VariableCount = first;
    // The host's IREAD_EX consumes the word that ends a list, so that word is examined before the end of
    // the line: a "*" or "/" that ends the line still counts, and a stray last word is an error.
    if (text[0] == '/') {
        return ParseOptions(text, handle, out);
    }
    if (text[0] != '*') {
        return host::INQEOL_EX() && text[0] == ' ' ? ParseOutcome::Continue : SyntaxError();
    }
    for (;;) { // a crossing, entered with "*" as the current word
        // Marks the variable just before the "*". After a first list of 3, the first "*" sets
        // entry 2 (zero-based) and the second sets entry 3. The guard avoids index -1 when there
        // are no variables.
        if (out.VariableCount >= 1) {
            st.CrossingMarks[out.VariableCount - 1] = '*';
        }
        int32_t read = 0;
        int32_t count = 0;
        host::IREAD_EX(text, &read, 1, hs.NameWidth, hs.TextLength, count);
        if (host::INQERR_EX()) {
            return ParseOutcome::HostFailed;
        }
        // Each "*" must bring exactly one variable, so a "*" with none after it is a syntax error.
        if (count != 1) {
            return SyntaxError();
        }
        // NumFactors already counts the first factor, so this sum is the one-based position of the
        // new variable. With 3 first-list variables and no crossing yet it is 4, stored at index
        // 3.
        if (out.FirstCount + out.NumFactors > hs.VariableLimit) {
            return TooManyVariables();
        }
        out.VariableCount += 1;
        variables[out.FirstCount + out.NumFactors - 1] = read;
        out.NumFactors += 1;
        // The word that ended this read is the next "*", so the loop starts again without reading
        // another.
        if (text[0] == '*') {
            continue;
        }
        if (text[0] == '/') {
            return ParseOptions(text, handle, out);
        }
        return host::INQEOL_EX() && text[0] == ' ' ? ParseOutcome::Continue : SyntaxError();
    }
}

} // namespace korva
