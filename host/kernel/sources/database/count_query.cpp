// The counting query and its rows (count_query.hpp).
#include "sources/database/count_query.hpp"

#include "data/short_names.hpp"
#include "hostkernel/user_error.hpp"
#include "missing.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace hostk::data::database {

namespace {

//! The condition "column holds a user-missing value", its numbers added to params; empty when none.
std::string UserMissingCondition(const Engine& engine, const std::string& column, const MissingValues& m,
                                 std::vector<double>& params) {
    std::vector<std::string> terms;
    auto param = [&](double x) {
        params.push_back(x);
        return engine.Placeholder(params.size());
    };
    for (double v : m.values) {
        terms.push_back(fmt::format("{} = {}", column, param(v)));
    }
    for (const auto& [low, high] : m.ranges) {
        const std::string a = param(low);
        terms.push_back(fmt::format("({} >= {} AND {} <= {})", column, a, column, param(high)));
    }
    if (terms.empty()) {
        return {};
    }
    std::string joined;
    for (const std::string& t : terms) {
        joined += (joined.empty() ? "" : " OR ") + t;
    }
    return "(" + joined + ")";
}

//! A name for a result column that no column of the table has (case-insensitively), so that the grouping
//! columns, which keep their own names, are never ambiguous in ORDER BY.
std::string FreeName(const Dataset& table, std::string base) {
    for (;;) {
        const bool taken = std::any_of(table.columns.begin(), table.columns.end(),
                                       [&](const Column& c) { return text::EqualsIgnoreCase(c.name, base); });
        if (!taken) {
            return QuoteIdentifier(base);
        }
        base += "_";
    }
}

} // namespace

CountQuery BuildCountQuery(const Engine& engine, const Relation& relation, const Dataset& table,
                           const CountRequest& request) {
    CountQuery q;
    std::string select;
    std::string group_by;
    std::string order_by;
    for (std::size_t j = 0; j < request.groups.size(); ++j) {
        const Column& c = table.columns[request.groups[j]];
        const std::string name = QuoteIdentifier(c.name);
        select += name + ", ";
        group_by += (j == 0 ? "" : ", ") + name;
        order_by += (j == 0 ? "" : ", ") + (c.is_string ? engine.ByteOrder(name) : name) + " NULLS LAST";
        q.kinds.push_back(c.is_string ? ValueKind::Text : ValueKind::Number);
        q.names.push_back(c.name);
    }
    // The case frequency: the rounded frequency when it is above 0 and not user-missing, else 0; the
    // weight: 0 when missing or user-missing.
    std::string frequency = "1";
    std::string fraction;
    if (request.frequency) {
        const Column& c = table.columns[*request.frequency];
        const std::string name = QuoteIdentifier(c.name);
        std::string condition = name + " > 0";
        const std::string missing = UserMissingCondition(engine, name, c.user_missing, q.params);
        if (!missing.empty()) {
            condition += " AND NOT " + missing;
        }
        frequency =
            fmt::format("(CASE WHEN {} THEN {} ELSE 0 END)", condition, engine.RoundedFrequency(name));
        // The smallest frequency that rounding changes, for the warning of a frequency with fractions.
        fraction = fmt::format(", min(CASE WHEN {} AND {} <> {} THEN {} END)", condition, name,
                               engine.RoundedFrequency(name), name);
    }
    std::string weighted = frequency;
    std::string squares = frequency;
    if (request.weight) {
        const Column& c = table.columns[*request.weight];
        const std::string name = QuoteIdentifier(c.name);
        const std::string missing = UserMissingCondition(engine, name, c.user_missing, q.params);
        const std::string weight =
            missing.empty() ? fmt::format("coalesce({}, 0)", name)
                            : fmt::format("(CASE WHEN {} THEN 0 ELSE coalesce({}, 0) END)", missing, name);
        weighted = fmt::format("{} * {}", frequency, weight);
        squares = fmt::format("{} * {} * {}", frequency, weight, weight);
    }
    std::string sums =
        fmt::format("count(*) AS {}, sum({}) AS {}, sum({}) AS {}, sum({}) AS {}", FreeName(table, "cases"),
                    frequency, FreeName(table, "frequency"), weighted, FreeName(table, "weighted"), squares,
                    FreeName(table, "squares"));
    if (!fraction.empty()) {
        sums += fraction + " AS " + FreeName(table, "fraction");
    }
    if (request.tables.empty()) {
        q.sql = fmt::format("SELECT {}{} FROM {}", select, sums, relation.from_sql);
        if (!group_by.empty()) {
            q.sql += " GROUP BY " + group_by + " ORDER BY " + order_by;
        }
    } else {
        // One grouping per table, with NULL in the columns of the others and the table's number: the rows
        // are the tables' cells.
        std::string branches;
        const std::string number = FreeName(table, "table_number");
        for (std::size_t t = 0; t < request.tables.size(); ++t) {
            const std::vector<std::size_t>& cells = request.tables[t];
            std::string columns;
            std::string keys;
            for (std::size_t i : request.groups) {
                const std::string name = QuoteIdentifier(table.columns[i].name);
                const bool in = std::find(cells.begin(), cells.end(), i) != cells.end();
                // A typed NULL: an untyped one in two branches would be taken as text, which the third's
                // numbers do not match (PostgreSQL).
                const char* null =
                    table.columns[i].is_string ? "CAST(NULL AS TEXT)" : "CAST(NULL AS DOUBLE PRECISION)";
                columns += (in ? name : std::string(null)) + " AS " + name + ", ";
                if (in) {
                    keys += (keys.empty() ? "" : ", ") + name;
                }
            }
            branches += fmt::format("{}SELECT {}{}, {} AS {} FROM {} GROUP BY {}",
                                    branches.empty() ? "" : " UNION ALL ", columns, sums, t, number,
                                    relation.from_sql, keys);
        }
        // Rows of two tables can have the same values (NULL for a missing value and for another table's
        // column): the table number orders them too, so that every run serves the rows in one order.
        q.sql = fmt::format("SELECT * FROM ({}) AS cells ORDER BY {}, {}", branches, order_by, number);
    }
    for (const char* name : {"count", "frequency", "weighted", "weighted squares"}) {
        q.kinds.push_back(ValueKind::Number);
        q.names.push_back(name);
    }
    if (!fraction.empty()) {
        q.kinds.push_back(ValueKind::Number);
        q.names.push_back("fraction");
    }
    if (!request.tables.empty()) {
        q.kinds.push_back(ValueKind::Number);
        q.names.push_back("table number");
    }
    return q;
}

