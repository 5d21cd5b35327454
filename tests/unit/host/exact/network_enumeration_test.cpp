// The network's p-values against a plain enumeration of every table with the observed margins, on seeded
// small tables of every shape the network treats differently: two columns (settled at the root), rows
// with equal totals (enumerated once and counted), more rows than columns (turned), and the paths settled
// by the relaxed bounds, by a binary search over a node's completions and by one walk over them; and the
// same p-values, bit for bit, with every stage expanded on 2 and 8 threads.
#include "exact/network.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

namespace ex = hostk::exact;

//! Visits every table with t's margins, cell by cell in row order, summing the probability of those
//! whose score reaches the ordering's threshold.
class Enumeration {
  public:
    Enumeration(const ex::WholeTable& t, const ex::Ordering& o, const std::vector<double>& lnfact)
        : t_(t), o_(o), lnf_(lnfact), x_(t), row_(t.row), col_(t.col) {
        base_ = -lnf_[static_cast<std::size_t>(t.N)];
        for (const int64_t r : t.row) {
            base_ += lnf_[static_cast<std::size_t>(r)];
        }
        for (const int64_t c : t.col) {
            base_ += lnf_[static_cast<std::size_t>(c)];
        }
    }

    double P() {
        p_ = 0.0;
        Cell(0, 0);
        return p_;
    }

  private:
    void Cell(int32_t i, int32_t j) {
        if (i == t_.R - 1) { // the last row is forced
            double log_p = base_;
            for (int32_t c = 0; c < t_.C; ++c) {
                Set(i, c, col_[static_cast<std::size_t>(c)]);
            }
            for (const int64_t x : x_.cells) {
                log_p -= lnf_[static_cast<std::size_t>(x)];
            }
            if (ex::Score(x_, o_) >= o_.threshold) {
                p_ += std::exp(log_p);
            }
            return;
        }
        auto& r = row_[static_cast<std::size_t>(i)];
        auto& c = col_[static_cast<std::size_t>(j)];
        if (j == t_.C - 1) { // the last cell of a row is forced
            if (r > c) {
                return;
            }
            const int64_t v = r;
            Set(i, j, v);
            c -= v;
            r = 0;
            Cell(i + 1, 0);
            r = v;
            c += v;
            return;
        }
        for (int64_t v = 0; v <= std::min(r, c); ++v) {
            Set(i, j, v);
            r -= v;
            c -= v;
            Cell(i, j + 1);
            r += v;
            c += v;
        }
    }
    void Set(int32_t i, int32_t j, int64_t v) {
        x_.cells[static_cast<std::size_t>(i) * static_cast<std::size_t>(t_.C) + static_cast<std::size_t>(j)] =
            v;
    }

    const ex::WholeTable& t_;
    const ex::Ordering& o_;
    const std::vector<double>& lnf_;
    ex::WholeTable x_;
    std::vector<int64_t> row_;
    std::vector<int64_t> col_;
    double base_ = 0.0;
    double p_ = 0.0;
};

TEST(ExactNetwork, AgreesWithAnEnumerationOfEveryTable) {
    struct Shape {
        int32_t R, C, N;
        bool equal_rows; //!< every row the same total
    } shapes[] = {{2, 2, 12, false}, {2, 5, 30, false}, {3, 2, 20, false}, {3, 3, 24, false},
                  {3, 4, 20, false}, {3, 4, 18, true},  {4, 3, 16, false}, {3, 5, 16, false},
                  {4, 4, 14, true},  {4, 4, 13, false}, {5, 3, 12, false}, {2, 4, 40, true}};
    std::mt19937_64 rng(27);
    for (const Shape& s : shapes) {
        for (int32_t draw = 0; draw < 3; ++draw) {
            std::vector<double> cells(static_cast<std::size_t>(s.R) * static_cast<std::size_t>(s.C), 0.0);
            // Cells drawn with an uneven weight, so that the tables are neither uniform nor empty.
            std::vector<double> w(cells.size());
            for (std::size_t k = 0; k < w.size(); ++k) {
                w[k] = 0.3 + static_cast<double>(rng() % 100) / 25.0;
            }
            if (s.equal_rows) {
                const int32_t per = s.N / s.R;
                for (int32_t i = 0; i < s.R; ++i) {
                    std::discrete_distribution<int32_t> pick(w.begin() + i * s.C, w.begin() + (i + 1) * s.C);
                    for (int32_t n = 0; n < per; ++n) {
                        cells[static_cast<std::size_t>(i * s.C + pick(rng))] += 1.0;
                    }
                }
            } else {
                std::discrete_distribution<int32_t> pick(w.begin(), w.end());
                for (int32_t n = 0; n < s.N; ++n) {
                    cells[static_cast<std::size_t>(pick(rng))] += 1.0;
                }
            }
            ex::WholeTable t;
            ASSERT_EQ(ex::MakeWholeTable(cells.data(), s.R, s.C, t), ex::TableCheck::Whole);
            const std::vector<double> lnfact = ex::LogFactorials(t.N);
            for (int32_t c = 0; c < ex::kCriteria; ++c) {
                const auto criterion = static_cast<ex::Criterion>(c);
                const double want = Enumeration(t, ex::MakeOrdering(t, criterion, lnfact), lnfact).P();
                const ex::NetworkAnswer a = ex::NetworkPValue(t, criterion, lnfact, ex::Budget{});
                ASSERT_EQ(a.outcome, ex::Outcome::Done);
                EXPECT_NEAR(a.p, std::min(want, 1.0), 1e-9 * want)
                    << s.R << " x " << s.C << " draw " << draw << " criterion " << c;
                for (const int32_t threads : {2, 8}) {
                    ex::Budget on_threads;
                    on_threads.threads = threads;
                    on_threads.vectors_for_threads = 0.0;
                    const ex::NetworkAnswer b = ex::NetworkPValue(t, criterion, lnfact, on_threads);
                    ASSERT_EQ(b.outcome, ex::Outcome::Done);
                    EXPECT_EQ(b.p, a.p) << s.R << " x " << s.C << " draw " << draw << " criterion " << c
                                        << ", " << threads << " threads";
                }
            }
        }
    }
}

} // namespace
