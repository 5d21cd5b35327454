// Resource limits: a command that needs more than it may have fails with a clear error, quickly, and the
// session goes on with the next command giving its full answer. The data are generated at test time.
#include "run_korva.hpp"

#include <gtest/gtest.h>

namespace {

using reliability::ChildSetup;
using reliability::Count;
using reliability::RunKorva;
using reliability::Scratch;
using reliability::WriteText;

// id = 0..19999, a = id mod 3, b = id mod 2: every (a, b) pair 3333 times, (0, 0) and (1, 1) once more.
void WriteMid(const Scratch& dir) {
    std::string text = "id,a,b\n";
    for (int i = 0; i < 20000; ++i) {
        text += std::to_string(i) + "," + std::to_string(i % 3) + "," + std::to_string(i % 2) + "\n";
    }
    WriteText(dir / "mid.csv", text);
}

constexpr const char* kSmallTable = " Total  10000 10000    20000";

//! The many-level table, then a small one (the data of reliability::WriteIds).
const std::string kIdsThenG = "USE ids.csv\nTABULATE id\nTABULATE g\n";

TEST(ResourceLimits, MemoryLimitStopsTheCommandAndTheNextRuns) {
    Scratch dir;
    WriteMid(dir);
    const auto reference = RunKorva(dir.path(), "USE mid.csv\nTABULATE a * b\n");
    ASSERT_EQ(reference.exit_status, 0) << reference.err;
    ASSERT_NE(reference.out.find(kSmallTable), std::string::npos) << reference.out;
    ASSERT_NE(reference.out.find("     0 | 3334  3333  |  6667"), std::string::npos) << reference.out;

    // 20000 x 4 lattice cells do not fit in 2 MB; the 3 x 2 table does, after the first one's storage
    // was given back. Run twice so that the freed storage is seen to be reusable.
    const auto limited =
        RunKorva(dir.path(), "USE mid.csv\nTABULATE id * a\nTABULATE a * b\nTABULATE id * a\n",
                 {{"KORVA_MEMORY_LIMIT", "2000000"}});
    EXPECT_EQ(limited.exit_status, 1);
    EXPECT_EQ(Count(limited.err, "error 5: there is not enough memory"), 2) << limited.err;
    EXPECT_EQ(limited.out, reference.out);
}

TEST(ResourceLimits, HugeLatticeIsACapacityErrorNotAnAllocation) {
    Scratch dir;
    WriteText(dir / "t.csv", "a,b,c\n1,2,3\n2,3,1\n3,1,2\n");
    const auto reference = RunKorva(dir.path(), "USE t.csv\nTABULATE a * b\n");
    ASSERT_EQ(reference.exit_status, 0) << reference.err;
    // 4^15 lattice cells (about 10^9, far past any memory) and 4^12 x 16 work entries.
    const auto r =
        RunKorva(dir.path(), "USE t.csv\nTABULATE a * b * c * a * b * c * a * b * c * a * b * c * a * b * c\n"
                             "TABULATE a*b*c*a*b*c*a*b*c*a*b*c*a*b\nTABULATE a * b\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(Count(r.err, "error 3: the table has no room"), 2) << r.err;
    EXPECT_EQ(r.out, reference.out);
    // A guard against a step quadratic in the columns (hours), not a speed target: the sanitizer build on
    // a busy machine takes about ten seconds.
    EXPECT_LT(r.seconds, 120.0);
}

TEST(ResourceLimits, TwoMillionLevelsAreCountedAndPrinted) {
    Scratch dir;
    {
        std::string text = "id\n";
        text.reserve(20'000'000);
        for (int i = 0; i < 2'000'000; ++i) {
            text += std::to_string(i * 7 + 1);
            text += '\n';
        }
        WriteText(dir / "ids.csv", text);
    }
    const auto r = RunKorva(dir.path(), "USE ids.csv\nPRINT FREQ\nTABULATE id\n");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("13999987 13999994       Total"), std::string::npos);
    EXPECT_NE(r.out.find("|       1        1  |  2000000"), std::string::npos);
    // A guard against a step quadratic in the levels (days at two million), not a speed target: about 5 s
    // in the optimised build, and 100 to 125 s in the sanitizer build (a debug build, most of it printing
    // the two million rows) on our shared machines.
    EXPECT_LT(r.seconds, 900.0);
}

TEST(ResourceLimits, MegabyteStringInOneField) {
    Scratch dir;
    const std::string huge(1 << 20, 'q');
    WriteText(dir / "s.csv", "s,n\n" + huge + ",1\nshort,2\n\"" + huge + "\",3\n");
    const auto r = RunKorva(dir.path(), "USE s.csv\nTABULATE s * n\nTABULATE n\n");
    EXPECT_EQ(r.exit_status, 0) << r.err.substr(0, 500);
    // The two equal megabyte strings are one level, shown by the start of the label.
    EXPECT_NE(r.out.find("qqqqqqqq"), std::string::npos);
    EXPECT_EQ(r.out.find(std::string(200, 'q')), std::string::npos);
    EXPECT_NE(r.out.find(" qqqqqqqqqqqq |           1  |            2"), std::string::npos)
        << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("       |    1     1     1  |     3"), std::string::npos);
    EXPECT_LT(r.out.size(), 20000u);
}

