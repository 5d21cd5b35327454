// The PostgreSQL engine (postgres_engine.hpp).
#include "sources/database/postgres_engine.hpp"

#include "hostkernel/user_error.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <libpq-fe.h>
#include <poll.h>

namespace hostk::data::database {

namespace {

// Runs queries on a PostgreSQL server through libpq and hands the rows on one at a time.
// OpenPostgres checks the URI, connects and gives the connection to a PostgresEngine, which closes
// it. Describe and Query both start with Send, which switches on single-row mode, and then read
// results until PQgetResult returns null; libpq accepts no new command before that. For this
// reason an error or a stop met halfway is noted, the remaining results are drained, and only then
// does the method throw or return.
constexpr Oid kFloat8Oid = 701;
constexpr Oid kTextOid = 25;
//! Milliseconds between two polls of the stop request while the server works.
constexpr int kPollMilliseconds = 100;

//! libpq's message on one line, without its trailing line end.
std::string Message(const char* text) {
    std::string m = text != nullptr ? text : "";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) {
        m.pop_back();
    }
    std::string one_line; // line ends and tabs become single blanks
    for (char c : m) {
        const bool blank = c == '\n' || c == '\t' || c == ' ';
        // A blank is kept only after a non-blank character, so runs shrink to one blank and
        // leading ones vanish.
        if (!blank || (!one_line.empty() && one_line.back() != ' ')) {
            one_line += blank ? ' ' : c;
        }
    }
    return one_line;
}

// The whole text must be one finite number: "12abc" stops before the end, "NaN" and "Infinity"
// fail isfinite, and a numeric beyond the range of a double gives an error code. from_chars
// ignores the locale, so the decimal point is always a dot.
bool ParseStrictNumber(std::string_view text, double& x) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, x);
    return ec == std::errc() && ptr == end && std::isfinite(x);
}

// Frees a result on every way out of a loop step, including continue and exceptions.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Sole owner of the connection; copying is deleted because two owners would call PQfinish twice on
// it.
class PostgresEngine : public Engine {
  public:
    explicit PostgresEngine(PGconn* conn) : conn_(conn) {}
    PostgresEngine(const PostgresEngine&) = delete;
    PostgresEngine& operator=(const PostgresEngine&) = delete;
    ~PostgresEngine() override { PQfinish(conn_); }

    std::string_view Name() const override { return "PostgreSQL"; }

    Relation Describe(const std::string& table) override {
        // The exact name (visible on the search path), else schema.name, else the name in any case.
        static const char* kFind =
            "SELECT n.nspname, c.relname, c.oid::text FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND ("
            "(c.relname = $1 AND pg_catalog.pg_table_is_visible(c.oid)) OR n.nspname || '.' || c.relname = "
            "$1 "
            "OR (lower(c.relname) = lower($1) AND pg_catalog.pg_table_is_visible(c.oid))) "
            "ORDER BY (c.relname = $1) DESC, (n.nspname || '.' || c.relname = $1) DESC LIMIT 1";
        // The sort puts true before false, so with both Sales and sales on the search path, typing
        // Sales finds Sales. LIMIT 1 leaves one row at most: schema, name and oid.
        std::vector<std::vector<std::string>> found = TextQuery(kFind, {table});
        if (found.empty()) {
            throw UserError(fmt::format("no table or view named \"{}\"", table));
        }
        Relation r;
        r.display = found[0][0] + "." + found[0][1];
        // Each part is quoted by itself, so the dot between them still separates schema and table
        // even when a name contains a dot.
        r.from_sql = QuoteIdentifier(found[0][0]) + "." + QuoteIdentifier(found[0][1]);
        // A domain (typtype 'd') is reported under its base type's name, so a domain over int4 is
        // read as a number; for other types the join finds nothing and coalesce takes the type's
        // own name. System columns (attnum below 1) and dropped columns are left out.
        static const char* kColumns =
            "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
            "coalesce(b.typname, t.typname) FROM pg_catalog.pg_attribute a "
            "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
            "LEFT JOIN pg_catalog.pg_type b ON t.typtype = 'd' AND b.oid = t.typbasetype "
            "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
        // Looks the columns up by the oid just found, so the name is not resolved a second time.
        for (const std::vector<std::string>& c : TextQuery(kColumns, {found[0][2]})) {
            r.columns.push_back({c[0], c[1], KindOfPostgresType(c[2])});
        }
        return r;
    }

