// The texts of a saved CSV file: quoted where a reader would split or trim them, and formula-like texts
// given a leading ' unless SAVE asks for the texts as they are (/ NOPREFIX).
#include "host/reliability/run_korva.hpp"

#include <gtest/gtest.h>

namespace {

using reliability::ReadText;
using reliability::RunKorva;
using reliability::Scratch;
using reliability::WriteText;

TEST(SavedCsvTexts, QuotedWhereNeededAndFormulasPrefixed) {
    Scratch dir;
    // One case per text, in the saved file's (byte) order.
    WriteText(dir / "t.csv", "x\n\" lead\"\n\"a\rb\"\n\"c,d\"\n-5\n=SUM(A1)\n@cmd\nplain\n\"trail \"\n");
    const auto r =
        RunKorva(dir.path(), "USE t.csv\nPRINT NONE\nSAVE p.csv\nTABULATE x\nSAVE n.csv / NOPREFIX\n"
                             "TABULATE x\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto rows = [](const std::vector<std::string>& texts) {
        std::string file = "x,x_label,FREQUENCY\n";
        for (const std::string& t : texts) {
            file += t + "," + t + ",1\n";
        }
        return file;
    };
    EXPECT_EQ(ReadText(dir / "p.csv"), rows({"\" lead\"", "\"'-5\"", "\"'=SUM(A1)\"", "\"'@cmd\"", "\"a\rb\"",
                                             "\"c,d\"", "plain", "\"trail \""}));
    EXPECT_EQ(ReadText(dir / "n.csv"),
              rows({"\" lead\"", "-5", "=SUM(A1)", "@cmd", "\"a\rb\"", "\"c,d\"", "plain", "\"trail \""}));
}

} // namespace
