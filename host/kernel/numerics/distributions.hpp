// The numeric routines of the host: distribution functions, log-gamma, the normal quantile.
//
// Owner: host kernel output. Callers: ops_output.cpp (CDF_EX, DLGAM_EX, GAUINV_EX). Nothing throws: an
// invalid argument or a domain error gives the host's missing value.
#pragma once

#include <cstdint>

namespace hostk::out {

//! Distribution function number code at x. Code 5: chi-square with df1 degrees of freedom
//! (0 for x <= 0); code 6: its upper tail 1 - F(x), accurate far out in the tail; code 7: the noncentral
//! chi-square with df1 degrees of freedom and noncentrality df2 >= 0; code 8: the upper tail of the F
//! distribution on df1 and df2 > 0 degrees of freedom (1 for x <= 0). The missing value for a missing x,
//! df1 <= 0, a missing or negative noncentrality (code 7), df2 <= 0 (code 8) or another code.
double Cdf(double x, double df1, double df2, int32_t code);
double LogGamma(double x);
//! Standard normal quantile of q, 0 < q < 1.
double NormalQuantile(double q);

} // namespace hostk::out
