// The database source's names in SQL and in messages: identifiers quoted whatever they hold, passwords
// left out of the locator shown, the tables of a command read from its variable lists.
#include "command/command_tables.hpp"
#include "sources/database/engine.hpp"
#include "sources/database/postgres_engine.hpp"
#include "sources/database/sqlite_engine.hpp"

#include <gtest/gtest.h>

namespace hostk::data::database {
namespace {

TEST(DatabaseNames, IdentifiersAreQuotedWithTheirQuotesDoubled) {
    EXPECT_EQ(QuoteIdentifier("survey"), "\"survey\"");
    EXPECT_EQ(QuoteIdentifier("we\"ird; DROP TABLE t; --"), "\"we\"\"ird; DROP TABLE t; --\"");
    EXPECT_EQ(QuoteIdentifier("\"\""), "\"\"\"\"\"\"");
    EXPECT_EQ(QuoteIdentifier(""), "\"\"");
}

TEST(DatabaseNames, ThePasswordIsLeftOutOfTheLocatorShown) {
    const struct {
        const char* locator;
        const char* shown;
    } cases[] = {
        {"postgresql://ann:secret@db.example.org:5432/register",
         "postgresql://ann@db.example.org:5432/register"},
        {"postgres://ann:@host/db", "postgres://ann@host/db"},
        {"postgresql://ann@host/db?password=secret&sslmode=require",
         "postgresql://ann@host/db?password=***&sslmode=require"},
        {"postgresql://host:5432/db", "postgresql://host:5432/db"}, // the port is no password
        {"postgresql://ann@host/db", "postgresql://ann@host/db"},
        {"sqlite:/data/responses.db", "sqlite:/data/responses.db"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownLocator(c.locator), c.shown) << c.locator;
    }
}

TEST(DatabaseNames, LocatorsAreToldFromFileNames) {
    EXPECT_TRUE(IsDatabaseLocator("sqlite:x.db"));
    EXPECT_TRUE(IsDatabaseLocator("postgresql://h/db"));
    EXPECT_TRUE(IsDatabaseLocator("postgres://h/db"));
    EXPECT_FALSE(IsDatabaseLocator("survey.csv"));
    EXPECT_FALSE(IsDatabaseLocator("sqlite.csv"));
}

TEST(DatabaseNames, ColumnTypesAreReadAsNumbersOrTexts) {
    EXPECT_EQ(KindOfDeclaredType("INTEGER"), ValueKind::Number);
    EXPECT_EQ(KindOfDeclaredType("bigint"), ValueKind::Number);
    EXPECT_EQ(KindOfDeclaredType("DOUBLE PRECISION"), ValueKind::Number);
    EXPECT_EQ(KindOfDeclaredType("NUMERIC(4,1)"), ValueKind::Number);
    EXPECT_EQ(KindOfDeclaredType("VARCHAR(20)"), ValueKind::Text);
    EXPECT_EQ(KindOfDeclaredType("text"), ValueKind::Text);
    EXPECT_EQ(KindOfDeclaredType("BLOB"), ValueKind::Unsupported);
    EXPECT_EQ(KindOfDeclaredType(""), ValueKind::Unsupported);
    EXPECT_EQ(KindOfPostgresType("numeric"), ValueKind::Number);
    EXPECT_EQ(KindOfPostgresType("bpchar"), ValueKind::Text);
    EXPECT_EQ(KindOfPostgresType("date"), ValueKind::Unsupported);
    EXPECT_EQ(KindOfPostgresType("bool"), ValueKind::Unsupported);
}

TEST(DatabaseNames, TheTablesOfACommandComeFromItsVariableLists) {
    // TABULATE a b * c * d over variables 1..5: a=1, b=2, c=3, d=4.
    ForgetVariableLists();
    const int32_t first[] = {1, 2};
    const int32_t c = 3;
    const int32_t d = 4;
    NoteVariableList(first, 2);
    NoteVariableList(&c, 1);
    NoteVariableList(&d, 1);
    EXPECT_EQ(CommandTables(5, {1, 2, 3, 4}), (std::vector<std::vector<int32_t>>{{1, 3, 4}, {2, 3, 4}}));
    // Categories the lists do not make up: the tables are not known.
    EXPECT_TRUE(CommandTables(5, {1, 2, 3}).empty());
    // TABULATE alone: every variable one by one.
    ForgetVariableLists();
    NoteVariableList(first, 0);
    EXPECT_EQ(CommandTables(3, {1, 2, 3}), (std::vector<std::vector<int32_t>>{{1}, {2}, {3}}));
    ForgetVariableLists();
    EXPECT_TRUE(CommandTables(3, {1}).empty());
}

} // namespace
} // namespace hostk::data::database
