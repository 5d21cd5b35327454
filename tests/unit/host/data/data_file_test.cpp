// Variables and short names, categories and level counts, BY groups, the sample and case delivery.
#include "command/command_line.hpp"
#include "data/data_file.hpp"
#include "data/short_names.hpp"
#include "data_test_util.hpp"
#include "missing.hpp"
#include "text/text.hpp"

#include <gtest/gtest.h>
#include <set>

namespace hostk::data {
namespace {

using hostk::test::Fixture;
using hostk::test::Use;

// Opens small data files and checks what the handle operations report about variables, categories,
// BY groups, weights and samples. A test opens a file, takes its handle, and calls MakeCategories
// before it asks for levels or labels. Pass then reads the current group case by case. BY, weight,
// frequency and sample are settings that stay in force for later calls, so the tests clear them
// before they expect the whole file again. kSlots is the number of variables a case buffer has
// room for.
constexpr int32_t kSlots = 256;

// Variable v has its number at values[v - 1] and its text in the 12 bytes from (v - 1) * 12,
// padded with blanks.
struct Case {
    std::vector<double> values = std::vector<double>(kSlots, 0.0);
    std::string text = std::string(kSlots * 12, ' ');
};

//! Every case of one pass over the current group.
std::vector<Case> Pass(int32_t handle) {
    std::vector<Case> cases;
    // Asked before the first read: the end must be reported exactly when the group has no cases.
    EXPECT_EQ(INQEOF_EX(&handle) != 0, N_FILE_CASES_EX(&handle) == 0);
    Case c;
    while (RSYSC_EX(c.text.data(), c.values.data(), &handle) != 0) {
        // The same buffers are filled again by the next read, so the list keeps a copy of each
        // case.
        cases.push_back(c);
    }
    return cases;
}

// Marks the variables with ADDCATS_EX, then has GETCAT_EX prepare them; level counts and labels
// are asked for after both. It returns void because GoogleTest's ASSERT macros need that, and a
// failed one leaves only this helper, not the test that called it.
void MakeCategories(int32_t handle, std::vector<int32_t> vars) {
    int32_t n = static_cast<int32_t>(vars.size());
    int32_t status = -1;
    ADDCATS_EX(&handle, &n, vars.data(), &status);
    ASSERT_EQ(status, 0);
    int32_t zero = 0;
    ASSERT_EQ(GETCAT_EX(&status, &zero, &zero, &handle), 1);
    ASSERT_EQ(status, 0);
}

// The count comes back twice, as the result and through the pointer, and both must agree.
int32_t Levels(int32_t handle, int32_t v) {
    int32_t count = -1;
    int32_t r = NUMLEV_EX(&v, &count, &handle);
    EXPECT_EQ(r, count);
    return count;
}

// The label fills exactly length bytes, with blanks at the end if needed and no closing zero; a
// '#' left over would show an unwritten byte.
std::string Label(int32_t handle, int32_t v, int32_t code, int32_t length = 12) {
    std::string out(static_cast<std::size_t>(length), '#');
    ITOLAB_EX(&v, &code, out.data(), &length, &handle);
    return out;
}

TEST(ShortNames, TableOfNames) {
    std::vector<std::string> names = {"age",          "long_column_name_here", "long_column_name_there",
                                      "LONG_COLUMN_", "income (EUR)",          "2019",
                                      "ok.name$@#"};
    std::vector<std::string> shorts = MakeShortNames(names);
    // Both long names shorten to LONG_COLUMN_, which the fourth column already bears, so a digit
    // replaces their last character: 2, then 3. Blanks and brackets become "_", and a name that
    // starts with a digit gets a "V" in front.
    EXPECT_EQ(shorts, (std::vector<std::string>{"age", "LONG_COLUMN2", "LONG_COLUMN3", "LONG_COLUMN_",
                                                "INCOME__EUR_", "V2019", "ok.name$@#"}));
    // Names are found in any case, so they must still differ after folding to capitals.
    std::set<std::string> upper;
    for (const auto& s : shorts) {
        EXPECT_LE(s.size(), 12u);
        upper.insert(text::UpperAscii(s));
    }
    EXPECT_EQ(upper.size(), shorts.size());
}

TEST(DataFile, NamesThroughTheOperations) {
    int32_t h = Use("id,Respondent_region_code,Income (EUR)\n1,2,3\n");
    EXPECT_GT(h, 0);
    EXPECT_EQ(INQFNV_EX(&h), 3);
    EXPECT_EQ(FindVariable("RESPONDENT_REGION_CODE"), 2); // the original name, any case
    EXPECT_EQ(FindVariable("respondent_r"), 2);           // the short name, any case
    EXPECT_EQ(FindVariable("nothing"), 0);
    int32_t v = 2;
    int32_t width = 12;
    int32_t one = 1;
    std::string padded(12, '#');
    INQVARNAME_EX(&v, padded.data(), &width, &one, &h);
    EXPECT_EQ(padded, "RESPONDENT_R");
    v = 1;
    INQVARNAME_EX(&v, padded.data(), &width, &one, &h);
    EXPECT_EQ(padded, "id          ");
    // Twelve characters and the closing zero that CVARNAME writes; INQVARNAME_EX pads with blanks
    // instead.
    char nul[13];
    v = 3;
    CVARNAME(&v, nul, &width, &one, &h);
    EXPECT_STREQ(nul, "INCOME__EUR_");
    // Only changed names are listed, so "id" is absent.
    EXPECT_EQ(NameMappingNotes(), (std::vector<std::string>{"Respondent_region_code -> RESPONDENT_R",
                                                            "Income (EUR) -> INCOME__EUR_"}));
}

TEST(Categories, NumericLevelCodesAndLabels) {
    int32_t h = Use("x,neg\n1.0,-1\n1.4,-1.5\n2,-0.5\n.,0\n2.9999999999999996,-1\n");
    MakeCategories(h, {1, 2});
    // x: 1.0 and 1.4 count under 1, 2 and 2.9999999999999996 under 2 and 3.
    EXPECT_EQ(Levels(h, 1), 3);
    // neg: floor gives -1, -2, -1, 0, -1 (3 codes); truncation -1, -1, 0, 0, -1 (2); the larger counts.
    EXPECT_EQ(Levels(h, 2), 3);
    std::vector<Case> cases = Pass(h);
    ASSERT_EQ(cases.size(), 5u);
    EXPECT_EQ(cases[1].values[0], 1.4); // numeric variables arrive raw
    EXPECT_TRUE(IsMissing(cases[3].values[0]));
    EXPECT_EQ(Label(h, 1, 2), "2           ");
    EXPECT_EQ(Label(h, 2, -2, 4), "-2  ");
    AddValueLabel("x", "2", "two and more, cut");
    // The label is cut to the length asked for: 12 characters here, 3 below.
    EXPECT_EQ(Label(h, 1, 2), "two and more");
    EXPECT_EQ(Label(h, 1, 2, 3), "two");
    // x is numeric, so "two" cannot be one of its values; the next line fails because there is no
    // variable y.
    EXPECT_THROW(AddValueLabel("x", "two", "no"), UserError);
    EXPECT_THROW(AddValueLabel("y", "1", "no"), UserError);
}

TEST(Categories, MissingModeAddsOneReservedCode) {
    // The "." and the empty text are the missing values, one in each column.
    int32_t h = Use("x,s\n3,b\n.,a\n7.5,\n3,b\n");
    MakeCategories(h, {1, 2});
    EXPECT_EQ(Levels(h, 1), 2);
    EXPECT_EQ(Levels(h, 2), 2);
    int32_t on = 1;
    SETCATM_EX(&h, &on);
    EXPECT_EQ(INQCATM_EX(&h), 1);
    // Switching the mode needs no new GETCAT_EX: x goes from the codes 3 and 7 to 3, 7 and 8.
    EXPECT_EQ(Levels(h, 1), 3);
    EXPECT_EQ(Levels(h, 2), 3);
    std::vector<Case> cases = Pass(h);
    ASSERT_EQ(cases.size(), 4u);
    EXPECT_EQ(cases[1].values[0], 8.0); // above 7 (the code of 7.5)
    EXPECT_EQ(cases[2].values[1], 3.0); // above the two texts
    EXPECT_EQ(Label(h, 1, 8, 3), ".  ");
    EXPECT_EQ(Label(h, 2, 3, 3), ".  ");
    int32_t off = 0;
    SETCATM_EX(&h, &off);
    cases = Pass(h);
    EXPECT_TRUE(IsMissing(cases[1].values[0]));
    EXPECT_TRUE(IsMissing(cases[2].values[1]));
}

TEST(Categories, StringCodesInByteOrderWithTheirTexts) {
    int32_t h = INQKS_EX();
    UseDataFile(Fixture("waves_cities.csv"));
    // Opening a file gives a new handle, so it has to be fetched again.
    h = INQKS_EX();
    const int32_t city = FindVariable("city");
    ASSERT_TRUE(IsStringVariable(city));
    MakeCategories(h, {city});
    EXPECT_EQ(Levels(h, city), 4);
    std::vector<Case> cases = Pass(h);
    ASSERT_EQ(cases.size(), 8u);
    // Codes start at 1 in byte order, which puts "Å" after every ASCII letter; 0 marks the case
    // whose city is missing.
    const std::vector<double> codes = {2, 1, 2, 3, 0, 1, 2, 4}; // Bergen, Oslo, Tromsø, Ålesund
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (codes[i] == 0) {
            EXPECT_TRUE(IsMissing(cases[i].values[static_cast<std::size_t>(city - 1)]));
        } else {
            EXPECT_EQ(cases[i].values[static_cast<std::size_t>(city - 1)], codes[i]) << i;
        }
    }
    EXPECT_EQ(cases[0].text.substr(static_cast<std::size_t>(city - 1) * 12, 12), "Oslo        ");
    EXPECT_EQ(cases[4].text.substr(static_cast<std::size_t>(city - 1) * 12, 12), std::string(12, ' '));
    // "ø" takes two bytes, so the name is 7 bytes long and 5 blanks follow.
    EXPECT_EQ(Label(h, city, 3), "Tromsø     "); // 12 bytes
    EXPECT_EQ(Label(h, city, 4, 1), " ");        // "Å" takes two bytes and is not split
    EXPECT_EQ(Label(h, city, 4, 3), "Ål");
    // For a text variable the label is attached to the text itself, and is then found under its
    // code, 2.
    AddValueLabel("city", "Oslo", "capital");
    EXPECT_EQ(Label(h, city, 2), "capital     ");
}

TEST(Categories, SnapshotRestoresCategoriesAndMode) {
    int32_t h = Use("a,b,c\n1,2,3\n");
    MakeCategories(h, {2});
    std::vector<int32_t> snapshot(256, -7);
    int32_t count = 0;
    int32_t status = -1;
    // The snapshot is handed back unread. Its count is 2 for a single category, and restoring it
    // also brings back the missing mode.
    INQCATS_EX(&h, &count, snapshot.data(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 2);
    int32_t on = 1;
    SETCATM_EX(&h, &on);
    MakeCategories(h, {1, 3});
    // Restoring replaces the present state: 1 and 3, added since, are no longer categories, and
    // the mode is off again.
    SETCATS_EX(&h, &count, snapshot.data(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(INQCATM_EX(&h), 0);
    DataFile* f = ForHandle(h);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->IsCategory(1));
    EXPECT_TRUE(f->IsCategory(2));
    EXPECT_FALSE(f->IsCategory(3));
    // An unknown handle gives an empty snapshot and a status other than 0.
    int32_t none = -1;
    INQCATS_EX(&none, &count, snapshot.data(), &status);
    EXPECT_EQ(count, 0);
    EXPECT_NE(status, 0);
}

TEST(ByGroups, AscendingMissingLastAndEveryPassFromTheFirstCase) {
    UseDataFile(Fixture("waves_cities.csv"));
    int32_t h = INQKS_EX();
    // BY names, too, are found in any case.
    SetBy({"WAVE"});
    AddValueLabel("wave", "2", "second");
    const int32_t id = FindVariable("id");
    const int32_t wave = FindVariable("wave");
    MakeCategories(h, {id, wave});
    ASSERT_EQ(GETBY_EX(&h), 1);
    std::vector<std::vector<double>> groups;
    std::vector<std::string> texts;
    // GETBY_EX already stands on the first group, so the body must run before the first NEXTBY_EX.
    do {
        texts.push_back(ForHandle(h)->GroupText());
        int32_t zero = 0;
        int32_t status = 0;
        // Categories are prepared anew for each group, as the level counts below are those of the
        // group alone.
        GETCAT_EX(&status, &zero, &zero, &h);
        std::vector<double> ids;
        // A pass broken off after one case: the next pass starts again at the first case.
        Case c;
        ASSERT_EQ(RSYSC_EX(c.text.data(), c.values.data(), &h), 1);
        for (const Case& k : Pass(h)) {
            ids.push_back(k.values[static_cast<std::size_t>(id - 1)]);
        }
        // Every id is different, so a group has as many levels of id as cases.
        EXPECT_EQ(Levels(h, id), static_cast<int32_t>(ids.size()));
        EXPECT_EQ(N_FILE_CASES_EX(&h), static_cast<int32_t>(ids.size()));
        // And after the end of a pass the next one starts at the first case too.
        std::vector<Case> again = Pass(h);
        ASSERT_EQ(again.size(), ids.size());
        EXPECT_EQ(again[0].values[static_cast<std::size_t>(id - 1)], ids[0]);
        groups.push_back(ids);
    } while (NEXTBY_EX(&h) != 0);
    // Cases keep their file order within a group; case 4, whose wave is missing, forms the last
    // group.
    EXPECT_EQ(groups, (std::vector<std::vector<double>>{{2, 5, 7}, {1, 3, 8}, {6}, {4}}));
    // The value label stands in for the 2, and a missing value shows as ".".
    EXPECT_EQ(texts, (std::vector<std::string>{"wave = 1", "wave = second", "wave = 3", "wave = ."}));
    EXPECT_EQ(NEXTBY_EX(&h), 0);

    SetBy({"sex", "city"});
    ASSERT_EQ(GETBY_EX(&h), 1);
    EXPECT_EQ(ForHandle(h)->GroupText(), "sex = 1, city = Oslo");
    ClearBy();
    // Without BY variables the whole file is one group of 8 cases.
    ASSERT_EQ(GETBY_EX(&h), 1);
    EXPECT_EQ(N_FILE_CASES_EX(&h), 8);
    EXPECT_EQ(NEXTBY_EX(&h), 0);
    EXPECT_THROW(SetBy({"nope"}), UserError);
}

TEST(Cases, WeightAndFrequencyValues) {
    UseDataFile(Fixture("waves_cities.csv"));
    int32_t h = INQKS_EX();
    EXPECT_EQ(INQIWT_EX(&h), 0);
    Case c;
    ASSERT_EQ(RSYSC_EX(c.text.data(), c.values.data(), &h), 1);
    // With no weight or frequency set, each counts as 1.
    EXPECT_EQ(INQIFRVAL_EX(&h), 1);
    EXPECT_EQ(DNQIWTVAL_EX(&h), 1.0);
    SetWeight("weight");
    SetFrequency("COUNT");
    EXPECT_EQ(INQIWT_EX(&h), FindVariable("weight"));
    EXPECT_EQ(INQIFR_EX(&h), FindVariable("count"));
    // city is a text variable and cannot be a weight.
    EXPECT_THROW(SetWeight("city"), UserError);
    std::vector<double> weights;
    std::vector<int32_t> counts;
    // One case has been read already, yet the loop below gets all eight from the first on.
    ASSERT_EQ(INQEOF_EX(&h), 0);
    while (RSYSC_EX(c.text.data(), c.values.data(), &h) != 0) {
        weights.push_back(DNQIWTVAL_EX(&h));
        counts.push_back(INQIFRVAL_EX(&h));
    }
    // Cases with weight or frequency 0 are delivered like the others; leaving them out is up to
    // the reader.
    EXPECT_EQ(weights, (std::vector<double>{1.5, 0.5, 2, 1, 1, 0, 1, 0.25}));
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 3, 1, 0, 3, 0, 1}));
    // The read that reports the end leaves the buffers alone, so c still holds the last case.
    EXPECT_EQ(c.values[static_cast<std::size_t>(FindVariable("weight") - 1)], 0.25);
    ClearWeight();
    ClearFrequency();
    EXPECT_EQ(INQIWT_EX(&h), 0);
}