    bool Query(const std::string& sql, const std::vector<double>& params, const std::vector<ValueKind>& kinds,
               const std::vector<std::string>& names, const std::function<void(std::span<const Field>)>& row,
               const std::function<bool()>& stop) override {
        std::vector<std::string> texts;
        for (double x : params) {
            // fmt writes the shortest text that reads back as the same double, so no precision is
            // lost on the way to the server.
            texts.push_back(fmt::format("{}", x));
        }
        Send(sql, texts, kFloat8Oid);
        std::vector<Field> fields(kinds.size());
        std::string error;
        bool stopped = false;
        for (;;) {
            // After a stop there is no more waiting here: PQgetResult itself blocks until the
            // server has answered the cancel request.
            if (!stopped && !WaitForResult(stop)) {
                stopped = true;
                Cancel();
            }
            Result r(PQgetResult(conn_));
            if (r == nullptr) {
                break;
            }
            const ExecStatusType status = PQresultStatus(r.get());
            // Once an error or a stop is noted, rows still on their way fail this test and are
            // dropped, so row is not called again.
            if (status == PGRES_SINGLE_TUPLE && error.empty() && !stopped) {
                if (static_cast<std::size_t>(PQnfields(r.get())) != kinds.size()) {
                    error =
                        fmt::format("the query gave {} columns, not {}", PQnfields(r.get()), kinds.size());
                    Cancel();
                    continue;
                }
                try {
                    for (std::size_t i = 0; i < kinds.size(); ++i) {
                        ReadField(r.get(), static_cast<int>(i), kinds[i], names[i], fields[i]);
                    }
                    row(fields);
                } catch (const UserError& e) {
                    // Kept instead of thrown, because leaving the loop now would leave unread
                    // results on the connection and block the next query.
                    error = e.what();
                    Cancel();
                    continue;
                }
                // WaitForResult asks stop only while libpq is busy; rows that are already buffered
                // would otherwise stream past without a poll.
                if (stop && stop()) {
                    stopped = true;
                    Cancel();
                }
            } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && error.empty() &&
                       !stopped) {
                // Only the first error is kept. After a cancel the server normally ends the query
                // with an error of its own, which must not hide the stop or the earlier error.
                error = Message(PQresultErrorMessage(r.get()));
            }
        }
        // Tested before stopped: a stop can still be noted while the results after an error are
        // drained, and the error is then what gets reported.
        if (!error.empty()) {
            throw UserError(error);
        }
        if (stopped) {
            return false;
        }
        if (PQstatus(conn_) != CONNECTION_OK) {
            throw UserError(Message(PQerrorMessage(conn_)));
        }
        return true;
    }

    std::string Placeholder(std::size_t i) const override { return fmt::format("${}::float8", i); }
    // For 2.5 the difference to the floor is 0.5, so ceil gives 3; 2.4 gives 2. least caps the
    // result.
    std::string RoundedFrequency(const std::string& expr) const override {
        // Halves away from zero for every numeric type (round of a double rounds halves to even).
        return fmt::format("least(CASE WHEN {0} - floor({0}) >= 0.5 THEN ceil({0}) ELSE floor({0}) END, "
                           "2147483647)",
                           expr);
    }
    std::string ByteOrder(const std::string& expr) const override { return expr + " COLLATE \"C\""; }

  private:
    //! Sends the query with text parameters of the given type, in single-row mode.
    void Send(const std::string& sql, const std::vector<std::string>& params, Oid type) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            PQreset(conn_); // a server restarted since the last query
            if (PQstatus(conn_) != CONNECTION_OK) {
                throw UserError(Message(PQerrorMessage(conn_)));
            }
        }
        // Holds pointers into params, which must stay unchanged until PQsendQueryParams returns.
        std::vector<const char*> values;
        std::vector<Oid> types(params.size(), type);
        for (const std::string& p : params) {
            values.push_back(p.c_str());
        }
        // The final 0 asks for results in text format, which ReadField relies on. Single-row mode
        // can only be chosen right after the send, before the first PQgetResult.
        if (PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), types.data(),
                              values.data(), nullptr, nullptr, 0) == 0 ||
            PQsetSingleRowMode(conn_) == 0) {
            throw UserError(Message(PQerrorMessage(conn_)));
        }
    }

    //! Waits until a result can be read without blocking; false when stop said yes first.
    bool WaitForResult(const std::function<bool()>& stop) {
        while (PQisBusy(conn_) != 0) {
            if (stop && stop()) {
                return false;
            }
            pollfd p{PQsocket(conn_), POLLIN, 0};
            if (p.fd < 0) {
                return true; // the connection is gone: PQgetResult reports it
            }
            // Wakes when data arrives or the time is up. The return value is not needed, since the
            // loop asks PQisBusy and stop again either way.
            poll(&p, 1, kPollMilliseconds);
            // Zero means trouble on the connection; returning true lets the caller's PQgetResult
            // deliver the error.
            if (PQconsumeInput(conn_) == 0) {
                return true;
            }
        }
        return true;
    }

    // Only asks the server to give up. The results, including the one that reports the
    // cancellation, must still be read to the end by the caller.
    void Cancel() {
        if (PGcancel* c = PQgetCancel(conn_)) {
            char buffer[256];
            PQcancel(c, buffer, sizeof buffer);
            PQfreeCancel(c);
        }
    }

    //! A whole result of a catalogue query, every value as text (NULL as empty).
    std::vector<std::vector<std::string>> TextQuery(const char* sql, const std::vector<std::string>& params) {
        Send(sql, params, kTextOid);
        std::vector<std::vector<std::string>> rows;
        std::string error;
        while (Result r{PQgetResult(conn_)}) {
            const ExecStatusType status = PQresultStatus(r.get());
            // In single-row mode each row comes as a result of its own, hence row index 0 below;
            // the closing PGRES_TUPLES_OK carries no rows.
            if (status == PGRES_SINGLE_TUPLE) {
                std::vector<std::string> values;
                for (int i = 0; i < PQnfields(r.get()); ++i) {
                    values.emplace_back(PQgetvalue(r.get(), 0, i));
                }
                rows.push_back(std::move(values));
            } else if (status != PGRES_TUPLES_OK && error.empty()) {
                error = Message(PQresultErrorMessage(r.get()));
            }
        }
        if (!error.empty()) {
            throw UserError(error);
        }
        return rows;
    }

    // A NULL returns early and leaves number and text from the row before, so null must be tested
    // first. The text points into the result r and dies with it.
    static void ReadField(const PGresult* r, int i, ValueKind kind, const std::string& name, Field& f) {
        f.null = PQgetisnull(r, 0, i) != 0;
        if (f.null) {
            return;
        }
        f.text = std::string_view(PQgetvalue(r, 0, i), static_cast<std::size_t>(PQgetlength(r, 0, i)));
        if (kind == ValueKind::Number && !ParseStrictNumber(f.text, f.number)) {
            throw UserError(
                fmt::format("column \"{}\" holds \"{}\", which is no number korva can use", name, f.text));
        }
    }

    PGconn* conn_;
};

} // namespace

