// Readers of the statistics packages' files (readstat_source.hpp).
#include "sources/packages/readstat_source.hpp"

#include "data/column_forms.hpp"
#include "data/short_names.hpp"
#include "hostkernel/user_error.hpp"
#include "missing.hpp"
#include "runtime/interrupts.hpp"
#include "sources/file_check.hpp"
#include "sources/packages/package_end.hpp"
#include "sources/packages/package_reader.hpp"
#include "sources/packages/readstat_mends.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fmt/format.h>
#include <map>
#include <readstat.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hostk::data {

using mends::DtaLabelTablesComplete;
using mends::kDtaWalkedFirst;
using mends::kDtaWalkedLast;
using mends::LowerCasePortableNames;
using mends::PatchedClose;
using mends::PatchedFile;
using mends::PatchedOpen;
using mends::PatchedRead;
using mends::PatchedSeek;
using mends::PatchedUpdate;
using mends::PorTablePatches;
using mends::SavEncodingName;

namespace {

// The reader looks for a stop request (Ctrl-C) once every this many + 1 cases.
constexpr int kStopPollMask = 0x3FFF;
// The first bytes read to recognise a file's format.
constexpr std::size_t kHeadBytes = 1024;
// A portable file's "SPSSPORT" tag follows a 200-byte header and a 256-byte character table, in lines
// of 80 characters; it is looked for within this many bytes.
constexpr std::size_t kPorTagWithin = 640;
// The first byte of a Stata file before version 117 (formats 102 to 116) and its byte-order byte.
constexpr unsigned char kOldDtaFirst = 102;
constexpr unsigned char kOldDtaLast = 116;
// Stata formats before 118 (Stata 13 and older) carry no encoding; their texts are taken as this one.
constexpr unsigned char kFirstUtf8Dta = 118;
// Parsed compares this with the first byte of files that lack the "<stata_dta>" opening, and
// passes the name to Parse as the file's encoding.
constexpr const char* kOldStataEncoding = "WINDOWS-1252";

// FormatOfContent compares all 32 bytes through sizeof, so a shorter head can't match.
constexpr unsigned char kSas7bdatMagic[32] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc2, 0xea, 0x81, 0x60,
    0xb3, 0x14, 0x11, 0xcf, 0xbd, 0x92, 0x08, 0x00, 0x09, 0xc7, 0x31, 0x8c, 0x18, 0x1f, 0x10, 0x11};

// Picks the wording of the error when a file matches no signature. Bytes of 0x80 and above pass,
// so accented text in whatever encoding still counts as text, while one NUL or other control byte
// makes the file binary.
bool LooksLikeText(std::string_view head) {
    if (head.empty()) {
        return false;
    }
    for (char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') {
            return false;
        }
    }
    return true;
}

// Brings each numeric storage type to a double; the integers have at most 32 bits and floats widen
// exactly, so nothing is rounded. The missing kinds are tested first, a string value falls to the
// default, and a NaN becomes kMissing, so callers need test for one missing value alone.
double NumberOf(readstat_value_t value) {
    if (readstat_value_is_system_missing(value) != 0 || readstat_value_is_tagged_missing(value) != 0) {
        return kMissing;
    }
    double x = 0.0;
    switch (readstat_value_type(value)) {
    case READSTAT_TYPE_INT8:
        x = readstat_int8_value(value);
        break;
    case READSTAT_TYPE_INT16:
        x = readstat_int16_value(value);
        break;
    case READSTAT_TYPE_INT32:
        x = readstat_int32_value(value);
        break;
    case READSTAT_TYPE_FLOAT:
        x = static_cast<double>(readstat_float_value(value));
        break;
    case READSTAT_TYPE_DOUBLE:
        x = readstat_double_value(value);
        break;
    default:
        return kMissing;
    }
    return std::isnan(x) ? kMissing : x;
}

//! The texts of one string column: ids in order of first appearance, byte-order codes at the end.
struct LabelEntry {
    // Tells which of number and text holds the labelled value. Finish hands text entries to string
    // columns and number entries to numeric ones, and skips the rest.
    bool is_text = false;
    double number = 0.0;
    std::string text;
    std::string label;
};

