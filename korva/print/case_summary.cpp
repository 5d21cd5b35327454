// The case summary (see case_summary.hpp).
#include "korva/print/case_summary.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/print/table_names.hpp"

#include <array>
#include <cstring>
#include <string>

namespace korva {

namespace {

constexpr int32_t kMsgTitle = 110;         // "Case summary: a * b"
constexpr int32_t kTextFirstHeading = 111; // "Valid", "%", "Missing", "%", "Total", "%"
constexpr int32_t kTextCases = 117;        // the row of counted cases
constexpr int32_t kTextWeighted = 118;     // the row of weighted cases
constexpr int32_t kTableKind = 3;
constexpr int32_t kLabelPosition = 2;
constexpr int32_t kCountWidth = 12;
constexpr int32_t kPercentWidth = 7;
constexpr int32_t kPercentDecimals = 1;

//! The position of value column c (0 to 5): counts 12 wide, percentages 7 wide.
int32_t Position(int32_t c) {
    constexpr int32_t kFirst = 14;
    // Each count and its percentage take 19 characters together, so the six columns start at 14,
    // 26, 33, 45, 52 and 64. Column 3, for example, is 14 + 1 * 19 + 12 = 45.
    return kFirst + (c / 2) * (kCountWidth + kPercentWidth) + (c % 2) * kCountWidth;
}

int32_t Width(int32_t c) {
    return c % 2 == 0 ? kCountWidth : kPercentWidth;
}

const char* Text(int32_t number) {
    const char* t = host::getcstr_ex(kModuleNumber, number);
    // The empty text stands in for a null pointer, so callers can take the length of the result
    // without a check.
    return t != nullptr ? t : "";
}

// Writes the label in column 0 and three pairs of count and percentage in columns 1 to 6. With 90
// valid and 10 missing cases the counts are 90, 10 and 100 and the percentages 90.0, 10.0 and
// 100.0.
void Row(int32_t row, int32_t label, double valid, double missing, int32_t decimals) {
    const char* text = Text(label);
    host::TABLE_ELEMENT(text, 0, host::sys_strlen_ex(text), 0, row, 0, kLabelPosition);
    const double total = valid + missing;
    const double values[3] = {valid, missing, total};
    for (int32_t k = 0; k < 3; ++k) {
        host::TABLE_ELEMENT(values[k], kCountWidth, decimals, row, 1 + 2 * k, Position(2 * k));
        // A row without cases has no percentages: the host's missing value replaces a division of
        // zero by zero.
        const double percent = total > 0.0 ? 100.0 * values[k] / total : host::DMIS_EX();
        host::TABLE_ELEMENT(percent, kPercentWidth, kPercentDecimals, row, 2 + 2 * k, Position(2 * k + 1));
    }
}

} // namespace

bool CaseSummaryRequested(const char* print_items) {
    return host::LPRINT(print_items, "CASE");
}

void PrintCaseSummary(const CellStore& s, const MissingCases& missing) {
    const int32_t handle = host::INQKS_EX();
    double valid_cases = 0.0;
    double valid_weighted = 0.0;
    // The valid cases are not counted separately in the pass but summed here from the cells, so
    // the store must still hold this table.
    for (int32_t k = 0; k < s.NumCells; ++k) {
        valid_cases += s.CellCases[k];
        valid_weighted += s.CellFreq[k];
    }
    const std::string names = TableNames(s, handle);
    host::PRTMSG_EX(kModuleNumber, kMsgTitle, 0, 0, names.c_str());
    host::BEGIN_TABLE(kTableKind);
    for (int32_t c = 0; c < 6; ++c) {
        // The six headings are consecutive texts, 111 to 116, so their numbers must stay together
        // and in column order.
        const char* heading = Text(kTextFirstHeading + c);
        host::TABLE_ELEMENT(heading, 0, Width(c), 0, 0, 1 + c, Position(c));
    }
    Row(1, kTextCases, valid_cases, missing.cases, 0);
    // Unweighted counts print without decimals; the weighted row takes its decimals from the host.
    if (host::INQIWT_EX(handle) != 0) {
        Row(2, kTextWeighted, valid_weighted, missing.weighted, host::INQFLD_EX());
    }
    host::END_TABLE();
}

} // namespace korva
