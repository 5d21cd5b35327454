// SAVE followed by TABULATE, run through the korva program in a temporary folder: the saved file read
// back by korva tabulates to the same table, the .sav and .dta files hold the CSV file's columns and
// values, and a stopped run, a full disk or a bad target loses nothing.
#include "hostkernel/session.hpp"
#include "readstat_file.hpp"
#include "session_driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct KorvaRun {
    int status;
    std::string out;
    std::string err;
};

class SaveRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "korva-saverun-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        Write("people.csv", "AGE,REGION,SEX\n"
                            "1,north,1\n1,south,2\n2,north,1\n2,south,2\n2,south,1\n1,north,1\n3,east,2\n");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    std::string Read(const std::string& name) {
        std::ifstream in(dir_ / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    //! Runs korva on a script in the temporary folder.
    KorvaRun Korva(const std::string& script, const std::string& env = "") {
        Write("script.cmd", script);
        const std::string cmd = "cd '" + dir_.string() + "' && " + env + " KORVA_NO_PROGRESS=1 '" +
                                KORVA_BIN_DIR + "/korva' script.cmd >stdout.txt 2>stderr.txt";
        const int rc = std::system(cmd.c_str());
        KorvaRun r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Read("stdout.txt"), Read("stderr.txt")};
        fs::remove(dir_ / "stdout.txt");
        fs::remove(dir_ / "stderr.txt");
        fs::remove(dir_ / "script.cmd");
        return r;
    }
    fs::path dir_;
};

TEST_F(SaveRunTest, SavedCsvTabulatesToTheSameTable) {
    const KorvaRun saved = Korva("USE people.csv\nSAVE cells.csv\nTABULATE REGION * AGE\n");
    ASSERT_EQ(saved.status, 0) << saved.err;
    // Row totals east 1, north 3, south 3; column totals 3, 3, 1; table total 7.
    struct Cell {
        std::string region;
        int age;
        double freq;
        double expected;
    };
    const std::vector<Cell> cells = {
        {"east", 1, 0, 3.0 / 7},  {"east", 2, 0, 3.0 / 7},  {"east", 3, 1, 1.0 / 7},
        {"north", 1, 2, 9.0 / 7}, {"north", 2, 1, 9.0 / 7}, {"north", 3, 0, 3.0 / 7},
        {"south", 1, 1, 9.0 / 7}, {"south", 2, 2, 9.0 / 7}, {"south", 3, 0, 3.0 / 7},
    };
    std::istringstream lines(Read("cells.csv"));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "REGION,REGION_label,AGE,AGE_label,FREQUENCY,EXPECTED,RESIDUAL,STANDARD");
    for (const Cell& c : cells) {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream fields(line);
        std::string region, region_label, age, age_label, freq, e, r, z;
        std::getline(fields, region, ',');
        std::getline(fields, region_label, ',');
        std::getline(fields, age, ',');
        std::getline(fields, age_label, ',');
        std::getline(fields, freq, ',');
        std::getline(fields, e, ',');
        std::getline(fields, r, ',');
        std::getline(fields, z, ',');
        EXPECT_EQ(region, c.region) << line;
        EXPECT_EQ(region_label, c.region) << line;
        EXPECT_EQ(std::stoi(age), c.age) << line;
        EXPECT_EQ(age_label, std::to_string(c.age)) << line;
        EXPECT_EQ(std::stod(freq), c.freq) << line;
        EXPECT_NEAR(std::stod(e), c.expected, 1e-12) << line;
        EXPECT_NEAR(std::stod(r), c.freq - c.expected, 1e-12) << line;
        EXPECT_NEAR(std::stod(z), (c.freq - c.expected) / std::sqrt(c.expected), 1e-12) << line;
    }
    EXPECT_FALSE(std::getline(lines, line));
    const KorvaRun again = Korva("USE cells.csv\nFREQUENCY FREQUENCY\nTABULATE REGION * AGE\n");
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string table = saved.out.substr(saved.out.find("Frequencies"));
    EXPECT_EQ(again.out.substr(again.out.find("Frequencies")), table);
}