TEST(ResourceLimits, MillionColumnsAreRefused) {
    Scratch dir;
    std::string header;
    std::string row;
    for (int i = 0; i < 1'000'000; ++i) {
        header += (i ? ",v" : "v") + std::to_string(i);
        row += (i ? ",1" : "1");
    }
    WriteText(dir / "wide.csv", header + "\n" + row + "\n" + row + "\n");
    WriteText(dir / "t.csv", "a\n1\n2\n");
    const auto r = RunKorva(dir.path(), "USE t.csv\nUSE wide.csv\nTABULATE a\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("wide.csv: line 1: 1000000 columns; at most 256 variables can be used"),
              std::string::npos)
        << r.err.substr(0, 500);
    EXPECT_NE(r.out.find("       |    1     1  |     2"), std::string::npos) << r.out; // t.csv stays in use
    // A guard against a step quadratic in the columns (hours), not a speed target: the sanitizer build on
    // a busy machine takes about ten seconds.
    EXPECT_LT(r.seconds, 120.0);
}

// Under an address-space limit (setrlimit in the child) an allocation that fails outside the module's own
// limit is one error line: the command ends, its output is dropped, the next command runs. The limits run
// from too little to read the file to enough for everything, so that the runs meet the failure at
// different steps (reader threads, the data, the lattice, the printed table). On every CPU the address
// space the passes' threads hold at a moment depends on their timing, so there each run is checked for
// what holds at any limit (no signal, one line per command); that the next command is whole after one
// that ran out of memory is checked on one CPU, where each step's address space depends on no timing.
TEST(ResourceLimits, OutOfMemoryAnywhereIsOneErrorAndTheNextCommandRuns) {
    if (reliability::kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
    }
    Scratch dir;
    reliability::WriteIds(dir / "ids.csv", 1'000'000, 3);
    const std::string& script = kIdsThenG;
    const std::string g_table = "Variable: g";
    int out_of_memory_then_next = 0;
    for (const bool one_cpu : {false, true}) {
        // Two malloc arenas: the address space the reader threads' arenas take then depends on no timing.
        // The limit grows in steps of 8 MB until the whole run fits, so that some step meets the big
        // table's failure wherever the readers' and the tables' needs lie.
        for (rlim_t megabytes = 48; megabytes <= 512; megabytes += 8) {
            const auto r =
                RunKorva(dir.path(), script, {{"MALLOC_ARENA_MAX", "2"}}, {},
                         ChildSetup{.address_space = megabytes << 20, .args = {}, .one_cpu = one_cpu});
            SCOPED_TRACE(std::to_string(megabytes) + " MB" + (one_cpu ? ", one CPU\n" : "\n") + r.err);
            ASSERT_EQ(r.signal, 0) << "korva was ended by a signal";
            ASSERT_TRUE(r.exit_status == 0 || r.exit_status == 1);
            EXPECT_LE(Count(r.err, "\n"), 3); // at most one line per command
            EXPECT_EQ(r.err.find("libkorva"), std::string::npos);
            const std::size_t second = r.err.find("run.kor:2: ");
            const std::string second_line =
                second == std::string::npos ? "" : r.err.substr(second, r.err.find('\n', second) - second);
            // Where the address space is small enough, TABULATE id is refused before it is counted (the
            // output bound is half of it) and the next table may then run out of memory: one line each.
            if (one_cpu && (second_line.find("out of memory") != std::string::npos ||
                            second_line.find("not enough memory") != std::string::npos)) {
                // TABULATE id ran out of memory: what it held is given back, and the small table after it
                // is whole.
                EXPECT_NE(r.out.find(g_table), std::string::npos) << r.out;
                EXPECT_NE(r.out.find("Pearson chi-square"), std::string::npos) << r.out;
                EXPECT_EQ(r.err.find("run.kor:3: "), std::string::npos);
                ++out_of_memory_then_next;
            }
            if (r.exit_status == 0) {
                break; // enough for everything
            }
        }
    }
    EXPECT_GE(out_of_memory_then_next, 1);
}

