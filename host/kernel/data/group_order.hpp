// The order of the cases by BY variables: rows sorted by the variables' values (missing values last),
// stably, so that the rows of one group keep their file order, and where each group starts.
//
// Owner: host kernel (data). Caller: DataFile::SetBy.
//
// Each variable's values are turned into dense ranks (through a table of the 256 or 65536 stored values of
// a one- or two-byte column, the byte-ordered codes of a string column, or the sorted distinct values of
// any other column). When the variables' rank tuples take few values, one stable counting sort by the
// combined key orders the rows; otherwise a stable counting sort per variable, from the last to the
// first. Either gives the order that a stable comparison sort by all of them gives, in linear time.
#pragma once

#include "data/dataset.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostk::data {

struct GroupOrder {
    std::vector<int32_t> order;           //!< rows in group order
    std::vector<std::size_t> group_start; //!< positions where a group starts, then rows
};

//! Sorts rows 0 .. rows - 1 by the columns (the first the most significant). Numbers compare as doubles
//! (-0 equals 0); string columns by their codes, which are in byte order of the texts. A numeric column
//! of more than hashed_limit distinct values gets its ranks by sorting its values. When the columns' rank
//! tuples take at most combined_limit values, one counting sort by the combined key does it all, on up to
//! threads threads (0: the CPUs the process may use, one per 65536 rows at most).
GroupOrder OrderByColumns(const std::vector<const Column*>& columns, std::size_t rows,
                          std::size_t hashed_limit = std::size_t{1} << 20,
                          std::size_t combined_limit = std::size_t{1} << 22, unsigned threads = 0);

//! The same by std::stable_sort with a comparison of the values: the reference of OrderByColumns.
GroupOrder OrderByColumnsReference(const std::vector<const Column*>& columns, std::size_t rows);

} // namespace hostk::data
