// The names a saved file's columns are written with (written_names.hpp).
#include "save/written_names.hpp"

#include "hostkernel/session.hpp"
#include "hostkernel/user_error.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace hostk::save {
namespace {

namespace fs = std::filesystem;

bool ValidNameChar(char c, Format format) {
    // The cast is needed because isalnum is undefined for negative values, which bytes above 127
    // have where char is signed. Bytes are judged one by one, so a multibyte character is never
    // seen as a whole.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '_') {
        return true;
    }
    return format == Format::Sav && c == '.';
}

// The .sav words are compared in upper case, so "by" and "By" are both reserved. The .dta words
// are compared exactly: "if" is reserved, "IF" is not.
bool Reserved(const std::string& name, Format format) {
    static const std::set<std::string> sav = {"ALL", "AND", "BY",  "EQ", "GE", "GT",  "LE",
                                              "LT",  "NE",  "NOT", "OR", "TO", "WITH"};
    static const std::set<std::string> dta = {"_all",  "_b",  "byte",  "_coef", "_cons", "double", "float",
                                              "if",    "in",  "int",   "long",  "_n",    "_N",     "_pi",
                                              "_pred", "_rc", "_skip", "strL",  "using", "with"};
    if (format == Format::Sav) {
        return sav.count(text::UpperAscii(name)) != 0;
    }
    if (format == Format::Dta) {
        if (dta.count(name) != 0) {
            return true;
        }
        // str1 ... str2045 name Stata's string types.
        return name.size() > 3 && name.compare(0, 3, "str") == 0 &&
               std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

//! The longest variable name the format holds (bytes); CSV has no limit.
std::size_t MaxNameLength(Format format) {
    switch (format) {
    case Format::Sav:
        return 64;
    case Format::Dta:
        return 32;
    case Format::Csv:
        break;
    }
    return std::string::npos;
}

// The steps build on each other: bad bytes are replaced first, then a V is put before a name that
// does not start with a letter ("1st" becomes "V1st"), and only then is the result checked against
// the reserved words ("by" becomes "by_" in a .sav file).
std::string ValidName(std::string name, Format format, std::size_t index) {
    if (format != Format::Csv) {
        for (char& c : name) {
            if (!ValidNameChar(c, format)) {
                c = '_';
            }
        }
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name.front()))) {
            name.insert(0, "V");
        }
        if (Reserved(name, format)) {
            name += '_';
        }
    }
    // Only a CSV name can still be empty here, since the other formats have already received a V.
    // The third column would become "V3".
    if (name.empty()) {
        name = "V" + std::to_string(index + 1);
    }
    // Cutting comes last, so an added V or underscore counts towards the limit. For CSV the limit
    // is npos and substr keeps the whole name.
    return name.substr(0, MaxNameLength(format));
}

} // namespace

Format FormatOf(const std::string& path) {
    const std::string ext = [&] {
        std::string e = fs::path(path).extension().string();
        for (char& c : e) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return e;
    }();
    if (ext == ".csv") {
        return Format::Csv;
    }
    if (ext == ".sav") {
        return Format::Sav;
    }
    if (ext == ".dta") {
        return Format::Dta;
    }
    throw UserError("cannot save to '" + path + "': unknown file type (use .csv, .sav or .dta)");
}

bool IsTextName(std::string_view name) {
    const std::string_view trimmed =
        text::TrimPadding(name.substr(0, std::min<std::size_t>(name.size(), kNameWidth)));
    if (trimmed.empty()) {
        return false;
    }
    // The "$" decides on its own, before the data file is consulted, so such a name is text even
    // when no file is in use.
    if (trimmed.back() == '$') {
        return true;
    }
    if (!HasDataFile()) {
        return false;
    }
    std::string_view bare = trimmed;
    while (!bare.empty() && bare.front() == ' ') {
        bare.remove_prefix(1);
    }
    const int32_t variable = FindVariable(bare);
    return variable > 0 && IsStringVariable(variable);
}

std::vector<std::string> WrittenNames(const std::vector<std::string>& header_names, Format format) {
    std::vector<std::string> out;
    std::set<std::string> taken; // upper case: names must differ in more than case
    for (std::size_t i = 0; i < header_names.size(); ++i) {
        std::string_view n = text::TrimPadding(header_names[i]);
        while (!n.empty() && n.front() == ' ') {
            n.remove_prefix(1);
        }
        // Removing the "$" can expose blanks that stood before it, which is why the name is
        // trimmed once more below.
        if (!n.empty() && n.back() == '$') {
            n.remove_suffix(1);
        }
        const std::string base = ValidName(std::string(text::TrimPadding(n)), format, i);
        std::string name = base;
        // The suffix is always put on base, not on the previous attempt: "Age", "AGE", "age"
        // become "Age", "AGE_2", "age_3". The base is shortened to make room, so a colliding
        // 32-byte .dta name keeps 30 bytes before "_2". Suffixed names enter the set too, so a
        // later header name cannot repeat one.
        for (int suffix = 2; taken.count(text::UpperAscii(name)) != 0; ++suffix) {
            const std::string tail = "_" + std::to_string(suffix);
            name = base.substr(0, std::min(base.size(), MaxNameLength(format) - tail.size())) + tail;
        }
        taken.insert(text::UpperAscii(name));
        out.push_back(name);
    }
    return out;
}

} // namespace hostk::save
