// Counting, lattice completion and ordering: worked examples, and the indexed paths against the plain
// searches on random tables.
#include "korva/cells/add_case.hpp"
#include "korva/cells/cell_fixture.hpp"
#include "korva/cells/lattice.hpp"
#include "korva/hostapi/host.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <hostkernel/session.hpp>
#include <random>

namespace korva {
namespace {

using test::OwnedStore;
using test::TakeErrorState;

TEST(LevelCode, TruncatesWithANudgeAndFloorsNegatives) {
    struct Case {
        double value;
        int32_t code;
    };
    for (const Case c : {Case{1.0, 1}, Case{1.4, 1}, Case{0.9999999999999999, 1}, Case{2.9999999999999996, 3},
                         Case{3.7, 3}, Case{0.0, 0}, Case{-1.0, -1}, Case{-0.5, -1},
                         Case{2147483647.0, INT32_MAX}, Case{-2147483648.0, INT32_MIN}}) {
        ASSERT_TRUE(FitsLevelCode(c.value)) << c.value;
        EXPECT_EQ(LevelCodeOf(c.value), c.code) << c.value;
    }
    for (const double v :
         {1e10, -1e10, 2147483648.0, 2147483647.9999999, -2147483648.0000005, std::nan("")}) {
        EXPECT_FALSE(FitsLevelCode(v)) << v;
    }
    // The conversion is floor(v + 1e-15) without calling floor: compare on values across the whole range,
    // whole numbers and their neighbours included.
    std::mt19937_64 gen(5);
    for (int i = 0; i < 20000; ++i) {
        const double whole = static_cast<double>(static_cast<int64_t>(gen() % 4294967296ULL) - 2147483648LL);
        const double v = i % 3 == 0 ? whole : i % 3 == 1 ? std::nextafter(whole, -1e300) : whole + 0.5;
        const double floored = std::floor(v + 1e-15);
        const bool fits = floored >= -2147483648.0 && floored <= 2147483647.0;
        ASSERT_EQ(FitsLevelCode(v), fits) << v;
        if (fits) {
            ASSERT_EQ(LevelCodeOf(v), static_cast<int32_t>(floored)) << v;
        }
    }
}

TEST(AddCase, CountsFirstAppearanceOrderAndWeights) {
    for (const bool index : {false, true}) {
        OwnedStore t(2, 4, 6, index);
        EXPECT_TRUE(t.Add({2, 1}, 1.5));
        EXPECT_TRUE(t.Add({1.4, 3}, 1.0));
        EXPECT_TRUE(t.Add({2.2, 1}, 0.0)); // same cell; a zero weight still counts
        EXPECT_TRUE(t.Add({1, 1}, 2.0));
        EXPECT_EQ(t.s.NumCells, 3);
        EXPECT_EQ(t.Freqs(), (std::vector<double>{1.5, 1.0, 2.0}));
        EXPECT_EQ(t.level_count, (std::vector<int32_t>{2, 2}));
        EXPECT_EQ(t.level_codes, (std::vector<int32_t>{2, 1, 0, 0, 1, 3, 0, 0}));
        EXPECT_EQ(t.Rows(), (std::vector<float>{1, 2, 2, 1, 2, 1}));
    }
}

TEST(AddCase, RefusesTheCellOrLevelPastCapacity) {
    for (const bool index : {false, true}) {
        OwnedStore cells(1, 5, 2, index); // two cells fit, a third distinct code does not
        EXPECT_TRUE(cells.Add({1}, 1));
        EXPECT_TRUE(cells.Add({2}, 1));
        EXPECT_TRUE(cells.Add({2}, 1));
        EXPECT_FALSE(cells.Add({3}, 1));
        EXPECT_EQ(cells.s.NumCells, 3);
        EXPECT_EQ(cells.level_count[0], 2);

        OwnedStore levels(2, 2, 9, index); // factor 2 reaches its 2 levels, a third fails
        EXPECT_TRUE(levels.Add({1, 1}, 1));
        EXPECT_TRUE(levels.Add({1, 2}, 1));
        EXPECT_FALSE(levels.Add({1, 3}, 1));
        EXPECT_EQ(levels.level_count, (std::vector<int32_t>{1, 3}));
        EXPECT_EQ(levels.s.NumCells, 3);
    }
    EXPECT_TRUE(TakeErrorState());
    // A direct table sized for two levels of factor 1 refuses a third as past capacity, although
    // MaxLevels would hold it: its position would fall on another tuple's.
    OwnedStore radix(2, 5, 20, true, kCellTableLimit, {2, 5});
    EXPECT_TRUE(radix.Add({1, 1}, 1));
    EXPECT_TRUE(radix.Add({2, 4}, 1));
    EXPECT_FALSE(radix.Add({3, 1}, 1));
    EXPECT_TRUE(TakeErrorState());
}

TEST(CompleteLattice, AddsTheMissingCombinationAndOrdersIt) {
    for (const bool index : {false, true}) {
        OwnedStore t(2, 4, 6, index);
        // Codes 1, 2 of factor 1 and 1, 2, 3 of factor 2; (2, 1) never occurs. Arrival in odd order.
        for (const auto& v : std::vector<std::vector<double>>{{2, 3}, {1, 2}, {2, 2}, {1, 1}, {1, 3}}) {
            ASSERT_TRUE(t.Add(v, static_cast<double>(v[0] * 10 + v[1])));
        }
        ASSERT_TRUE(CompleteLattice(t.s));
        EXPECT_EQ(t.s.NumCells, 6);
        // Completion order: first factor fastest over level indices (factor 1: 2,1; factor 2: 3,2,1).
        EXPECT_EQ(t.Freqs(), (std::vector<double>{23, 13, 22, 12, 0, 11}));
        EXPECT_EQ(t.level_cursor, (std::vector<int32_t>{1, 1}));
        SortCells(t.s);
        EXPECT_EQ(t.Freqs(), (std::vector<double>{11, 12, 13, 0, 22, 23}));
    }
}

TEST(CompleteLattice, AcceptsExactlyMaxCellsAndRefusesOneMore) {
    for (const bool index : {false, true}) {
        OwnedStore fits(2, 3, 4, index);
        ASSERT_TRUE(fits.Add({1, 1}, 1));
        ASSERT_TRUE(fits.Add({2, 2}, 1));
        EXPECT_TRUE(CompleteLattice(fits.s));
        EXPECT_EQ(fits.s.NumCells, 4);

        OwnedStore full(2, 3, 5, index);
        for (const auto& v : std::vector<std::vector<double>>{{1, 1}, {2, 2}, {3, 3}}) {
            ASSERT_TRUE(full.Add(v, 1));
        }
        const std::vector<double> before = full.Freqs();
        EXPECT_FALSE(CompleteLattice(full.s)); // P = 9 > 5
        EXPECT_EQ(full.s.NumCells, 3);
        EXPECT_EQ(full.Freqs(), before);
    }
    TakeErrorState();
}

TEST(SortCells, ThreeWayDescendingArrivalEndsAscending) {
    for (const bool index : {false, true}) {
        OwnedStore t(3, 3, 8, index);
        for (int a = 2; a >= 1; --a) {
            for (int b = 2; b >= 1; --b) {
                for (int c = 2; c >= 1; --c) {
                    ASSERT_TRUE(t.Add({double(a), double(b), double(c)}, double(a * 100 + b * 10 + c)));
                }
            }
        }
        ASSERT_TRUE(CompleteLattice(t.s));
        SortCells(t.s);
        EXPECT_EQ(t.Freqs(), (std::vector<double>{111, 112, 121, 122, 211, 212, 221, 222}));
    }
}

TEST(CompleteLattice, StopAtTheFirstPositionReportsError21) {
    OwnedStore t(1, 3, 3, true);
    ASSERT_TRUE(t.Add({1}, 1));
    hostk::StopAtPoll(1);
    EXPECT_FALSE(CompleteLattice(t.s));
    hostk::StopAtPoll(0);
    EXPECT_TRUE(TakeErrorState());
}

//! The three ways of counting and ordering: the plain searches, and the index with its cells in a direct
//! table or in a hash.
enum class Path { Plain, CellTable, CellHash };

OwnedStore MakeStore(int32_t factors, int32_t max_levels, int32_t max_cells, Path path) {
    return {factors, max_levels, max_cells, path != Path::Plain,
            path == Path::CellHash ? 0 : kCellTableLimit};
}

struct Dimensions {
    int32_t factors, spread, max_levels, max_cells;
};

Dimensions RandomDimensions(std::mt19937& gen) {
    Dimensions d{};
    d.factors = 1 + static_cast<int32_t>(gen() % 3);
    d.spread = 1 + static_cast<int32_t>(gen() % 6);
    d.max_levels = 1 + static_cast<int32_t>(gen() % 7);
    d.max_cells = 1 + static_cast<int32_t>(gen() % 40);
    return d;
}

//! A factor value: mostly small codes (negative ones too), some past the direct level tables, and now and
//! then a value at the edges of the code conversion or of the direct tables.
double RandomValue(std::mt19937& gen, int32_t spread) {
    constexpr std::array<double, 10> kEdges{
        0.0, -0.0, 0.9999999999999999, 255.5, 255.99999999999997, 256.0, -1e-16, -2e-15, 70000.25, -3.5};
    const uint32_t pick = gen() % 16;
    if (pick == 0) {
        return kEdges[gen() % kEdges.size()];
    }
    const double small =
        static_cast<double>(static_cast<int32_t>(gen() % static_cast<uint32_t>(spread)) * 3 - 4) + 0.25;
    return pick < 4 ? small + 1000.0 : small;
}

struct Snapshot {
    bool counted;
    int failed_case;
    int32_t cells_at_failure;
    std::vector<int32_t> level_count, level_codes;
    std::vector<double> freqs;
    std::vector<float> rows;
    bool completed;
    std::vector<double> final_freqs;
    std::vector<float> final_rows;
    bool operator==(const Snapshot&) const = default;
};

//! Counts random cases into t along path, ends the count as the case pass does, then completes (possibly
//! stopped at a poll) and sorts.
Snapshot CountRandom(std::mt19937& gen, const Dimensions& d, OwnedStore& t, Path path, int64_t stop_at) {
    Snapshot r{};
    r.counted = true;
    r.failed_case = -1;
    const int cases = static_cast<int>(gen() % 60);
    for (int i = 0; i < cases && r.counted; ++i) {
        std::vector<double> v;
        for (int32_t f = 0; f < d.factors; ++f) {
            v.push_back(RandomValue(gen, d.spread));
        }
        r.counted = t.Add(v, static_cast<double>(gen() % 5) * 0.5, path == Path::Plain);
        r.failed_case = r.counted ? -1 : i;
        r.cells_at_failure = t.s.NumCells;
    }
    r.level_count = t.level_count;
    r.level_codes = t.level_codes;
    r.freqs = t.Freqs();
    r.rows = t.Rows();
    if (r.counted) {
        ForgetCountedCells(t.s);
    }
    if (r.counted && t.s.NumCells > 0) {
        hostk::StopAtPoll(stop_at);
        // The direct-table path completes and sorts in one move of the cells, the hash path in two.
        switch (path) {
        case Path::Plain:
            r.completed = CompleteLatticeReference(t.s);
            break;
        case Path::CellTable:
            r.completed = StartLattice(t.s);
            break;
        case Path::CellHash:
            r.completed = CompleteLattice(t.s);
            break;
        }
        hostk::StopAtPoll(0);
        if (r.completed) {
            switch (path) {
            case Path::Plain:
                SortCellsReference(t.s);
                break;
            case Path::CellTable:
                FinishLattice(t.s, true);
                break;
            case Path::CellHash:
                SortCells(t.s);
                break;
            }
        }
        r.final_freqs = t.Freqs();
        r.final_rows = t.Rows();
    }
    return r;
}

Snapshot RunRandom(uint32_t seed, Path path, int64_t stop_at) {
    std::mt19937 gen(seed);
    const Dimensions d = RandomDimensions(gen);
    OwnedStore t = MakeStore(d.factors, d.max_levels, d.max_cells, path);
    return CountRandom(gen, d, t, path, stop_at);
}

TEST(IndexedPaths, MatchThePlainSearchesOnRandomTables) {
    int failures = 0;
    int stops = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        const int64_t stop_at = seed % 4 == 0 ? 1 + seed % 7 : 0;
        const Snapshot plain = RunRandom(seed, Path::Plain, stop_at);
        ASSERT_EQ(plain, RunRandom(seed, Path::CellTable, stop_at)) << "seed " << seed;
        ASSERT_EQ(plain, RunRandom(seed, Path::CellHash, stop_at)) << "seed " << seed;
        failures += plain.counted ? 0 : 1;
        stops += plain.counted && !plain.completed && !plain.final_freqs.empty() ? 1 : 0;
    }
    EXPECT_GT(failures, 10); // the inputs do reach the capacities
    EXPECT_GT(stops, 10);    // and the stops land inside completion
    TakeErrorState();
}

TEST(IndexedPaths, AStoreReusedAfterCompletedAndRefusedTablesCountsLikeAFreshOne) {
    // One store serves table after table, as the driver's does within a group: what a table left in the
    // index (a completed table's work space, a refused table's entries) must not leak into the next.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 dims_gen(seed);
        const Dimensions d = RandomDimensions(dims_gen);
        for (const Path path : {Path::CellTable, Path::CellHash}) {
            OwnedStore reused = MakeStore(d.factors, d.max_levels, d.max_cells, path);
            std::mt19937 gen(seed * 7919);
            for (int table = 0; table < 6; ++table) {
                std::mt19937 again = gen;
                reused.Reset();
                const Snapshot got = CountRandom(gen, d, reused, path, 0);
                // Completion and ordering take the empty cells' sums from the work space they leave zero.
                ASSERT_TRUE(std::all_of(reused.stat_work.begin(), reused.stat_work.end(),
                                        [](double x) { return x == 0.0; }))
                    << "seed " << seed << " table " << table;
                OwnedStore fresh = MakeStore(d.factors, d.max_levels, d.max_cells, Path::Plain);
                ASSERT_EQ(CountRandom(again, d, fresh, Path::Plain, 0), got)
                    << "seed " << seed << " table " << table;
            }
        }
    }
    TakeErrorState();
}

} // namespace
} // namespace korva
