// The host kernel's C++ interface for the application: the session state behind the exported operations.
//
// Owner: host kernel. Callers: host/app (the korva command language) and the kernel's tests.
// The exported operations (ops.h) serve loaded modules; this interface serves the application that owns
// the session. Functions that can fail because of user input throw UserError with one clear line that
// names the file (and line and column where there is one); nothing is changed then.
#pragma once

#include "hostkernel/user_error.hpp"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostk {

// ---------------------------------------------------------------------------------------------------
// Data file (host/kernel/data)
// ---------------------------------------------------------------------------------------------------

//! Opens a data file and makes it current. The reader is chosen by the file's extension and checked by
//! its content. On failure the previous data file stays in use.
void UseDataFile(const std::string& path);
//! Makes a table of a database current: locator "sqlite:file" or "postgresql://user@host:port/db"
//! (no password: libpq's password file or environment gives it); labels_file and label_table (either
//! may be empty) give value labels. Its rows stay in the database, which counts them for each TABULATE.
//! On failure the previous data file stays in use.
void UseDatabaseTable(const std::string& locator, const std::string& table, const std::string& labels_file,
                      const std::string& label_table);
//! True when text names a database ("sqlite:..." or "postgresql://...") rather than a file.
bool IsDatabaseLocator(std::string_view text);
bool HasDataFile();
std::string DataFilePath();
int32_t VariableCount();
//! Variable number (from 1) of a name matched case-insensitively against the 12-character short names
//! and the original column names; 0 when there is none.
int32_t FindVariable(std::string_view name);
//! The 12-character short name (trailing blanks removed) and the original name of a variable.
std::string ShortName(int32_t variable);
std::string LongName(int32_t variable);
bool IsStringVariable(int32_t variable);
//! Lines telling the user which long column names were given which short names, and the variable
//! labels the file carries ("name -> SHORT: label"; empty when none).
std::vector<std::string> NameMappingNotes();

//! Each throws UserError for an unknown variable (or a string variable as weight or frequency).
void SetWeight(std::string_view name);
void ClearWeight();
void SetFrequency(std::string_view name);
void ClearFrequency();
//! The survey design: strata and cluster variables (empty: none); centre: a stratum of one sampling unit
//! is centred on the grand mean instead of being an error. The cases with a missing design value are
//! left out from now on (a message gives their count). UserError for an unknown variable or a table
//! counted by its database. ClearDesign: no design (weights only).
void SetDesign(std::string_view strata, std::string_view cluster, bool centre);
void ClearDesign();
void SetBy(const std::vector<std::string>& names);
void ClearBy();
//! Test hook: while the cases stand for cells the host counted, at most n more batches of them are given
//! at once (RSYSCB_EX) and the rest one by one; negative (the default): no limit. Returns what was left
//! of the limit before.
int64_t LimitCaseBatches(int64_t n);

//! Value labels. For a numeric variable value is the number as typed ("1", "2.5"); for a string variable
//! it is the string itself. Throws UserError for an unknown variable or a value that is no number.
void AddValueLabel(std::string_view variable, std::string_view value, std::string_view label);

// ---------------------------------------------------------------------------------------------------
// Command line (host/kernel/data: the tokenizer serves IREAD_EX, WORD_SYS_EX, DNUM_EX, INQEOL_EX)
// ---------------------------------------------------------------------------------------------------

//! The rest of the command line after the command word, which the tokenizer then serves word by word.
void SetCommandLine(std::string_view rest);

// ---------------------------------------------------------------------------------------------------
// Settings (host/kernel/output)
// ---------------------------------------------------------------------------------------------------

//! Print level: 0 NONE, 1 SHORT, 2 MEDIUM (default), 3 LONG, 4 ALL.
void SetPrintLevel(int32_t level);
int32_t PrintLevel();
//! Explicit print items (4-character keywords, upper case); LPRINT answers from them while set.
void SetPrintItems(const std::vector<std::string>& items);
void ClearPrintItems();
//! Decimals of printed values (default 2).
void SetDecimals(int32_t decimals);
int32_t Decimals();
//! Page width: 80 or 125 (default 80).
void SetPageWidth(int32_t columns);
int32_t PageWidth();
//! Test hook: the variable limit that GetGlobalVars hands to modules (default 256; the text length is
//! the limit times the name width, 12).
void SetVariableLimit(int32_t limit);

// ---------------------------------------------------------------------------------------------------
// Output (host/kernel/output)
// ---------------------------------------------------------------------------------------------------

enum class OutputFormat { Text, Json, Html, Xlsx };

//! Writes the output items produced since the last call to out in the given format and forgets them
//! (text: each command's output as soon as it ends). For Json and Html the items are kept for the whole
//! session and written by FinishOutput.
void FlushOutput(std::ostream& out, OutputFormat format);
//! Writes the whole session (every item since the start) to out; used at the end for Json and Html.
void FinishOutput(std::ostream& out, OutputFormat format);
//! A plain note of the application (a host message that is not numbered), e.g. the name mapping.
void Note(std::string_view text);
//! An error line of the application (counted like PRTERR_EX).
void ReportUserError(std::string_view text);

