// The korva command language: runs the host's commands and hands TABULATE to the module.
#include "session_driver.hpp"

#include "flags.hpp"
#include "interrupt.hpp"

#include <array>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <ostream>

namespace korva_app {
namespace {

// Splits a script into commands and runs them one by one against settings kept by the hostk
// functions, while the tabulation itself goes to the loaded module as events. RunCommand sets the
// error location, dispatches, turns an exception into a report and flushes, so a failed command
// does not end the script. Text output is flushed after each command; the other formats are
// finished as a whole in CloseOutput. Finish comes last, at the latest from the destructor, and
// unloads the module before it closes the output.
constexpr std::array<std::string_view, 5> kPrintLevels = {"NONE", "SHORT", "MEDIUM", "LONG", "ALL"};

// Every keyword the module asks about with LPRINT: display kinds, the listing, the statistics.
constexpr std::array<std::string_view, 32> kPrintItems = {
    "FREQ", "PERC", "ROWP", "COLP", "EXPE", "DEVI", "RESI", "STAN", "LIST", "STAT", "CHIS",
    "LRCH", "YATE", "FISH", "ODDS", "YULE", "COCH", "MCNE", "KAPP", "PHI",  "CRAM", "CONT",
    "UNCE", "LAMB", "RHO",  "GAMM", "TAUB", "TAUC", "SOME", "MANT", "EXAC", "MONT"};

// The association extensions' items: outside STAT and every print level, printed only when named.
constexpr std::array<std::string_view, 11> kAssociationItems = {
    "ADJR", "ADJP", "PERI", "ROWI", "COLI", "CLET", "CINT", "DIRS", "RISK", "BRES", "WKAP"};

// The survey statistics' items: outside STAT and every print level, printed only when named.
constexpr std::array<std::string_view, 3> kSurveyItems = {"SVYN", "RSCH", "SVSE"};

// The items of readable tables: outside STAT and every print level, printed only when named.
constexpr std::string_view kReadableItems[] = {"CASE", "VERT", "VLAB", "STAC"};

// The size is part of the type: a line added without raising 22 does not compile, and a line
// removed without lowering it leaves an empty line at the end of the help.
constexpr std::array<std::string_view, 22> kHelpLines = {
    "Commands (one per line, or separated by \";\"; lines starting with # are comments):",
    "  USE file                     open a data file (.csv, .sav, .dta, .sas7bdat)",
    "  USE 'sqlite:file.db' TABLE name  a table of a database, counted by the database; also",
    "                               USE 'postgresql://user@host:port/db' TABLE name (no password:",
    "                               ~/.pgpass or PGPASSWORD); add LABELS 'file' or LABELS TABLE name",
    "  LABEL var value 'text' ...   label values of a variable",
    "  WEIGHT var | WEIGHT OFF      weight the cases by a variable",
    "  FREQUENCY var | FREQUENCY OFF  count each case as often as a variable says",
    "  DESIGN [STRATA var] [CLUSTER var] [SINGLE CENTRE] | DESIGN OFF  the survey design of the",
    "                               survey items (HELP TABULATE); SINGLE CENTRE: a stratum of one",
    "                               cluster is centred on the grand mean instead of an error",
    "  BY var ... | BY OFF          repeat every table for each group of the BY variables",
    "  PRINT NONE|SHORT|MEDIUM|LONG|ALL  print level (what is printed by default)",
    "  PRINT item ... | PRINT DEFAULT  explicit print items, e.g. PRINT FREQ ROWP CHIS",
    "  FORMAT n                     decimals of printed values (0 to 16)",
    "  PAGE 80 | PAGE 125           page width in characters",
    "  SAVE file [/ NOPREFIX]       write the tables of the next TABULATE as data files",
    "  OUTPUT file | OUTPUT STDOUT  send output to a .txt, .json, .html or .xlsx file",
    "  TABULATE var ... [* var ...] [/ option ...]  frequency tables and statistics",
    "  HELP TABULATE                the syntax and print items of TABULATE",
    "  QUIT | EXIT | Q              end the session",
    "Words are case-insensitive; quote file names and labels that hold blanks."};

constexpr std::string_view kTabulateHelpLines[] = {
    "TABULATE var ... [* var ...] [/ option ...]",
    "  Every variable of the first list gives one table, crossed with each variable after a \"*\".",
    "  Without variables every variable of the data file is tabulated.",
    "  Options: DELTA (ignored), MISSING (missing values form a category), CONFI level (confidence",
    "  intervals of a one-way table, e.g. CONFI 0.95), LIST (list the cells instead of tables),",
    "  SAMPLE n|fraction [seed] (a random subset of the cases), LEVEL x (the level of the intervals",
    "  below, 0.95), ADJUST BONFERRONI|HOLM|NONE (multiple comparisons, BONFERRONI), MARK z (|z| of",
    "  the marked adjusted residuals, 1.96), BASE n (fewest cases of a tested column, 30), EXACT",
    "  seconds [megabytes] (the budget of the exact tests, 5 and 512), MONTE tables [seed] (the",
    "  Monte Carlo tables, 10000, and their seed, 20011).",
    "  Print items (PRINT item ...): FREQ PERC ROWP COLP EXPE DEVI STAN (table bodies; RESI is",
    "  another name of DEVI, the residuals), LIST,",
    "  STAT (every statistic), CHIS LRCH YATE FISH ODDS YULE COCH MCNE KAPP PHI CRAM CONT UNCE",
    "  LAMB RHO GAMM TAUB TAUC SOME MANT.",
    "  Further items, never part of STAT or a print level:",
    "    ADJR  adjusted standardized residuals, + or - after those of |z| from MARK on",
    "    ADJP  their two-sided probabilities, adjusted over the cells as ADJUST says",
    "    PERI ROWI COLI  Wilson intervals of the percentages of PERC, ROWP, COLP (two lines a row)",
    "    CLET  column percentages with the letters of the columns each is larger than (pooled z-tests",
    "          within the row, adjusted as ADJUST says; upper case 5%, lower 10%; columns below BASE",
    "          are not tested)",
    "    CINT  intervals of the measures (Wald; phi and V by the noncentral chi-square)",
    "    DIRS  Somers' d, lambda and the uncertainty coefficient, row dependent and symmetric",
    "    RISK  relative risks and the risk difference of a 2 x 2 table, with intervals",
    "    BRES  Breslow-Day test (Tarone) and the common odds ratio's interval of 2 x 2 x K tables",
    "    WKAP  weighted kappa (linear, quadratic), levels paired by value",
    "    EXAC  exact Fisher-Freeman-Halton, Pearson and likelihood-ratio tests of any two-way table",
    "          (Monte Carlo estimates, with a message, past the EXACT budget)",
    "    MONT  Monte Carlo estimates of the same p-values, with 99% confidence intervals",
    "    SVYN  unweighted cases, weighted total, Kish effective base and design effect",
    "    RSCH  Rao-Scott chi-square and F of the Pearson and likelihood-ratio tests (survey design)",
    "    SVSE  design-based standard errors and intervals (LEVEL) of the row and column proportions",
    "    (two-way tables and each layer of a three-way table; the design of DESIGN, else weights only)",
    "    CASE  a case summary before each table: valid, missing and total cases (weighted too)",
    "    VERT  a one-way table in vertical form: frequency, percent, valid and cumulative percent",
    "    VLAB  variable labels in the tables' titles, the name beside each (Rows: label (name))",
    "    STAC  the cell contents asked for (FREQ ROWP COLP PERC EXPE DEVI STAN) stacked in each cell",
    "          of one table, in place of one table per content",
    "  Option LAYERS: the two-way statistics of every layer of a table of three or more factors.",
    "  Example: TABULATE region sex * answer / MISSING",
    "  Example: TABULATE region * answer / EXACT 10 MONTE 100000 7"};

// The whole text must be a number: "12x" fails because parsing stops before the end, and "", "+5"
// and a value beyond 32 bits fail as well. On failure value keeps what the caller put there.
bool ParseInt(std::string_view text, int32_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// An index past the end gives false, so callers need no size check of their own. Quoted words
// never match, which lets a variable named like a keyword be used: WEIGHT OFF clears the weight,
// WEIGHT 'OFF' names a variable. The parameter upper must already be in upper case.
bool IsWord(const std::vector<Word>& args, std::size_t i, std::string_view upper) {
    return i < args.size() && !args[i].quoted && ToUpper(args[i].text) == upper;
}

// Marks the time a TABULATE runs, also when the module call throws.
class RunningGuard {
  public:
    RunningGuard() { SetCommandRunning(true); }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
    ~RunningGuard() { SetCommandRunning(false); }
};

} // namespace

// The first format is kept apart because OUTPUT STDOUT goes back to it after a report file in
// another format.
SessionDriver::SessionDriver(std::ostream& out, hostk::OutputFormat format)
    : out_(&out), format_(format), initial_format_(format) {
    StreamToDestination();
}

// Finish returns at once when it has already run. The stream is cleared in either case, since it
// may belong to the caller and outlive this object or not.
SessionDriver::~SessionDriver() {
    Finish();
    hostk::StreamTextOutput(nullptr);
}

void SessionDriver::StreamToDestination() {
    hostk::StreamTextOutput(format_ == hostk::OutputFormat::Text ? out_ : nullptr);
}

// Returns false as soon as a command quits the session or an interrupt is seen, and the remaining
// commands are skipped. Errors alone do not stop the script.
bool SessionDriver::RunScript(std::string_view script, const std::string& source) {
    for (const CommandText& command : SplitCommands(script)) {
        if (!RunCommand(command, source)) {
            return false;
        }
    }
    return true;
}

// Reads "count" or "count,signal" from the variable. With "3,15" signal 15 is raised when
// commands_ reaches 3, before that command is dispatched; with "3" it is SIGINT. A count of 0 is
// compared only at the end of the session, when Finish passes true.
void SessionDriver::RaiseTestSignal(bool at_end) {
    if (!at_end) {
        ++commands_;
    }
    const char* at = std::getenv("KORVA_TEST_SIGNAL_AT_COMMAND");
    if (at == nullptr || *at == '\0') {
        return;
    }
    char* rest = nullptr;
    if (std::strtoll(at, &rest, 10) == (at_end ? 0 : commands_)) {
        std::raise(*rest == ',' ? static_cast<int>(std::strtol(rest + 1, nullptr, 10)) : SIGINT);
    }
}

// May be asked after every command: the flag makes the message appear once, while the answer stays
// true as long as an end signal is recorded.
bool SessionDriver::Interrupted() {
    if (EndSignal() == 0) {
        return false;
    }
    if (!interrupt_reported_) {
        interrupt_reported_ = true;
        Error(std::string(EndSignal() == SIGINT ? "interrupted (Ctrl-C)" : strsignal(EndSignal())) +
              ": the script stops here; the output so far is kept");
        FlushCommandOutput();
    }
    return true;
}

// Covers a signal that Interrupted has not reported. It writes straight to standard error instead
// of going through Error, and raises errors_ itself so that ErrorsReported still turns true.
void SessionDriver::ReportLateInterrupt() {
    if (EndSignal() == 0 || interrupt_reported_) {
        return;
    }
    interrupt_reported_ = true;
    ++errors_;
    std::cerr << "korva: " << (EndSignal() == SIGINT ? "interrupted (Ctrl-C)" : strsignal(EndSignal()))
              << " as the session ended; the output was written whole\n";
}

bool SessionDriver::RunCommand(const CommandText& command, const std::string& source) {
    ran_command_ = true;
    // A stop request left from the command before must not stop this one.
    hostk::ClearStopRequest();
    hostk::WaitForReleases();
    location_ = source.empty() ? std::string()
                               : std::filesystem::path(source).filename().string() + ":" +
                                     std::to_string(command.line) + ": ";
    hostk::SetCommandLocation(location_);
    const CommandParts parts = SplitCommandWord(command.text);
    const std::string word = ToUpper(parts.word);
    RaiseTestSignal(false);
    Next next = Next::Go;
    try {
        std::vector<Word> words;
        std::string error;
        // TABULATE skips SplitWords: its text goes on unsplit, so the quoting rules applied to the
        // other commands do not reject it here.
        if (word == "TABULATE") {
            RunTabulate(parts.rest);
        } else if (!SplitWords(parts.rest, words, error)) {
            Error(parts.word + ": " + error);
        } else {
            next = Dispatch(word, parts.word, words);
        }
    } catch (...) {
        ReportFailure(parts.word);
    }
    if (word == "TABULATE") {
        // A TABULATE that ran closed its unit; one that failed leaves it open.
        hostk::DropPendingSave("the TABULATE after it failed");
    }
    // Writing can throw too, and outside a try block that would leave RunCommand and end the
    // script.
    try {
        FlushCommandOutput();
    } catch (...) {
        ReportFailure(parts.word);
    }
    // After QUIT Interrupted is not asked, so a signal that came during that command is left for
    // ReportLateInterrupt.
    return next == Next::Go && !Interrupted();
}

// Must be called from inside a catch block, since it takes the exception in flight. The inner try
// sorts it by type; the outer one catches a failure of the reporting itself, such as no memory for
// the message. Being noexcept, it has to handle every throw here, or the program terminates.
void SessionDriver::ReportFailure(const std::string& command) noexcept {
    // Held in a variable because IsHalt needs the exception object as well as the rethrow.
    const std::exception_ptr failure = std::current_exception();
    bool out_of_memory = false;
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const hostk::UserError& e) {
            // A user error is shown with its own text, without the "internal error" wording of the
            // general case.
            Error(e.what());
        } catch (const std::bad_alloc&) {
            // This handler must stand before the one for std::exception, the base of
            // std::bad_alloc. The message waits until the pending output has been dropped.
            out_of_memory = true;
        } catch (const std::exception& e) {
            Error(hostk::IsHalt(failure) ? command + " was halted by the host"
                                         : "internal error in " + command + ": " + e.what());
        } catch (...) {
            Error(hostk::IsHalt(failure) ? command + " was halted by the host"
                                         : "internal error in " + command);
        }
    } catch (...) {
        out_of_memory = true; // the report itself found no memory
    }
    if (out_of_memory) {
        // What the command made is what holds the memory: drop it, then say so in one line.
        if (format_ == hostk::OutputFormat::Text) {
            hostk::DropPendingOutput();
        }
        try {
            Error(command + ": out of memory; the command was stopped and its output dropped");
        } catch (...) {
            ++errors_;
            // A fixed string needs no memory for a message, unlike the joined text that has just
            // failed.
            std::fputs("korva: out of memory; the command was stopped\n", stderr);
        }
    }
    try {
        FlushCommandOutput();
    } catch (...) {
        hostk::DropPendingOutput(); // not even the error line could be written
    }
}

