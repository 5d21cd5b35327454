// The tables of the output as data: one object per printed table (a display kind of one table, all its
// layers and column blocks), per statistics table and per cell listing, with the factors' real names,
// labels and levels (codes and full labels) and every number at full precision.
//
// Owner: host kernel output. Callers: render_json.cpp (items of "type": "result"), the workbook writer
// and the tests. The schema is docs/output.schema.json. What a table holds is read back from its layout
// elements (html_shape.hpp finds the figures) and from the facts the kernel noted while the batch ran
// (model.hpp: the variables the module named and the level codes it asked labels of): a printed level
// label is matched to the first of the variable's codes, in ascending order, whose label it is or begins.
#pragma once

#include "output/model.hpp"

#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace hostk::out {

//! A result object and the index of the item after which it stands in the output.
struct TableResult {
    std::size_t after = 0;
    nlohmann::json object;
    std::vector<std::size_t> covers; //!< the indices of the layout items it describes
};

//! The result objects of the items, in output order. facts gives a batch's facts (null: none known, then
//! factors carry only the printed names and levels only their labels).
std::vector<TableResult> TableResults(const std::deque<Item>& items,
                                      const BatchFacts* (*facts)(int32_t batch));
//! The same results handed to sink one at a time, in output order, so that a writer holds one at once.
void ForEachTableResult(const std::deque<Item>& items, const BatchFacts* (*facts)(int32_t batch),
                        const std::function<void(TableResult&&)>& sink);

//! The facts of the kernel's model (the usual argument of TableResults).
const BatchFacts* ModelFacts(int32_t batch);

} // namespace hostk::out
