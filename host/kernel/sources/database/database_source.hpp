// The database source: a table (or view) of a database whose rows stay where they are. USE reads its
// columns from the engine's catalogue; every command's counting is pushed down to the engine as one
// GROUP BY query (count_query.hpp), whose rows the data file serves as the cases.
//
// Owner: host kernel (sources/database). Callers: the data file state (UseDatabaseTable). Knows nothing
// of the session or the module. Every failure is one UserError naming the table, with the engine's text.
#pragma once

#include "data/data_source.hpp"

#include <string>

namespace hostk::data::database {

//! What a USE of a database table names.
struct DatabaseTable {
    std::string table;       //!< as typed; looked up in the engine's catalogue
    std::string labels_file; //!< a labels file (as beside a CSV file); empty: none
    std::string label_table; //!< a table of (variable, value, label) rows; empty: none
};

class DatabaseSource : public DataSource {
  public:
    explicit DatabaseSource(DatabaseTable table) : table_(std::move(table)) {}
    //! locator: "sqlite:file" or "postgresql://...".
    Dataset Read(const std::string& locator) override;

  private:
    DatabaseTable table_;
};

} // namespace hostk::data::database
