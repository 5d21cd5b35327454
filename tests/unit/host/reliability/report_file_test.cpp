// Nothing lost in a report: OUTPUT (and --output) write through a temporary file beside the target, so
// that a run killed before its end leaves the old report; a symbolic link at the target is replaced, not
// followed; what killed runs leave behind is removed by the next OUTPUT or SAVE to that folder; a report
// that cannot be written says why.
#include "run_korva.hpp"

#include <gtest/gtest.h>

namespace {

using reliability::ReadText;
using reliability::RunKorva;
using reliability::Scratch;
using reliability::WriteText;

std::vector<std::string> Temporaries(const Scratch& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".korva-") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

TEST(NothingLost, KilledReportRunLeavesTheOldReportAndTheNextRunCleansUp) {
    Scratch dir;
    WriteText(dir / "small.csv", "x,y\n1,1\n1,2\n2,2\n");
    for (const std::string name : {"report.html", "report.json"}) {
        WriteText(dir / name, "old report\n");
        // Killed (SIGKILL, nothing runs after it) as its fourth command begins.
        const auto killed = RunKorva(dir.path(), "OUTPUT " + name + "\nUSE small.csv\nTABULATE x * y\nHELP\n",
                                     {{"KORVA_TEST_SIGNAL_AT_COMMAND", "4,9"}});
        EXPECT_EQ(killed.signal, SIGKILL);
        EXPECT_EQ(ReadText(dir / name), "old report\n");
        EXPECT_EQ(Temporaries(dir).size(), 1U);
        // The next run replaces the report whole and removes the dead run's temporary file.
        const auto next = RunKorva(dir.path(), "OUTPUT " + name + "\nUSE small.csv\nTABULATE x * y\n");
        EXPECT_EQ(next.exit_status, 0) << next.err;
        EXPECT_NE(ReadText(dir / name).find("Frequencies"), std::string::npos);
        EXPECT_TRUE(Temporaries(dir).empty());
    }
    // A saved table's leftover goes at the next SAVE to the folder.
    const auto killed = RunKorva(dir.path(), "USE small.csv\nSAVE t.csv\nTABULATE x * y\n",
                                 {{"KORVA_TEST_SIGNAL_AT_COMMAND", "3,9"}});
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(Temporaries(dir).size(), 1U);
    const auto saved = RunKorva(dir.path(), "USE small.csv\nSAVE t.csv\nTABULATE x * y\n");
    EXPECT_EQ(saved.exit_status, 0) << saved.err;
    EXPECT_TRUE(Temporaries(dir).empty());
    // A temporary file of a process that is alive (this one) is left alone.
    const std::string alive = ".t.csv.korva-" + std::to_string(getpid()) + "-abcdef";
    WriteText(dir / alive, "in use");
    EXPECT_EQ(RunKorva(dir.path(), "USE small.csv\nSAVE t.csv\nTABULATE x * y\n").exit_status, 0);
    EXPECT_EQ(ReadText(dir / alive), "in use");
}

TEST(NothingLost, ReportReplacesASymlinkAndNamesWhyItCannotWrite) {
    Scratch dir;
    WriteText(dir / "small.csv", "x,y\n1,1\n1,2\n2,2\n");
    WriteText(dir / "precious.txt", "keep me\n");
    std::filesystem::create_symlink("precious.txt", dir / "report.txt");
    std::filesystem::create_directory(dir / "folder.txt");
    const auto r = RunKorva(dir.path(), "OUTPUT missing/r.html\nOUTPUT folder.txt\nOUTPUT report.txt\n"
                                        "USE small.csv\nTABULATE x\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("OUTPUT: cannot write missing/r.html: no such folder"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("OUTPUT: cannot write folder.txt: it is a folder"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(dir / "precious.txt"), "keep me\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "report.txt"));
    EXPECT_NE(ReadText(dir / "report.txt").find("Variable: x"), std::string::npos);

    // --output too.
    const auto flag = RunKorva(
        dir.path(), "", {}, {},
        reliability::ChildSetup{.address_space = 0, .args = {"--output", "missing/o.txt", "-c", "HELP"}});
    EXPECT_EQ(flag.exit_status, 2);
    EXPECT_NE(flag.err.find("cannot write missing/o.txt: no such folder"), std::string::npos) << flag.err;
}

// Standard output that takes nothing (a full disk) fails the run, whatever the format, rather than ending
// as if the output had been written; standard input that cannot be read (a folder) runs no part of the
// script and fails as an unreadable script file does.
TEST(NothingLost, StandardStreamsThatFailFailTheRun) {
    Scratch dir;
    WriteText(dir / "small.csv", "x,y\n1,1\n1,2\n2,2\n");
    for (const std::string format : {"text", "json", "html", "xlsx"}) {
        const reliability::ChildSetup setup{.address_space = 0, .args = {"--format", format, "run.kor"}};
        const auto r = RunKorva(dir.path(), "USE small.csv\nTABULATE x * y\n", {}, {}, setup,
                                {.in = "", .out = "/dev/full", .size_limit = 0});
        EXPECT_EQ(r.exit_status, 1) << format;
        EXPECT_NE(r.err.find("korva: cannot write to standard output: "), std::string::npos)
            << format << ": " << r.err;
        // The same run to a working standard output succeeds.
        EXPECT_EQ(RunKorva(dir.path(), "USE small.csv\nTABULATE x * y\n", {}, {}, setup).exit_status, 0)
            << format;
    }
    const reliability::ChildSetup from_input{.address_space = 0, .args = {"--format", "text"}};
    const auto r =
        RunKorva(dir.path(), "", {}, {}, from_input, {.in = dir.path().string(), .out = "", .size_limit = 0});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "korva: cannot read the script from standard input: Is a directory\n");
    EXPECT_EQ(r.out, "");
}

// A report that fails as it is written at its end (past the file size limit, as on a full disk) names the
// reason and fails the run; the old report stays (a text report, which grows command by command, holds
// what was written). The error was dropped with the report's items: exit 1 without a word.
TEST(NothingLost, AReportThatCannotBeWrittenAtTheEndSaysWhy) {
    Scratch dir;
    reliability::WriteIds(dir / "ids.csv", 4000, 2);
    // libxlsxwriter's own temporary files are cut short at the limit and it closes the workbook without an
    // error: the written archive's parts are checked.
    for (const auto& [name, reason] :
         std::vector<std::pair<std::string, std::string>>{{"report.txt", "File too large"},
                                                          {"report.json", "File too large"},
                                                          {"report.html", "File too large"},
                                                          {"report.xlsx", "is cut short"}}) {
        WriteText(dir / name, "old report\n");
        const auto r = RunKorva(dir.path(), "OUTPUT " + name + "\nUSE ids.csv\nTABULATE id * g\n", {}, {}, {},
                                {.in = "", .out = "", .size_limit = 16384});
        EXPECT_EQ(r.exit_status, 1) << name;
        EXPECT_NE(r.err.find("OUTPUT: cannot write "), std::string::npos) << name << ": " << r.err;
        EXPECT_NE(r.err.find(reason), std::string::npos) << name << ": " << r.err;
        if (name != "report.txt") {
            EXPECT_TRUE(ReadText(dir / name) == "old report\n") << name;
        }
    }
}

} // namespace
