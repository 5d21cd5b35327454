// Exported host operation of the exact tests: EXACT_EX. It checks the table and runs the network
// algorithm within the budget, or the Monte Carlo draws: asked for, or for the p-values whose exact
// computation passed the budget. A failed allocation in the network is taken as a table past the memory
// budget; any other failure goes through the operations' guard (ops/guard.hpp).
#include "exact/monte_carlo.hpp"
#include "exact/network.hpp"
#include "exact/table.hpp"
#include "exact/tasks.hpp"
#include "hostkernel/ops.h"
#include "ops/guard.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <new>

namespace {

namespace ex = hostk::exact;

constexpr int32_t kAnswered = 0;
constexpr int32_t kNotWhole = 1;
constexpr int32_t kTooLarge = 2;
constexpr int32_t kStopped = 3;

constexpr int32_t kExact = 0;
constexpr int32_t kMonteCarloAsked = 1;
constexpr int32_t kPastTime = 2;
constexpr int32_t kPastMemory = 3;

ex::Budget BudgetOf(const ExactTestRecord& r) {
    ex::Budget b;
    const double seconds = std::isfinite(r.seconds) && r.seconds > 0.0 ? std::min(r.seconds, 1.0e6) : 0.0;
    b.deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    const double mb = std::isfinite(r.megabytes) && r.megabytes > 0.0 ? std::min(r.megabytes, 1.0e9) : 0.0;
    b.bytes = static_cast<std::size_t>(mb * 1024.0 * 1024.0);
    return b;
}

//! The exact p-values, the three orderings at once on threads of their own, each with a third of the
//! memory budget.
std::array<ex::NetworkAnswer, ex::kCriteria> Exact(const ex::WholeTable& t, const std::vector<double>& lnfact,
                                                   const ExactTestRecord& r) {
    ex::Budget budget = BudgetOf(r);
    budget.bytes /= ex::kCriteria;
    budget.threads = r.threads > 0 ? r.threads : ex::ProcessCpus();
    std::array<ex::NetworkAnswer, ex::kCriteria> answers;
    ex::RunTasks(ex::kCriteria, ex::kCriteria, [&](int64_t c, int32_t /*worker*/) {
        ex::NetworkAnswer& a = answers[static_cast<std::size_t>(c)];
        try {
            a = ex::NetworkPValue(t, static_cast<ex::Criterion>(c), lnfact, budget);
        } catch (const std::bad_alloc&) {
            a.outcome = ex::Outcome::OverMemory;
        }
    });
    return answers;
}

bool Any(const std::array<ex::NetworkAnswer, ex::kCriteria>& answers, ex::Outcome o) {
    return std::any_of(answers.begin(), answers.end(),
                       [o](const ex::NetworkAnswer& a) { return a.outcome == o; });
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
    std::array<ex::NetworkAnswer, ex::kCriteria> exact{};
    for (ex::NetworkAnswer& e : exact) {
        e.outcome = ex::Outcome::OverTime;
    }
    r.outcome = kMonteCarloAsked;
    if (r.method == kExact) {
        exact = Exact(t, lnfact, r);
        if (Any(exact, ex::Outcome::Stopped)) {
            return kStopped;
        }
        for (std::size_t c = 0; c < ex::kCriteria; ++c) {
            r.estimated[c] = exact[c].outcome == ex::Outcome::Done ? 0 : 1;
            r.p[c] = r.lower[c] = r.upper[c] = exact[c].p;
        }
        if (!Any(exact, ex::Outcome::OverTime) && !Any(exact, ex::Outcome::OverMemory)) {
            r.outcome = kExact;
            return kAnswered;
        }
        r.outcome = Any(exact, ex::Outcome::OverTime) ? kPastTime : kPastMemory;
    }
    const ex::MonteCarloAnswer a = ex::MonteCarlo(t, lnfact, r.tables, r.seed, r.threads);
    if (a.stopped) {
        return kStopped;
    }
    r.drawn = a.tables;
    for (std::size_t c = 0; c < ex::kCriteria; ++c) {
        if (exact[c].outcome != ex::Outcome::Done) {
            r.estimated[c] = 1;
            r.p[c] = a.p[c];
            r.lower[c] = a.lower[c];
            r.upper[c] = a.upper[c];
        }
    }
    return kAnswered;
}

} // namespace

extern "C" {

int32_t EXACT_EX(const double* counts, const int32_t* rows, const int32_t* columns, ExactTestRecord* record) {
    if (counts == nullptr || rows == nullptr || columns == nullptr || record == nullptr) {
        return kNotWhole;
    }
    return hostk::ops::Guarded(kTooLarge, [&] { return Answer(counts, *rows, *columns, *record); });
}

} // extern "C"
