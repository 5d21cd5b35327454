// DesignCovariance: what the design pass leaves for the survey statistics of one table.
//
// Owner: cell accumulation (the design pass fills it). Callers: the survey statistics.
#pragma once

#include <cstdint>

namespace korva {

//! Per layer of R x C cells (in table order), the covariance of the estimated cell totals under the
//! session's survey design (Layers blocks of (R C)^2 values, each stored by rows) and the denominator
//! degrees of freedom nu = units - strata of the units and strata with a case in the layer.
struct DesignCovariance {
    int32_t Layers = 0;
    int32_t LayerCells = 0;
    const double* S = nullptr;
    const double* Nu = nullptr;
    int64_t Strata = 0; //!< strata of the table's cases (1 without a stratum variable)
    int64_t Units = 0;  //!< primary sampling units of the table's cases
    bool Clustered = false;
};

} // namespace korva