//! What the ReadStat callbacks collect. A callback never throws: it keeps the error and aborts the parse.
struct Reader {
    std::string path;
    Dataset data;
    // Numeric columns get an unused coder too, so that columns, strings and label_set_of share one
    // index.
    std::vector<compact::TextCoder> strings; // per column; used for string columns
    std::vector<std::string> label_set_of;   // per column: the name of its label set, or empty
    // Keyed by set name, since several variables may name the same set. Finish joins sets to
    // columns after the parse, so it doesn't matter whether labels or variables arrive first.
    std::map<std::string, std::vector<LabelEntry>> label_sets;
    std::string encoding; // as the file names it
    // Stays negative when no count is known; Parsed then skips the comparison with the cases read.
    int64_t declared_rows = -1;
    std::size_t record_width = 0; //!< bytes of one case in the file (the variables' storage widths)
    // Highest case index seen in a value callback plus one; stays 0 when the dictionary alone is
    // read.
    std::size_t rows = 0;
    bool values = true; // false: the dictionary alone is read, the columns are left unread
    std::exception_ptr error;

    // Later failures are dropped, so the user sees the first cause. The return value tells
    // ReadStat to stop the parse.
    int Fail(std::exception_ptr e) {
        if (!error) {
            error = std::move(e);
        }
        return READSTAT_HANDLER_ABORT;
    }
    // Throws as ordinary C++ code would; this is allowed in the methods below because they run
    // inside Guard, which catches it before it can reach ReadStat's C frames.
    [[noreturn]] void Throw(const std::string& what) const { throw UserError(path + ": " + what); }

    // A null pointer gives an empty text. Padding is cut before the UTF-8 check, and the result is
    // a copy, so it doesn't depend on ReadStat's buffer after the callback. The argument what
    // names the place in the file for the message.
    std::string Text(const char* s, std::string_view what) const {
        std::string_view t = text::TrimPadding(s != nullptr ? std::string_view(s) : std::string_view());
        if (!text::ValidUtf8(t)) {
            Throw(fmt::format("{} is not valid UTF-8 text (the file's character encoding is wrong)", what));
        }
        return std::string(t);
    }

    void Metadata(readstat_metadata_t* m) {
        const int vars = readstat_get_var_count(m);
        // The sign is tested before the cast, as a negative count would turn into a huge unsigned
        // one and be reported as too many variables.
        if (vars > 0 && static_cast<std::size_t>(vars) > kVariableLimit) {
            Throw(fmt::format("{} columns; at most {} variables can be used", vars, kVariableLimit));
        }
        declared_rows = readstat_get_row_count(m);
        if (const char* e = readstat_get_file_encoding(m)) {
            encoding = e;
        }
    }