// A JSON or HTML report is kept whole until the end: under KORVA_MEMORY_LIMIT what it keeps is bounded by
// the same limit. A table past it is one error and is left out, the next table is in the report; a text
// report, written as it goes, takes the same table.
TEST(ResourceLimits, KeptReportStaysWithinTheMemoryLimit) {
    Scratch dir;
    reliability::WriteIds(dir / "ids.csv", 20000, 3);
    const std::string& script = kIdsThenG;
    const std::vector<std::pair<std::string, std::string>> limit = {{"KORVA_MEMORY_LIMIT", "3000000"}};
    const auto json = RunKorva(dir.path(), "OUTPUT r.json\n" + script, limit);
    EXPECT_EQ(json.exit_status, 1);
    EXPECT_EQ(Count(json.err, "\n"), 1) << json.err;
    EXPECT_NE(json.err.find("run.kor:3: error 212: the output kept for the report passes the memory limit"),
              std::string::npos)
        << json.err;
    const std::string report = reliability::ReadText(dir / "r.json");
    EXPECT_NE(report.find("Variable: g"), std::string::npos);
    EXPECT_EQ(report.find("Variable: id"), std::string::npos);
    const auto text = RunKorva(dir.path(), script, limit);
    EXPECT_EQ(text.exit_status, 0) << text.err;
    EXPECT_NE(text.out.find("Variable: id"), std::string::npos);
}

// A table whose cells could not all be printed within the bound beside what the report keeps is refused
// when its pass begins, naming the table, before a case is counted; the tables before and after it are in
// the report.
TEST(ResourceLimits, TableTooLargeToPrintIsRefusedBeforeItIsCounted) {
    Scratch dir;
    reliability::WriteIds(dir / "ids.csv", 7000, 3);
    const auto r =
        RunKorva(dir.path(), "USE ids.csv\nOUTPUT r.json\nTABULATE id\nTABULATE id * g\nTABULATE g\n",
                 {{"KORVA_MEMORY_LIMIT", "3000000"}});
    EXPECT_EQ(r.exit_status, 1);
    // The output it would hold depends on the size of a printed element, so only its unit is checked.
    EXPECT_EQ(Count(r.err, "\n"), 1) << r.err;
    EXPECT_EQ(
        r.err.rfind("korva: run.kor:4: error 212: the table of id by g can have 28004 cells: printing it "
                    "would hold about ",
                    0),
        0u)
        << r.err;
    EXPECT_NE(
        r.err.find(" MB of output, more than the memory limit of 3000000 bytes; tabulate fewer levels at "
                   "once (a BY variable splits the table)\n"),
        std::string::npos)
        << r.err;
    const std::string report = reliability::ReadText(dir / "r.json");
    EXPECT_NE(report.find("Variable: id"), std::string::npos);
    EXPECT_NE(report.find("Variable: g"), std::string::npos);
    EXPECT_EQ(report.find("Rows: id"), std::string::npos);
    // Statistics alone print a few lines whatever the table's size: the same table is counted.
    const auto statistics = RunKorva(dir.path(), "USE ids.csv\nOUTPUT r.json\nPRINT CHIS\nTABULATE id * g\n",
                                     {{"KORVA_MEMORY_LIMIT", "3000000"}});
    EXPECT_EQ(statistics.exit_status, 0) << statistics.err;
    EXPECT_NE(reliability::ReadText(dir / "r.json").find("Pearson chi-square"), std::string::npos);
}

