// Counting by cell against counting case by case, through korva as a user runs it: the same script on the
// same random file with KORVA_COUNT_BY_CELL=1 (cells counted by the host) and =0 (the cases themselves)
// prints the same tables, statistics, listings and saved tables: byte for byte with whole-number weights.
// With fractional ones a cell's sum is added up in another order (by thread, and by the cells of the
// other categories that fall into it): the saved cells agree within 1e-12 relative, and the statistics
// within 1e-10, as a p-value far out in a tail, or a measure of cells close to their expected values,
// magnifies the last bit of a sum a thousandfold and more. The file has missing and user-missing values,
// and the script uses both missing-value modes, BY groups, the sample, LIST and SAVE.
#include "host/reliability/run_korva.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

namespace {

using reliability::ReadText;
using reliability::RunKorva;
using reliability::Scratch;
using reliability::WriteText;

//! a 0-4, b 1-3 and 9 (user-missing), s a text ("n/a" user-missing), g 1-3 for BY, w fractional weights,
//! wi whole weights, f frequencies with fractions; each with empty (missing) fields.
void WriteData(const Scratch& dir, int rows, uint32_t seed) {
    std::mt19937 gen(seed);
    auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    auto field = [&](int missing_one_in, const std::string& value) {
        return pick(missing_one_in) == 0 ? "" : value;
    };
    const char* texts[] = {"x", "yy", "n/a", "zz"};
    const char* frequencies[] = {"0", "1", "2", "2.6", "-1", "1", "3"};
    std::ostringstream csv;
    csv << "a,b,s,g,w,wi,f\n";
    for (int r = 0; r < rows; ++r) {
        const int b = pick(10) == 0 ? 9 : 1 + pick(3);
        csv << field(11, std::to_string(pick(5))) << ',' << field(13, std::to_string(b)) << ','
            << field(9, texts[pick(4)]) << ',' << field(17, std::to_string(1 + pick(3))) << ','
            << field(15, std::to_string(0.05 + 2.9 * (gen() / 4294967296.0))) << ','
            << field(16, std::to_string(pick(6))) << ',' << field(12, frequencies[pick(7)]) << '\n';
    }
    WriteText(dir / "r.csv", csv.str());
    WriteText(dir / "r.labels", "b MISSING 9\ns MISSING \"n/a\"\n");
}

std::string Script(const std::string& weight, const std::string& output) {
    return "USE r.csv\n" + output + "WEIGHT " + weight +
           "\nFREQUENCY f\n"
           "PRINT FREQ PERC ROWP COLP EXPE DEVI STAN STAT\n"
           "TABULATE a b * s\n"
           "TABULATE a * s / MISSING\n"
           "BY g\n"
           "TABULATE a * b / SAMPLE 0.5 7\n"
           "TABULATE s * a / MISSING SAMPLE 300 3\n"
           "BY OFF\n"
           "SAVE t.csv\n"
           "TABULATE a * b * s / LIST\n"
           "FREQUENCY OFF\n"
           "TABULATE a * g\n";
}

struct RouteRun {
    std::string out;
    std::string err;
    std::string saved;
    std::string json;
};

RouteRun RunRoute(const Scratch& dir, const std::string& script, bool by_cell) {
    const auto r = RunKorva(dir.path(), script, {{"KORVA_COUNT_BY_CELL", by_cell ? "1" : "0"}});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    RouteRun run{r.out, r.err, ReadText(dir / "t.csv"), ReadText(dir / "r.json")};
    std::error_code ec;
    std::filesystem::remove(dir / "t.csv", ec);
    std::filesystem::remove(dir / "r.json", ec);
    return run;
}

bool Near(double a, double b, double relative) {
    return a == b || std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

//! The same JSON but for numbers, which may differ by 1e-10 relative.
void ExpectNearJson(const nlohmann::json& a, const nlohmann::json& b, const std::string& where) {
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.is_number_float() || b.is_number_float()) {
        EXPECT_TRUE(Near(a.get<double>(), b.get<double>(), 1e-10)) << where << ": " << a << " " << b;
    } else if (a.is_array()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ExpectNearJson(a[i], b[i], where + "[" + std::to_string(i) + "]");
        }
    } else if (a.is_object()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (auto it = a.begin(); it != a.end(); ++it) {
            ASSERT_TRUE(b.contains(it.key())) << where << "." << it.key();
            ExpectNearJson(it.value(), b[it.key()], where + "." + it.key());
        }
    } else {
        EXPECT_EQ(a, b) << where;
    }
}

//! The saved table's fields: numbers within 1e-12 relative, the rest the same.
void ExpectNearFields(const std::string& a, const std::string& b) {
    std::vector<std::string> fa;
    std::vector<std::string> fb;
    for (auto [text, fields] : {std::pair{&a, &fa}, std::pair{&b, &fb}}) {
        std::string f;
        for (char c : *text) {
            if (c == ',' || c == '\n') {
                fields->push_back(f);
                f.clear();
            } else {
                f += c;
            }
        }
    }
    ASSERT_EQ(fa.size(), fb.size());
    for (std::size_t i = 0; i < fa.size(); ++i) {
        char* end_a = nullptr;
        char* end_b = nullptr;
        const double x = std::strtod(fa[i].c_str(), &end_a);
        const double y = std::strtod(fb[i].c_str(), &end_b);
        if (!fa[i].empty() && *end_a == '\0' && !fb[i].empty() && *end_b == '\0') {
            EXPECT_TRUE(Near(x, y, 1e-12)) << "field " << i << ": " << fa[i] << " " << fb[i];
        } else {
            EXPECT_EQ(fa[i], fb[i]) << "field " << i;
        }
    }
}

TEST(CellRoute, WholeWeightsPrintTheSameAsCaseByCase) {
    Scratch dir;
    WriteData(dir, 20000, 3);
    const std::string script = Script("wi", "");
    const RouteRun cells = RunRoute(dir, script, true);
    const RouteRun cases = RunRoute(dir, script, false);
    EXPECT_NE(cases.out.find("Pearson chi-square"), std::string::npos) << cases.out;
    EXPECT_NE(cases.saved.size(), 0U);
    EXPECT_EQ(cells.out, cases.out);
    EXPECT_EQ(cells.err, cases.err);
    EXPECT_EQ(cells.saved, cases.saved);
}

TEST(CellRoute, FractionalWeightsGiveTheSameNumbersWithinRounding) {
    Scratch dir;
    WriteData(dir, 20000, 4);
    const std::string script = Script("w", "OUTPUT r.json\n");
    const RouteRun cells = RunRoute(dir, script, true);
    const RouteRun cases = RunRoute(dir, script, false);
    EXPECT_EQ(cells.err, cases.err);
    ExpectNearFields(cells.saved, cases.saved);
    const auto a = nlohmann::json::parse(cells.json);
    const auto b = nlohmann::json::parse(cases.json);
    EXPECT_GT(b.size(), 20U);
    ExpectNearJson(a, b, "output");
}

} // namespace
