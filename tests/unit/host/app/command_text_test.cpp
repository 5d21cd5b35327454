// Splitting scripts into commands and commands into words.
#include "command_text.hpp"

#include <gtest/gtest.h>

namespace korva_app {
namespace {

struct SplitCase {
    const char* script;
    std::vector<CommandText> expected;
};

class SplitCommandsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandsTest, CommandsAndTheirLines) {
    const auto got = SplitCommands(GetParam().script);
    ASSERT_EQ(got.size(), GetParam().expected.size()) << GetParam().script;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, GetParam().expected[i].text);
        EXPECT_EQ(got[i].line, GetParam().expected[i].line) << got[i].text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SplitCommandsTest,
    ::testing::Values(
        // Lines and semicolons both end a command; blanks around it are dropped.
        SplitCase{"USE a.csv\n  TABULATE x ; TABULATE y;\n",
                  {{"USE a.csv", 1}, {"TABULATE x", 2}, {"TABULATE y", 2}}},
        // Comment lines, blank lines and empty commands are dropped; line numbers still count them.
        SplitCase{"# a comment; not a command\n\n;;\nQUIT", {{"QUIT", 4}}},
        // A "#" where a command starts comments out the rest of the line, also after ";".
        SplitCase{"BY w; # note; QUIT\n  # indented", {{"BY w", 1}}},
        // A ";" or "#" inside quotes belongs to the word; doubled quotes do not end the quote.
        SplitCase{"LABEL q 1 'yes; fine' 2 \"no # way\"; BY w",
                  {{"LABEL q 1 'yes; fine' 2 \"no # way\"", 1}, {"BY w", 1}}},
        SplitCase{"LABEL q 1 'it''s; ok'", {{"LABEL q 1 'it''s; ok'", 1}}},
        // An unclosed quote ends at the end of its line: the next line is a command of its own.
        SplitCase{"LABEL q 1 'open; still\nQUIT", {{"LABEL q 1 'open; still", 1}, {"QUIT", 2}}},
        // Windows line ends.
        SplitCase{"USE a.csv\r\nQUIT\r\n", {{"USE a.csv", 1}, {"QUIT", 2}}}));

TEST(SplitWords, QuotesHoldBlanksAndAreRemoved) {
    std::vector<Word> words;
    std::string error;
    ASSERT_TRUE(SplitWords(R"(sex 1 'Male person' 2 "it's" 3 'say ''hi''' x'y z')", words, error));
    const std::vector<std::pair<std::string, bool>> expected = {
        {"sex", false}, {"1", false}, {"Male person", true}, {"2", false},
        {"it's", true}, {"3", false}, {"say 'hi'", true},    {"xy z", true}};
    ASSERT_EQ(words.size(), expected.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].text, expected[i].first);
        EXPECT_EQ(words[i].quoted, expected[i].second) << words[i].text;
    }
}

TEST(SplitWords, UnclosedQuoteIsAnError) {
    std::vector<Word> words;
    std::string error;
    EXPECT_FALSE(SplitWords("q 1 'never closed", words, error));
    EXPECT_NE(error.find("not closed"), std::string::npos);
}

TEST(SplitCommandWord, WordAndRestOfLine) {
    const CommandParts parts = SplitCommandWord("  tabulate  age * sex / MISSING  ");
    EXPECT_EQ(parts.word, "tabulate");
    EXPECT_EQ(parts.rest, "age * sex / MISSING");
    EXPECT_EQ(SplitCommandWord("QUIT").rest, "");
}

} // namespace
} // namespace korva_app
