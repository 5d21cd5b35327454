// The order of the cases by BY variables (group_order.hpp).
#include "data/group_order.hpp"

#include "data/column_forms.hpp"
#include "missing.hpp"
#include "runtime/threads.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <type_traits>
#include <unordered_map>

namespace hostk::data {

namespace {

constexpr std::size_t kLeastThreadRows = std::size_t{1} << 16;
//! The counts of all threads' ranges together.
constexpr std::size_t kMostSortBytes = std::size_t{64} << 20;

//! x before y in group order: numbers ascending, the missing value after every number.
bool ValueBefore(double x, double y) {
    if (IsMissing(x) || IsMissing(y)) {
        return !IsMissing(x) && IsMissing(y);
    }
    return x < y;
}

//! Dense ranks of one column's values: equal values share a rank, and ranks follow group order.
class Ranks {
  public:
    Ranks(const Column& c, std::size_t rows, std::size_t hashed_limit) {
        if (c.is_string) {
            codes_ = &c.codes;
            text_count_ = static_cast<uint32_t>(c.texts.size());
            count_ = text_count_ + 1;
            return;
        }
        switch (c.numbers.kind()) {
        case NumericColumn::Kind::I8:
            bytes_ = static_cast<const int8_t*>(c.numbers.raw());
            RankStoredValues<int8_t>(c.numbers);
            return;
        case NumericColumn::Kind::I16:
            shorts_ = static_cast<const int16_t*>(c.numbers.raw());
            RankStoredValues<int16_t>(c.numbers);
            return;
        case NumericColumn::Kind::I32:
        case NumericColumn::Kind::F64:
            break;
        }
        RankRows(c.numbers, rows, hashed_limit);
    }

    uint32_t Count() const { return count_; }

    uint32_t At(std::size_t row) const {
        if (bytes_ != nullptr) {
            return table_[static_cast<uint8_t>(bytes_[row])];
        }
        if (shorts_ != nullptr) {
            return table_[static_cast<uint16_t>(shorts_[row])];
        }
        if (codes_ != nullptr) {
            const int32_t code = (*codes_)[row];
            return code == 0 ? text_count_ : static_cast<uint32_t>(code - 1); // missing last
        }
        return rows_[row];
    }

  private:
    //! A one- or two-byte column: the rank of each of its possible stored integers.
    template <class I> void RankStoredValues(const NumericColumn& numbers) {
        using U = std::make_unsigned_t<I>;
        constexpr std::size_t kValues = std::size_t{1} << (8 * sizeof(I));
        std::vector<double> values(kValues);
        for (std::size_t u = 0; u < kValues; ++u) {
            const auto stored = static_cast<I>(static_cast<U>(u));
            values[u] = stored == std::numeric_limits<I>::min()
                            ? kMissing
                            : static_cast<double>(stored) / numbers.divisor();
        }
        AssignRanks(values, table_);
    }

    //! Any other column: the rank of every row, from its distinct values.
    void RankRows(const NumericColumn& numbers, std::size_t rows, std::size_t hashed_limit) {
        std::vector<double> distinct;
        std::unordered_map<double, uint32_t> index;
        rows_.resize(rows);
        bool hashed = true;
        double last = 0.0;
        uint32_t last_id = 0;
        for (std::size_t r = 0; r < rows && hashed; ++r) {
            const double x = numbers[r] == 0.0 ? 0.0 : numbers[r]; // -0 is 0
            if (r > 0 && x == last) {
                rows_[r] = last_id; // runs of one value are common in sorted or grouped files
                continue;
            }
            auto [it, inserted] = index.emplace(x, static_cast<uint32_t>(distinct.size()));
            if (inserted) {
                distinct.push_back(x);
                hashed = distinct.size() <= hashed_limit;
            }
            rows_[r] = it->second;
            last = x;
            last_id = it->second;
        }
        if (hashed) {
            std::vector<uint32_t> rank_of;
            AssignRanks(distinct, rank_of);
            for (uint32_t& r : rows_) {
                r = rank_of[r];
            }
            return;
        }
        // Many distinct values: sort them, then find each row's value among them.
        distinct.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            distinct[r] = numbers[r] == 0.0 ? 0.0 : numbers[r];
        }
        std::sort(distinct.begin(), distinct.end(), ValueBefore);
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (std::size_t r = 0; r < rows; ++r) {
            const double x = numbers[r] == 0.0 ? 0.0 : numbers[r];
            rows_[r] = static_cast<uint32_t>(
                std::lower_bound(distinct.begin(), distinct.end(), x, ValueBefore) - distinct.begin());
        }
        count_ = static_cast<uint32_t>(distinct.size());
    }

