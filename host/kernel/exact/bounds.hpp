// Bounds on the rest of a table's score from a node of the exact tests' network (network.cpp) that need
// no look at the nodes below it: the least and the largest sum of the cells' scores over the tables with
// the node's row totals and the columns left, each the better of two relaxations (each column filled from
// the rows' totals alone, and each row from the columns' totals alone), the least also a Lagrangian bound.
//
// Owner: host kernel (exact tests). Callers: network.cpp.
#pragma once

#include "exact/table.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace hostk::exact {

class RelaxedBounds {
  public:
    //! t: the table as the network lays it out (columns in their order), o its ordering.
    RelaxedBounds(const WholeTable& t, const Ordering& o);

    //! The least and the largest rest of the score at a node of stage k (columns k .. C-1 left) with
    //! row totals key.
    std::array<double, 2> At(const int32_t* key, int32_t k);

  private:
    using Fill = double (RelaxedBounds::*)(std::size_t, int64_t);

    double LeastFill(std::size_t n, int64_t total);
    double EvenFill(std::size_t n, int64_t total);
    double MostFill(std::size_t n, int64_t total);
    void LoadRows(const int32_t* key);
    void LoadColumns(int32_t k);
    double ByColumns(const int32_t* key, int32_t k, Fill fill);
    double ByRows(const int32_t* key, int32_t k, Fill fill);
    double CellLeast(double a, double lambda, int64_t cap);
    double LeastByMultipliers(const int32_t* key, int32_t k);

    double RowWeight(int32_t i) const { return o_.row_weight[static_cast<std::size_t>(i)]; }
    double ColWeight(int32_t j) const { return o_.col_weight[static_cast<std::size_t>(j)]; }
    double F(int64_t x) const { return o_.f[static_cast<std::size_t>(x)]; }
    int64_t Col(int32_t j) const { return t_.col[static_cast<std::size_t>(j)]; }

    const WholeTable& t_;
    const Ordering& o_;
    int32_t R_;
    int32_t C_;
    std::vector<int64_t> scratch_;
    std::vector<double> scratch_w_;
    std::vector<int64_t> fill_;
    std::vector<double> u_;
    std::vector<double> v_;
    std::vector<double> row_sum_;
    std::vector<double> col_sum_;
    int64_t cell_x_ = 0; //!< of CellLeast: where the least is
};

} // namespace hostk::exact