SessionDriver::Next SessionDriver::Dispatch(const std::string& word, const std::string& typed,
                                            const std::vector<Word>& args) {
    // Passes the result of the check through, so a branch can test and report in one condition.
    // Callers put the size test first, which keeps args[0] from being read when there are no
    // words.
    const auto need = [&](bool ok, const char* usage) {
        if (!ok) {
            Error(typed + ": usage: " + usage);
        }
        return ok;
    };
    if (word == "USE") {
        // Further words are accepted only after a database locator; UseDatabase then checks them
        // one by one.
        if (need(args.size() == 1 || (!args.empty() && hostk::IsDatabaseLocator(args[0].text)),
                 "USE file (quote a name that holds blanks)")) {
            UseFile(args);
        }
    } else if (word == "LABEL") {
        Label(args);
    } else if (word == "WEIGHT" || word == "FREQUENCY") {
        const bool weight = word == "WEIGHT";
        if (need(args.size() == 1, weight ? "WEIGHT var | WEIGHT OFF" : "FREQUENCY var | FREQUENCY OFF")) {
            if (IsWord(args, 0, "OFF")) {
                weight ? hostk::ClearWeight() : hostk::ClearFrequency();
            } else {
                weight ? hostk::SetWeight(args[0].text) : hostk::SetFrequency(args[0].text);
            }
        }
    } else if (word == "DESIGN") {
        Design(args);
    } else if (word == "BY") {
        if (need(!args.empty(), "BY var ... | BY OFF")) {
            // OFF clears the groups only when it stands alone; in BY off region it is taken as the
            // name of a variable.
            if (args.size() == 1 && IsWord(args, 0, "OFF")) {
                hostk::ClearBy();
            } else {
                std::vector<std::string> names;
                for (const Word& w : args) {
                    names.push_back(w.text);
                }
                hostk::SetBy(names);
            }
        }
    } else if (word == "PRINT") {
        Print(args);
    } else if (word == "FORMAT") {
        // Starts outside the accepted range of 0 to 16, so only a parsed number can pass.
        int32_t decimals = -1;
        if (need(args.size() == 1 && ParseInt(args[0].text, decimals) && decimals >= 0 && decimals <= 16,
                 "FORMAT n, with n the decimals from 0 to 16")) {
            hostk::SetDecimals(decimals);
        }
    } else if (word == "PAGE") {
        int32_t width = 0;
        if (need(args.size() == 1 && ParseInt(args[0].text, width) && (width == 80 || width == 125),
                 "PAGE 80 | PAGE 125")) {
            hostk::SetPageWidth(width);
        }
    } else if (word == "SAVE") {
        const bool no_prefix = args.size() == 3 && IsWord(args, 1, "/") && IsWord(args, 2, "NOPREFIX");
        if (need(args.size() == 1 || no_prefix, "SAVE file (.csv, .sav or .dta) [/ NOPREFIX]")) {
            // An earlier SAVE still waiting for its TABULATE gives way to the new one. The usage
            // check comes first, so a mistyped SAVE leaves the waiting one alone.
            hostk::DropPendingSave("a later SAVE took its place");
            hostk::OpenSaveUnit(args[0].text, !no_prefix);
        }
    } else if (word == "OUTPUT") {
        if (need(args.size() == 1, "OUTPUT file | OUTPUT STDOUT")) {
            Output(args);
        }
    } else if (word == "HELP") {
        Help(args);
    } else if (word == "QUIT" || word == "EXIT" || word == "Q") {
        // Words after QUIT are not looked at; the return value makes RunCommand end the script.
        return Next::Quit;
    } else {
        Error("unknown command \"" + typed + "\" (HELP lists the commands)");
    }
    return Next::Go;
}

