// Fisher's exact test of a 2 x 2 table: the two-sided probability of the tables with the observed margins
// that are not more probable than the observed one.
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include <cstdint>

namespace korva::stats {

//! C(n, k) when logarithmic is false, ln C(n, k) (through the host's log-gamma) when it is true. 1 (or 0)
//! for k <= 0.
double BinomialCoefficient(int64_t n, int64_t k, bool logarithmic);

//! The hypergeometric probability of the table with first cell t and margins row1, row2, col1 (total
//! N = row1 + row2): products of coefficients below a total of 50, log-gamma from 50 on.
double TableProbability(int64_t t, int64_t row1, int64_t row2, int64_t col1);

//! Relative margin within which a table's probability counts as equal to the observed table's.
inline constexpr double kFisherTieTolerance = 1e-7;

//! The two-sided probability for the cells (1,1), (1,2), (2,1), (2,2), each truncated toward zero.
//! Probabilities and their sum are double precision. The work grows with the spread of the
//! distribution, not with the total.
double FisherExact(double a, double b, double c, double d);

} // namespace korva::stats
