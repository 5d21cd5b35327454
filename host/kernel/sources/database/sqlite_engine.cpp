// The SQLite engine (sqlite_engine.hpp).
#include "sources/database/sqlite_engine.hpp"

#include "hostkernel/user_error.hpp"
#include "text/text.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace hostk::data::database {

namespace {

//! VM steps between two polls of the stop request while SQLite works before a row comes back.
constexpr int kStepsBetweenPolls = 100000;

// Owns one prepared statement and finalizes it when the scope ends, also when an exception passes
// through. If preparing fails the constructor throws and the destructor does not run, but SQLite
// has then left stmt_ null, so nothing leaks.
class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
            throw UserError(sqlite3_errmsg(db));
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Owns the database handle. Its methods keep their statements as locals, so these are finalized
// before the destructor runs; sqlite3_close refuses to close a handle that still has open
// statements.
class SqliteEngine : public Engine {
  public:
    explicit SqliteEngine(sqlite3* db) : db_(db) {}
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;
    ~SqliteEngine() override { sqlite3_close(db_); }

    std::string_view Name() const override { return "SQLite"; }

    //! A parameter that could not be bound (out of memory, a text too long) ends the query with SQLite's
    //! reason, never a run on a parameter left NULL.
    void Bound(int rc) const {
        if (rc != SQLITE_OK) {
            throw UserError(sqlite3_errmsg(db_));
        }
    }

    Relation Describe(const std::string& table) override {
        Relation r;
        {
            // NOCASE ignores the case of ASCII letters only. The comparison yields 1 or 0, so
            // descending order puts the exact spelling first.
            Statement s(db_, "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') AND "
                             "name = ?1 COLLATE NOCASE ORDER BY name = ?1 DESC LIMIT 1");
            Bound(sqlite3_bind_text(s.get(), 1, table.data(), static_cast<int>(table.size()),
                                    SQLITE_TRANSIENT));
            const int rc = sqlite3_step(s.get());
            if (rc == SQLITE_ROW) {
                // Copied into r.display, because SQLite's text is gone once the statement is
                // finalized at the end of this block.
                r.display = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
            } else if (rc != SQLITE_DONE) {
                throw UserError(sqlite3_errmsg(db_));
            } else {
                throw UserError(fmt::format("no table or view named \"{}\"", table));
            }
        }
        r.from_sql = QuoteIdentifier(r.display);
        Statement s(db_, "SELECT name, type FROM pragma_table_info(?1) ORDER BY cid");
        Bound(sqlite3_bind_text(s.get(), 1, r.display.data(), static_cast<int>(r.display.size()),
                                SQLITE_TRANSIENT));
        int rc = 0;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            EngineColumn c;
            c.name = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
            // A null type text becomes the empty string, which KindOfDeclaredType maps to
            // Unsupported.
            const unsigned char* type = sqlite3_column_text(s.get(), 1);
            c.type = type != nullptr ? reinterpret_cast<const char*>(type) : "";
            c.kind = KindOfDeclaredType(c.type);
            r.columns.push_back(std::move(c));
        }
        // The loop ends on any code but SQLITE_ROW; only SQLITE_DONE means that the column list is
        // complete.
        if (rc != SQLITE_DONE) {
            throw UserError(sqlite3_errmsg(db_));
        }
        return r;
    }