// Reads the line in pairs of words and calls the host only when the whole line is valid, so a
// usage error leaves the design as it was. STRATA region SINGLE CENTRE takes region at i = 0 and
// sets centre at i = 2. A word left without a partner, or a second STRATA or CLUSTER, is a usage
// error.
void SessionDriver::Design(const std::vector<Word>& args) {
    constexpr const char* kUsage =
        "DESIGN: usage: DESIGN [STRATA var] [CLUSTER var] [SINGLE CENTRE] | DESIGN OFF";
    if (args.size() == 1 && IsWord(args, 0, "OFF")) {
        hostk::ClearDesign();
        return;
    }
    std::string strata;
    std::string cluster;
    bool centre = false;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            Error(kUsage);
            return;
        }
        if (IsWord(args, i, "STRATA") && strata.empty()) {
            strata = args[i + 1].text;
        } else if (IsWord(args, i, "CLUSTER") && cluster.empty()) {
            cluster = args[i + 1].text;
        } else if (IsWord(args, i, "SINGLE") && IsWord(args, i + 1, "CENTRE")) {
            centre = true;
        } else {
            Error(kUsage);
            return;
        }
    }
    // SINGLE CENTRE only qualifies a design, so it is refused without a STRATA or CLUSTER
    // variable.
    if (strata.empty() && cluster.empty()) {
        Error(kUsage);
        return;
    }
    if (const char* stop = std::getenv("KORVA_TEST_STOP_AT"); stop != nullptr && *stop != '\0') {
        hostk::StopAtPoll(std::strtoll(stop, nullptr, 10));
    }
    RunningGuard running; // Ctrl-C stops a database's count of the cases the design leaves out
    // EndAfterUntakenStop has to run whether SetDesign returns or throws, and while the guard
    // still marks a command as running. The rethrow leaves the message to ReportFailure.
    try {
        hostk::SetDesign(strata, cluster, centre);
    } catch (...) {
        EndAfterUntakenStop();
        throw;
    }
    EndAfterUntakenStop();
}