// Matches whole names only, so types outside the two lists, such as bool or date, are Unsupported.
ValueKind KindOfPostgresType(std::string_view typname) {
    for (std::string_view t : {"int2", "int4", "int8", "float4", "float8", "numeric", "oid"}) {
        if (typname == t) {
            return ValueKind::Number;
        }
    }
    for (std::string_view t : {"text", "varchar", "bpchar", "name", "char", "citext"}) {
        if (typname == t) {
            return ValueKind::Text;
        }
    }
    return ValueKind::Unsupported;
}

// Parses the URI before connecting, so a locator with a password is refused without any contact
// with the server.
std::unique_ptr<Engine> OpenPostgres(const std::string& uri) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    if (options == nullptr) {
        const std::string text = Message(error);
        PQfreemem(error);
        throw UserError(text.empty() ? std::string("the locator cannot be read") : text);
    }
    bool password = false;
    // The array ends at a null keyword. Looking at parsed options catches both spellings,
    // user:password@ and password=, with one test.
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        password =
            password || (std::string_view(o->keyword) == "password" && o->val != nullptr && *o->val != '\0');
    }
    PQconninfoFree(options);
    if (password) {
        throw UserError("a password does not belong in the locator: give it in libpq's password file "
                        "(~/.pgpass or PGPASSFILE) or in PGPASSWORD");
    }
    PGconn* conn = PQconnectdb(uri.c_str());
    if (conn == nullptr) {
        throw UserError("out of memory");
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it. A
        // failed connection is still an object that must be finished.
        const std::string text = Message(PQerrorMessage(conn));
        PQfinish(conn);
        throw UserError(text);
    }
    // Texts are read as UTF-8: a connection that cannot be told so would hand over texts in another
    // encoding, so it is refused.
    if (PQsetClientEncoding(conn, "UTF8") != 0) {
        const std::string text = Message(PQerrorMessage(conn));
        PQfinish(conn);
        throw UserError(text.empty() ? "the server does not accept UTF8 as the client encoding" : text);
    }
    // The server's notices (warnings that come with an error, say) would go to standard error: an error
    // is reported as one line of its own.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return std::make_unique<PostgresEngine>(conn);
}

} // namespace hostk::data::database
