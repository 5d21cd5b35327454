// The vertical one-way table (see vertical_table.hpp).
#include "korva/print/vertical_table.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/print/layout.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace korva {

namespace {

constexpr int32_t kMsgTitle = 121;         // "Frequency table: name"
// The heading of value column c is read as this number plus c, 121 to 124, so the four texts must
// stay consecutive and in column order.
constexpr int32_t kTextFirstHeading = 121; // "Frequency", "Percent", "Valid %", "Cum. %"
constexpr int32_t kTextMissing = 125;
constexpr int32_t kTextTotal = 126;
constexpr int32_t kTableKind = 3;
constexpr int32_t kLabelPosition = 2;
constexpr int32_t kNameChars = 64;
constexpr int32_t kCountWidth = 12;
constexpr int32_t kPercentWidth = 8;
constexpr int32_t kPercentDecimals = 1;

//! The position of value column c when the labels take label_bytes (a label's bytes are at least the
//! columns it takes, so the numbers never meet it).
int32_t Position(int32_t c, int32_t label_bytes) {
    // Labels of 20 bytes put the columns at 23, 35, 43 and 51; short ones, of 10 bytes say, leave
    // the first at its minimum of 16.
    const int32_t first = std::max(16, kLabelPosition + label_bytes + 1);
    return c == 0 ? first : first + kCountWidth + (c - 1) * kPercentWidth;
}

//! The level's label in full.
std::string FullLabel(int32_t variable, int32_t code, int32_t handle) {
    std::array<char, print::kFullLabelBytes + 1> label{};
    host::ITOLABX_EX(variable, code, label.data(), static_cast<int32_t>(label.size()), handle);
    return print::Trimmed(label.data());
}

int32_t Width(int32_t c) {
    return c == 0 ? kCountWidth : kPercentWidth;
}

const char* Text(int32_t number) {
    const char* t = host::getcstr_ex(kModuleNumber, number);
    // A text the host does not have becomes an empty one, since callers pass the result to strlen
    // and std::string, which do not take null.
    return t != nullptr ? t : "";
}

void Label(int32_t row, const std::string& text) {
    host::TABLE_ELEMENT(text.c_str(), 0, static_cast<int32_t>(text.size()), 0, row, 0, kLabelPosition);
}

void Value(int32_t row, int32_t column, double value, int32_t decimals, int32_t label_bytes) {
    // Table column 0 holds the labels, so value column 0 goes to table column 1.
    host::TABLE_ELEMENT(value, Width(column), decimals, row, column + 1, Position(column, label_bytes));
}

} // namespace

bool VerticalTableRequested(const char* print_items) {
    return host::LPRINT(print_items, "VERT");
}

void PrintVerticalTable(const CellStore& s, const MissingCases& missing) {
    const int32_t handle = host::INQKS_EX();
    const int32_t decimals = host::INQIWT_EX(handle) != 0 ? host::INQFLD_EX() : 0;
    double valid = 0.0;
    // The valid total must be complete before the first row prints, because each row's percents
    // divide by it.
    for (int32_t k = 0; k < s.NumCells; ++k) {
        valid += s.CellFreq[k];
    }
    const double weighted_missing = missing.weighted;
    const double total = valid + weighted_missing;
    std::array<char, kNameChars + 1> name{};
    host::CVARNAME(s.Factors()[1], name.data(), kNameChars, handle);
    host::PRTMSG_EX(kModuleNumber, kMsgTitle, 0, 0, name.data());
    std::vector<std::string> labels;
    // Every label is measured before the table begins: headings and numbers are placed from the
    // widest one, and the missing and total lines count as labels too.
    int32_t widest =
        static_cast<int32_t>(std::max(std::strlen(Text(kTextMissing)), std::strlen(Text(kTextTotal))));
    for (int32_t j = 1; j <= s.LevelCount[0]; ++j) {
        labels.push_back(FullLabel(s.Factors()[1], s.Codes()(j, 1), handle));
        widest = std::max(widest, static_cast<int32_t>(labels.back().size()));
    }
    host::BEGIN_TABLE(kTableKind);
    for (int32_t c = 0; c < 4; ++c) {
        const char* heading = Text(kTextFirstHeading + c);
        host::TABLE_ELEMENT(heading, 0, Width(c), 0, 0, c + 1, Position(c, widest));
    }
    const double missing_value = host::DMIS_EX();
    double cumulative = 0.0;
    int32_t row = 1;
    for (int32_t j = 1; j <= s.LevelCount[0]; ++j, ++row) {
        // In a one-way table cell j - 1 is level j; a level past the last cell counts as 0 instead
        // of being read beyond the array.
        const double x = j <= s.NumCells ? s.CellFreq[j - 1] : 0.0;
        cumulative += x;
        Label(row, labels[static_cast<std::size_t>(j - 1)]);
        Value(row, 0, x, decimals, widest);
        // With counts 5, 3, 2 and 10 missing, the second level shows 15.0 percent (of 20), 30.0
        // valid and 80.0 cumulative (of 10). A base of 0 gives the host's missing value rather
        // than a division by zero.
        Value(row, 1, total > 0.0 ? 100.0 * x / total : missing_value, kPercentDecimals, widest);
        Value(row, 2, valid > 0.0 ? 100.0 * x / valid : missing_value, kPercentDecimals, widest);
        Value(row, 3, valid > 0.0 ? 100.0 * cumulative / valid : missing_value, kPercentDecimals, widest);
    }
    // The loop has left row one past the last level. This line and the total stop after the
    // percent, as the valid columns have only valid cases in their base.
    Label(row, Text(kTextMissing));
    Value(row, 0, weighted_missing, decimals, widest);
    Value(row, 1, total > 0.0 ? 100.0 * weighted_missing / total : missing_value, kPercentDecimals, widest);
    ++row;
    Label(row, Text(kTextTotal));
    Value(row, 0, total, decimals, widest);
    Value(row, 1, total > 0.0 ? 100.0 : missing_value, kPercentDecimals, widest);
    host::END_TABLE();
}

} // namespace korva
