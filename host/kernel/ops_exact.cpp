// Exported host operation of the exact tests: EXACT_EX. It checks the table and runs the network
// algorithm within the budget, or the Monte Carlo draws (asked for, or past the budget). It catches its
// own exceptions (a failed allocation is reported as a table past the budget's memory).
#include "exact/monte_carlo.hpp"
#include "exact/network.hpp"
#include "exact/table.hpp"
#include "hostkernel/ops.h"

#include <chrono>
#include <cmath>
#include <new>

namespace {

namespace ex = hostk::exact;

// Computes p-values for a table of counts, exactly or by random draws, and writes them with their
// bounds into the caller's record. EXACT_EX checks pointers, Answer checks the table and picks the
// method, and Exact hands back to the draws when time or memory runs out. The return code says
// whether there is an answer; the record's outcome says how it was reached.
constexpr int32_t kAnswered = 0;
constexpr int32_t kNotWhole = 1;
constexpr int32_t kTooLarge = 2;
constexpr int32_t kStopped = 3;

// Stored in the record's outcome; kExact is also the method value that asks for the exact test.
constexpr int32_t kExact = 0;
constexpr int32_t kMonteCarloAsked = 1;
constexpr int32_t kPastTime = 2;
constexpr int32_t kPastMemory = 3;

ex::Budget BudgetOf(const ExactTestRecord& r) {
    ex::Budget b;
    // Zero, negative or non-finite seconds give a deadline of now. The cap of 1.0e6 keeps the
    // conversion to clock ticks from overflowing.
    const double seconds = std::isfinite(r.seconds) && r.seconds > 0.0 ? std::min(r.seconds, 1.0e6) : 0.0;
    b.deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    const double mb = std::isfinite(r.megabytes) && r.megabytes > 0.0 ? std::min(r.megabytes, 1.0e9) : 0.0;
    b.bytes = static_cast<std::size_t>(mb * 1024.0 * 1024.0);
    return b;
}

//! The exact p-values into r; the outcome that ended them otherwise.
ex::Outcome Exact(const ex::WholeTable& t, const std::vector<double>& lnfact, ExactTestRecord& r) {
    // Made once, so the criteria share one deadline instead of getting the full time each.
    const ex::Budget budget = BudgetOf(r);
    for (int32_t c = 0; c < ex::kCriteria; ++c) {
        ex::NetworkAnswer a;
        try {
            a = ex::NetworkPValue(t, static_cast<ex::Criterion>(c), lnfact, budget);
        } catch (const std::bad_alloc&) {
            a.outcome = ex::Outcome::OverMemory;
        }
        if (a.outcome != ex::Outcome::Done) {
            return a.outcome;
        }
        // An exact p-value has no sampling error, so both bounds equal it.
        r.p[c] = a.p;
        r.lower[c] = a.p;
        r.upper[c] = a.p;
    }
    return ex::Outcome::Done;
}

int32_t Answer(const double* counts, int32_t R, int32_t C, ExactTestRecord& r) {
    ex::WholeTable t;
    switch (ex::MakeWholeTable(counts, R, C, t)) {
    case ex::TableCheck::NotWhole:
        return kNotWhole;
    case ex::TableCheck::TooLarge:
        return kTooLarge;
    case ex::TableCheck::Whole:
        break;
    }
    const std::vector<double> lnfact = ex::LogFactorials(t.N);
    r.drawn = 0;
    // Past the budget the switch breaks and falls through to the draws, which overwrite p-values
    // already stored by Exact. A stop returns at once.
    if (r.method == kExact) {
        switch (Exact(t, lnfact, r)) {
        case ex::Outcome::Done:
            r.outcome = kExact;
            return kAnswered;
        case ex::Outcome::Stopped:
            return kStopped;
        case ex::Outcome::OverTime:
            r.outcome = kPastTime;
            break;
        case ex::Outcome::OverMemory:
            r.outcome = kPastMemory;
            break;
        }
    } else {
        r.outcome = kMonteCarloAsked;
    }
    const ex::MonteCarloAnswer a = ex::MonteCarlo(t, lnfact, r.tables, r.seed, r.threads);
    if (a.stopped) {
        return kStopped;
    }
    r.drawn = a.tables;
    for (std::size_t c = 0; c < ex::kCriteria; ++c) {
        r.p[c] = a.p[c];
        r.lower[c] = a.lower[c];
        r.upper[c] = a.upper[c];
    }
    return kAnswered;
}

} // namespace

extern "C" {

int32_t EXACT_EX(const double* counts, const int32_t* rows, const int32_t* columns, ExactTestRecord* record) {
    if (counts == nullptr || rows == nullptr || columns == nullptr || record == nullptr) {
        return kNotWhole;
    }
    try {
        return Answer(counts, *rows, *columns, *record);
    } catch (...) {
        // No exception may cross the C boundary; any that gets here is answered as a table too
        // large.
        return kTooLarge;
    }
}

} // extern "C"
