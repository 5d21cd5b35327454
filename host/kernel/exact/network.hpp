// The exact p-value of a two-way table by the network algorithm: the tables with the observed margins
// are the paths of a network whose stages are the columns and whose nodes are the row totals still to be
// filled; subtrees whose every table counts, or none does, are settled by bounds on the rest of the score.
//
// Owner: host kernel (exact tests). Callers: ops_exact.cpp, the tests and the benchmark.
#pragma once

#include "exact/table.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace hostk::exact {

//! What the exact computation may use: a time limit and the bytes of its node and path tables.
struct Budget {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::size_t bytes = static_cast<std::size_t>(1) << 30;
    //! The threads a large stage of the network is expanded on (the p-value is the same on any number).
    int32_t threads = 1;
    //! A stage with fewer column vectors than this (counted without the rows' ties), and fewer than four
    //! times as many vectors times the paths they carry, is expanded on one thread: starting the threads
    //! would cost more than they save. 0: every stage on threads.
    double vectors_for_threads = 16384.0;
    //! The bytes of the paths carried on threads before they are merged (0: a quarter of bytes).
    std::size_t carried_bytes = 0;
};

enum class Outcome { Done, OverTime, OverMemory, Stopped };

struct NetworkAnswer {
    Outcome outcome = Outcome::Done;
    double p = 1.0; //!< the probability of the tables that count; meaningful when Done
};

//! The p-value of t under criterion (Stopped when a stop request waits, runtime/interrupts.hpp): the summed
//! probability of the tables with t's margins whose score reaches the threshold (table.hpp). lnfact:
//! LogFactorials(t.N).
NetworkAnswer NetworkPValue(const WholeTable& t, Criterion criterion, const std::vector<double>& lnfact,
                            const Budget& budget);

} // namespace hostk::exact
