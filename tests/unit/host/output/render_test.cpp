// The text and JSON renderers on small hand-built tables shaped like the module's.
#include "host/output/fixture.hpp"
#include "missing.hpp"
#include "output/render.hpp"

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hostk::testing::OutputTest;

// Sends table elements, lines and messages through the module's output calls and compares the
// rendered text or JSON with exact expected strings. The helpers Text and Number add to the table
// that is open in the shared output model, and Render turns all the model's items into text. A
// table therefore has to be begun before its elements and ended before it is rendered. The
// TextRenderer tests find a table already open, while the OutputTest ones begin their own. The
// later tests cover flushing and streaming, where items leave the model as they are written.
void Text(const char* text, int32_t kind, int32_t width, int32_t row, int32_t column, int32_t position) {
    const int32_t decimals = 0;
    TABLE_ELEMENT(text, &kind, &width, &decimals, &row, &column, &position);
}

// Kind 1 goes with a pointer to a double, where Text passes characters in the same first argument.
void Number(double value, int32_t width, int32_t decimals, int32_t row, int32_t column, int32_t position) {
    const int32_t kind = 1;
    TABLE_ELEMENT(&value, &kind, &width, &decimals, &row, &column, &position);
}

// What goes to the error stream is dropped here; a test that needs it calls RenderText itself.
std::string Render() {
    std::ostringstream out;
    std::ostringstream err;
    const auto& items = hostk::out::Model().Items();
    hostk::out::RenderText(out, err, items, 0, items.size());
    return out.str();
}

class TextRenderer : public OutputTest {
  protected:
    // The table is left open for the test body, which must call END_TABLE before Render.
    void SetUp() override {
        OutputTest::SetUp();
        const int32_t three = 3;
        BEGIN_TABLE(&three);
    }
};

// A width-5 element at position 8 ends at 12, so "a" and the counts 1, 3 and 4 below it all stand
// in character 12. "blues" fills 14 to 18 completely, and its counts still end at 18.
TEST_F(TextRenderer, FrequencyTable) {
    // A 2 x 2 FREQ table with column width 5, counts 1, 2 / 3, 4, as the table printer sends it.
    const char* rule = "       +-------------+";
    Text("a", 0, 5, 0, 1, 8);
    Text("blues", 0, 5, 0, 2, 14); // a label as wide as its column: the counts stay right-aligned
    Text("Total", 0, 5, 0, 3, 23);
    // The top rule has the row number of the headings and the bottom rule that of the last body
    // row, yet each is expected on a line of its own below that row.
    Text(rule, 3, 22, 0, 4, 0);
    const char* rows[2][4] = {{"x", "1", "2", "3"}, {"y", "3", "4", "7"}};
    for (int32_t r = 1; r <= 2; ++r) {
        const auto& v = rows[r - 1];
        Text(v[0], 0, 1, r, 0, 5);
        Text("|", 4, 1, r, 1, 7);
        Text(v[1], 0, 5, r, 1, 8);
        Text(v[2], 0, 5, r, 2, 14);
        Text("|", 4, 1, r, 3, 21);
        Text(v[3], 0, 5, r, 3, 23);
    }
    Text(rule, 3, 22, 2, 4, 0);
    Text("Total", 0, 5, 3, 0, 1);
    Text("4", 0, 5, 3, 1, 8);
    Text("6", 0, 5, 3, 2, 14);
    Text("10", 0, 5, 3, 3, 23);
    END_TABLE();
    const int32_t zero = 0;
    // The two blanks come out as the empty line that ends the expected text.
    WRTOUT("  ", &zero, &zero, &zero);

    EXPECT_EQ(Render(), "            a blues    Total\n"
                        "       +-------------+\n"
                        "     x |    1     2  |     3\n"
                        "     y |    3     4  |     7\n"
                        "       +-------------+\n"
                        " Total      4     6       10\n"
                        "\n");
}

// Here the counts begin at column 0, as there are no row labels. "red" is sent with width 6 at
// position 9 and so ends at 14, right above the last digit of 10.
TEST_F(TextRenderer, OneWayCountsStayRightAlignedUnderAFullWidthLabel) {
    Text("red", 0, 6, 0, 0, 9);
    Text("yellow", 0, 6, 0, 1, 16);
    Text("|", 4, 1, 1, 0, 8);
    Text("10", 0, 6, 1, 0, 9);
    Text("40", 0, 6, 1, 1, 16);
    END_TABLE();
    EXPECT_EQ(Render(), "            red yellow\n"
                        "        |    10     40\n");
}