// The route for this class's own messages: it counts the error before reporting, so the count
// holds even if the report throws.
void SessionDriver::Error(const std::string& text) {
    ++errors_;
    hostk::ReportUserError(location_ + text);
}

// Both sources are needed, because the module reports some errors to the host itself and those
// never reach errors_.
bool SessionDriver::ErrorsReported() const {
    return errors_ > 0 || hostk::AnyErrorReported();
}

// Does nothing for the other formats: a JSON, HTML or XLSX document is written as one piece by
// FinishOutput when the output is closed.
void SessionDriver::FlushCommandOutput() {
    if (format_ == hostk::OutputFormat::Text) {
        hostk::FlushOutput(*out_, hostk::OutputFormat::Text);
        out_->flush();
    }
}

// A loaded module is kept only for the print level it was loaded under. After PRINT LONG, level 3,
// a module loaded at level 1 gets a release event and is unloaded, and a new one is started. The
// check waits until the module is next needed, so several PRINT commands in a row cost one reload
// at most.
bool SessionDriver::EnsureModule() {
    if (module_.Loaded() && loaded_level_ != print_level_) {
        module_.SendEvent(KORVA_ACTION_RELEASE);
        module_.Unload();
    }
    if (module_.Loaded()) {
        return true;
    }
    std::string error;
    if (!module_.Load(ModulePath(), error)) {
        // An empty text means the module has already reported why it did not start; a second
        // message would only repeat it.
        if (!error.empty()) {
            Error(error);
        }
        return false;
    }
    // Recorded after a successful load only, so it describes the module in memory and not the last
    // request.
    loaded_level_ = print_level_;
    return true;
}