    //! rank[i]: the dense rank of values[i] among the values.
    void AssignRanks(const std::vector<double>& values, std::vector<uint32_t>& rank) {
        std::vector<uint32_t> by_value(values.size());
        std::iota(by_value.begin(), by_value.end(), 0U);
        std::sort(by_value.begin(), by_value.end(),
                  [&](uint32_t a, uint32_t b) { return ValueBefore(values[a], values[b]); });
        rank.assign(values.size(), 0);
        uint32_t next = 0;
        for (std::size_t i = 0; i < by_value.size(); ++i) {
            if (i > 0 && values[by_value[i]] != values[by_value[i - 1]]) {
                ++next;
            }
            rank[by_value[i]] = next;
        }
        count_ = values.empty() ? 0 : next + 1;
    }

    const int8_t* bytes_ = nullptr;
    const int16_t* shorts_ = nullptr;
    const ChunkedArray<int32_t>* codes_ = nullptr;
    uint32_t text_count_ = 0;
    uint32_t count_ = 0;
    std::vector<uint32_t> table_; // by stored integer
    std::vector<uint32_t> rows_;  // by row
};

//! Group starts of an order: where any column's rank changes.
std::vector<std::size_t> GroupStarts(const std::vector<int32_t>& order, const std::vector<Ranks>& ranks) {
    std::vector<std::size_t> starts = {0};
    for (std::size_t p = 1; p < order.size(); ++p) {
        const auto a = static_cast<std::size_t>(order[p - 1]);
        const auto b = static_cast<std::size_t>(order[p]);
        for (const Ranks& r : ranks) {
            if (r.At(a) != r.At(b)) {
                starts.push_back(p);
                break;
            }
        }
    }
    starts.push_back(order.size());
    return starts;
}

} // namespace

//! The common case: the ranks of all columns together (mixed radix, the first column most significant)
//! take few values, so one stable counting sort by the combined key orders the rows, read in file
//! order, and its histogram gives the group starts. The rows are split into one contiguous range per
//! thread: each thread counts its range's keys, and a key's rows of one range go after those of the
//! ranges before it, so the order is the sequential sort's on any number of threads.
GroupOrder OrderByCombinedKey(const std::vector<Ranks>& ranks, std::size_t rows, std::size_t keys,
                              unsigned threads) {
    auto key = [&](std::size_t row) {
        std::size_t k = 0;
        for (const Ranks& r : ranks) {
            k = k * r.Count() + r.At(row);
        }
        return k;
    };
    const std::size_t ranges =
        std::clamp<std::size_t>(std::min<std::size_t>(threads, kMostSortBytes / (keys * 8)), 1, threads);
    // next[t][k]: the count of key k in range t, then the next free position of its rows.
    std::vector<std::vector<std::size_t>> next(ranges);
    auto range = [&](std::size_t t) { return std::pair{rows * t / ranges, rows * (t + 1) / ranges}; };
    ParallelFor(ranges, threads, [&](std::size_t t) {
        next[t].assign(keys, 0);
        const auto [begin, end] = range(t);
        for (std::size_t row = begin; row < end; ++row) {
            ++next[t][key(row)];
        }
        return true;
    });
    GroupOrder g;
    g.group_start = {0};
    std::size_t at = 0;
    for (std::size_t k = 0; k < keys; ++k) {
        const std::size_t key_start = at;
        for (std::vector<std::size_t>& n : next) {
            const std::size_t count = n[k];
            n[k] = at;
            at += count;
        }
        if (at != key_start && key_start != 0) {
            g.group_start.push_back(key_start);
        }
    }
    g.group_start.push_back(rows);
    g.order.resize(rows);
    ParallelFor(ranges, threads, [&](std::size_t t) {
        const auto [begin, end] = range(t);
        for (std::size_t row = begin; row < end; ++row) {
            g.order[next[t][key(row)]++] = static_cast<int32_t>(row);
        }
        return true;
    });
    return g;
}

