// Opening an engine by its locator, and quoting identifiers (engine.hpp).
#include "sources/database/engine.hpp"

#include "hostkernel/user_error.hpp"
#include "sources/database/postgres_engine.hpp"
#include "sources/database/sqlite_engine.hpp"

#include <fmt/format.h>

namespace hostk::data::database {

namespace {

// Recognises a database locator by its prefix and hands it to the matching engine, keeping quoted
// names and printed locators in shape. IsDatabaseLocator and OpenEngine test the same two prefix
// constants, so a text the first accepts is one the second can route: SQLite gets only the path
// after the prefix, PostgreSQL the whole URI. A new prefix must be handled in both functions.
constexpr std::string_view kSqlitePrefix = "sqlite:";
constexpr std::string_view kPostgresPrefixes[] = {"postgresql://", "postgres://"};

} // namespace

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        // Doubling keeps an inner quote from ending the identifier early: a"b becomes "a""b".
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

std::string ShownLocator(std::string_view locator) {
    std::string shown(locator);
    const std::size_t scheme = shown.find("://");
    if (scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t at = shown.find('@', start);
        const std::size_t end = shown.find_first_of("/?", start);
        if (at != std::string::npos && (end == std::string::npos || at < end)) {
            const std::size_t colon = shown.find(':', start);
            if (colon != std::string::npos && colon < at) {
                shown.erase(colon, at - colon);
            }
        }
    }
    for (std::size_t p = shown.find("password="); p != std::string::npos;
         p = shown.find("password=", p + 1)) {
        // The 9 is the length of "password=". The value runs to the next & or blank, or to the
        // end: password=abc&x=1 becomes password=***&x=1.
        const std::size_t value = p + 9;
        const std::size_t end = shown.find_first_of("& ", value);
        shown.replace(value, (end == std::string::npos ? shown.size() : end) - value, "***");
    }
    return shown;
}

bool IsDatabaseLocator(std::string_view text) {
    if (text.starts_with(kSqlitePrefix)) {
        return true;
    }
    for (std::string_view p : kPostgresPrefixes) {
        if (text.starts_with(p)) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<Engine> OpenEngine(const std::string& locator) {
    if (locator.starts_with(kSqlitePrefix)) {
        const std::string path = locator.substr(kSqlitePrefix.size());
        if (path.empty()) {
            throw UserError(fmt::format("{}: no database file after \"sqlite:\"", locator));
        }
        return OpenSqlite(path);
    }
    for (std::string_view p : kPostgresPrefixes) {
        if (locator.starts_with(p)) {
            return OpenPostgres(locator);
        }
    }
    throw UserError(fmt::format("{}: not a database locator (sqlite:file or postgresql://...)", locator));
}

} // namespace hostk::data::database