// The headings take their place from the cells below them. "Freq" ends at character 9, where the
// numbers sent at position 1 with width 9 end, while "age" starts at 33 with the left-aligned
// texts of its column.
TEST_F(TextRenderer, ListingWithHeadingsAndTitle) {
    // Headings without positions (kind 5), a title as a whole line (kind 3) after them, then the cells.
    for (auto [text, column] : {std::pair{"Freq", 0}, {"Cum freq", 1}, {"Pct", 2}, {"Cum %", 3}}) {
        Text(text, 5, static_cast<int32_t>(std::strlen(text)), 0, column, 0);
    }
    Text("age", 5, 3, 0, 4, 0);
    Text("sex", 5, 3, 0, 5, 0);
    // Sent after the headings but expected above them, and without the ten blanks at its end.
    Text("Cell listing: age          sex          ", 3, 40, 0, 0, 0);
    Number(5, 9, 0, 1, 0, 1);
    Number(5, 9, 0, 1, 1, 11);
    Number(50, 6, 1, 1, 2, 20);
    Number(50, 6, 1, 1, 3, 26);
    Text("young", 0, 5, 1, 4, 33);
    Text("f", 0, 1, 1, 5, 46);
    Number(3, 9, 0, 2, 0, 1);
    Number(8, 9, 0, 2, 1, 11);
    Number(30, 6, 1, 2, 2, 20);
    Number(80, 6, 1, 2, 3, 26);
    Text("old", 0, 3, 2, 4, 33);
    Text("m", 0, 1, 2, 5, 46);
    END_TABLE();

    EXPECT_EQ(Render(), "Cell listing: age          sex\n"
                        "      Freq  Cum freq   Pct Cum % age          sex\n"
                        "         5         5  50.0  50.0 young        f\n"
                        "         3         8  30.0  80.0 old          m\n");
}

// The headings over numbers are right-aligned in their 12 characters: "Value" at position 32 ends
// at 43, as does 1.20 below it. "Statistic" heads the label column and starts at its position
// instead.
TEST_F(TextRenderer, StatisticsBlock) {
    // Headings in 12 characters at the column positions; labels left-aligned, numbers formatted.
    Text("Statistic", 0, 12, 0, 0, 2);
    Text("Value", 0, 12, 0, 1, 32);
    Text("df", 0, 12, 0, 2, 44);
    Text("Probability", 0, 12, 0, 3, 59);
    Text("Pearson chi-square", 0, 18, 1, 0, 2);
    Number(1.2, 12, 2, 1, 1, 32);
    Number(1.0, 12, 2, 1, 2, 44);
    Number(0.2733, 12, 2, 1, 3, 59);
    Text("Yates", 0, 5, 2, 0, 2);
    // A missing value prints as a point where the last digit would stand, and the line ends there
    // because the row has no further cells.
    Number(hostk::kMissing, 12, 2, 2, 1, 32);
    END_TABLE();

    EXPECT_EQ(Render(), "  Statistic                            Value          df    Probability\n"
                        "  Pearson chi-square                    1.20        1.00           0.27\n"
                        "  Yates                                    .\n");
}

// "abcdef" ends at character 5, so "x", meant for 3, moves to 7 and "yz", meant for 5, moves to 9:
// one blank always stays between neighbours here.
TEST_F(TextRenderer, OverlappingElementIsShifted) {
    Text("abcdef", 0, 3, 0, 0, 0); // longer than its width: reaches left, but not past the line's start
    Text("x", 0, 1, 0, 1, 3);
    Text("yz", 0, 2, 0, 2, 5);
    // Values of 12 characters sent 11 wide (their alignment pad) stay apart from the separator and each
    // other.
    Text("|", 4, 1, 1, 3, 8);
    // Right-aligned in 9 to 19, the 12 characters would start at 8, on top of the separator. They
    // start at 10 instead and end at 21, which in turn pushes the second value to 23.
    Text("10.000000000", 0, 11, 1, 3, 9);
    Text("20.000000000", 0, 11, 1, 4, 22);
    END_TABLE();
    EXPECT_EQ(Render(), "abcdef x yz\n"
                        "        | 10.000000000 20.000000000\n");
}

TEST_F(OutputTest, ErrorsGoToTheErrorStream) {
    const int32_t module = 4;
    const int32_t host = 0;
    const int32_t number = 21;
    const int32_t zero = 0;
    PRTERR_EX(&host, &number, &zero, nullptr, 0);
    const int32_t eight = 8;
    PRTERR_EX(&module, &eight, &zero, "MI", 0);
    hostk::SetCommandLocation("run.kor:7: "); // the errors of a script's command name its line
    PRTERR_EX(&host, &number, &zero, nullptr, 0);
    hostk::SetCommandLocation("");
    hostk::ReportUserError("data.csv: line 3: not a number");
    hostk::Note("a note");
    std::ostringstream out;
    std::ostringstream err;
    const auto& items = hostk::out::Model().Items();
    hostk::out::RenderText(out, err, items, 0, items.size());
    EXPECT_EQ(out.str(), "a note\n");
    EXPECT_EQ(err.str(), "korva: error 21: stopped at the user's request\n"
                         "korva: TABULATE error 8: \"MI\" is not an option of TABULATE\n"
                         "korva: run.kor:7: error 21: stopped at the user's request\n"
                         "korva: data.csv: line 3: not a number\n");
    // The JSON location lacks the colon and blank that end the prefix in the text. An error made
    // before the location was set has no such key at all.
    EXPECT_EQ(hostk::out::ItemToJson(items[2]).value("location", ""), "run.kor:7");
    EXPECT_FALSE(hostk::out::ItemToJson(items[0]).contains("location"));
}

