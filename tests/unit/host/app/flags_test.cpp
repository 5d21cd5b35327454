// The application's flags: what runs, what is refused (exit status 2), what is printed at once.
#include "flags.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace korva_app {
namespace {

// Feeds argument lists to ParseFlags and checks the flags, exit status and text that come back.
// Parse puts the program name in front, as at a real start, so the tests list only what follows
// it. An empty exit_status means the run may go on with the flags; a set one ends it, with 0 for
// help and version and 2 for a refusal. FormatFromExtension is also tested alone, without any
// flags.
FlagResult Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "korva");
    return ParseFlags(static_cast<int>(args.size()), args.data());
}

TEST(Flags, ScriptCommandsFormatAndOutput) {
    FlagResult r = Parse({"survey.kor"});
    ASSERT_FALSE(r.exit_status);
    EXPECT_EQ(r.flags.script, "survey.kor");
    EXPECT_FALSE(r.flags.inline_commands);
    EXPECT_EQ(r.flags.format, hostk::OutputFormat::Text);

    // "JSON" in capitals is accepted: format names are matched without regard to case.
    r = Parse({"-c", "USE a.csv; TABULATE x", "--format", "JSON", "--output", "out.json"});
    ASSERT_FALSE(r.exit_status);
    // value_or turns missing commands into a failed comparison instead of a read of an empty
    // optional.
    EXPECT_EQ(r.flags.inline_commands.value_or(""), "USE a.csv; TABULATE x");
    EXPECT_EQ(r.flags.format, hostk::OutputFormat::Json);
    EXPECT_EQ(r.flags.output, "out.json");

    // Without --format the output file's extension chooses.
    r = Parse({"--output", "tables.html", "-c", "HELP"});
    EXPECT_EQ(r.flags.format, hostk::OutputFormat::Html);
}

// The output file's extension chooses the format; --format may only agree with it, or name the format of
// a file without one of korva's extensions. A contradiction, or a name of another kind of file, is a bad
// flag (status 2).
TEST(Flags, OutputFormatFollowsTheExtension) {
    // The loop below reads args by position: args[1] must be the file name and args[3], if there
    // is one, the format name.
    struct Case {
        std::vector<const char*> args;
        std::optional<hostk::OutputFormat> format; // nullopt: refused
    };
    const std::vector<Case> cases = {
        {{"--output", "t.html"}, hostk::OutputFormat::Html},
        {{"--output", "t.JSON"}, hostk::OutputFormat::Json},
        {{"--output", "t.txt", "--format", "text"}, hostk::OutputFormat::Text},
        {{"--output", "report"}, hostk::OutputFormat::Text},
        {{"--output", "report", "--format", "html"}, hostk::OutputFormat::Html},
        {{"--output", "run.log", "--format", "json"}, hostk::OutputFormat::Json},
        {{"--output", "report.xlsx"}, hostk::OutputFormat::Xlsx},
        {{"--output", "t.html", "--format", "json"}, std::nullopt},
        {{"--output", "t.xlsx", "--format", "text"}, std::nullopt},
        {{"--output", "t.txt", "--format", "html"}, std::nullopt},
        {{"--output", "t.pdf"}, std::nullopt},
        {{"--output", "t.pdf", "--format", "text"}, std::nullopt},
        {{"--output", "run.log"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const FlagResult r = Parse(c.args);
        // Labels a failing row by file and format: "t.html" with "json" becomes "t.htmljson".
        const std::string what = std::string(c.args[1]) + (c.args.size() > 2 ? c.args[3] : "");
        if (c.format) {
            ASSERT_FALSE(r.exit_status) << what << ": " << r.text;
            EXPECT_EQ(r.flags.format, *c.format) << what;
        } else {
            // ASSERT, not EXPECT, because the next line reads the optional's value.
            ASSERT_TRUE(r.exit_status) << what;
            EXPECT_EQ(*r.exit_status, 2) << what;
            // A refusal has to name the file it is about.
            EXPECT_NE(r.text.find(c.args[1]), std::string::npos) << r.text;
        }
    }
}

TEST(Flags, HelpAndVersionEndWithStatusZero) {
    FlagResult r = Parse({"--help"});
    ASSERT_TRUE(r.exit_status);
    EXPECT_EQ(*r.exit_status, 0);
    EXPECT_NE(r.text.find("--format"), std::string::npos);
    r = Parse({"--version"});
    ASSERT_TRUE(r.exit_status);
    EXPECT_EQ(*r.exit_status, 0);
    // rfind with start 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(r.text.rfind("korva ", 0), 0U);
}

TEST(Flags, BadFlagsAreOneLineAndStatusTwo) {
    // In order: an unknown flag, an unknown format, -c without its commands, two scripts, and a
    // script together with -c.
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"}, {"--format", "xml"}, {"-c"}, {"a.kor", "b.kor"}, {"a.kor", "-c", "HELP"}};
    for (const auto& args : bad) {
        const FlagResult r = Parse(args);
        ASSERT_TRUE(r.exit_status) << args[0];
        EXPECT_EQ(*r.exit_status, 2) << args[0];
        // Not even a closing line end may be in the text.
        EXPECT_EQ(r.text.find('\n'), std::string::npos) << r.text;
        EXPECT_EQ(r.text.rfind("korva: ", 0), 0U) << r.text;
    }
}

TEST(Flags, FormatFromExtension) {
    EXPECT_EQ(FormatFromExtension("a.txt"), hostk::OutputFormat::Text);
    EXPECT_EQ(FormatFromExtension("dir/A.JSON"), hostk::OutputFormat::Json);
    EXPECT_EQ(FormatFromExtension("b.htm"), hostk::OutputFormat::Html);
    EXPECT_EQ(FormatFromExtension("c.csv"), std::nullopt);
    // The dot belongs to the folder; the file name "plain" has no extension, so no format follows.
    EXPECT_EQ(FormatFromExtension("dir.json/plain"), std::nullopt);
}

} // namespace
} // namespace korva_app
