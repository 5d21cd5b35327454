// The database source (database_source.hpp).
#include "sources/database/database_source.hpp"

#include "data/short_names.hpp"
#include "hostkernel/user_error.hpp"
#include "sources/database/count_query.hpp"
#include "sources/database/engine.hpp"
#include "sources/labels/label_sidecar.hpp"
#include "text/text.hpp"

#include <fmt/format.h>

namespace hostk::data::database {

namespace {

//! Runs body; a UserError comes out with the table named in front of the engine's text.
template <class F> auto Naming(const std::string& where, F&& body) {
    // Only a UserError is reworded. Any other exception passes through unchanged, and on success
    // the body's own result is returned.
    try {
        return body();
    } catch (const UserError& e) {
        throw UserError(fmt::format("{}: {}", where, e.what()));
    }
}

// Answers counting requests after Read has returned. It holds all that a count needs: the open
// engine, the described relation and the name for messages.
class DatabaseCounter : public RowCounter {
  public:
    DatabaseCounter(std::shared_ptr<Engine> engine, Relation relation, std::string where)
        : engine_(std::move(engine)), relation_(std::move(relation)), where_(std::move(where)) {}

    CountedRows Count(const Dataset& table, const CountRequest& request) override {
        // Building and running both happen inside Naming, so a message that names just a column,
        // such as the one for invalid UTF-8, also gets the table in front.
        return Naming(where_, [&] {
            const CountQuery q = BuildCountQuery(*engine_, relation_, table, request);
            return RunCountQuery(*engine_, q, table, request);
        });
    }

  private:
    // Shared ownership keeps the engine alive for as long as the dataset's counter exists.
    std::shared_ptr<Engine> engine_;
    Relation relation_;
    std::string where_;
};

//! Applies a table of (variable, value, label) rows: columns found by those names, case-insensitively.
void ApplyLabelTable(Engine& engine, Dataset& data, const std::string& name) {
    const Relation r = engine.Describe(name);
    std::vector<std::string> wanted = {"variable", "value", "label"};
    std::vector<std::string> found;
    for (const std::string& w : wanted) {
        // The search runs to the end, so of two columns whose names differ only in case the later
        // one is taken.
        const EngineColumn* match = nullptr;
        for (const EngineColumn& c : r.columns) {
            if (text::EqualsIgnoreCase(c.name, w)) {
                match = &c;
            }
        }
        if (match == nullptr) {
            throw UserError(fmt::format("label table \"{}\" has no column \"{}\" (it needs variable, value "
                                        "and label)",
                                        r.display, w));
        }
        // The engine's own spelling is quoted, not the wanted one, because a quoted identifier can
        // be case-sensitive.
        found.push_back(QuoteIdentifier(match->name));
    }
    // The order of the selected columns fixes the meaning of f[0], f[1] and f[2] below.
    const std::string sql =
        fmt::format("SELECT {}, {}, {} FROM {}", found[0], found[1], found[2], r.from_sql);
    // Counts from 1 in the order the engine delivers the rows; the query sets no order.
    std::size_t number = 0;
    auto row = [&](std::span<const Field> f) {
        ++number;
        // It always throws, so the code after a failed check can rely on a non-null column and a
        // parsed number.
        auto fail = [&](const std::string& why) {
            throw UserError(fmt::format("label table \"{}\", row {}: {}", r.display, number, why));
        };
        if (f[0].null || f[1].null || f[2].null) {
            fail("a variable, value or label is NULL");
        }
        Column* column = nullptr;
        for (Column& c : data.columns) {
            if (text::EqualsIgnoreCase(c.name, f[0].text)) {
                column = &c;
            }
        }
        if (column == nullptr) {
            fail(fmt::format("no column \"{}\" in the table", f[0].text));
        }
        const std::string label(f[2].text);
        if (column->is_string) {
            column->text_labels[std::string(f[1].text)] = label;
            return;
        }
        // For a numeric column "." labels the missing category, so it is tested before the number
        // is parsed. In a text column it is an ordinary value, handled above.
        if (f[1].text == ".") {
            column->missing_label = label;
            return;
        }
        double x = 0.0;
        // Values arrive as text because one label table serves both text and numeric columns.
        if (!text::ParseNumber(f[1].text, x)) {
            fail(fmt::format("\"{}\" is no number (column \"{}\" is numeric)", f[1].text, column->name));
        }
        column->number_labels[x] = label;
    };
    engine.Query(sql, {}, {ValueKind::Text, ValueKind::Text, ValueKind::Text}, wanted, row, {});
}

} // namespace

Dataset DatabaseSource::Read(const std::string& locator) {
    const std::string shown = ShownLocator(locator);
    const std::string where = fmt::format("{} table {}", shown, table_.table);
    Dataset data;
    data.path = shown;
    // No table is involved yet, so a failure to open is reported under the locator alone.
    std::shared_ptr<Engine> engine =
        Naming(shown, [&] { return std::shared_ptr<Engine>(OpenEngine(locator)); });
    Relation relation = Naming(where, [&] { return engine->Describe(table_.table); });
    for (const EngineColumn& ec : relation.columns) {
        // One unsupported column refuses the whole table, even if no command would use it.
        if (ec.kind == ValueKind::Unsupported) {
            throw UserError(fmt::format("{}: column \"{}\" is of type {}, which korva cannot read (numbers "
                                        "and texts only)",
                                        where, ec.name, ec.type.empty() ? "none declared" : ec.type));
        }
        Column c;
        c.name = ec.name;
        c.is_string = ec.kind == ValueKind::Text;
        data.columns.push_back(std::move(c));
    }
    if (data.columns.empty()) {
        throw UserError(fmt::format("{}: the table has no columns", where));
    }
    // The sidecar goes first, so a label table row for the same value replaces its label.
    if (!table_.labels_file.empty()) {
        ApplyLabelSidecar(data, table_.labels_file);
    }
    if (!table_.label_table.empty()) {
        Naming(shown, [&] {
            ApplyLabelTable(*engine, data, table_.label_table);
            return 0;
        });
    }
    // No data rows have been read: the dataset carries names, types and labels, and counts are
    // queried on demand. relation is moved from here and must not be used afterwards.
    data.counter = std::make_shared<DatabaseCounter>(engine, std::move(relation), where);
    return data;
}

} // namespace hostk::data::database