GroupOrder OrderByColumns(const std::vector<const Column*>& columns, std::size_t rows,
                          std::size_t hashed_limit, std::size_t combined_limit, unsigned threads) {
    std::vector<Ranks> ranks;
    ranks.reserve(columns.size());
    for (const Column* c : columns) {
        ranks.emplace_back(*c, rows, hashed_limit);
    }
    std::size_t keys = 1;
    for (const Ranks& r : ranks) {
        keys = r.Count() == 0 || keys > combined_limit / r.Count() ? combined_limit + 1 : keys * r.Count();
    }
    if (keys <= combined_limit) {
        // Threads asked for by number take part however few the rows (the tests).
        const unsigned t =
            threads != 0
                ? threads
                : static_cast<unsigned>(std::clamp<std::size_t>(rows / kLeastThreadRows, 1, UsableThreads()));
        return OrderByCombinedKey(ranks, rows, keys, t);
    }
    GroupOrder g;
    g.order.resize(rows);
    std::iota(g.order.begin(), g.order.end(), 0);
    std::vector<int32_t> sorted(rows);
    std::vector<std::size_t> next;
    // Least significant first: each stable counting sort keeps the order of the ones before it.
    for (auto r = ranks.rbegin(); r != ranks.rend(); ++r) {
        next.assign(static_cast<std::size_t>(r->Count()) + 1, 0);
        for (int32_t row : g.order) {
            ++next[r->At(static_cast<std::size_t>(row)) + 1];
        }
        std::partial_sum(next.begin(), next.end(), next.begin());
        for (int32_t row : g.order) {
            sorted[next[r->At(static_cast<std::size_t>(row))]++] = row;
        }
        g.order.swap(sorted);
    }
    g.group_start = GroupStarts(g.order, ranks);
    return g;
}

GroupOrder OrderByColumnsReference(const std::vector<const Column*>& columns, std::size_t rows) {
    GroupOrder g;
    g.order.resize(rows);
    std::iota(g.order.begin(), g.order.end(), 0);
    // -1: a before b, 0: equal, 1: after. Missing values sort last.
    auto compare = [&](int32_t a, int32_t b) {
        for (const Column* c : columns) {
            auto ra = static_cast<std::size_t>(a);
            auto rb = static_cast<std::size_t>(b);
            if (c->is_string) {
                uint32_t x = static_cast<uint32_t>(c->codes[ra] - 1); // missing (0) becomes the largest
                uint32_t y = static_cast<uint32_t>(c->codes[rb] - 1);
                if (x != y) {
                    return x < y ? -1 : 1;
                }
            } else {
                double x = c->numbers[ra];
                double y = c->numbers[rb];
                if (x != y) {
                    return ValueBefore(x, y) ? -1 : 1;
                }
            }
        }
        return 0;
    };
    std::stable_sort(g.order.begin(), g.order.end(), [&](int32_t a, int32_t b) { return compare(a, b) < 0; });
    g.group_start = {0};
    for (std::size_t p = 1; p < rows; ++p) {
        if (compare(g.order[p - 1], g.order[p]) != 0) {
            g.group_start.push_back(p);
        }
    }
    g.group_start.push_back(rows);
    return g;
}

} // namespace hostk::data
