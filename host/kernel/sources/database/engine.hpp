// A database engine as the database source sees it: it describes a table from its own catalogue and
// runs a query row by row. One implementation per client library (SQLite, libpq).
//
// Owner: host kernel (sources/database). Callers: database_source.cpp and count_query.cpp. Every
// failure is a UserError whose text is the engine's own; nothing here knows the session or the module.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::data::database {

//! How a column's values are read: numbers, texts, or a type korva cannot use.
enum class ValueKind { Number, Text, Unsupported };

struct EngineColumn {
    std::string name; //!< as the engine lists it
    std::string type; //!< the engine's name of its type, for messages
    ValueKind kind = ValueKind::Unsupported;
};

//! A table found in the engine's catalogue.
struct Relation {
    std::string display;  //!< the name for messages
    std::string from_sql; //!< the quoted name to select from, built from the names the engine listed
    std::vector<EngineColumn> columns;
};

//! One value of a result row: missing (NULL), a number or a text (valid until the next row).
struct Field {
    bool null = true;
    double number = 0.0;
    std::string_view text;
};

//! "name" with every double quote doubled: an SQL identifier that holds any text.
std::string QuoteIdentifier(std::string_view name);

class Engine {
  public:
    virtual ~Engine() = default;
    //! "SQLite" or "PostgreSQL", for messages.
    virtual std::string_view Name() const = 0;
    //! The table or view named as the user typed it (a parameter of the catalogue query, never SQL);
    //! UserError when there is none.
    virtual Relation Describe(const std::string& table) = 0;
    //! Runs sql with the numbers of params bound to its placeholders (Placeholder), and calls row for
    //! every result row, the fields read as kinds says (a value of another kind is a UserError naming the
    //! result column). stop is polled between rows; when it says yes the query is abandoned and Query
    //! returns false.
    virtual bool Query(const std::string& sql, const std::vector<double>& params,
                       const std::vector<ValueKind>& kinds, const std::vector<std::string>& names,
                       const std::function<void(std::span<const Field>)>& row,
                       const std::function<bool()>& stop) = 0;

    // ---- the engine's SQL dialect ----
    //! The placeholder of the i-th parameter (from 1), typed as a double.
    virtual std::string Placeholder(std::size_t i) const = 0;
    //! expr (a number above 0) rounded to the nearest whole number, halves away from zero, at most
    //! 2147483647: the rule of the data file for a case frequency.
    virtual std::string RoundedFrequency(const std::string& expr) const = 0;
    //! The ORDER BY key of a text column in byte order.
    virtual std::string ByteOrder(const std::string& expr) const = 0;
};

//! Opens the engine a locator names ("sqlite:path" or "postgresql://..." / "postgres://..."); UserError
//! for a locator of neither kind or a connection that fails.
std::unique_ptr<Engine> OpenEngine(const std::string& locator);

//! The locator as messages show it: a password it carries (user:password@ or password=) left out.
std::string ShownLocator(std::string_view locator);

//! True when text is a database locator rather than a file name.
bool IsDatabaseLocator(std::string_view text);

} // namespace hostk::data::database