// The same tables saved as .sav and .dta hold, read back through ReadStat, the CSV file's columns and
// values (text columns as strings, the missing value as system missing), and korva's own USE of them
// tabulates to the same table.
TEST_F(SaveRunTest, SavAndDtaHoldTheCsvColumnsAndValues) {
    const KorvaRun saved = Korva("USE people.csv\nSAVE cells.csv\nTABULATE REGION * AGE\nSAVE cells.sav\n"
                                 "TABULATE REGION * AGE\nSAVE cells.dta\nTABULATE REGION * AGE\n");
    ASSERT_EQ(saved.status, 0) << saved.err;
    std::istringstream csv(Read("cells.csv"));
    std::string line;
    std::getline(csv, line);
    const std::vector<std::string> names = {"REGION",    "REGION_label", "AGE",      "AGE_label",
                                            "FREQUENCY", "EXPECTED",     "RESIDUAL", "STANDARD"};
    std::vector<std::vector<korva_test::Cell>> rows;
    while (std::getline(csv, line)) {
        std::istringstream fields(line);
        std::string field;
        std::vector<korva_test::Cell> row;
        for (int column = 0; std::getline(fields, field, ','); ++column) {
            // Text: the region, its label and the age's label.
            if (column == 0 || column == 1 || column == 3) {
                row.emplace_back(field);
            } else {
                row.emplace_back(std::strtod(field.c_str(), nullptr));
            }
        }
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 9U);
    const std::string table = saved.out.substr(0, saved.out.find("\n\n"));
    for (const char* name : {"cells.sav", "cells.dta"}) {
        const bool sav = std::string(name).ends_with(".sav");
        const korva_test::ParsedFile p = korva_test::ParseWithReadStat((dir_ / name).string(), sav);
        EXPECT_EQ(p.names, names) << name;
        ASSERT_EQ(p.types.size(), names.size()) << name;
        EXPECT_EQ(p.types[0], READSTAT_TYPE_STRING) << name;
        EXPECT_EQ(p.types[2], READSTAT_TYPE_DOUBLE) << name;
        EXPECT_EQ(p.rows, rows) << name;

        const KorvaRun again =
            Korva(std::string("USE ") + name + "\nFREQUENCY FREQUENCY\nTABULATE REGION * AGE\n");
        ASSERT_EQ(again.status, 0) << again.err;
        const std::size_t at = again.out.find("Frequencies");
        ASSERT_NE(at, std::string::npos) << again.out;
        EXPECT_EQ(again.out.substr(at, table.size() - table.find("Frequencies")),
                  table.substr(table.find("Frequencies")))
            << name;
    }
}

// A stopped run leaves the old file as it was and no temporary file beside it.
TEST_F(SaveRunTest, StoppedRunLeavesTheTargetUntouched) {
    for (const char* halt : {"WSYS_EX", "SCLOSE_EX"}) {
        Write("keep.csv", "old\n");
        const KorvaRun r = Korva("USE people.csv\nSAVE keep.csv\nTABULATE REGION * AGE\n",
                                 std::string("KORVA_TEST_HALT=") + halt);
        EXPECT_EQ(Read("keep.csv"), "old\n") << halt;
        EXPECT_EQ(Entries(), (std::vector<std::string>{"keep.csv", "people.csv"})) << halt;
    }
}

// A disk that fills up while the module writes the records: the run reports it, and the old target
// stays as it was with nothing beside it. The session runs in a child process, where the kernel's hook can
// be set without leaving its data file to the other tests.
TEST_F(SaveRunTest, DiskFullDuringTheRunLeavesTheOldFile) {
    Write("keep.csv", "old\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (std::freopen((dir_ / "stderr.txt").c_str(), "w", stderr) == nullptr) {
            ::_exit(3);
        }
        std::ostringstream out;
        korva_app::SessionDriver session(out, hostk::OutputFormat::Text);
        session.RunScript("USE '" + (dir_ / "people.csv").string() + "'\nSAVE '" +
                              (dir_ / "keep.csv").string() + "'\n",
                          "");
        hostk::SimulateSaveWriteFailure(true);
        session.RunScript("TABULATE REGION * AGE\n", "");
        hostk::SimulateSaveWriteFailure(false);
        session.Finish();
        std::fflush(stderr);
        ::_exit(session.ErrorsReported() ? 1 : 0);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    const std::string err = Read("stderr.txt");
    fs::remove(dir_ / "stderr.txt");
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 1) << "the failure is an error of the session";
    EXPECT_NE(err.find("cannot write the save file: " + (dir_ / "keep.csv").string()), std::string::npos)
        << err;
    EXPECT_EQ(Read("keep.csv"), "old\n");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"keep.csv", "people.csv"}));
}

