// Labels files beside CSV files (label_sidecar.hpp).
#include "sources/labels/label_sidecar.hpp"

#include "data/short_names.hpp"
#include "hostkernel/user_error.hpp"
#include "missing.hpp"
#include "text/text.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

namespace hostk::data {

namespace {

struct Word {
    std::string text;
    // Must survive splitting: quotes turn a keyword into a plain value, and make a number or the
    // "." of a numeric variable invalid.
    bool quoted = false;
};

class LineError {
  public:
    LineError(const std::string& path, int64_t line) : path_(path), line_(line) {}
    // Does not return, so the callers go on without a branch for the failed case.
    [[noreturn]] void operator()(const std::string& what) const {
        throw UserError(fmt::format("{}: line {}: {}", path_, line_, what));
    }

  private:
    // A reference, so the path must outlive this object; ApplyLabelSidecar makes a new one for
    // each line from its own argument.
    const std::string& path_;
    int64_t line_;
};

std::vector<Word> SplitWords(std::string_view line, const LineError& fail) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= line.size()) {
            return words;
        }
        Word w;
        const char q = line[i];
        if (q == '"' || q == '\'') {
            w.quoted = true;
            ++i;
            while (true) {
                if (i >= line.size()) {
                    fail(fmt::format("a quote {} is not closed", q));
                }
                // A doubled quote adds one quote and the word goes on: 'it''s' gives it's. A
                // single one ends the word, so '' followed by a blank gives an empty word, which
                // is still pushed.
                if (line[i] == q) {
                    if (i + 1 < line.size() && line[i + 1] == q) {
                        w.text += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                w.text += line[i++];
            }
            if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                fail(fmt::format("a blank must follow the quoted text '{}'", w.text));
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                if (line[i] == '"' || line[i] == '\'') {
                    // The bytes taken so far equal the text's length, since an unquoted word has
                    // no escapes; stepping back by it shows the word from its start.
                    fail(fmt::format("a quote inside the word '{}'", line.substr(i - w.text.size())));
                }
                w.text += line[i++];
            }
        }
        words.push_back(std::move(w));
    }
}

bool IsKeyword(const Word& w, std::string_view keyword) {
    return !w.quoted && text::EqualsIgnoreCase(w.text, keyword);
}

double NumberWord(const Word& w, const Column& c, const LineError& fail) {
    double x = 0.0;
    if (w.quoted || !text::ParseNumber(w.text, x)) {
        fail(fmt::format("'{}' is no number ({} is a numeric variable)", w.text, c.name));
    }
    return x;
}

void ValueLabels(Column& c, const std::vector<Word>& words, const LineError& fail) {
    if (words.size() < 3) {
        fail(fmt::format("a value and its label are needed after {}", c.name));
    }
    // The name plus pairs makes an odd count. With sex 1 'male' 2 there are four words, and the
    // last one, 2, is the value left without a label.
    if (words.size() % 2 == 0) {
        fail(fmt::format("the value '{}' has no label", words.back().text));
    }
    // Starts after the variable's name and takes two words a turn. A value given again replaces
    // its earlier label.
    for (std::size_t k = 1; k + 1 < words.size(); k += 2) {
        const Word& value = words[k];
        const std::string& label = words[k + 1].text;
        if (c.is_string) {
            c.text_labels[value.text] = label;
        } else if (!value.quoted && value.text == ".") {
            c.missing_label = label;
        } else {
            c.number_labels[NumberWord(value, c, fail)] = label;
        }
    }
}

