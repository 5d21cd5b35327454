// The host's missing value: one f64 sentinel that is exactly representable in single precision, so that a
// module may carry it in a float and still have it recognised.
#pragma once

#include <cfloat>

namespace hostk {

inline constexpr double kMissing = -static_cast<double>(FLT_MAX);

inline bool IsMissing(double v) {
    return v == kMissing;
}

} // namespace hostk