// SAVE waits for the next TABULATE across host commands; one still pending when another SAVE, a USE or
// the end of the session comes is dropped with a warning that names its file, and the run still ends 0.
TEST_F(SaveRunTest, SaveWaitsForTheNextTabulate) {
    const KorvaRun r =
        Korva("USE people.csv\nSAVE cells.csv\nWEIGHT SEX\nLABEL SEX 1 'one'\nFORMAT 3\nBY AGE\n"
              "BY OFF\nPRINT FREQ\nHELP\nTABULATE REGION\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("cells.csv"),
              "REGION,REGION_label,FREQUENCY\neast,east,2\nnorth,north,3\nsouth,south,5\n");
    EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
    fs::remove(dir_ / "cells.csv");

    const KorvaRun dropped = Korva("USE people.csv\nSAVE a.csv\nSAVE b.csv\nUSE people.csv\nSAVE c.csv\n"
                                   "TABULATE NOSUCH\nSAVE d.csv\n");
    EXPECT_EQ(dropped.status, 1) << "the unknown variable is an error";
    for (const char* expected :
         {"Warning: SAVE a.csv was not written: a later SAVE took its place",
          "Warning: SAVE b.csv was not written: USE came before a TABULATE",
          "Warning: SAVE c.csv was not written: the TABULATE after it failed",
          "Warning: SAVE d.csv was not written: the session ended before a TABULATE"}) {
        EXPECT_NE(dropped.out.find(expected), std::string::npos) << expected << "\n" << dropped.out;
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"people.csv"}));
}

// Several tables (two variables, two BY groups) go to one file each, named after the file given, in the
// order of the output; each names its factors by their real names and holds the levels' values and their
// labels in full.
TEST_F(SaveRunTest, OneFilePerTableWithRealNamesValuesAndLabels) {
    Write("long.csv", "satisfaction_with_the_public_service,town,wave\n1,Oslo,1\n2,Bergen,1\n1,Oslo,2\n"
                      "9,Oslo,2\n");
    Write("long.labels", "satisfaction_with_the_public_service 1 'Very satisfied with every part of it' "
                         "2 'Fairly satisfied' 9 'No answer'\n"
                         "satisfaction_with_the_public_service MISSING 9\n");
    const KorvaRun r =
        Korva("USE long.csv\nBY wave\nSAVE cells.csv\nTABULATE satisfaction_with_the_public_service town / "
              "MISSING\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"cells_1.csv", "cells_2.csv", "cells_3.csv", "cells_4.csv",
                                                   "long.csv", "long.labels", "people.csv"}));
    const std::string name = "satisfaction_with_the_public_service";
    EXPECT_EQ(Read("cells_1.csv"), name + "," + name +
                                       "_label,FREQUENCY\n1,Very satisfied with every part of it,"
                                       "1\n2,Fairly satisfied,1\n");
    EXPECT_EQ(Read("cells_2.csv"), "town,town_label,FREQUENCY\nBergen,Bergen,1\nOslo,Oslo,1\n");
    EXPECT_EQ(Read("cells_3.csv"), name + "," + name +
                                       "_label,FREQUENCY\n1,Very satisfied with every part of it,"
                                       "1\n9,No answer,1\n");
    EXPECT_EQ(Read("cells_4.csv"), "town,town_label,FREQUENCY\nOslo,Oslo,2\n");
    EXPECT_NE(r.out.find("Saved cells_1.csv: " + name + ", BY group wave = 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Saved cells_4.csv: town, BY group wave = 2\n"), std::string::npos) << r.out;
}

TEST_F(SaveRunTest, UnwritableTargetIsReportedByName) {
    const KorvaRun r = Korva("USE people.csv\nSAVE nowhere/cells.csv\nTABULATE AGE\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find("nowhere/cells.csv"), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

} // namespace