void SessionDriver::RunTabulate(const std::string& rest) {
    if (!EnsureModule()) {
        return;
    }
    if (const char* halt = std::getenv("KORVA_TEST_HALT"); halt != nullptr && *halt != '\0') {
        hostk::ArmHalt(halt);
    }
    if (const char* stop = std::getenv("KORVA_TEST_STOP_AT"); stop != nullptr && *stop != '\0') {
        hostk::StopAtPoll(std::strtoll(stop, nullptr, 10));
    }
    if (const char* delay = std::getenv("KORVA_TEST_CASE_DELAY_US"); delay != nullptr && *delay != '\0') {
        hostk::SlowCaseDelivery(std::strtoll(delay, nullptr, 10));
    }
    // SendEvent passes a blank text buffer, so the words of the command are handed to the host
    // instead. This must come before the run event.
    hostk::SetCommandLine(rest);
    RunningGuard running;
    module_.SendEvent(KORVA_ACTION_RUN);
    if (std::getenv("KORVA_TEST_STOP_LATENCY") != nullptr && hostk::StopLatencySeconds() >= 0.0) {
        std::cerr << "korva: stop latency " << hostk::StopLatencySeconds() << " s\n";
    }
    EndAfterUntakenStop();
}

// Clears up what depends on the old data before reading the new: first a waiting SAVE, then the
// module's hold on the file. Errors of either kind of source leave by exception and are reported
// by RunCommand.
void SessionDriver::UseFile(const std::vector<Word>& args) {
    hostk::DropPendingSave("USE came before a TABULATE");
    // The release must come before the data file is replaced. A module loaded only for HELP
    // TABULATE, with no file in use, gets no event.
    if (module_.Loaded() && hostk::HasDataFile()) {
        module_.SendEvent(KORVA_ACTION_RELEASE);
    }
    RunningGuard running; // Ctrl-C stops the reading of a large file
    // Counts attempts, failed ones too. With KORVA_TEST_STOP_READING set to 2 the stop is
    // requested when this count reaches 2.
    ++uses_;
    if (const char* stop = std::getenv("KORVA_TEST_STOP_READING");
        stop != nullptr && std::strtoll(stop, nullptr, 10) == uses_) {
        hostk::RequestStop(); // as if Ctrl-C came at once: reading a file takes milliseconds
    }
    try {
        if (hostk::IsDatabaseLocator(args[0].text)) {
            UseDatabase(args);
        } else {
            hostk::UseDataFile(args[0].text);
        }
    } catch (...) {
        EndAfterUntakenStop();
        throw;
    }
    EndAfterUntakenStop();
    // Reached only after a successful read, as a failure is rethrown above.
    for (const std::string& line : hostk::NameMappingNotes()) {
        hostk::Note(line);
    }
}