    // Adds one column with its label, missing values and label-set name. Indexes must arrive as 0,
    // 1, 2 and so on, because Value finds a column by its index; a gap or a repeat stops the read.
    void Variable(int index, readstat_variable_t* v, const char* val_labels) {
        const auto i = static_cast<std::size_t>(index);
        if (i != data.columns.size()) {
            Throw("the variables are out of order (a damaged file)");
        }
        // Checked again for each variable, so the limit holds even if the count given to Metadata
        // was too low.
        if (data.columns.size() >= kVariableLimit) {
            Throw(fmt::format("more than {} variables; at most {} can be used", kVariableLimit,
                              kVariableLimit));
        }
        Column& c = data.columns.emplace_back();
        // Summed over the variables for XportEndProblem, which gets the width of a case together
        // with the number of cases.
        record_width += readstat_variable_get_storage_width(v);
        c.name = Text(readstat_variable_get_name(v), "a variable name");
        if (c.name.empty()) {
            Throw(fmt::format("variable {} has no name", index + 1));
        }
        c.label = Text(readstat_variable_get_label(v), "the label of " + c.name);
        if (text::EqualsIgnoreCase(c.label, c.name)) {
            c.label.clear(); // some writers (R's foreign, for one) give a variable without label its name
        }
        c.is_string = readstat_variable_get_type_class(v) == READSTAT_TYPE_CLASS_STRING;
        strings.emplace_back();
        label_set_of.emplace_back(val_labels != nullptr ? val_labels : "");
        const int ranges = readstat_variable_get_missing_ranges_count(v);
        for (int r = 0; r < ranges; ++r) {
            readstat_value_t lo = readstat_variable_get_missing_range_lo(v, r);
            readstat_value_t hi = readstat_variable_get_missing_range_hi(v, r);
            // For a string variable the lower bound alone is kept, as a discrete text; upper
            // bounds are not looked at.
            if (c.is_string) {
                if (readstat_value_type_class(lo) == READSTAT_TYPE_CLASS_STRING) {
                    c.user_missing.texts.push_back(
                        Text(readstat_string_value(lo), "a missing value of " + c.name));
                }
                continue;
            }
            const double low = NumberOf(lo);
            const double high = NumberOf(hi);
            // A bound that has no usable number would make a range that can't be compared, so the
            // whole entry is left out.
            if (IsMissing(low) || IsMissing(high)) {
                continue;
            }
            // Discrete values come as ranges with equal ends: 9 to 9 is stored as the value 9,
            // while 97 to 99 is stored as a range.
            if (low == high) {
                c.user_missing.values.push_back(low);
            } else {
                c.user_missing.ranges.emplace_back(low, high);
            }
        }
    }

    // Stores one cell and keeps the column dense. If a column holds 3 rows and a value for row 5
    // arrives, rows 3 and 4 are filled with missing and the value lands at index 5. A second value
    // for a row already filled is ignored.
    void Value(int obs, readstat_variable_t* v, readstat_value_t value) {
        const auto i = static_cast<std::size_t>(readstat_variable_get_index(v));
        const auto row = static_cast<std::size_t>(obs);
        if (i >= data.columns.size()) {
            Throw("a value of an unknown variable (a damaged file)");
        }
        // Done at the first variable, so once per case and not per cell. With the mask 0x3FFF the
        // stop request is looked at in rows 0, 16384, 32768 and so on.
        if (i == 0) {
            if ((obs & kStopPollMask) == 0 && out::TakeStopRequest()) {
                Throw(fmt::format("case {}: reading stopped (Ctrl-C); the data file in use stays as it was",
                                  obs + 1));
            }
            if (row >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
                Throw(fmt::format("more than {} cases", row));
            }
        }
        // Counted for whichever column the value belongs to, so a case counts even if some of its
        // columns get no value; Finish fills those.
        rows = std::max(rows, row + 1);
        Column& c = data.columns[i];
        if (c.is_string) {
            compact::TextCoder& s = strings[i];
            while (s.Rows() < row) {
                s.AddMissing();
            }
            if (s.Rows() == row) {
                // A value that is not a string passes on as null, which Text turns into an empty
                // text.
                const char* t = readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING
                                    ? readstat_string_value(value)
                                    : nullptr;
                s.Add(Text(t, fmt::format("case {} of {}", obs + 1, c.name)));
            }
        } else {
            while (c.numbers.size() < row) {
                c.numbers.push_back(kMissing);
            }
            if (c.numbers.size() == row) {
                c.numbers.push_back(NumberOf(value));
            }
        }
    }

