// Simultaneous confidence limits, in percent, of the cell proportions of a multinomial sample.
//
// Owner: table printing. Callers: the printer (confidence-interval display).
#pragma once

#include <cstdint>

namespace korva {

//! Fills lower[0..k) and upper[0..k) (percent, 0 to 100) for counts[0..k) at the level (e.g. 0.95).
void MultinomialIntervals(const double* counts, float level, int32_t k, double* lower, double* upper);

} // namespace korva