CountedRows RunCountQuery(Engine& engine, const CountQuery& query, const Dataset& table,
                          const CountRequest& request) {
    const std::size_t k = request.groups.size();
    CountedRows out;
    out.columns.resize(k);
    std::vector<std::vector<std::string>> texts(k); // the texts of each text column, row by row
    std::vector<std::vector<uint8_t>> present(k);
    for (std::size_t j = 0; j < k; ++j) {
        out.columns[j].is_string = table.columns[request.groups[j]].is_string;
    }
    auto row = [&](std::span<const Field> fields) {
        for (std::size_t j = 0; j < k; ++j) {
            const Field& f = fields[j];
            if (!out.columns[j].is_string) {
                out.columns[j].numbers.push_back(f.null ? kMissing : f.number);
                continue;
            }
            // An empty text is missing, as in a data file.
            const bool has = !f.null && !f.text.empty();
            if (has && !text::ValidUtf8(f.text)) {
                throw UserError(
                    fmt::format("column \"{}\" holds a text that is not valid UTF-8", query.names[j]));
            }
            present[j].push_back(has ? 1 : 0);
            texts[j].emplace_back(has ? f.text : std::string_view());
        }
        auto number = [&](std::size_t i) { return fields[i].null ? 0.0 : fields[i].number; };
        out.cases.push_back(number(k));
        out.frequency.push_back(number(k + 1));
        out.weighted.push_back(number(k + 2));
        out.weighted_squares.push_back(number(k + 3));
        if (request.frequency && !fields[k + 4].null) {
            const double x = fields[k + 4].number;
            out.frequency_fraction = out.frequency_fraction ? std::min(*out.frequency_fraction, x) : x;
        }
        if (!request.tables.empty()) {
            const double t = number(fields.size() - 1);
            if (!(t >= 0.0 && t < static_cast<double>(request.tables.size()))) {
                throw UserError(
                    fmt::format("the engine returned a row of table {} of {}", t, request.tables.size()));
            }
            out.table.push_back(static_cast<uint32_t>(t));
        }
        ++out.rows;
    };
    if (!engine.Query(query.sql, query.params, query.kinds, query.names, row, request.stop_requested)) {
        throw CountStopped();
    }
    // Text columns: codes 1..n in byte order of their texts, 0 for missing.
    for (std::size_t j = 0; j < k; ++j) {
        Column& c = out.columns[j];
        if (!c.is_string) {
            continue;
        }
        std::vector<std::string> sorted;
        for (std::size_t r = 0; r < out.rows; ++r) {
            if (present[j][r] != 0) {
                sorted.push_back(texts[j][r]);
            }
        }
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        for (std::size_t r = 0; r < out.rows; ++r) {
            int32_t code = 0;
            if (present[j][r] != 0) {
                code = static_cast<int32_t>(std::lower_bound(sorted.begin(), sorted.end(), texts[j][r]) -
                                            sorted.begin()) +
                       1;
            }
            c.codes.push_back(code);
        }
        c.texts = std::move(sorted);
    }
    return out;
}

} // namespace hostk::data::database