TEST(Sample, ReproducibleSubsetsUntilCleared) {
    std::string content = "x\n";
    for (int i = 1; i <= 1000; ++i) {
        content += std::to_string(i) + "\n";
    }
    int32_t h = Use(content);
    MakeCategories(h, {1});
    // Draws a sample, reads it and clears it, so each call starts from all 1000 cases. The values
    // of x are all different, which is why cases and levels must agree in number.
    auto sampled = [&](const std::string& spec) {
        SetCommandLine(spec);
        parse_sample(&h);
        std::vector<double> xs;
        for (const Case& c : Pass(h)) {
            xs.push_back(c.values[0]);
        }
        EXPECT_EQ(N_FILE_CASES_EX(&h), static_cast<int32_t>(xs.size()));
        EXPECT_EQ(Levels(h, 1), static_cast<int32_t>(xs.size()));
        clear_sample(&h);
        return xs;
    };
    std::vector<double> a = sampled("100");
    EXPECT_EQ(a.size(), 100u);
    // Without a second number the draw is still repeatable; another second number gives another
    // sample.
    EXPECT_EQ(sampled("100"), a);
    EXPECT_NE(sampled("100 7"), a);
    // The "=" and the comma are optional.
    EXPECT_EQ(sampled("100 7"), sampled("= 100, 7"));
    std::vector<double> f = sampled("0.1 42");
    // A number below 1 is a share: 0.1 of 1000 is about 100, and the bounds allow 40 either way
    // because the size is not exact.
    EXPECT_GT(f.size(), 60u);
    EXPECT_LT(f.size(), 140u);
    EXPECT_EQ(sampled("0.1 42"), f);
    // Asking for more cases than there are gives all of them.
    EXPECT_EQ(sampled("5000").size(), 1000u);
    EXPECT_EQ(N_FILE_CASES_EX(&h), 1000);
    // The sample leaves the rest of the line to the caller.
    SetCommandLine("0.5 3 LIST");
    parse_sample(&h);
    EXPECT_EQ(INQEOL_EX(), 0);
    clear_sample(&h);
    // Nothing, zero, a fraction above 1, negative numbers and a word are all refused, and none may
    // leave a sample set.
    for (const char* bad : {"", "0", "1.5", "-3", "LIST", "0.5 -1"}) {
        SetCommandLine(bad);
        auto r = ParseSample(CommandLine(), *ForHandle(h));
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_FALSE(ForHandle(h)->HasSample()) << bad;
    }
}