    // Collects labels under their set's name, in file order. A value repeated within a set stays
    // in the list, and the later label wins when Finish assigns them.
    void ValueLabel(const char* set, readstat_value_t value, const char* label) {
        if (set == nullptr || readstat_value_is_tagged_missing(value) != 0 ||
            readstat_value_is_system_missing(value) != 0) {
            return; // labels of Stata's and SAS's special missing values: those all arrive as one missing
                    // value
        }
        LabelEntry e;
        e.label = Text(label, fmt::format("a value label of set '{}'", set));
        if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING) {
            e.is_text = true;
            e.text = Text(readstat_string_value(value), fmt::format("a labelled value of set '{}'", set));
        } else {
            e.number = NumberOf(value);
        }
        label_sets[set].push_back(std::move(e));
    }

    // Completes the columns once the parse has succeeded: pads short ones, closes the text coders
    // and attaches the value labels. It must come after the last callback, as the final number of
    // rows is not known before.
    void Finish() {
        // Without values no case was counted, so the declared count is used; an unknown count of
        // -1 becomes 0 rows and not a huge unsigned number.
        data.rows = values ? rows : static_cast<std::size_t>(std::max<int64_t>(declared_rows, 0));
        for (std::size_t i = 0; i < data.columns.size(); ++i) {
            Column& c = data.columns[i];
            if (!values) {
                c.loaded = false;
            } else if (c.is_string) {
                // Columns may end early: with 10 rows in all and 8 in the coder, two missing texts
                // are added. This must precede the coder's Finish, which hands its contents to the
                // column.
                while (strings[i].Rows() < rows) {
                    strings[i].AddMissing();
                }
                strings[i].Finish(c);
            } else {
                while (c.numbers.size() < rows) {
                    c.numbers.push_back(kMissing);
                }
            }
            auto set = label_sets.find(label_set_of[i]);
            // A variable may name no set, or one that the file never defines; either way it just
            // stays without value labels.
            if (label_set_of[i].empty() || set == label_sets.end()) {
                continue;
            }
            for (const LabelEntry& e : set->second) {
                if (c.is_string && e.is_text) {
                    c.text_labels[e.text] = e.label;
                } else if (!c.is_string && !e.is_text && !IsMissing(e.number)) {
                    // Missing numbers are kept out as keys, since they stand for no value that a
                    // cell could be matched with.
                    c.number_labels[e.number] = e.label;
                }
            }
        }
    }
};

//! The guard of ReadStat's handlers: the library is C, so nothing may leave a handler, not even the
//! kernel's halt. The first failure is kept and the parse aborted; the reader throws it again once
//! readstat has returned.
template <class F> int Guard(void* ctx, F&& f) noexcept {
    // ctx is the Reader whose address Parse gives to the readstat_parse call; each handler gets it
    // back unchanged.
    auto* r = static_cast<Reader*>(ctx);
    try {
        f(*r);
        return READSTAT_HANDLER_OK;
    } catch (...) {
        return r->Fail(std::current_exception());
    }
}

// This and the three handlers below have the plain signatures ReadStat calls and do nothing but
// forward to the Reader through Guard. They are noexcept, so an exception that slipped past Guard
// would end the program.
int OnMetadata(readstat_metadata_t* m, void* ctx) noexcept {
    return Guard(ctx, [&](Reader& r) { r.Metadata(m); });
}
int OnVariable(int index, readstat_variable_t* v, const char* val_labels, void* ctx) noexcept {
    return Guard(ctx, [&](Reader& r) { r.Variable(index, v, val_labels); });
}
int OnValue(int obs, readstat_variable_t* v, readstat_value_t value, void* ctx) noexcept {
    return Guard(ctx, [&](Reader& r) { r.Value(obs, v, value); });
}
int OnValueLabel(const char* set, readstat_value_t value, const char* label, void* ctx) noexcept {
    return Guard(ctx, [&](Reader& r) { r.ValueLabel(set, value, label); });
}

// Returns up to kHeadBytes from the start of the file. The string is cut to the count fread
// reports, so a short file gives a short head and an empty file an empty one, which Parsed reports
// separately.
std::string ReadHead(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        throw UserError(fmt::format("{}: cannot be opened ({})", path, std::strerror(errno)));
    }
    std::string head(kHeadBytes, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    return head;
}

// Chosen by sound for the messages: "an SPSS system file", but "a Stata data file" and "a SAS data
// set".
std::string_view Article(PackageFormat format) {
    return format == PackageFormat::Sav || format == PackageFormat::Por ? "an" : "a";
}

// Lets a unique_ptr own the C parser, so it is freed on each way out of Parse.
struct ParserDeleter {
    void operator()(readstat_parser_t* p) const { readstat_parser_free(p); }
};

} // namespace