void UserMissing(Column& c, const std::vector<Word>& words, const LineError& fail) {
    if (words.size() < 3) {
        fail(fmt::format("MISSING needs at least one value after {}", c.name));
    }
    for (std::size_t k = 2; k < words.size(); ++k) {
        // For a string variable the words are taken literally, so THRU or LOWEST is a text here
        // and not part of a range.
        if (c.is_string) {
            c.user_missing.texts.push_back(words[k].text);
            continue;
        }
        // Looks one word ahead for THRU and needs a word after it. In age MISSING 97 98 THRU 99,
        // 97 is stored alone, then 98 is seen to open the range 98 to 99.
        const bool range = k + 2 < words.size() && IsKeyword(words[k + 1], "THRU");
        if (!range) {
            if (IsKeyword(words[k], "THRU") || IsKeyword(words[k], "LOWEST") ||
                IsKeyword(words[k], "HIGHEST")) {
                fail(fmt::format("{} must stand in a range LOW THRU HIGH", text::UpperAscii(words[k].text)));
            }
            c.user_missing.values.push_back(NumberWord(words[k], c, fail));
            continue;
        }
        // An open end becomes an infinity, so the range needs no flag of its own.
        const double low = IsKeyword(words[k], "LOWEST") ? -std::numeric_limits<double>::infinity()
                                                         : NumberWord(words[k], c, fail);
        const double high = IsKeyword(words[k + 2], "HIGHEST") ? std::numeric_limits<double>::infinity()
                                                               : NumberWord(words[k + 2], c, fail);
        // Equal ends pass: 5 THRU 5 is a range of one value.
        if (low > high) {
            fail(fmt::format("the range {} THRU {} is empty", words[k].text, words[k + 2].text));
        }
        c.user_missing.ranges.emplace_back(low, high);
        // Steps over THRU and the upper end; the loop's own increment then reaches the next value.
        k += 2;
    }
}

} // namespace

std::string SidecarPath(const std::string& csv_path) {
    std::filesystem::path p(csv_path);
    // Only the last extension is replaced: survey.2.csv gives survey.2.labels.
    p.replace_extension(".labels");
    return p.string();
}

void ApplyLabelSidecar(Dataset& data, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw UserError(fmt::format("{}: cannot be opened ({})", path, std::strerror(errno)));
    }
    std::string line;
    int64_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        const LineError fail(path, number);
        if (line.find('\0') != std::string::npos) {
            fail("the line holds a NUL byte; the labels file must be UTF-8 text");
        }
        // The file is opened in binary and getline cuts at the newline alone, so the carriage
        // return of a CRLF line is removed here, before it can become part of the last word.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // A UTF-8 byte order mark would otherwise stick to the first variable's name, or hide the
        // '#' of a comment.
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) {
            line.erase(0, 3);
        }
        if (!text::ValidUtf8(line)) {
            fail("not valid UTF-8 text");
        }
        // Comes after the NUL and UTF-8 checks, so comment lines have to pass those too. A line
        // that gets past this test has a non-blank character, which is why words[0] exists below.
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const std::vector<Word> words = SplitWords(line, fail);
        Column* column = nullptr;
        // The first column whose name matches is taken, and the loop then stops.
        for (std::size_t i = 0; i < data.columns.size() && column == nullptr; ++i) {
            if (text::EqualsIgnoreCase(data.columns[i].name, words[0].text)) {
                LoadColumns(data, {i}); // its kind decides how the values read
                column = &data.columns[i];
            }
        }
        if (column == nullptr) {
            fail(fmt::format("unknown variable '{}'", words[0].text));
        }
        if (words.size() >= 2 && IsKeyword(words[1], "MISSING")) {
            UserMissing(*column, words, fail);
        } else if (words.size() >= 2 && IsKeyword(words[1], "LABEL")) {
            // The text is one word to SplitWords, so a label with blanks must be quoted to keep
            // the count at three.
            if (words.size() != 3) {
                fail(fmt::format("LABEL takes one text: {} LABEL 'text'", column->name));
            }
            column->label = words[2].text;
        } else {
            ValueLabels(*column, words, fail);
        }
    }
    // getline stops both at the end of the file and on a read error; bad() tells them apart. The
    // line that failed was not counted yet, hence number + 1.
    if (in.bad()) {
        throw UserError(fmt::format("{}: line {}: read error", path, number + 1));
    }
}

Dataset LabelledCsvSource::Read(const std::string& path) {
    Dataset data = CsvSource::Read(path);
    const std::string sidecar = SidecarPath(path);
    std::error_code ec;
    // The error_code form reports a missing file as false instead of throwing, so a CSV file
    // without labels is returned as read.
    if (std::filesystem::is_regular_file(sidecar, ec)) {
        ApplyLabelSidecar(data, sidecar);
    }
    return data;
}

} // namespace hostk::data