// USE 'locator' TABLE name [LABELS 'file' | LABELS TABLE name]
void SessionDriver::UseDatabase(const std::vector<Word>& args) {
    static constexpr const char* kUsage =
        "USE: usage: USE 'sqlite:file' TABLE name or USE 'postgresql://user@host:port/db' TABLE name, "
        "optionally followed by LABELS 'file' or LABELS TABLE name";
    std::string table;
    std::string labels_file;
    std::string label_table;
    std::size_t i = 1;
    if (!IsWord(args, i, "TABLE") || i + 1 >= args.size()) {
        throw hostk::UserError(kUsage);
    }
    table = args[i + 1].text;
    i += 2;
    // Each round takes one LABELS clause. A file and a table may both be given and are both passed
    // on; a repeated clause of the same kind replaces the earlier one.
    while (i < args.size()) {
        if (!IsWord(args, i, "LABELS") || i + 1 >= args.size()) {
            throw hostk::UserError(kUsage);
        }
        // Only the unquoted word selects a table, so LABELS 'TABLE' means a file of that name. The
        // table form uses three words, the file form two.
        if (IsWord(args, i + 1, "TABLE") && i + 2 < args.size()) {
            label_table = args[i + 2].text;
            i += 3;
        } else {
            labels_file = args[i + 1].text;
            i += 2;
        }
    }
    hostk::UseDatabaseTable(args[0].text, table, labels_file, label_table);
}