// The elements ask for two decimals, which must affect only the printed text: the JSON numbers
// have to parse back to exactly the same doubles. The sum 0.1 + 0.2 is a good probe, as it differs
// from 0.3 only in the 17th digit.
TEST_F(OutputTest, JsonKeepsFullDoublesAndEscapesTexts) {
    start_output_batch();
    const int32_t three = 3;
    BEGIN_TABLE(&three);
    const double third = 1.0 / 3.0;
    const double tiny = 0.1 + 0.2;
    Number(third, 12, 2, 1, 1, 32);
    Number(tiny, 12, 2, 1, 2, 44);
    Number(hostk::kMissing, 12, 2, 1, 3, 59);
    Text("say \"hi\"\t\\ <b>", 0, 14, 1, 0, 2);
    END_TABLE();
    end_output_batch();
    hostk::Note("after");

    // A table is written element by element: the same bytes as the item made whole.
    const auto& items = hostk::out::Model().Items();
    ASSERT_EQ(items.size(), 2U);
    const std::string whole = "[\n" + hostk::out::ItemToJson(items[0]).dump() + ",\n" +
                              hostk::out::ItemToJson(items[1]).dump() + "\n]\n";
    std::ostringstream out;
    hostk::FinishOutput(out, hostk::OutputFormat::Json);
    EXPECT_EQ(out.str(), whole);
    const auto doc = nlohmann::json::parse(out.str());
    ASSERT_EQ(doc.size(), 2U);
    const auto& table = doc[0];
    EXPECT_EQ(table["type"], "table");
    EXPECT_EQ(table["batch"], 1);
    const auto& e = table["elements"];
    EXPECT_EQ(e[0]["value"].get<double>(), third);
    EXPECT_EQ(e[1]["value"].get<double>(), tiny);
    // A missing value is written as null with a separate flag, since JSON has no number for it.
    EXPECT_TRUE(e[2]["value"].is_null());
    EXPECT_EQ(e[2]["missing"], true);
    EXPECT_EQ(e[3]["text"], "say \"hi\"\t\\ <b>");
    EXPECT_EQ(e[3]["position"], 2);
    EXPECT_EQ(e[3]["width"], 14);
    EXPECT_EQ(doc[1]["type"], "note");
    // The note was made after end_output_batch, so it belongs to no batch and the key is left out.
    EXPECT_FALSE(doc[1].contains("batch"));
}

// The open table stays in the model at the first flush and is written by the second, once it is
// ended. As both flushes append to the same stream, the final text also shows that the note is not
// written twice.
TEST_F(OutputTest, TextFlushWritesCompleteItemsOnly) {
    hostk::Note("first");
    const int32_t three = 3;
    BEGIN_TABLE(&three);
    Text("open", 0, 4, 0, 0, 0);
    std::ostringstream out;
    hostk::FlushOutput(out, hostk::OutputFormat::Text);
    EXPECT_EQ(out.str(), "first\n");
    END_TABLE();
    hostk::FlushOutput(out, hostk::OutputFormat::Text);
    EXPECT_EQ(out.str(), "first\nopen\n");
    EXPECT_TRUE(hostk::out::Model().Items().empty());
}

} // namespace

namespace {

// A command's text streamed as it is made, in pieces of a few dozen items, is the text written at the
// end in one piece: the blank line after a table is kept across the pieces.
TEST_F(OutputTest, StreamedTextIsTheTextWrittenAtTheEnd) {
    // Makes 100 tables and 200 lines, each table followed by two lines, so that pieces can end at
    // different points of this pattern.
    const auto make = [] {
        hostk::out::Model().StartBatch();
        for (int i = 0; i < 300; ++i) {
            if (i % 3 == 0) {
                const int32_t kind = 3;
                BEGIN_TABLE(&kind);
                Text("label", 0, 8, 0, 0, 0);
                Number(i, 6, 0, 0, 1, 10);
                END_TABLE();
            } else {
                const std::string line = "line " + std::to_string(i);
                const int32_t zero = 0;
                WRTOUT(line.c_str(), &zero, &zero, &zero);
            }
        }
        hostk::out::Model().EndBatch();
    };
    make();
    std::ostringstream whole;
    // This flush also empties the model, so the second run starts without items of the first.
    hostk::FlushOutput(whole, hostk::OutputFormat::Text);
    ASSERT_GT(whole.str().size(), 3000u);

    std::ostringstream streamed;
    hostk::StreamTextOutput(&streamed);
    make();
    // Measured before the flush, which writes whatever items streaming has left in the model.
    const std::size_t before_end = streamed.str().size();
    hostk::FlushOutput(streamed, hostk::OutputFormat::Text);
    // The stream is a local variable, so its pointer must be taken back before the test returns.
    hostk::StreamTextOutput(nullptr);
    EXPECT_GT(before_end, 0u); // written while the command ran
    EXPECT_LT(hostk::out::Model().Items().size(), 1u);
    EXPECT_EQ(streamed.str(), whole.str());
}

} // namespace
