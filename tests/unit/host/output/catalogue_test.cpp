// The catalogue through PRTERR_EX, PRTMSG_EX and getcstr_ex: the messages with odd text layouts, and the
// limits that the module's layouts rely on.
#include "host/output/fixture.hpp"

#include <cstring>
#include <string>

namespace {

using hostk::testing::OutputTest;

class Catalogue : public OutputTest {
  protected:
    static std::string Message(int32_t list, int32_t number, int32_t parameter, const char* text) {
        const int32_t zero = 0;
        PRTMSG_EX(&list, &number, &zero, &parameter, 0, text);
        return Last().text;
    }
};

TEST_F(Catalogue, MessagesWithSeveralTextFields) {
    // Message 6: two consecutive NUL-terminated names, then an empty field where the labels would follow
    // (the module's text buffer is longer than the names; the reader looks at the byte after them).
    EXPECT_EQ(Message(4, 6, 0, "age\0sex\0"), "Rows: age   Columns: sex");

    // Message 46: two 12-character fields at offsets 0 and 13, each NUL-terminated, with blanks.
    char mh[26];
    std::memcpy(mh, "        1.20", 12);
    mh[12] = '\0';
    std::memcpy(mh + 13, "        0.27", 12);
    mh[25] = '\0';
    EXPECT_EQ(Message(4, 46, 0, mh),
              "Mantel-Haenszel chi-square with continuity correction = 1.20, df = 1, probability = 0.27");

    // Message 56: a name in 12 characters (no NUL of its own), a label at offset 13, NULs after.
    char layer[200] = {};
    std::memcpy(layer, "wave        ", 12);
    std::memcpy(layer + 13, "2           ", 12);
    EXPECT_EQ(Message(4, 56, 0, layer), "Layer: wave = 2");

    EXPECT_EQ(Message(4, 15, 95, nullptr), "95% simultaneous confidence intervals of the cell percentages");
    EXPECT_EQ(Message(4, 61, 0, nullptr), "");
    EXPECT_EQ(Message(0, 70, 0, "wave = 2"), "BY group: wave = 2");
}

TEST_F(Catalogue, ErrorsTakeTheirParametersAndAreCounted) {
    EXPECT_FALSE(hostk::AnyErrorReported());
    const int32_t module = 4;
    const int32_t host = 0;
    const int32_t eight = 8;
    const int32_t nine = 9;
    const int32_t zero = 0;
    const int32_t limit = 256;
    PRTERR_EX(&module, &eight, &zero, "MI", 0);
    EXPECT_EQ(Last().text, "\"MI\" is not an option of TABULATE");
    PRTERR_EX(&module, &nine, &limit, nullptr, 0);
    EXPECT_EQ(Last().text, "too many variables for one command (at most 256)");
    PRTERR_EX(&host, &eight, &nine, nullptr, 0);
    EXPECT_EQ(Last().text, "unknown command number 9");
    EXPECT_TRUE(hostk::AnyErrorReported());
}

TEST_F(Catalogue, PendingIoErrorIsReportedOnce) {
    EXPECT_EQ(IOERR_EX(), 0);
    hostk::SetPendingIoError("out.csv: disk full");
    EXPECT_EQ(IOERR_EX(), 1);
    EXPECT_EQ(Last().kind, hostk::out::ItemKind::Error);
    EXPECT_EQ(Last().text, "cannot write the save file: out.csv: disk full");
    EXPECT_EQ(IOERR_EX(), 0);
}

TEST(CatalogueTexts, FitTheLayoutsOfTheModule) {
    // Captions are cut to 5 characters, headings sent in 12; statistic labels end before the value
    // column at position 32 (they start at 2).
    EXPECT_STREQ(getcstr_ex(4, 21), "Total");
    EXPECT_STREQ(getcstr_ex(4, 22), "Count");
    for (int32_t n = 71; n <= 81; ++n) {
        EXPECT_LE(std::strlen(getcstr_ex(4, n)), 12U) << n;
        EXPECT_GT(std::strlen(getcstr_ex(4, n)), 0U) << n;
    }
    for (int32_t n : {27, 28, 29, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 58, 59, 60}) {
        EXPECT_LE(std::strlen(getcstr_ex(4, n)), 29U) << n;
        EXPECT_GT(std::strlen(getcstr_ex(4, n)), 0U) << n;
    }
    // Text 55 is a format with exactly one %s.
    const std::string title = getcstr_ex(4, 55);
    EXPECT_NE(title.find("%s"), std::string::npos);
    EXPECT_EQ(title.find('%'), title.rfind('%'));
    EXPECT_STREQ(getcstr_ex(4, 999), "");
}

} // namespace
