// Cells counted by the host: a pass over the cells served by CountCells gives every table the cells, the
// order of first appearance, the sums and the cases left out that a pass over the cases gives, on random
// data with every grouping form, missing and user-missing values, both missing-value modes, BY groups, the
// sample, whole and fractional weights and frequencies, on 1 to 7 threads.
#include "data/cell_counts.hpp"
#include "data/data_file.hpp"
#include "file_settings.hpp"
#include "missing.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace hostk::data {
namespace {

constexpr std::size_t kRows = 3000;
constexpr std::size_t kColumns = 9;

using test::Integers;

//! 1 a: one byte, 0..4; 2 b: two bytes, -3..40, 7 user-missing; 3 s: text, "n/a" user-missing; 4 g: one
//! byte 1..3 (BY); 5 w: fractional weights; 6 wi: whole weights; 7 f: frequencies (fractions, 0, below
//! 0); 8 fi: whole frequencies; 9 id: four bytes. Every column has missing values.
Dataset MakeData(uint32_t seed, std::size_t rows = kRows) {
    std::mt19937 gen(seed);
    auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    std::vector<int8_t> a(rows);
    std::vector<int16_t> b(rows);
    std::vector<int8_t> g(rows);
    std::vector<int8_t> wi(rows);
    std::vector<int8_t> fi(rows);
    std::vector<int32_t> id(rows);
    Dataset data;
    data.rows = rows;
    data.columns.resize(kColumns);
    const char* names[] = {"a", "b", "s", "g", "w", "wi", "f", "fi", "id"};
    for (std::size_t c = 0; c < kColumns; ++c) {
        data.columns[c].name = names[c];
        data.columns[c].short_name = names[c];
    }
    Column& s = data.columns[2];
    s.is_string = true;
    s.texts = {"n/a", "x", "yy"};
    s.user_missing.texts = {"n/a"};
    const double f_values[] = {0.0, -1.0, 2.6, 1.0, 3.0, kMissing, 0.4, 1.0};
    for (std::size_t r = 0; r < rows; ++r) {
        a[r] = static_cast<int8_t>(pick(12) == 0 ? INT8_MIN : pick(5));
        b[r] = static_cast<int16_t>(pick(15) == 0 ? INT16_MIN : pick(44) - 3);
        if (rows > kRows && r % 100003 == 99999) {
            b[r] = static_cast<int16_t>(100 + r / 100003); // a value of its own, far into the file
        }
        g[r] = static_cast<int8_t>(pick(20) == 0 ? INT8_MIN : 1 + pick(3));
        wi[r] = static_cast<int8_t>(pick(17) == 0 ? INT8_MIN : pick(6));
        fi[r] = static_cast<int8_t>(pick(19) == 0 ? INT8_MIN : pick(4));
        id[r] = static_cast<int32_t>(r % 7);
        s.codes.push_back(pick(4));
        data.columns[4].numbers.push_back(pick(16) == 0 ? kMissing : 0.05 + 2.9 * (gen() / 4294967296.0));
        data.columns[6].numbers.push_back(f_values[pick(8)]);
    }
    data.columns[0].numbers.Install(NumericColumn::Kind::I8, 0, Integers(a), rows);
    data.columns[1].numbers.Install(NumericColumn::Kind::I16, 0, Integers(b), rows);
    data.columns[1].user_missing.values = {7.0};
    data.columns[3].numbers.Install(NumericColumn::Kind::I8, 0, Integers(g), rows);
    data.columns[5].numbers.Install(NumericColumn::Kind::I8, 0, Integers(wi), rows);
    data.columns[7].numbers.Install(NumericColumn::Kind::I8, 0, Integers(fi), rows);
    data.columns[8].numbers.Install(NumericColumn::Kind::I32, 0, Integers(id), rows);
    for (Column& c : data.columns) {
        c.loaded = true;
    }
    return data;
}

struct Setting {
    int32_t missing_mode;
    std::vector<int32_t> categories;
    std::vector<std::vector<int32_t>> tables;
    int32_t weight;
    int32_t frequency;
    std::vector<int32_t> by;
    bool sample;
    bool whole; //!< every frequency x weight is a whole number: the sums are the same exactly
};

void Apply(DataFile& f, const Setting& s) {
    test::ApplySettings(f, s.missing_mode, s.categories, s.weight, s.frequency, s.by, s.sample ? 0.45 : 0.0,
                        5);
}

struct Cell {
    std::vector<uint64_t> key; //!< the factors' delivered values, bit for bit
    double n = 0.0;
    double w = 0.0;
    double q = 0.0;
};

//! What the module's pass makes of a table: its cells in the order of first appearance with their sums
//! (frequency, frequency x weight, and the square sum as the module asks for it), and the cases left out
//! for a missing factor.
struct Table {
    std::vector<Cell> cells;
    double missing_n = 0.0;
    double missing_w = 0.0;
};

Table Pass(DataFile& f, const std::vector<int32_t>& factors) {
    Table t;
    std::vector<double> values(kColumns, 0.0);
    std::string text(kColumns * 12, ' ');
    f.Rewind();
    while (f.NextCase(text.data(), values.data())) {
        std::vector<uint64_t> key;
        bool missing = false;
        for (int32_t v : factors) {
            const double x = values[static_cast<std::size_t>(v - 1)];
            missing = missing || IsMissing(x);
            key.push_back(std::bit_cast<uint64_t>(x));
        }
        const double n = f.FrequencyValue();
        const double weight = f.WeightValue();
        if (missing) {
            t.missing_n += n;
            t.missing_w += n * weight;
            continue;
        }
        const double w = n * weight;
        const double q = f.ServingGroups() ? f.WeightSquaresValue() : w * weight;
        auto it = std::find_if(t.cells.begin(), t.cells.end(), [&](const Cell& c) { return c.key == key; });
        if (it == t.cells.end()) {
            t.cells.push_back({key, 0.0, 0.0, 0.0});
            it = t.cells.end() - 1;
        }
        it->n += n;
        it->w += w;
        it->q += q;
    }
    return t;
}

void ExpectNear(double a, double b, bool exact, const char* what) {
    if (exact) {
        EXPECT_EQ(a, b) << what;
    } else {
        EXPECT_LE(std::fabs(a - b), 1e-12 * std::max(std::fabs(a), std::fabs(b)))
            << what << ": " << a << " " << b;
    }
}

void ExpectSameTable(const Table& cells, const Table& cases, bool exact) {
    ASSERT_EQ(cells.cells.size(), cases.cells.size());
    for (std::size_t i = 0; i < cases.cells.size(); ++i) {
        ASSERT_EQ(cells.cells[i].key, cases.cells[i].key) << "cell " << i;
        EXPECT_EQ(cells.cells[i].n, cases.cells[i].n) << "cell " << i;
        ExpectNear(cells.cells[i].w, cases.cells[i].w, exact, "weighted");
        ExpectNear(cells.cells[i].q, cases.cells[i].q, exact, "squares");
    }
    EXPECT_EQ(cells.missing_n, cases.missing_n);
    ExpectNear(cells.missing_w, cases.missing_w, exact, "missing weighted");
}

TEST(CellCases, EveryTableGetsTheCellsAndSumsOfTheCases) {
    const std::vector<std::vector<int32_t>> tables = {{1, 2}, {3, 1}, {2}, {1, 3, 2}};
    const std::vector<int32_t> all = {1, 2, 3};
    const Setting settings[] = {
        {0, all, tables, 0, 0, {}, false, true},     {1, all, tables, 0, 0, {}, false, true},
        {0, all, tables, 6, 8, {4}, false, true},    {1, all, tables, 6, 8, {4}, true, true},
        {0, all, tables, 5, 7, {}, false, false},    {1, all, tables, 5, 0, {4}, true, false},
        {0, all, tables, 5, 8, {4, 3}, true, false}, {1, {1, 4}, {{4, 1}}, 6, 7, {}, false, true},
        {0, all, tables, 0, 0, {4}, true, true},     {1, all, tables, 0, 0, {4, 3}, false, true},
    };
    for (std::size_t k = 0; k < std::size(settings); ++k) {
        const Setting& s = settings[k];
        for (const unsigned threads : {1U, 2U, 7U}) {
            SCOPED_TRACE("setting " + std::to_string(k) + ", " + std::to_string(threads) + " threads");
            DataFile cases(MakeData(static_cast<uint32_t>(k) + 1), 1);
            DataFile cells(MakeData(static_cast<uint32_t>(k) + 1), 2);
            Apply(cases, s);
            Apply(cells, s);
            ASSERT_TRUE(cells.CountCells(threads, {}));
            ASSERT_TRUE(cells.ServingCells());
            cases.FirstGroup();
            cells.FirstGroup();
            ASSERT_EQ(cells.GroupCount(), cases.GroupCount());
            bool more = true;
            while (more) {
                EXPECT_EQ(cells.GroupText(), cases.GroupText());
                for (int32_t v : s.categories) {
                    EXPECT_EQ(cells.LevelCount(v), cases.LevelCount(v)) << "variable " << v;
                }
                EXPECT_LE(cells.CasesInGroup(), cases.CasesInGroup());
                for (const std::vector<int32_t>& t : s.tables) {
                    ExpectSameTable(Pass(cells, t), Pass(cases, t), s.whole);
                    ASSERT_FALSE(HasFatalFailure());
                }
                more = cases.NextGroup();
                ASSERT_EQ(cells.NextGroup(), more);
            }
            // A change of the settings serves the cases again.
            cells.SetWeight(0);
            EXPECT_FALSE(cells.ServingCells());
            EXPECT_EQ(cells.CasesInGroup(), cases.CasesInGroup());
        }
    }
}

TEST(CellCases, EveryWayWithoutWeightGivesTheSameCells) {
    // Without weight and frequency each thread either lists the cells it meets or goes over its cases
    // again, or the cases are partitioned by cell ranges (in chunks of a few cases, so that the rounds use
    // their buffers many times over, and a chunk past the last case); every way gives the same cells in
    // the same order, whatever the threads, the BY order and the sample.
    const Dataset data = MakeData(3);
    std::vector<uint8_t> selected(kRows);
    std::vector<int32_t> order(kRows);
    for (std::size_t r = 0; r < kRows; ++r) {
        selected[r] = r % 3 != 0 ? 1 : 0;
        order[r] = static_cast<int32_t>((r * 7919) % kRows);
    }
    for (const bool sample : {false, true}) {
        for (const bool by : {false, true}) {
            for (const unsigned threads : {1U, 2U, 7U}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, sample " + std::to_string(sample) +
                             ", by " + std::to_string(by));
                CellCountInput in;
                in.keys = {&data.columns[0], &data.columns[1], &data.columns[2]};
                in.positions = kRows;
                in.selected = sample ? selected.data() : nullptr;
                in.order = by ? order.data() : nullptr;
                in.threads = threads;
                const std::optional<CellCases> listed = CountCells(in);
                in.list_bytes = 0;
                const std::optional<CellCases> again = CountCells(in);
                ASSERT_TRUE(listed && again);
                EXPECT_EQ(listed->positions, again->positions);
                EXPECT_EQ(listed->frequency, again->frequency);
                EXPECT_GT(listed->positions.size(), 100U);
                in.partition_cells = 0;
                for (const std::size_t chunk : {std::size_t{1}, std::size_t{37}, std::size_t{1} << 16}) {
                    in.chunk_cases = chunk;
                    const std::optional<CellCases> partitioned = CountCells(in);
                    ASSERT_TRUE(partitioned);
                    EXPECT_EQ(listed->positions, partitioned->positions) << "chunks of " << chunk;
                    EXPECT_EQ(listed->frequency, partitioned->frequency) << "chunks of " << chunk;
                }
            }
        }
    }
    // A stop while partitioning (in the third chunk) gives up.
    CellCountInput in;
    in.keys = {&data.columns[0], &data.columns[1]};
    in.positions = kRows;
    in.threads = 3;
    in.partition_cells = 0;
    in.chunk_cases = 100;
    std::atomic<int> polls{0};
    in.stop_requested = [&] { return ++polls > 2; };
    EXPECT_FALSE(CountCells(in));
}

