// The exact and Monte Carlo tests (see exact_tests.hpp).
#include "korva/stats/exact_tests.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/stats/table_heading.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace korva::stats {

namespace {

constexpr int32_t kMsgMonteCarloRun = 210;   // tables drawn and the seed
constexpr int32_t kMsgIntervalFisher = 211;  // 99% interval of the Fisher-Freeman-Halton estimate
constexpr int32_t kMsgIntervalPearson = 212; // of the Pearson estimate
constexpr int32_t kMsgIntervalLikelihood = 213;
constexpr int32_t kMsgPastTime = 214;   // the exact tests would take longer than the budget
constexpr int32_t kMsgPastMemory = 215; // would need more memory than the budget
constexpr int32_t kMsgNotWhole = 216;   // the counts are not whole numbers
constexpr int32_t kMsgTooLarge = 217;   // the total is beyond what the tests take

constexpr int32_t kOutcomePastTime = 2;
constexpr int32_t kOutcomePastMemory = 3;

constexpr std::size_t kField = 12;
constexpr std::size_t kNextField = 13;

// Writes value as kField characters at field and ends the field with a NUL.
void Field(double value, int32_t decimals, char* field) {
    host::HOLL_EX(value, static_cast<int32_t>(kField), decimals, field);
    field[kField] = '\0';
}

// Appends the whole number v and a blank at *at, up to end (which stays free for the NUL). Formatted by
// snprintf: std::to_chars's templates would be exported from the module in unoptimised builds.
void Whole(uint64_t v, char*& at, char* end) {
    const int n = std::snprintf(at, static_cast<std::size_t>(end - at) + 1, "%llu ",
                                static_cast<unsigned long long>(v));
    at += std::clamp<std::ptrdiff_t>(n, 0, end - at);
}

} // namespace

ExactTestsResult ExactTests(const TwoWayTable& t, ExactMethod method, const ExactOptions& options,
                            std::span<double> counts) {
    ExactTestsResult r;
    for (int32_t i = 1; i <= t.R; ++i) {
        for (int32_t j = 1; j <= t.C; ++j) {
            counts[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(t.C) +
                   static_cast<std::size_t>(j - 1)] = t.x(i, j);
        }
    }
    r.record.method = static_cast<int32_t>(method);
    r.record.threads = 0;
    r.record.tables = options.Tables;
    r.record.seed = options.Seed;
    r.record.seconds = options.Seconds;
    r.record.megabytes = options.Megabytes;
    r.status = static_cast<ExactStatus>(host::EXACT_EX(counts.data(), t.R, t.C, r.record));
    return r;
}

void ExactMessages(const ExactTestsResult& r, const ExactOptions& options, int32_t decimals) {
    if (r.status == ExactStatus::NotWhole) {
        StatisticsMessage(kMsgNotWhole);
        return;
    }
    if (r.status == ExactStatus::TooLarge) {
        StatisticsMessage(kMsgTooLarge);
        return;
    }
    if (r.status != ExactStatus::Answered || !r.monte_carlo()) {
        return;
    }
    char buffer[64];
    if (r.record.outcome == kOutcomePastTime || r.record.outcome == kOutcomePastMemory) {
        const bool time = r.record.outcome == kOutcomePastTime;
        std::snprintf(buffer, sizeof buffer, "%g", time ? options.Seconds : options.Megabytes);
        StatisticsMessage(time ? kMsgPastTime : kMsgPastMemory, 0, buffer);
    }
    char* at = buffer;
    Whole(static_cast<uint64_t>(r.record.drawn), at, buffer + sizeof buffer - 1);
    Whole(r.record.seed, at, buffer + sizeof buffer - 1);
    *at = '\0';
    StatisticsMessage(kMsgMonteCarloRun, 0, buffer);
    const int32_t numbers[] = {kMsgIntervalFisher, kMsgIntervalPearson, kMsgIntervalLikelihood};
    for (std::size_t c = 0; c < 3; ++c) {
        if (!r.estimated(c)) {
            continue;
        }
        std::memset(buffer, ' ', sizeof buffer);
        Field(r.record.lower[c], decimals, buffer);
        Field(r.record.upper[c], decimals, buffer + kNextField);
        StatisticsMessage(numbers[c], 0, buffer);
    }
}

} // namespace korva::stats