//! "file:line: " of the command that runs now (empty: none); the numbered errors that it reports, by the
//! module or the kernel, carry it like the application's own error lines.
void SetCommandLocation(std::string_view location);

//! True when any error was reported (PRTERR_EX or ReportUserError) since the session began.
bool AnyErrorReported();
//! How many errors were reported since the session began.
int64_t ErrorsReported();

// ---------------------------------------------------------------------------------------------------
// Interrupts, progress, memory, halts (host/kernel/output)
// ---------------------------------------------------------------------------------------------------

//! Async-signal-safe: makes the next INTCHK return 1 (once).
void RequestStop() noexcept;
//! Clears a pending stop request (at the start of every command).
void ClearStopRequest() noexcept;
//! Test hook: every case of a pass takes this many microseconds to deliver, as from a slow reader.
void SlowCaseDelivery(int64_t microseconds);
//! Seconds from the last stop request (Ctrl-C) to the stop poll that took it; negative when none was
//! taken since the command began.
double StopLatencySeconds();
//! Test hook: INTCHK returns 1 on its n-th call from now (1 = the next call); 0 turns it off.
void StopAtPoll(int64_t n);
//! Test hook: the n-th INTCHK from now raises SIGINT first (a real signal at a known moment); 0: off.
void SignalAtPoll(int64_t n);
//! True while a stop request (RequestStop) has not been taken by a poll.
bool StopRequestPending() noexcept;
//! Text output as a command runs: while out is set, complete items go to out whenever some dozens have
//! gathered, so that a command's output is not held whole in memory; FlushOutput writes the rest. Only
//! for plain text (JSON and HTML need the whole session). null: off.
void StreamTextOutput(std::ostream* out);
//! Forgets the output items not yet written (after a failure while they were written or made).
void DropPendingOutput();
//! Enables the progress bar on standard error (the application turns it on for a terminal).
void SetProgressEnabled(bool enabled);
//! Limit of the bytes held by module memory (reallocate_mem_ex fails past it); 0 means no limit.
void SetMemoryLimit(std::size_t bytes);
std::size_t ModuleMemoryInUse(int32_t owner);
//! Closes the data file and waits until the large blocks being given back on threads of their own
//! (module memory, the data's columns, the cell counts) are given back: the application's last call
//! before the process ends, so that their pages go back in parallel and not one by one at the exit.
void EndSessionMemory();
//! Waits until the large blocks being given back are (the application, before each command: a command's
//! memory is back before the next one asks for its own).
void WaitForReleases();
//! Test hook: the named exported operation halts on its next call (KORVA_TEST_HALT=NAME in the app).
void ArmHalt(std::string_view operation);
//! Called by exported operations that can be armed: throws the halt when armed for this name.
void MaybeHalt(std::string_view operation);
//! Called by a failing host operation that does not return: throws the kernel's private halt.
[[noreturn]] void Halt(std::string_view reason);
//! True when e is the kernel's halt (the application uses it to tell a halt from other exceptions).
bool IsHalt(const std::exception_ptr& e);

// ---------------------------------------------------------------------------------------------------
// Save unit (host/kernel/save)
// ---------------------------------------------------------------------------------------------------

//! Opens the save unit for the next TABULATE (host commands between them leave it open). The format
//! follows the extension (.csv, .sav, .dta). Each table of the command is written to a file of its own:
//! one table to path itself, several to path's stem with _1, _2, ... before the extension, each named in
//! a message 291.
//! Throws UserError when the target cannot be written (no such folder, no permission).
//! formula_prefix: in a CSV file, texts that start with = + - @, TAB or CR get a leading ' (and quotes),
//! so that a spreadsheet shows them instead of running them as formulas (SAVE file / NOPREFIX: off).
void OpenSaveUnit(const std::string& path, bool formula_prefix = true);
//! Called by the application after each command: a unit still open (the command failed before closing
//! it) is abandoned, its temporary file removed, and the target left untouched.
void AbandonSaveUnit();
bool SaveUnitOpen();
//! Drops a save unit that is still pending (open, nothing failed) with a warning that names its file
//! and the reason (message 290 of the host's list); a failed unit, already reported, goes silently.
void DropPendingSave(std::string_view reason);
//! Test hook: while set, every write to a save file fails as on a full disk (the run then reports the
//! failure, removes the temporary file and leaves the target untouched).
void SimulateSaveWriteFailure(bool fail);
//! Test hook: while set, save files hold the module's records as it sends them, every table of a run in
//! one file under the first table's header (the module's tests read its records so).
void SaveRecordsAsSent(bool on);

} // namespace hostk