    bool Query(const std::string& sql, const std::vector<double>& params, const std::vector<ValueKind>& kinds,
               const std::vector<std::string>& names, const std::function<void(std::span<const Field>)>& row,
               const std::function<bool()>& stop) override {
        Statement s(db_, sql);
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite counts parameters from 1, the vector from 0; ?1 therefore receives params[0].
            Bound(sqlite3_bind_double(s.get(), static_cast<int>(i + 1), params[i]));
        }
        const int n = sqlite3_column_count(s.get());
        // Checked before the first step, because the column index also runs through kinds, names
        // and fields below.
        if (static_cast<std::size_t>(n) != kinds.size()) {
            throw UserError(fmt::format("the query gave {} columns, not {}", n, kinds.size()));
        }
        std::vector<Field> fields(kinds.size());
        bool stopped = false;
        // SQLite's callback is a plain function with one void pointer, so the lambda cannot
        // capture; this struct carries what it needs.
        struct Poll {
            const std::function<bool()>* stop;
            bool* stopped;
        } poll{&stop, &stopped};
        sqlite3_progress_handler(
            db_, kStepsBetweenPolls,
            [](void* p) -> int {
                // The yes is remembered in stopped, so a later call does not ask stop again. An
                // empty stop counts as no.
                auto* q = static_cast<Poll*>(p);
                *q->stopped = *q->stopped || (*q->stop && (*q->stop)());
                // A value other than 0 makes the running sqlite3_step give up with an interrupt
                // code.
                return *q->stopped ? 1 : 0;
            },
            &poll);
        // Removes the handler on every way out, including a throw from ReadField or row. Declared
        // after poll, it is destroyed first, so the handler cannot be left pointing at dead
        // locals.
        struct Unhook {
            sqlite3* db;
            ~Unhook() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
        } unhook{db_};
        int rc = 0;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                ReadField(s.get(), i, kinds[static_cast<std::size_t>(i)], names[static_cast<std::size_t>(i)],
                          fields[static_cast<std::size_t>(i)]);
            }
            row(fields);
            // Covers quick queries, where rows can come back before the progress handler is due.
            if (stop && stop()) {
                return false;
            }
        }
        // Must come before the test of rc: an interrupted step does not return SQLITE_DONE, and
        // the stop would be thrown as an error.
        if (stopped) {
            return false;
        }
        if (rc != SQLITE_DONE) {
            throw UserError(sqlite3_errmsg(db_));
        }
        return true;
    }

    std::string Placeholder(std::size_t i) const override { return fmt::format("?{}", i); }
    // SQLite's round takes halves away from zero, so 2.5 gives 3. With two arguments min is the
    // scalar function, not the aggregate, and cuts 3000000000 to 2147483647.
    std::string RoundedFrequency(const std::string& expr) const override {
        return fmt::format("min(round({}), 2147483647)", expr);
    }
    std::string ByteOrder(const std::string& expr) const override { return expr; } // BINARY: byte order

  private:
    static void ReadField(sqlite3_stmt* s, int i, ValueKind kind, const std::string& name, Field& f) {
        // Asked before sqlite3_column_text, which may convert the value and leave its type
        // undefined.
        const int type = sqlite3_column_type(s, i);
        f.null = type == SQLITE_NULL;
        if (f.null) {
            return;
        }
        if (kind == ValueKind::Number) {
            // SQLite does not hold a column to its declared type, so an INTEGER column can contain
            // the text n/a; such a row ends the query.
            if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
                const unsigned char* t = sqlite3_column_text(s, i);
                throw UserError(fmt::format("column \"{}\" holds \"{}\", which is no number", name,
                                            t != nullptr ? reinterpret_cast<const char*>(t) : ""));
            }
            f.number = type == SQLITE_INTEGER ? static_cast<double>(sqlite3_column_int64(s, i))
                                              : sqlite3_column_double(s, i);
            return;
        }
        if (type == SQLITE_BLOB) {
            throw UserError(fmt::format("column \"{}\" holds a BLOB, which is no text", name));
        }
        // A number stored in a text column arrives here as its text, 5 as "5". The bytes are
        // counted after the conversion, so the length fits the UTF-8 text. The view lasts until
        // the next step.
        const unsigned char* t = sqlite3_column_text(s, i);
        f.text = std::string_view(reinterpret_cast<const char*>(t),
                                  static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    }

    sqlite3* db_;
};

} // namespace

// The order of the tests decides: CHARINT contains both CHAR and INT and is a Number because INT
// comes first. What matches nothing, such as DECIMAL(8,2), falls through to Number.
ValueKind KindOfDeclaredType(std::string_view declared) {
    const std::string t = text::UpperAscii(declared);
    auto has = [&](std::string_view part) { return t.find(part) != std::string::npos; };
    if (has("INT")) {
        return ValueKind::Number;
    }
    if (has("CHAR") || has("CLOB") || has("TEXT")) {
        return ValueKind::Text;
    }
    if (has("BLOB") || t.empty() || t == "ANY") {
        return ValueKind::Unsupported;
    }
    return ValueKind::Number; // REAL, FLOAT, DOUBLE and NUMERIC affinity
}

std::unique_ptr<Engine> OpenSqlite(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        // Copied before the close, as the message belongs to the handle. SQLite usually supplies a
        // handle even when opening fails, and it must be closed; closing null does nothing.
        std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw UserError(text);
    }
    auto engine = std::make_unique<SqliteEngine>(db);
    return engine;
}

} // namespace hostk::data::database
