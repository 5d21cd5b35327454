// The logarithms of the shares of whole counts: a table of small counts holds few distinct values, so
// ln(x / d) (and x / d ln(x / d)) of each is formed once for the divisor d (the table's total, a row's or
// a column's) and read after. Other values are computed each time; either way the value is the one the
// expression gives.
//
// Owner: statistics. Callers: the cell sweeps and the directional measures.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace korva::stats {

class CountLogs {
  public:
    //! Whole counts below this have their logarithms kept.
    static constexpr int32_t kKept = 256;

    //! Starts a divisor: the values kept so far are forgotten.
    void Start(double d) {
        d_ = d;
        ++divisor_;
    }
    //! ln(x / d) of a positive x.
    double Log(double x) {
        const int32_t k = Kept(x);
        return k < 0 ? std::log(x / d_) : Entry(k).log;
    }
    //! (x / d) ln(x / d) of a positive x.
    double Term(double x) {
        const int32_t k = Kept(x);
        return k < 0 ? (x / d_) * std::log(x / d_) : Entry(k).term;
    }

  private:
    struct Slot {
        double log = 0.0;
        double term = 0.0;
        int32_t divisor = 0;
    };
    //! x as a whole count below kKept, or -1.
    static int32_t Kept(double x) {
        if (!(x >= 0.0 && x < static_cast<double>(kKept))) {
            return -1;
        }
        const auto k = static_cast<int32_t>(x);
        return static_cast<double>(k) == x ? k : -1;
    }
    const Slot& Entry(int32_t k) {
        Slot& e = kept_[static_cast<std::size_t>(k)];
        if (e.divisor != divisor_) {
            const double x = k;
            e.log = std::log(x / d_);
            e.term = (x / d_) * std::log(x / d_);
            e.divisor = divisor_;
        }
        return e;
    }
    double d_ = 0.0;
    int32_t divisor_ = 0;
    std::array<Slot, kKept> kept_{};
};

} // namespace korva::stats
