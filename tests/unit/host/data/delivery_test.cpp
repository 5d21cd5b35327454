// Case delivery: the typed delivery plan of NextCase and the level counts from distinct stored values
// give, bit for bit, what the plain per-value methods give, over every column form and setting.
#include "data/data_file.hpp"
#include "file_settings.hpp"
#include "missing.hpp"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace hostk::data {
namespace {

constexpr std::size_t kRows = 600;

using test::Integers;

//! Nine columns, one of each form the readers make, with missing values, user-missing values and labels.
Dataset MakeData() {
    std::mt19937 gen(7);
    auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    std::vector<int8_t> small(kRows);
    std::vector<int8_t> small_user(kRows);
    std::vector<int16_t> scaled(kRows);
    std::vector<int16_t> weights(kRows);
    std::vector<int32_t> ids(kRows);
    std::vector<double> flat(kRows);
    Dataset data;
    data.rows = kRows;
    data.columns.resize(9);
    const char* names[] = {"small", "scaled", "ids", "flat", "pushed", "text", "wt", "freq", "coded"};
    for (std::size_t c = 0; c < 9; ++c) {
        data.columns[c].name = names[c];
        data.columns[c].short_name = names[c];
    }
    Column& text = data.columns[5];
    text.is_string = true;
    text.texts = {"", " x", "apple", "n/a", "pear"};
    text.user_missing.texts = {"n/a"};
    const double flat_values[] = {1e10, -0.5, 0.0, 3.999999999, -7.0, kMissing, 2.5};
    const double freq_values[] = {0.0, -1.0, 2.6, 1.0, 3.0, kMissing, 0.4};
    for (std::size_t r = 0; r < kRows; ++r) {
        small[r] = static_cast<int8_t>(pick(9) == 0 ? INT8_MIN : pick(256) - 128);
        small_user[r] = static_cast<int8_t>(pick(7) == 0 ? INT8_MIN : pick(10));
        scaled[r] = static_cast<int16_t>(pick(11) == 0 ? INT16_MIN : pick(2001) - 1000);
        weights[r] = static_cast<int16_t>(pick(13) == 0 ? INT16_MIN : pick(40) - 5);
        ids[r] = pick(17) == 0 ? INT32_MIN : static_cast<int32_t>(gen() % 2000000000U) - 1000000000;
        flat[r] = flat_values[pick(7)];
        data.columns[4].numbers.push_back(pick(6) == 0 ? kMissing : pick(12) - 2 + 0.25 * pick(2));
        data.columns[7].numbers.push_back(freq_values[pick(7)]);
        text.codes.push_back(pick(6));
    }
    data.columns[0].numbers.Install(NumericColumn::Kind::I8, 0, Integers(small), kRows);
    data.columns[1].numbers.Install(NumericColumn::Kind::I16, 2, Integers(scaled), kRows);
    data.columns[1].user_missing.values = {9.99, -0.5};
    data.columns[2].numbers.Install(NumericColumn::Kind::I32, 0, Integers(ids), kRows);
    data.columns[3].numbers.Install(NumericColumn::Kind::F64, 0, Integers(flat), kRows);
    data.columns[4].user_missing.ranges = {{7.0, 8.25}};
    data.columns[6].numbers.Install(NumericColumn::Kind::I16, 1, Integers(weights), kRows);
    data.columns[6].user_missing.values = {3.3};
    data.columns[8].numbers.Install(NumericColumn::Kind::I8, 1, Integers(small_user), kRows);
    data.columns[8].user_missing.values = {0.9};
    data.columns[8].user_missing.ranges = {{0.2, 0.4}};
    return data;
}

struct Setting {
    int32_t missing_mode;
    std::vector<int32_t> categories;
    int32_t weight;
    int32_t frequency;
    std::vector<int32_t> by;
    bool sample;
};

void Apply(DataFile& f, const Setting& s) {
    test::ApplySettings(f, s.missing_mode, s.categories, s.weight, s.frequency, s.by, s.sample ? 0.6 : 0.0,
                        11);
}

std::vector<uint64_t> Bits(const std::vector<double>& values) {
    std::vector<uint64_t> bits;
    for (double x : values) {
        bits.push_back(std::bit_cast<uint64_t>(x));
    }
    return bits;
}

//! Delivers the rest of the current group from both files, by the plan and by the plain method, and
//! checks each case's values, texts, weight and frequency bit for bit; cases counts the cases delivered.
void ExpectSameCases(DataFile& plan, DataFile& plain, std::size_t& cases) {
    std::vector<double> a(9, 0.0);
    std::vector<double> b(9, 0.0);
    std::string ta(9 * 12, '#');
    std::string tb(9 * 12, '#');
    for (;;) {
        const bool got = plan.NextCase(ta.data(), a.data());
        ASSERT_EQ(got, plain.NextCaseReference(tb.data(), b.data()));
        if (!got) {
            return;
        }
        ++cases;
        ASSERT_EQ(Bits(a), Bits(b)) << "case " << cases;
        ASSERT_EQ(ta, tb) << "case " << cases;
        ASSERT_EQ(std::bit_cast<uint64_t>(plan.WeightValue()),
                  std::bit_cast<uint64_t>(plain.WeightValueReference()));
        ASSERT_EQ(plan.FrequencyValue(), plain.FrequencyValueReference());
    }
}

TEST(CaseDelivery, PlanGivesWhatThePlainMethodGives) {
    const std::vector<int32_t> all = {1, 2, 3, 4, 5, 6, 9};
    const Setting settings[] = {
        {0, all, 0, 0, {}, false},  {1, all, 0, 0, {}, false},    {0, all, 7, 8, {}, false},
        {1, all, 7, 8, {1}, false}, {0, {6, 9}, 7, 0, {6}, true}, {1, {2, 5}, 0, 8, {9, 2}, true},
        {0, {1}, 2, 5, {}, true}, // weight and frequency from columns that are no categories
    };
    for (std::size_t k = 0; k < std::size(settings); ++k) {
        SCOPED_TRACE("setting " + std::to_string(k));
        DataFile plan(MakeData(), 1);
        DataFile plain(MakeData(), 2);
        Apply(plan, settings[k]);
        Apply(plain, settings[k]);
        std::size_t cases = 0;
        bool more = true;
        while (more) {
            for (int32_t v : settings[k].categories) {
                ASSERT_EQ(plan.LevelCount(v), plain.LevelCountReference(v)) << "variable " << v;
            }
            ExpectSameCases(plan, plain, cases);
            ASSERT_FALSE(HasFatalFailure());
            more = plan.NextGroup();
            ASSERT_EQ(more, plain.NextGroup());
        }
        EXPECT_GT(cases, kRows / 3);
    }
}

// The plan is made once and then serves pass after pass: changing the weight or the frequency between
// passes must make the next pass deliver the new variable, as the plain method does.
TEST(CaseDelivery, PlanFollowsTheWeightAndFrequencyBetweenPasses) {
    struct Change {
        bool weight; // else the frequency
        int32_t variable;
    };
    // One change before each pass; the first leaves the file unweighted. Each variable comes in while the
    // plan in use is the inline one (categories 1 and 9 are one-byte columns).
    const Change changes[] = {{true, 0}, {false, 8}, {false, 0}, {true, 7}, {true, 0},
                              {true, 1}, {false, 8}, {false, 0}, {true, 0}};
    DataFile plan(MakeData(), 1);
    DataFile plain(MakeData(), 2);
    for (DataFile* f : {&plan, &plain}) {
        f->SetCategory(1, true);
        f->SetCategory(9, true);
    }
    for (const Change& c : changes) {
        SCOPED_TRACE(std::string(c.weight ? "weight " : "frequency ") + std::to_string(c.variable));
        for (DataFile* f : {&plan, &plain}) {
            if (c.weight) {
                f->SetWeight(c.variable);
            } else {
                f->SetFrequency(c.variable);
            }
            f->Rewind();
        }
        std::size_t cases = 0;
        ExpectSameCases(plan, plain, cases);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(cases, kRows);
    }
}

} // namespace
} // namespace hostk::data