// Compares exactly, so the caller must pass the dot and upper case: ".SAV" gives Sav, ".sav" gives
// none. Compressed .zsav files share the format Sav.
std::optional<PackageFormat> FormatForExtension(std::string_view e) {
    if (e == ".SAV" || e == ".ZSAV") {
        return PackageFormat::Sav;
    }
    if (e == ".POR") {
        return PackageFormat::Por;
    }
    if (e == ".DTA") {
        return PackageFormat::Dta;
    }
    if (e == ".SAS7BDAT") {
        return PackageFormat::Sas7bdat;
    }
    if (e == ".XPT") {
        return PackageFormat::Xport;
    }
    return std::nullopt;
}

// Tests fixed signatures at the start of the head first and the searched-for portable tag last, as
// that is the loosest test. Each test copes with a head shorter than its signature.
std::optional<PackageFormat> FormatOfContent(std::string_view head) {
    if (head.starts_with("$FL2") || head.starts_with("$FL3")) {
        return PackageFormat::Sav;
    }
    if (head.starts_with("<stata_dta>")) {
        return PackageFormat::Dta;
    }
    if (head.size() >= 4) {
        const auto version = static_cast<unsigned char>(head[0]);
        const auto order = static_cast<unsigned char>(head[1]);
        // The values 102 to 116 are also the letters f to t, so the version byte alone would take
        // many text files for Stata files. The next two bytes must be control codes 1 or 2 and
        // then 1, which ordinary text doesn't contain.
        if (version >= kOldDtaFirst && version <= kOldDtaLast && (order == 1 || order == 2) && head[2] == 1) {
            return PackageFormat::Dta;
        }
    }
    if (head.size() >= sizeof kSas7bdatMagic &&
        std::memcmp(head.data(), kSas7bdatMagic, sizeof kSas7bdatMagic) == 0) {
        return PackageFormat::Sas7bdat;
    }
    if (head.starts_with("HEADER RECORD*******LIB") || head.starts_with("HEADER RECORD*******LIBV8")) {
        return PackageFormat::Xport;
    }
    // The tag is searched for because line ends shift it: after 200 + 256 = 456 characters there
    // are five line breaks, so it starts at byte 461 with LF and 466 with CRLF. substr shortens
    // itself when the head has fewer bytes.
    if (head.substr(0, kPorTagWithin).find("SPSSPORT") != std::string_view::npos) {
        return PackageFormat::Por;
    }
    return std::nullopt;
}

std::string_view FormatName(PackageFormat format) {
    switch (format) {
    case PackageFormat::Sav:
        return "SPSS system file";
    case PackageFormat::Por:
        return "SPSS portable file";
    case PackageFormat::Dta:
        return "Stata data file";
    case PackageFormat::Sas7bdat:
        return "SAS data set";
    case PackageFormat::Xport:
        return "SAS transport file";
    }
    return "data file";
}

