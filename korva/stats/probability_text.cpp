// How a probability is printed (see probability_text.hpp).
#include "korva/stats/probability_text.hpp"

#include "korva/hostapi/host.hpp"

#include <algorithm>
#include <cmath>

namespace korva::stats {

int32_t ProbabilityDecimals(int32_t decimals) {
    return std::max(decimals, kLeastProbabilityDecimals);
}

std::string ProbabilityBelow(double p, int32_t decimals) {
    const int32_t d = ProbabilityDecimals(decimals);
    // An empty result tells the caller to print the number itself, as for p equal to 10^-d. With
    // decimals 2, d is 3, so 0.0004 gets past this test and 0.001 does not.
    if (host::MISD_EX(p) || !std::isfinite(p) || p >= std::pow(10.0, -d)) {
        return {};
    }
    std::string text = "<0.";
    text.append(static_cast<std::size_t>(d - 1), '0');
    text += '1';
    return text;
}

} // namespace korva::stats
