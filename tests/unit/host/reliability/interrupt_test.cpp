// Ctrl-C (SIGINT) while a command runs stops that command with a clear message, the session goes on, and
// its next command gives the full answer. Real signals are sent while a large generated file is read and
// counted; the stop test hook then stops a run at each of its stop polls in turn.
#include "run_korva.hpp"

#include <gtest/gtest.h>
#include <map>

namespace {

using reliability::Count;
using reliability::RunKorva;
using reliability::Scratch;
using reliability::WaitForOutput;
using reliability::WriteText;

// Large enough to take a few tenths of a second to read and to count in the optimised build.
void WriteBig(const Scratch& dir) {
    std::string text = "x,y,z\n";
    text.reserve(20'000'000);
    for (int i = 0; i < 3'000'000; ++i) {
        text +=
            std::to_string(i % 7) + "," + std::to_string((i * 13) % 5) + "," + std::to_string(i % 3) + "\n";
    }
    WriteText(dir / "big.csv", text);
    WriteText(dir / "small.csv", "x,y\n1,1\n1,2\n2,2\n2,2\n3,1\n");
}

// Reading even a large file takes milliseconds, too short for a signal sent from outside to land in
// it; the hook makes the stop request that the Ctrl-C handler makes, as the reading begins.
TEST(Interrupts, CtrlCWhileReadingKeepsThePreviousFile) {
    Scratch dir;
    WriteBig(dir);
    const auto reference = RunKorva(dir.path(), "USE small.csv\nHELP\nTABULATE x * y\n");
    ASSERT_EQ(reference.exit_status, 0) << reference.err;
    const auto r = RunKorva(dir.path(), "USE small.csv\nHELP\nUSE big.csv\nTABULATE x * y\n",
                            {{"KORVA_TEST_STOP_READING", "2"}});
    ASSERT_EQ(r.signal, 0) << "korva ended by a signal";
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(Count(r.err, "big.csv: line "), 1) << r.err;
    EXPECT_NE(r.err.find("reading stopped (Ctrl-C)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, reference.out);
}

// A signal sent from outside may land before the count or after it on a loaded machine; the hook raises
// a real SIGINT, through the same handler, at the second stop poll of the session: within the count.
TEST(Interrupts, CtrlCWhileCountingStopsOnlyThatCommand) {
    Scratch dir;
    WriteBig(dir);
    const auto reference = RunKorva(dir.path(), "USE big.csv\nHELP\nTABULATE x * y\n");
    ASSERT_EQ(reference.exit_status, 0) << reference.err;
    const auto r = RunKorva(dir.path(), "USE big.csv\nHELP\nTABULATE x * y * z / LIST\nTABULATE x * y\n",
                            {{"KORVA_TEST_SIGNAL_AT", "2"}});
    ASSERT_EQ(r.signal, 0) << "korva ended by a signal";
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(Count(r.err, "error 21"), 1) << r.err;
    // Nothing of the stopped listing is shown, or only its beginning; the next table is whole.
    ASSERT_GE(r.out.size(), reference.out.size());
    const std::string help_and_table = reference.out;
    EXPECT_EQ(r.out.substr(r.out.size() - (help_and_table.size() - help_and_table.find("Frequencies"))),
              help_and_table.substr(help_and_table.find("Frequencies")));
}

// Ctrl-C outside a TABULATE or USE (here as HELP begins, the fourth command) lets that command end,
// reports the interrupt, stops the script, writes the output so far and exits with 130; an HTML report
// holds the first table and is whole. SIGTERM does the same with 143.
TEST(Interrupts, CtrlCOutsideATableStopsTheScriptAndKeepsTheOutput) {
    Scratch dir;
    WriteText(dir / "small.csv", "x,y\n1,1\n1,2\n2,2\n2,2\n3,1\n");
    const std::string script = "USE small.csv\nTABULATE x * y\nHELP\nHELP\nTABULATE y\n";
    const auto whole = RunKorva(dir.path(), script);
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    const auto first = RunKorva(dir.path(), "USE small.csv\nTABULATE x * y\nHELP\nHELP\n");
    for (const auto& [signal, status] : {std::pair{"", 130}, std::pair{",15", 143}}) {
        const auto r =
            RunKorva(dir.path(), script, {{"KORVA_TEST_SIGNAL_AT_COMMAND", std::string("4") + signal}});
        ASSERT_EQ(r.signal, 0) << "korva ended by the signal itself";
        EXPECT_EQ(r.exit_status, status);
        EXPECT_EQ(Count(r.err, "\n"), 1) << r.err;
        EXPECT_NE(r.err.find("run.kor:4: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": the script stops here; the output so far is kept"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, first.out);
    }
    const auto html =
        RunKorva(dir.path(), "OUTPUT report.html\n" + script, {{"KORVA_TEST_SIGNAL_AT_COMMAND", "5"}});
    EXPECT_EQ(html.exit_status, 130);
    const std::string report = reliability::ReadText(dir / "report.html");
    EXPECT_TRUE(report.ends_with("</html>\n"))
        << report.substr(report.size() > 200 ? report.size() - 200 : 0);
    EXPECT_NE(report.find("Frequencies"), std::string::npos);
    EXPECT_NE(report.find("interrupted (Ctrl-C)"), std::string::npos);
    // After the last command, as the report is written at the end: written whole, then said (it was
    // exit 130 without a word).
    const auto late =
        RunKorva(dir.path(), "OUTPUT late.html\n" + script, {{"KORVA_TEST_SIGNAL_AT_COMMAND", "0"}});
    EXPECT_EQ(late.exit_status, 130);
    EXPECT_EQ(late.err, "korva: interrupted (Ctrl-C) as the session ended; the output was written whole\n");
    EXPECT_TRUE(reliability::ReadText(dir / "late.html").ends_with("</html>\n"));
}

// Stopping at the n-th stop poll for every n of a run that reads, counts, completes the lattice, prints
// bodies and statistics, lists cells and saves: each run reports only its stops (error 21), the saved
// file never holds a partial record, and the last n runs to the end with the whole output.
TEST(Interrupts, StopAtEveryPollOfARun) {
    Scratch dir;
    WriteText(dir / "d.csv", "a,b,g\n1,1,1\n1,2,1\n2,1,2\n2,2,1\n2,2,2\n3,1,2\n1,1,1\n");
    const std::string script = "BY g\nPRINT ALL\nSAVE saved.csv\nTABULATE a * b\nTABULATE a b / LIST\n";
    const auto whole = RunKorva(dir.path(), "USE d.csv\n" + script);
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    // One file per table: a * b in two BY groups.
    const auto saved_files = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("saved")) {
                files[name] = reliability::ReadText(e.path());
            }
        }
        return files;
    };
    const std::map<std::string, std::string> saved = saved_files();
    ASSERT_EQ(saved.size(), 2U);
    std::string all_saved;
    for (const auto& [name, text] : saved) {
        all_saved += text;
    }
    bool ran_through = false;
    for (int n = 1; n < 2000 && !ran_through; ++n) {
        for (const auto& [name, text] : saved_files()) {
            std::filesystem::remove(dir / name);
        }
        const auto r =
            RunKorva(dir.path(), "USE d.csv\n" + script, {{"KORVA_TEST_STOP_AT", std::to_string(n)}});
        ASSERT_EQ(r.signal, 0) << "n = " << n;
        if (r.exit_status == 0) {
            ran_through = true;
            EXPECT_EQ(r.out, whole.out) << "n = " << n;
            EXPECT_EQ(saved_files(), saved) << "n = " << n;
            break;
        }
        ASSERT_EQ(r.exit_status, 1) << "n = " << n;
        // The hook is armed again for the second TABULATE, so each command may stop once.
        const int stops = Count(r.err, "error 21");
        EXPECT_TRUE(stops == 1 || stops == 2) << "n = " << n << "\n" << r.err;
        EXPECT_EQ(Count(r.err, "\n"), stops) << "n = " << n << ": only the stops are reported\n" << r.err;
        // A stopped table ends its BY group, the next group still runs and is saved: a file that is
        // there holds whole records of the full run, under its header.
        for (const auto& [name, part] : saved_files()) {
            EXPECT_EQ(part.substr(0, part.find('\n') + 1), all_saved.substr(0, all_saved.find('\n') + 1))
                << "n = " << n;
            std::istringstream lines(part);
            for (std::string line; std::getline(lines, line);) {
                EXPECT_NE(all_saved.find(line + "\n"), std::string::npos) << "n = " << n << ": " << line;
            }
            EXPECT_TRUE(part.ends_with('\n')) << "n = " << n;
        }
    }
    EXPECT_TRUE(ran_through);
}

} // namespace
