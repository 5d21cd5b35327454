// The interactive prompt's line editor (see line_editor.hpp).
#include "line_editor.hpp"

#include "command_text.hpp"
#include "hostkernel/session.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <histedit.h>

namespace korva_app {
namespace {

// Runs the interactive prompt on libedit. The LineEditor constructor sets up the history and the
// key bindings, and Read then returns one line at a time and saves it to the history unless it is
// blank. On Tab, libedit calls Complete from inside el_gets; it asks Completions for the
// candidates, then edits the line or prints them. Completions needs no terminal, just the text and
// the session's variables. A read ended by a signal goes to PromptInterrupted, which decides
// whether the session ends.
constexpr std::array<std::string_view, 16> kCommandWords = {
    "BY",    "EXIT", "FORMAT", "FREQUENCY", "HELP",     "LABEL", "OUTPUT", "PAGE",
    "PRINT", "Q",    "QUIT",   "SAVE",      "TABULATE", "USE",   "WEIGHT", "OFF"};
constexpr std::array<std::string_view, 5> kTabulateOptions = {"MISSING", "CONFI", "LIST", "SAMPLE", "DELTA"};
constexpr int kHistorySize = 1000;

bool StartsWithNoCase(std::string_view word, std::string_view prefix) {
    return prefix.size() <= word.size() && ToUpper(word.substr(0, prefix.size())) == ToUpper(prefix);
}

std::string HistoryPath() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) + "/.korva_history" : std::string();
}

// Just the pointer is kept, so the prompt passed to Read must stay valid while el_gets runs.
const char* g_prompt = "korva> ";

extern "C" const char* Prompt(EditLine*) {
    return g_prompt;
}

//! Tab: completes the word before the cursor to the matches' common beginning, or lists the matches.
extern "C" unsigned char Complete(EditLine* el, int) {
    const LineInfo* info = el_line(el);
    const std::string_view line(info->buffer, static_cast<std::size_t>(info->lastchar - info->buffer));
    const auto cursor = static_cast<std::size_t>(info->cursor - info->buffer);
    const std::vector<std::string> matches = Completions(line, cursor);
    if (matches.empty()) {
        return CC_ERROR;
    }
    std::size_t start = cursor;
    // These stop characters must match the ones in Completions; otherwise typed would measure a
    // different word from the one completed, and the wrong stretch would be deleted below.
    while (start > 0 && line[start - 1] != ' ' && line[start - 1] != ';' && line[start - 1] != '/' &&
           line[start - 1] != '*') {
        --start;
    }
    const std::size_t typed = cursor - start;
    // Letter case is ignored and the first match's spelling is used. For "f" at the start of a
    // command, FORMAT and FREQUENCY share just F, no longer than what was typed, so both are
    // listed; "fo" leaves FORMAT alone, which replaces it with a blank added.
    std::string common = matches.front();
    for (const std::string& m : matches) {
        std::size_t n = 0;
        while (n < common.size() && n < m.size() &&
               std::toupper(static_cast<unsigned char>(common[n])) ==
                   std::toupper(static_cast<unsigned char>(m[n]))) {
            ++n;
        }
        common.resize(n);
    }
    if (common.size() > typed) {
        el_deletestr(el, static_cast<int>(typed));
        std::string insert = common;
        if (matches.size() == 1) {
            insert += ' ';
        }
        el_insertstr(el, insert.c_str());
        return CC_REFRESH;
    }
    std::fputc('\n', stdout);
    for (const std::string& m : matches) {
        std::fprintf(stdout, "%s  ", m.c_str());
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
}

} // namespace