TEST(CellCases, LevelsOfLargeGroupsCountedInPiecesAsOneByOne) {
    // Groups of more than twice 131,072 cases have their levels counted in pieces on every CPU; served as
    // cells or as cases, in both missing-value modes, by BY group and under the sample, the counts are
    // those of the plain count.
    constexpr std::size_t kLarge = 600000;
    for (const int32_t mode : {0, 1}) {
        for (const bool sample : {false, true}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", sample " + std::to_string(sample));
            DataFile f(MakeData(11, kLarge), 1);
            test::ApplySettings(f, mode, {1, 2, 3}, 0, 0,
                                sample ? std::vector<int32_t>{} : std::vector<int32_t>{4}, sample ? 0.8 : 0.0,
                                5);
            for (const bool cells : {false, true}) {
                if (cells) {
                    ASSERT_TRUE(f.CountCells(3, {}));
                }
                f.FirstGroup();
                do {
                    for (const int32_t v : {1, 2, 3}) {
                        EXPECT_EQ(f.LevelCount(v), f.LevelCountReference(v)) << "variable " << v;
                    }
                } while (f.NextGroup());
            }
        }
    }
}

TEST(CellCases, NotCountedWhereTheCountDoesNotApply) {
    DataFile f(MakeData(1), 1);
    f.SetCategory(9, true); // a four-byte column
    f.SetCategory(1, true);
    EXPECT_FALSE(f.CountCells(2, {}));
    f.SetCategory(9, false);
    EXPECT_FALSE(f.CountCells(2, [] { return true; })); // a stop
    EXPECT_FALSE(f.ServingCells());
    DataFile::SurveyDesign design;
    design.strata = 4;
    f.SetDesign(design);
    EXPECT_FALSE(f.CountCells(2, {}));
    f.SetDesign({});
    EXPECT_TRUE(f.CountCells(2, {}));
}

} // namespace
} // namespace hostk::data