void SessionDriver::Label(const std::vector<Word>& args) {
    // One variable plus pairs of value and text always makes an odd number of words: LABEL sex 1
    // 'male' 2 'female' has five. An even number means a value without its text.
    if (args.size() < 3 || args.size() % 2 == 0) {
        Error("LABEL: usage: LABEL var value 'text' [value 'text' ...]");
        return;
    }
    if (!hostk::HasDataFile()) {
        Error("LABEL: no data file is in use (USE a file first)");
        return;
    }
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        hostk::AddValueLabel(args[0].text, args[i].text, args[i + 1].text);
    }
}

// A single word is tried as a print level, then as DEFAULT, and last as an item. With two or more
// words only items count, so PRINT SHORT CHIS is refused because SHORT is not an item.
void SessionDriver::Print(const std::vector<Word>& args) {
    if (args.empty()) {
        Error("PRINT: usage: PRINT NONE|SHORT|MEDIUM|LONG|ALL, PRINT item ... or PRINT DEFAULT");
        return;
    }
    if (args.size() == 1) {
        const std::string w = ToUpper(args[0].text);
        for (std::size_t level = 0; level < kPrintLevels.size(); ++level) {
            if (w == kPrintLevels[level]) {
                // The position in kPrintLevels is the level, from 0 for NONE to 4 for ALL, so the
                // order of that array matters. EnsureModule compares this value with the level of
                // the loaded module.
                print_level_ = static_cast<int32_t>(level);
                hostk::SetPrintLevel(print_level_);
                return;
            }
        }
        if (w == "DEFAULT") {
            // Only the explicit items are cleared; the print level stays as it was.
            hostk::ClearPrintItems();
            return;
        }
    }
    std::vector<std::string> items;
    for (const Word& a : args) {
        std::string item = ToUpper(a.text);
        bool known = false;
        for (std::string_view k : kPrintItems) {
            known = known || item == k;
        }
        for (std::string_view k : kAssociationItems) {
            known = known || item == k;
        }
        for (std::string_view k : kSurveyItems) {
            known = known || item == k;
        }
        for (std::string_view k : kReadableItems) {
            known = known || item == k;
        }
        if (!known) {
            Error("PRINT: unknown print item \"" + a.text + "\" (HELP TABULATE lists them)");
            // Leaving before SetPrintItems means that one unknown word changes nothing, even when
            // the words before it were valid.
            return;
        }
        if (item == "RESI") {
            item = "DEVI"; // the residuals: RESI is another name of DEVI
        }
        // Items are handed over four characters wide: "PHI" becomes "PHI " and "RHO" becomes "RHO
        // ". No known item is longer, so nothing is cut off.
        item.resize(4, ' ');
        items.push_back(item);
    }
    hostk::SetPrintItems(items);
}

