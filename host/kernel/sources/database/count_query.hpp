// The counting query of a command and the reading of its rows into CountedRows.
//
// Owner: host kernel (sources/database). Callers: the database source's RowCounter. The query groups by
// the request's columns (quoted names the engine listed) and sums the case frequency and frequency x
// weight (and x weight^2); the user-missing values of the weight and frequency are parameters. Rows
// whose group columns are NULL are kept: they are the missing category.
#pragma once

#include "data/dataset.hpp"
#include "sources/database/engine.hpp"

namespace hostk::data::database {

struct CountQuery {
    std::string sql;
    std::vector<double> params;
    std::vector<ValueKind> kinds;   //!< of each result column
    std::vector<std::string> names; //!< of each result column, for messages
};

CountQuery BuildCountQuery(const Engine& engine, const Relation& relation, const Dataset& table,
                           const CountRequest& request);

//! Runs the query and gathers its rows; CountStopped when the request's stop poll said yes.
CountedRows RunCountQuery(Engine& engine, const CountQuery& query, const Dataset& table,
                          const CountRequest& request);

} // namespace hostk::data::database
