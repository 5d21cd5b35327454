// Statistics of each layer of a multiway table (TABULATE option LAYERS): the option's state for the
// command, each layer's two-way table without its empty rows and columns, and the heading that names it.
//
// Owner: statistics. Callers: the parser (sets the option), the table driver (resets it), the statistics
// pass.
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/module/host_array.hpp"
#include "korva/stats/two_way.hpp"

#include <cstdint>

namespace korva::stats {

inline constexpr int32_t kOptionLayers = 30;

void SetLayerStatistics(bool on);
bool LayerStatisticsOn();

//! The two-way table of one layer: the rows and columns with a positive total, their totals and a work
//! array of R x C entries.
class LayerTable {
  public:
    //! Takes layer k (0-based; the last outer factor varies fastest) of the store; false on no memory.
    [[nodiscard]] bool Take(const CellStore& s, int64_t k);
    TwoWayTable Table() const;
    double* Work() const { return work_.data(); }
    int32_t R() const { return r_; }
    int32_t C() const { return c_; }

  private:
    HostArray<double> cells_;
    HostArray<double> rows_;
    HostArray<double> cols_;
    HostArray<double> work_;
    int32_t r_ = 0;
    int32_t c_ = 0;
    double n_ = 0.0;
};

//! The number of layers of the store's table (1 for a two-way table).
int64_t LayerCount(const CellStore& s);

//! Prints the heading of layer k: its outer factors' names and level labels.
void LayerHeading(const CellStore& s, int64_t k);

} // namespace korva::stats