std::vector<std::string> Completions(std::string_view line, std::size_t cursor) {
    cursor = std::min(cursor, line.size());
    std::size_t start = cursor;
    while (start > 0 && line[start - 1] != ' ' && line[start - 1] != ';' && line[start - 1] != '/' &&
           line[start - 1] != '*') {
        --start;
    }
    const std::string_view word = line.substr(start, cursor - start);
    // What comes before the word in its command: nothing (a command word), or up to a "/" (an option).
    std::size_t command_start = line.substr(0, start).find_last_of(';');
    // For "USE a; ta" with the cursor at the end, the word starts at offset 7 and its command at
    // 6. Only a blank lies between, so command words are offered and TABULATE fits.
    command_start = command_start == std::string_view::npos ? 0 : command_start + 1;
    const std::string_view before = line.substr(command_start, start - command_start);
    std::vector<std::string> out;
    if (before.find_first_not_of(' ') == std::string_view::npos) {
        for (std::string_view w : kCommandWords) {
            // OFF is in the table but does not start a command; it is offered further down, beside
            // the variable names.
            if (w != "OFF" && StartsWithNoCase(w, word)) {
                out.emplace_back(w);
            }
        }
        return out;
    }
    if (before.find('/') != std::string_view::npos) {
        for (std::string_view w : kTabulateOptions) {
            if (StartsWithNoCase(w, word)) {
                out.emplace_back(w);
            }
        }
        return out;
    }
    for (int32_t v = 1; v <= hostk::VariableCount(); ++v) {
        const std::string name = hostk::LongName(v);
        const std::string short_name = hostk::ShortName(v);
        // A variable gives at most one candidate: its short name is tried when the long one does
        // not fit.
        if (StartsWithNoCase(name, word)) {
            out.push_back(name);
        } else if (StartsWithNoCase(short_name, word)) {
            out.push_back(short_name);
        }
    }
    if (StartsWithNoCase("OFF", word) && !word.empty()) {
        out.emplace_back("OFF");
    }
    std::sort(out.begin(), out.end());
    // unique drops equal neighbours only, so it relies on the sort; a variable that is itself
    // named OFF would otherwise show twice.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

struct LineEditor::State {
    EditLine* el = nullptr;
    History* history = nullptr;
    std::string path;
};

LineEditor::LineEditor() : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = HistoryPath();
    s.history = history_init();
    HistEvent ev;
    history(s.history, &ev, H_SETSIZE, kHistorySize);
    history(s.history, &ev, H_SETUNIQUE, 1);
    if (!s.path.empty()) {
        // The result is not checked: when no file can be loaded, as in a first session, the
        // history starts empty.
        history(s.history, &ev, H_LOAD, s.path.c_str());
    }
    s.el = el_init("korva", stdin, stdout, stderr);
    el_set(s.el, EL_EDITOR, "emacs");
    el_set(s.el, EL_SIGNAL, 0); // Ctrl-C reaches the application's handler and ends the read
    el_set(s.el, EL_PROMPT, &Prompt);
    el_set(s.el, EL_HIST, history, s.history);
    el_set(s.el, EL_ADDFN, "korva-complete", "complete a command word or variable name", &Complete);
    el_set(s.el, EL_BIND, "^I", "korva-complete", nullptr);
    el_source(s.el, nullptr); // the user's ~/.editrc, if any
}

LineEditor::~LineEditor() {
    // The editor uses the history as its source, so it is closed first.
    el_end(state_->el);
    history_end(state_->history);
}

PromptResult LineEditor::Read(const char* prompt, std::string& line) {
    State& s = *state_;
    g_prompt = prompt;
    line.clear();
    int count = 0;
    // Cleared so that an EINTR left by an earlier call does not pass for a signal during this
    // read. The value is copied right after el_gets, before el_set can change it.
    errno = 0;
    // The terminal goes to raw mode before the prompt is shown, so that keys typed as soon as it shows are
    // not echoed by the terminal first (an arrow as "^[[A").
    el_set(s.el, EL_PREP_TERM, 1);
    const char* got = el_gets(s.el, &count);
    const int read_errno = errno;
    el_set(s.el, EL_PREP_TERM, 0);
    if (got == nullptr || count < 0) {
        const bool interrupted = read_errno == EINTR;
        // The broken-off read may leave libedit's terminal state and key parser midway, so both
        // are reset before another prompt.
        el_reset(s.el);
        if (interrupted) {
            return PromptInterrupted();
        }
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return PromptResult::EndOfInput;
    }
    line.assign(got, static_cast<std::size_t>(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    // A line of spaces is still returned as a Line, but stays out of the history.
    if (line.find_first_not_of(' ') != std::string::npos) {
        HistEvent ev;
        history(s.history, &ev, H_ENTER, line.c_str());
        if (!s.path.empty()) {
            history(s.history, &ev, H_SAVE, s.path.c_str());
        }
    }
    PromptLineRead();
    return PromptResult::Line;
}

} // namespace korva_app