// Without KORVA_MEMORY_LIMIT a report kept whole is bounded by a share of the memory there is (here the
// address-space limit of the child): a million-level table is refused before it is counted, the next one
// is in the report, and a text report, which only holds the open table, prints the same table.
TEST(ResourceLimits, KeptReportIsBoundedWithoutAMemoryLimit) {
    if (reliability::kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
    }
    const ChildSetup limit{.address_space = rlim_t{1} << 30, .args = {}};
    Scratch dir;
    reliability::WriteIds(dir / "ids.csv", 1'000'000, 3);
    const std::string& script = kIdsThenG;
    const auto json =
        RunKorva(dir.path(), "OUTPUT r.json\n" + script, {{"MALLOC_ARENA_MAX", "2"}}, {}, limit);
    EXPECT_EQ(json.exit_status, 1);
    EXPECT_EQ(
        json.err.rfind("korva: run.kor:3: error 212: the table of id can have 1000001 cells: printing it "
                       "would hold about ",
                       0),
        0u)
        << json.err;
    EXPECT_NE(json.err.find(" MB of output, more than the output bound of 67108864 bytes (a sixteenth of the "
                            "process's memory limit, since a report is kept whole until it is written)"),
              std::string::npos)
        << json.err;
    EXPECT_EQ(Count(json.err, "\n"), 1) << json.err;
    const std::string report = reliability::ReadText(dir / "r.json");
    EXPECT_NE(report.find("Variable: g"), std::string::npos);
    EXPECT_EQ(report.find("Variable: id"), std::string::npos);
    const auto text = RunKorva(dir.path(), "OUTPUT r.txt\n" + script, {{"MALLOC_ARENA_MAX", "2"}}, {}, limit);
    EXPECT_EQ(text.exit_status, 0) << text.err;
    EXPECT_NE(reliability::ReadText(dir / "r.txt").find("999999      Total"), std::string::npos);
}

// A JSON report of a table with more levels than the kernel keeps facts of (20000 a variable): the levels
// past them are known by their printed labels, as codes too (this ended the process while the report was
// written), and the table is read in one pass over its levels.
TEST(ResourceLimits, JsonReportOfATableWithMoreLevelsThanItsFacts) {
    Scratch dir;
    reliability::WriteIds(dir / "ids.csv", 20005, 3);
    const auto r = RunKorva(dir.path(), "USE ids.csv\nOUTPUT r.json\nTABULATE id * g\n");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string report = reliability::ReadText(dir / "r.json");
    EXPECT_NE(
        report.find(R"({"code":19999.0,"label":"19999","missing":false},{"code":"20000","label":"20000")"),
        std::string::npos);
    EXPECT_NE(report.find(R"({"code":"20004","label":"20004","missing":false}],"name":"id")"),
              std::string::npos);
    EXPECT_NE(report.find(R"({"g":0.0,"id":"20004","value":1.0})"), std::string::npos); // its cells too
    EXPECT_EQ(report.substr(report.size() - 4), "}\n]\n");
}

// A memory limit too small for the module's buffers: the module's own error is the one line (the
// application added a second one naming the module's install path).
TEST(ResourceLimits, ModuleThatCannotGetItsBuffersIsOneLine) {
    Scratch dir;
    WriteText(dir / "t.csv", "a\n1\n2\n");
    const auto r = RunKorva(dir.path(), "USE t.csv\nTABULATE a\n", {{"KORVA_MEMORY_LIMIT", "10"}});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "korva: run.kor:2: TABULATE error 7: TABULATE could not allocate its buffers\n");
}

} // namespace