TEST(Cases, ZeroCasesAndStaleHandles) {
    int32_t h = Use("a,b\n");
    // A file without cases still has one group, an empty one.
    EXPECT_EQ(GETBY_EX(&h), 1);
    EXPECT_NE(INQEOF_EX(&h), 0);
    EXPECT_EQ(N_FILE_CASES_EX(&h), 0);
    MakeCategories(h, {1});
    EXPECT_EQ(Levels(h, 1), 0);
    int32_t old = h;
    h = Use("a\n1\n");
    EXPECT_NE(h, old);
    // The handle of the replaced file reports no variables and end of file rather than answering
    // for the new file.
    EXPECT_EQ(INQFNV_EX(&old), 0);
    EXPECT_EQ(INQEOF_EX(&old), 1);
}

TEST(Categories, MillionsOfLevelsStayCheap) {
    std::string content = "id,big\n";
    // Reserves the space once, so the text does not have to be moved repeatedly while it grows.
    content.reserve(40 * 1000000);
    for (int i = 0; i < 1000000; ++i) {
        content += std::to_string(i);
        content += ',';
        // The product is formed in 64 bits. The largest value, 999999 * 2000 = 1999998000, still
        // fits a 32-bit code, but the codes lie so far apart that a table with a place for every
        // possible code would need about two thousand million entries.
        content += std::to_string(static_cast<long long>(i) * 2000);
        content += '\n';
    }
    int32_t h = Use(content, "wide_levels.csv");
    MakeCategories(h, {1, 2});
    EXPECT_EQ(Levels(h, 1), 1000000);
    EXPECT_EQ(Levels(h, 2), 1000000);
}

} // namespace
} // namespace hostk::data
