// Settings: LPRINT, GetGlobalVars, MSORT.
#include "host/output/fixture.hpp"

#include <array>
#include <cstring>
#include <vector>

namespace {

using hostk::testing::OutputTest;

// A call of LPRINT and its outcome; expected counts only as zero or not zero, so 1 stands for any
// non-zero result.
struct LprintCase {
    const char* list;
    const char* item;
    int32_t expected;
};

class Lprint : public OutputTest, public ::testing::WithParamInterface<LprintCase> {};

TEST_P(Lprint, FindsKeywordsOfTheList) {
    const LprintCase& c = GetParam();
    // The length goes by address and covers the item, not the list: FREQXYZ is cut to FREQ and
    // found, while the list's FREQUENCY. does not match FREQ. A shorter keyword is padded with a
    // blank before its dot.
    const int32_t four = 4;
    EXPECT_EQ(LPRINT(c.list, c.item, &four) != 0, c.expected != 0) << c.list << " / " << c.item;
}

INSTANTIATE_TEST_SUITE_P(Lists, Lprint,
                         ::testing::Values(LprintCase{"FREQ.CHIS.", "FREQ", 1},
                                           LprintCase{"FREQ.CHIS.", "CHIS", 1},
                                           LprintCase{"FREQ.CHIS.", "STAT", 0}, LprintCase{"", "FREQ", 0},
                                           LprintCase{"PHI .RHO .", "PHI ", 1},
                                           LprintCase{"PHI .RHO .", "RHO ", 1},
                                           LprintCase{"FREQUENCY.", "FREQ", 0},      // only whole keywords
                                           LprintCase{"FREQ.CHIS.", "FREQXYZ", 1})); // first 4 characters

// Explicit items win over the list both ways: FREQ is refused though listed, and PHI is found in
// an empty list. They are given in lower case and unpadded, yet match ROWP and "PHI ".
TEST_F(OutputTest, ExplicitPrintItemsReplaceTheList) {
    const int32_t four = 4;
    hostk::SetPrintItems({"rowp", "phi"});
    EXPECT_EQ(LPRINT("FREQ.CHIS.", "FREQ", &four), 0);
    EXPECT_NE(LPRINT("FREQ.CHIS.", "ROWP", &four), 0);
    EXPECT_NE(LPRINT("", "PHI ", &four), 0);
    hostk::ClearPrintItems();
    EXPECT_NE(LPRINT("FREQ.CHIS.", "FREQ", &four), 0);
}

TEST_F(OutputTest, GetGlobalVarsFillsTheRecord) {
    std::array<std::array<unsigned char, KORVA_HOST_BLOCK_BYTES>, 5> blocks{};
    // A fill other than zero, so that a byte left unwritten shows: the check below wants no 0xAB
    // anywhere in a block.
    for (auto& b : blocks) {
        b.fill(0xAB);
    }
    HostSettingsRecord record{};
    record.host_list = -7;
    // Four blocks are reached through the record; the fifth is an argument of its own.
    for (int i = 0; i < 4; ++i) {
        record.blocks[i] = blocks[static_cast<std::size_t>(i)].data();
    }
    int32_t name_width = 0;
    int32_t limit = 0;
    int32_t text_length = 0;
    GetGlobalVars(&record, blocks[4].data(), &name_width, &limit, &text_length);
    EXPECT_EQ(record.host_list, 0);
    EXPECT_EQ(name_width, 12);
    EXPECT_EQ(limit, 256);
    EXPECT_EQ(text_length, 3072);
    for (const auto& b : blocks) {
        EXPECT_EQ(std::count(b.begin(), b.end(), 0xAB), 0) << "a block was not written";
    }

    // The text length is the name width times the limit: 12 * 256 = 3072 before, 12 * 300 = 3600
    // now.
    hostk::SetVariableLimit(300);
    GetGlobalVars(&record, blocks[4].data(), &name_width, &limit, &text_length);
    EXPECT_EQ(limit, 300);
    EXPECT_EQ(text_length, 3600);
}

TEST_F(OutputTest, SettingsAndTheirChecks) {
    EXPECT_EQ(INQPRT_EX(), 2);
    EXPECT_EQ(INQFLD_EX(), 2);
    EXPECT_GT(INQTER_EX(), 0);
    hostk::SetPageWidth(125);
    EXPECT_LE(INQTER_EX(), 0);
    // The refused width comes after 125 was set, so that the last check shows a throw leaves the
    // old value in place.
    EXPECT_THROW(hostk::SetPageWidth(100), hostk::UserError);
    EXPECT_THROW(hostk::SetPrintLevel(5), hostk::UserError);
    EXPECT_THROW(hostk::SetDecimals(-1), hostk::UserError);
    EXPECT_EQ(hostk::PageWidth(), 125);

    const int32_t on = 1;
    SETSOR_EX(&on);
    EXPECT_EQ(INQSOR_EX(), 1);
    // Sorting all five would give -2, 0, 5, 5, 9; with a count of four the last 5 stays behind the
    // 9.
    std::vector<int32_t> codes{5, -2, 9, 0, 5};
    const int32_t four = 4; // only the first four
    MSORT(codes.data(), &four);
    EXPECT_EQ(codes, (std::vector<int32_t>{-2, 0, 5, 9, 5}));
}

TEST_F(OutputTest, OptionListingNamesEveryLevel) {
    const int32_t a30 = 30;
    const int32_t a4 = 4;
    // The first three lists are the SHORT, MEDIUM and LONG levels, an empty one being shown as
    // none; the last is the default.
    PRINT_OPT("", "FREQ.CHIS.", "STAT.LRCH.", "EXPE.RESI.", "FREQ.CHIS.", &a30, &a4);
    std::vector<std::string> lines;
    for (const auto& item : hostk::out::Model().Items()) {
        lines.push_back(item.text);
    }
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_EQ(lines[1], "  SHORT  (1): none");
    EXPECT_EQ(lines[2], "  MEDIUM (2): FREQ CHIS");
    EXPECT_EQ(lines[3], "  LONG   (3): STAT LRCH");
    EXPECT_EQ(lines[5], "  Default:    FREQ CHIS");
}

} // namespace
