// The module's texts and messages 100 to 149 (see catalogue_readable.hpp).
#include "output/catalogue_readable.hpp"

#include "output/text_format.hpp"

#include <fmt/format.h>
#include <string_view>
#include <vector>

namespace hostk::out {

namespace {

// Words the notes, headings and labels of the readable tables. Three functions build a sentence
// from packed text: ReadableMessage takes one trimmed item, ReadableHostMessage splits its text at
// tabs, and FactorLine walks consecutive NUL-terminated names and labels. ReadableText only looks
// up fixed labels. Nothing is kept between calls, and a null text is accepted throughout. Unlike a
// lookup that reports failure, an unknown number here still gives a printable result: a generic
// sentence or an empty label.
std::string Item(const char* text) {
    return text == nullptr ? std::string{} : std::string(Trim(TrimRight(text)));
}

} // namespace

// Message and text numbers are separate series: message 111 is the "Cell contents" heading, while
// ReadableText(111) is "Valid". A new number must therefore be added to the function that is meant
// to serve it.
std::string ReadableMessage(int32_t number, int32_t /*parameter*/, const char* text) {
    const std::string item = Item(text);
    switch (number) {
    case 100:
        return fmt::format("Note: {} is not printed: it does not apply to a one-way table.", item);
    case 101:
        return fmt::format("Note: {} is not printed: it applies to two-way tables only.", item);
    case 102:
        return fmt::format("Note: {} is not printed: it applies to 2 x 2 tables only.", item);
    case 103:
        return fmt::format("Note: {} is not printed: it applies to square tables (as many rows as columns) "
                           "only.",
                           item);
    case 104:
        return fmt::format("Note: {} is not printed: it applies to tables of two rows and more than two "
                           "columns only.",
                           item);
    case 105:
        return fmt::format("Note: {} is not printed: it cannot be computed for this table.", item);
    case 106:
        return fmt::format("Note: {} is not printed: it applies to 2 x 2 x K tables only.", item);
    case 107:
        return fmt::format("Note: {} is not printed: it applies to one-way tables only.", item);
    case 108:
        return fmt::format("Note: {} is not printed: a table of three or more factors gets no statistics, "
                           "except the Mantel-Haenszel test (MANT) of a 2 x 2 x K table.",
                           item);
    case 109:
        return fmt::format("Note: {} is not printed: Cramer's V of a 2 x 2 table is the absolute value of "
                           "phi (PHI).",
                           item);
    case 119:
        return fmt::format("Statistics of the layer {}", item);
    case 120:
        return fmt::format("Note: {} is not applied: it applies to tables of three or more factors only.",
                           item);
    case 110:
        return fmt::format("Case summary: {}", item);
    case 111:
        return fmt::format("Cell contents: {}", item);
    case 112:
        return fmt::format(
            "Note: {} is not printed: none of the cell contents it stacks (FREQ ROWP COLP PERC "
            "EXPE DEVI STAN) is asked for or applies to this table.",
            item);
    case 121:
        return fmt::format("Frequency table: {}", item);
    case 122:
        return "No statistics for this layer: its cases lie in a single row or a single column.";
    case 140:
        return fmt::format("Statistics of the table {}", item);
    default:
        // An unknown number stays visible in the output with its number instead of vanishing.
        return fmt::format("Message {} of TABULATE", number);
    }
}

std::string ReadableHostMessage(int32_t number, const char* text) {
    std::vector<std::string> f;
    std::string_view rest = text == nullptr ? std::string_view{} : std::string_view(text);
    // Cuts the text at each tab. The field is stored before the test for a tab, so the last field,
    // which has none after it, is kept too, and an empty or null text still gives one empty field.
    for (;;) {
        const auto tab = rest.find('\t');
        f.emplace_back(rest.substr(0, tab));
        if (tab == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(tab + 1);
    }
    // Makes f[0] to f[2] valid whatever was sent: missing fields become empty and extra ones are
    // dropped. "INCOME\t2.5\t2" fills all three, and message 360 then ends in "(2.5 under 2)".
    f.resize(3);
    switch (number) {
    case 360:
        return fmt::format("Warning: {} has values that are not whole numbers; a table counts each under the "
                           "whole number at or below it ({} under {}).",
                           f[0], f[1], f[2]);
    case 361:
        return fmt::format(
            "Warning: {} has a value label for {}, which is not a whole number; a table counts "
            "whole numbers, so that label is not shown.",
            f[0], f[1]);
    case 362:
        return fmt::format("Warning: the frequency variable {} has values that are not whole numbers; each "
                           "case counts its frequency rounded ({} counts as {}).",
                           f[0], f[1], f[2]);
    default:
        return fmt::format("Message {} of the host", number);
    }
}

// Null gives a bare "Variable: " for number 5 and an empty line otherwise. Any number other than 5
// is read as a pair of row and column names.
std::string FactorLine(int32_t number, const char* text) {
    if (text == nullptr) {
        return number == 5 ? "Variable: " : std::string{};
    }
    const int count = number == 5 ? 1 : 2;
    std::vector<std::string_view> parts;
    const char* at = text;
    // Reads up to count names and then count labels, stepping over each terminating NUL. For
    // number 6, "AGE\0SEX\0Age in years\0 \0" gives four parts, the last a single blank.
    for (int i = 0; i < 2 * count; ++i) {
        parts.emplace_back(at);
        at += parts.back().size() + 1;
        // Looks at the byte after the last name, so a text without labels must end in one more
        // NUL. An empty first label looks the same and ends the reading for both variables; that
        // is why a missing label has to be sent as a blank.
        if (i == count - 1 && *at == '\0') {
            break; // names only: the labels were not asked for
        }
    }
    std::vector<std::string> shown;
    for (int i = 0; i < count; ++i) {
        const std::string name(Trim(parts[static_cast<std::size_t>(i)]));
        // The label of name i lies count places further on. With two names, name 0 pairs with part
        // 2 and name 1 with part 3; when only names were read, that index is past the end and the
        // label stays empty.
        const auto l = static_cast<std::size_t>(i + count);
        const std::string label = l < parts.size() ? std::string(Trim(parts[l])) : std::string{};
        // A blank label is empty after trimming, so the example above shows "Rows: Age in years
        // (AGE)   Columns: SEX".
        shown.push_back(label.empty() ? name : fmt::format("{} ({})", label, name));
    }
    return count == 1 ? fmt::format("Variable: {}", shown[0])
                      : fmt::format("Rows: {}   Columns: {}", shown[0], shown[1]);
}

// Never returns null, so the result can be used without a check. Some labels occur under several
// numbers, such as "Missing" under 113 and 125; changing one leaves the other as it was.
const char* ReadableText(int32_t number) {
    switch (number) {
    case 111:
        return "Valid";
    case 112:
    case 114:
    case 116:
        return "%";
    case 113:
        return "Missing";
    case 115:
        return "Total";
    case 117:
        return "Cases";
    case 118:
        return "Weighted";
    case 121:
        return "Frequency";
    case 122:
        return "Percent";
    case 123:
        return "Valid %";
    case 124:
        return "Cum. %";
    case 125:
        return "Missing";
    case 126:
        return "Total";
    case 141:
        return "Upper";
    case 142:
        return "Lower";
    case 127:
        return "Count";
    case 128:
        return "Row %";
    case 129:
        return "Column %";
    case 130:
        return "Total %";
    case 131:
        return "Expected";
    case 132:
        return "Residual";
    case 133:
        return "Std. residual";
    default:
        return "";
    }
}

} // namespace hostk::out