void SessionDriver::Output(const std::vector<Word>& args) {
    if (IsWord(args, 0, "STDOUT")) {
        // Must run while out_ and format_ still describe the old destination, because it finishes
        // the output with them.
        CloseOutput();
        out_ = &std::cout;
        format_ = initial_format_;
        StreamToDestination();
        return;
    }
    const std::string& path = args[0].text;
    const auto format = FormatFromExtension(path);
    // The ending is checked before anything is closed, so a wrong file name leaves the present
    // output in use.
    if (!format) {
        Error("OUTPUT: the file name must end in .txt, .json, .html or .xlsx: " + path);
        return;
    }
    try {
        OpenOutput(path, *format);
    } catch (const hostk::UserError& e) {
        Error(std::string("OUTPUT: ") + e.what());
    }
}

void SessionDriver::OpenOutput(const std::string& path, hostk::OutputFormat format) {
    // Created before the old output is closed: if this throws, the session goes on writing where
    // it did.
    auto file = std::make_unique<hostk::ReportFile>(path);
    // Before the first command standard output has nothing to finish (an empty JSON document or page).
    if (ran_command_ || report_) {
        CloseOutput();
    }
    if (format == hostk::OutputFormat::Text) {
        file->Publish(); // a text report grows command by command
    }
    report_ = std::move(file);
    // Points into report_, so out_ must be moved elsewhere before report_ is reset, as CloseOutput
    // does.
    out_ = &report_->Stream();
    format_ = format;
    StreamToDestination();
}

// Finishes the present destination and falls back to standard output. A failure while writing is
// kept as text and reported at the end, when the broken report is no longer the destination. The
// value of format_ is not changed here; Output and OpenOutput set it afterwards.
void SessionDriver::CloseOutput() {
    std::string failure;
    try {
        if (format_ == hostk::OutputFormat::Text) {
            hostk::FlushOutput(*out_, hostk::OutputFormat::Text);
        } else {
            hostk::FinishOutput(*out_, format_);
        }
        out_->flush();
        // Commit comes after the last write and flush, so an exception in either skips it.
        // Standard output has no report to commit.
        if (report_) {
            report_->Commit();
        }
    } catch (const hostk::UserError& e) {
        failure = std::string("OUTPUT: ") + e.what();
    } catch (const std::bad_alloc&) {
        failure = "OUTPUT: out of memory while the report " +
                  (report_ ? report_->Target() : std::string("")) + " was written; it was not replaced";
    } catch (const std::exception& e) {
        failure = "OUTPUT: internal error while the report " +
                  (report_ ? report_->Target() : std::string("")) + " was written (" + e.what() +
                  "); it was not replaced";
    }
    // What was written (or could not be) must not reach the next destination again.
    hostk::DropPendingOutput();
    // Streaming must stop before report_ is reset, because the stream in use may be a part of it.
    hostk::StreamTextOutput(nullptr); // the report's stream goes now
    report_.reset();
    out_ = &std::cout;
    if (!failure.empty()) {
        // Shown at once on standard error: the report it concerns is gone, and the session may be ending.
        Error(failure);
        // Always written as text, even if the report that failed had another format.
        hostk::FlushOutput(std::cout, hostk::OutputFormat::Text);
    }
    std::cerr.flush();
}

void SessionDriver::Help(const std::vector<Word>& args) {
    if (args.empty()) {
        for (std::string_view line : kHelpLines) {
            hostk::Note(line);
        }
        return;
    }
    if (args.size() == 1 && IsWord(args, 0, "TABULATE")) {
        for (std::string_view line : kTabulateHelpLines) {
            hostk::Note(line);
        }
        // The fixed lines come first, then the module adds its own list. This loads the module if
        // necessary, so help can also end in a load error.
        if (EnsureModule()) {
            module_.SendEvent(KORVA_ACTION_LIST_OPTIONS);
        }
        return;
    }
    Error("HELP: usage: HELP or HELP TABULATE");
}

// Ends the session once; the flag is set before the work, so a call from the destructor after an
// explicit one does nothing. The module is unloaded while the output is still open, so what its
// shutdown leaves with the host can still be written.
void SessionDriver::Finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    RaiseTestSignal(true);
    hostk::DropPendingSave("the session ended before a TABULATE");
    module_.Unload();
    CloseOutput();
}

} // namespace korva_app