namespace {

//! One parse of the file into r, with the file's encoding given (empty: as the file says).
readstat_error_t Parse(PackageFormat format, const std::string& path, std::string_view head,
                       const std::string& file_encoding, Reader& r) {
    std::unique_ptr<readstat_parser_t, ParserDeleter> parser(readstat_parser_init());
    if (!parser) {
        throw UserError(fmt::format("{}: out of memory", path));
    }
    readstat_set_metadata_handler(parser.get(), OnMetadata);
    readstat_set_variable_handler(parser.get(), OnVariable);
    if (r.values) {
        readstat_set_value_handler(parser.get(), OnValue); // without one, the parser passes the data by
    }
    readstat_set_value_label_handler(parser.get(), OnValueLabel);
    // ReadStat converts texts to this encoding before the handlers see them; Reader::Text then
    // checks the result.
    readstat_set_handler_character_encoding(parser.get(), "UTF-8");
    if (!file_encoding.empty()) {
        readstat_set_file_character_encoding(parser.get(), file_encoding.c_str());
    }

    // Must live until the parse has returned, since the parser keeps its bare address. The five
    // handlers are set together because each expects the io pointer to be a PatchedFile.
    PatchedFile patched;
    if (format == PackageFormat::Por) {
        patched.patches = PorTablePatches(head);
        readstat_set_open_handler(parser.get(), PatchedOpen);
        readstat_set_close_handler(parser.get(), PatchedClose);
        readstat_set_seek_handler(parser.get(), PatchedSeek);
        readstat_set_read_handler(parser.get(), PatchedRead);
        readstat_set_update_handler(parser.get(), PatchedUpdate);
        readstat_set_io_ctx(parser.get(), &patched);
    }

    // Set before parsing, because errors thrown in the callbacks begin with the path. Doing it
    // here also covers the second attempt, which starts from a fresh Reader.
    r.path = path;
    r.data.path = path;
    switch (format) {
    case PackageFormat::Sav:
        return readstat_parse_sav(parser.get(), path.c_str(), &r);
    case PackageFormat::Por:
        return readstat_parse_por(parser.get(), path.c_str(), &r);
    case PackageFormat::Dta:
        return readstat_parse_dta(parser.get(), path.c_str(), &r);
    case PackageFormat::Sas7bdat:
        return readstat_parse_sas7bdat(parser.get(), path.c_str(), &r);
    case PackageFormat::Xport:
        return readstat_parse_xport(parser.get(), path.c_str(), &r);
    }
    return READSTAT_ERROR_PARSE;
}

} // namespace

// Parses the dictionary first and tries to attach the package-file reader. If that declines, the
// dictionary is dropped and the file parsed again with its values. Formats other than Sav and Dta
// go straight to the full parse.
Dataset ReadStatSource::Read(const std::string& path) {
    if (format_ == PackageFormat::Sav || format_ == PackageFormat::Dta) {
        std::string encoding;
        Dataset dictionary = Parsed(path, false, &encoding);
        if (AttachPackageReader(dictionary, format_, encoding)) {
            return dictionary;
        }
    }
    return Parsed(path, true, nullptr);
}

Dataset ReadStatSource::ReadWhole(const std::string& path) {
    return Parsed(path, true, nullptr);
}

