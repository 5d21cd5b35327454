// The order of cases by BY variables: the counting sort over ranks gives the stable comparison sort's
// order and group starts, for every column form, missing values, -0 and many distinct values.
#include "data/group_order.hpp"
#include "missing.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace hostk::data {
namespace {

// Checks OrderByColumns against OrderByColumnsReference on columns drawn from fixed seeds, so a
// failure repeats with the same data. Compact packs integers into a column and Make gathers five
// differently stored columns; ExpectSame then compares both the row order and the group starts for
// each limit and thread count. The sort receives pointers to columns, so their owner has to
// outlive each call.
template <class I> Column Compact(NumericColumn::Kind kind, int scale, const std::vector<I>& values) {
    auto bytes = std::make_unique<unsigned char[]>(values.size() * sizeof(I));
    std::memcpy(bytes.get(), values.data(), values.size() * sizeof(I));
    Column c;
    // The last argument counts values, not bytes: 3000 int16_t values fill 6000 bytes but are
    // passed as 3000.
    c.numbers.Install(kind, scale, std::move(bytes), values.size());
    return c;
}

struct Columns {
    std::vector<Column> all;
    std::size_t rows;
};

// Each column draws from a few values, so ties are plentiful and an unstable sort would show up.
Columns Make(std::size_t rows, uint32_t seed) {
    std::mt19937 gen(seed);
    auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    std::vector<int8_t> bytes(rows);
    std::vector<int16_t> shorts(rows);
    std::vector<int32_t> ints(rows);
    Columns c{{}, rows};
    Column pushed;
    Column text;
    text.is_string = true;
    text.texts = {"a", "b", "c"};
    // -0.0 and 0.0 compare equal but differ in their bits, so ranking by bit pattern would split
    // one group in two.
    const double doubles[] = {-0.0, 0.0, 2.5, -1e300, kMissing, 7.0};
    for (std::size_t r = 0; r < rows; ++r) {
        bytes[r] = static_cast<int8_t>(pick(5) == 0 ? INT8_MIN : pick(7) - 3);
        shorts[r] = static_cast<int16_t>(pick(6) == 0 ? INT16_MIN : pick(300) - 150);
        ints[r] = pick(4) == 0 ? INT32_MIN : pick(5) * 100000;
        pushed.numbers.push_back(doubles[pick(6)]);
        text.codes.push_back(pick(4));
    }
    c.all.push_back(Compact(NumericColumn::Kind::I8, 0, bytes));
    c.all.push_back(Compact(NumericColumn::Kind::I16, 1, shorts));
    c.all.push_back(Compact(NumericColumn::Kind::I32, 2, ints));
    c.all.push_back(std::move(pushed));
    c.all.push_back(std::move(text));
    return c;
}

//! Both ways of the counting sort (one combined key, on 1 to 8 threads; one pass per column) against the
//! reference.
void ExpectSame(const std::vector<const Column*>& by, std::size_t rows, std::size_t hashed_limit) {
    const GroupOrder plain = OrderByColumnsReference(by, rows);
    // A limit of 0 leaves no room for a combined key, which forces the pass per column.
    for (std::size_t combined_limit : {std::size_t{1} << 22, std::size_t{0}}) {
        for (unsigned threads : {1U, 3U, 8U}) {
            const GroupOrder fast = OrderByColumns(by, rows, hashed_limit, combined_limit, threads);
            EXPECT_EQ(fast.order, plain.order) << "combined key limit " << combined_limit << ", " << threads;
            EXPECT_EQ(fast.group_start, plain.group_start) << "combined key limit " << combined_limit;
        }
    }
}

TEST(GroupOrder, CountingSortGivesTheStableSortsOrder) {
    const Columns c = Make(3000, 5);
    const std::vector<std::vector<std::size_t>> choices = {{0}, {1},    {2},       {3},
                                                           {4}, {3, 0}, {4, 1, 2}, {0, 1, 2, 3, 4}};
    for (const auto& choice : choices) {
        std::vector<const Column*> by;
        for (std::size_t i : choice) {
            by.push_back(&c.all[i]);
        }
        // Even the text column, with codes 0 to 3, has more than 2 distinct values, so the small
        // limit is exceeded for each choice.
        for (std::size_t limit : {std::size_t{1} << 20, std::size_t{2}}) { // hashed ranks, sorted ranks
            SCOPED_TRACE(::testing::Message()
                         << "columns " << choice.size() << " first " << choice[0] << " limit " << limit);
            ExpectSame(by, c.rows, limit);
        }
    }
}

TEST(GroupOrder, ManyDistinctValuesAndEdges) {
    Column ids;
    std::mt19937 gen(9);
    for (int r = 0; r < 5000; ++r) {
        // 5000 draws from 4000 possible values, -2000.5 to 1998.5, must repeat some, so stability
        // is tested here too.
        ids.numbers.push_back(static_cast<double>(gen() % 4000) - 2000.5);
    }
    ExpectSame({&ids}, 5000, 100);
    ExpectSame({&ids}, 5000, std::size_t{1} << 20);
    // One row; equal rows keep their file order.
    Column same;
    for (int r = 0; r < 4; ++r) {
        same.numbers.push_back(1.0);
    }
    EXPECT_EQ(OrderByColumns({&same}, 4).order, (std::vector<int32_t>{0, 1, 2, 3}));
    // group_start ends with the row count: one group of four rows gives 0 and 4.
    EXPECT_EQ(OrderByColumns({&same}, 4).group_start, (std::vector<std::size_t>{0, 4}));
    // The row count passed, not the column's length of four, bounds the sort.
    EXPECT_EQ(OrderByColumns({&same}, 1).group_start, (std::vector<std::size_t>{0, 1}));
}

} // namespace
} // namespace hostk::data
