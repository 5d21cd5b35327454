// The design pass: a second pass over the cases of a table, run when a survey item or the column letters
// ask for variances and the session has a design with strata or clusters. It gathers each primary sampling
// unit's totals per cell (or, without clusters, each stratum's sums of w and w^2 per cell) and forms, per
// layer, the covariance of the estimated cell totals: sum over strata h of n_h / (n_h - 1) times the sum over
// the stratum's units of (W_c - mean_h)(W_c - mean_h)'.
//
// Owner: cell accumulation. Callers: the case pass, after completion and ordering (cells in table order).
// Its arrays are module memory, kept only while the table is shown.
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/cells/design_covariance.hpp"
#include "korva/module/host_array.hpp"

#include <cstdint>

namespace korva {

class DesignPass {
  public:
    enum class Outcome {
        WeightsOnly, //!< no design with strata or clusters, or nothing needs it: the survey items' own rule
        Done,        //!< Covariance() holds the design's covariance
        Failed,      //!< an error was reported and the error state set
    };

    //! Runs the pass over the group's cases for the complete, ordered table s; cases: the group's cases
    //! (for the progress report). print_items: the TABULATE's print items.
    Outcome Run(const CellStore& s, const char* print_items, char* case_text, double* case_values,
                int32_t handle, int32_t cases);
    const DesignCovariance& Covariance() const { return covariance_; }

  private:
    DesignCovariance covariance_;
    HostArray<double> s_;
    HostArray<double> nu_;
};

} // namespace korva