// Checks the file's kind, parses it, turns a failure into a message, checks that the file's end is
// whole and then finishes the columns. Nothing is returned from a file that fails one of these
// steps.
Dataset ReadStatSource::Parsed(const std::string& path, bool values, std::string* encoding_out) {
    CheckRegularFile(path);
    const std::string head = ReadHead(path);
    const std::string_view name = FormatName(format_);
    if (head.empty()) {
        throw UserError(fmt::format("{}: the file is empty", path));
    }
    const std::optional<PackageFormat> found = FormatOfContent(head);
    // The content must match the format this source was made for; a file of another supported
    // format is refused too, with its real kind named.
    if (!found || *found != format_) {
        std::string is;
        if (found) {
            is = fmt::format("it is {} {}", Article(*found), FormatName(*found));
        } else if (LooksLikeText(head)) {
            is = "it is a text file";
        } else {
            is = "its first bytes are those of no known format";
        }
        throw UserError(fmt::format("{}: not {} {}: {} (is the name's extension wrong?)", path,
                                    Article(format_), name, is));
    }

    // The opening tag is tested as well as the number, because '<' is byte 60 and would pass for a
    // version below 118. A first byte of 115 gives WINDOWS-1252; a file with the tag keeps the
    // encoding ReadStat finds.
    const bool old_stata = format_ == PackageFormat::Dta && !head.starts_with("<stata_dta>") &&
                           static_cast<unsigned char>(head[0]) < kFirstUtf8Dta;
    std::string file_encoding = old_stata ? kOldStataEncoding : "";
    Reader r;
    r.values = values;
    readstat_error_t status = Parse(format_, path, head, file_encoding, r);
    // Second attempt for a system file whose code page ReadStat doesn't know, with the encoding
    // looked up separately. It is skipped when a callback failed, as that error is the real cause.
    if (status == READSTAT_ERROR_UNSUPPORTED_CHARSET && format_ == PackageFormat::Sav && !r.error) {
        file_encoding = SavEncodingName(path);
        if (!file_encoding.empty()) {
            // The first attempt may have left columns or labels behind, and Variable would reject
            // index 0 if columns existed. The new Reader has values set to true, so the caller's
            // choice is set again.
            r = Reader();
            r.values = values;
            status = Parse(format_, path, head, file_encoding, r);
        }
    }
    // Comes before the status is looked at: an aborted parse also returns an error status, and the
    // switch would report it as a damaged file instead of the cause that was kept.
    if (r.error) {
        std::rethrow_exception(r.error);
    }
    switch (status) {
    case READSTAT_OK:
        break;
    case READSTAT_ERROR_OPEN:
        throw UserError(fmt::format("{}: cannot be opened", path));
    case READSTAT_ERROR_UNSUPPORTED_CHARSET:
    case READSTAT_ERROR_CONVERT:
    case READSTAT_ERROR_CONVERT_BAD_STRING:
    case READSTAT_ERROR_CONVERT_SHORT_STRING:
    case READSTAT_ERROR_CONVERT_LONG_STRING: {
        // Names the encoding that was used: the one imposed, else the one ReadStat reported, else
        // the one the system file itself names. With none, the message reads "the character
        // encoding it declares".
        std::string encoding = file_encoding.empty() ? r.encoding : file_encoding;
        if (encoding.empty() && format_ == PackageFormat::Sav) {
            encoding = SavEncodingName(path);
        }
        const std::string named = encoding.empty() ? "it declares" : "'" + encoding + "'";
        if (status == READSTAT_ERROR_UNSUPPORTED_CHARSET) {
            throw UserError(fmt::format("{}: the character encoding {} is unknown; its texts cannot be read",
                                        path, named));
        }
        throw UserError(fmt::format("{}: its texts are not valid in the character encoding {} (does the file "
                                    "declare the wrong one?)",
                                    path, named));
    }
    case READSTAT_ERROR_UNSUPPORTED_COMPRESSION:
    case READSTAT_ERROR_UNSUPPORTED_FILE_FORMAT_VERSION:
        throw UserError(fmt::format("{}: this kind of {} cannot be read ({})", path, name,
                                    readstat_error_message(status)));
    default:
        throw UserError(fmt::format("{}: the {} is damaged or cut short ({})", path, name,
                                    readstat_error_message(status)));
    }
    // A file that opens with "<stata_dta>" has 60 here, below the walked formats, and gets its own
    // check of the end further down.
    const auto version = static_cast<unsigned char>(head[0]);
    if (format_ == PackageFormat::Dta && version >= kDtaWalkedFirst && version <= kDtaWalkedLast &&
        !DtaLabelTablesComplete(path)) {
        throw UserError(fmt::format(
            "{}: the {} is damaged or cut short (its value labels end within a table)", path, name));
    }
    // The transport check needs the cases actually read; Read never asks for a dictionary alone in
    // that format, so r.rows is the full count there.
    const std::string end_problem =
        format_ == PackageFormat::Dta && head.starts_with("<stata_dta>") ? XmlDtaEndProblem(path)
        : format_ == PackageFormat::Xport ? XportEndProblem(path, r.rows, r.record_width)
                                          : std::string();
    if (!end_problem.empty()) {
        throw UserError(fmt::format("{}: the {} is damaged or cut short ({})", path, name, end_problem));
    }
    r.Finish();
    if (format_ == PackageFormat::Por) {
        LowerCasePortableNames(r.data);
    }
    if (encoding_out != nullptr) {
        *encoding_out = file_encoding.empty() ? r.encoding : file_encoding;
    }
    // Compared only after a read with values, since a dictionary parse leaves r.rows at 0 and
    // would fail for a file with cases.
    if (values && r.declared_rows >= 0 && static_cast<std::size_t>(r.declared_rows) != r.rows) {
        throw UserError(fmt::format("{}: the {} is damaged or cut short ({} of its {} cases could be read)",
                                    path, name, r.rows, r.declared_rows));
    }
    // The move is written out because r.data is a member of a local, which the language would
    // otherwise copy on return.
    return std::move(r.data);
}

} // namespace hostk::data
