// The exact and Monte Carlo tests of independence of an R x C table (Fisher-Freeman-Halton, and the
// Pearson and likelihood-ratio statistics over the same reference set), computed by the host (EXACT_EX).
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include "korva/hostapi/host_kernel.h"
#include "korva/stats/two_way.hpp"

#include <cstdint>
#include <span>

namespace korva::stats {

//! TABULATE's options of the tests: EXACT seconds [megabytes], MONTE tables [seed].
struct ExactOptions {
    double Seconds = 5.0;     //!< time budget of the exact computation
    double Megabytes = 512.0; //!< memory budget of the exact computation
    int64_t Tables = 10000;   //!< Monte Carlo tables
    uint64_t Seed = 20011;    //!< Monte Carlo seed (SAMPLE's default seed)
};

enum class ExactMethod : int32_t { Exact = 0, MonteCarlo = 1 };

//! What the host answered.
enum class ExactStatus : int32_t { Answered = 0, NotWhole = 1, TooLarge = 2, Stopped = 3 };

struct ExactTestsResult {
    ExactStatus status = ExactStatus::Answered;
    ExactTestRecord record{};
    //! Some p-value is a Monte Carlo estimate.
    bool monte_carlo() const { return record.outcome != 0; }
    //! p-value c (0 Fisher-Freeman-Halton, 1 Pearson, 2 likelihood ratio) is a Monte Carlo estimate.
    bool estimated(std::size_t c) const { return record.estimated[c] != 0; }
};

//! The tests of t. counts: R x C doubles of work space (the counts are copied there for the host).
ExactTestsResult ExactTests(const TwoWayTable& t, ExactMethod method, const ExactOptions& options,
                            std::span<double> counts);

//! The messages after the rows: why there is no answer, or the Monte Carlo run and its intervals (and,
//! past the budget, which limit was passed). decimals: of the intervals' limits.
void ExactMessages(const ExactTestsResult& r, const ExactOptions& options, int32_t decimals);

} // namespace korva::stats
