// The host's save unit: CSV layout, .sav and .dta read back through ReadStat, and that nothing is lost or
// half-written when a run fails.
#include "hostkernel/ops.h"
#include "hostkernel/session.hpp"
#include "missing.hpp"
#include "readstat_file.hpp"
#include "save/save_unit.hpp"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each instance makes its own directory and removes it with its contents at destruction, so
// Entries() shows just what the test and the save unit left there.
class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string and not a literal.
        std::string tmpl = (fs::temp_directory_path() / "korva-save-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        // A test may take write permission off this directory. Without adding it back, remove_all
        // could not unlink the entries. The error_code overloads keep the destructor from
        // throwing.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // The iterator's order is unspecified. The tests compare the result with one name or with
    // nothing, so no sort is needed; a check of several names would need one.
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path_)) {
            out.push_back(e.path().filename().string());
        }
        return out;
    }

  private:
    fs::path path_;
};

std::string ReadAll(const std::string& path) {
    // Binary mode keeps the line ends as written. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
    // file closed before the caller goes on. Earlier contents are truncated.
    std::ofstream(path, std::ios::binary) << text;
}

//! 12-character fields, one after another.
std::string Fields(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) {
        std::string f = t;
        // Pads or cuts to exactly 12 characters, since the fields have no separator: "SEX" and
        // "REGION$" give 24 characters, with the second name starting at offset 12.
        f.resize(12, ' ');
        out += f;
    }
    return out;
}

int32_t Header(int32_t unit, const std::vector<std::string>& names) {
    const int32_t columns = static_cast<int32_t>(names.size());
    const int32_t one = 1;
    const int32_t nrt = INQNRT_EX(&unit);
    // Starts at a failure value, so a call that never sets it cannot pass for success. Record and
    // Close do the same.
    int32_t error = -1;
    const std::string fields = Fields(names);
    SAVEHEADER_EX(&unit, &columns, &one, &nrt, fields.c_str(), &error);
    return error;
}

// Texts and values run in parallel, one slot of each per column. A text column takes its slot from
// texts and has kM in values; a number column is written from values, whatever its text slot
// holds.
int32_t Record(int32_t unit, const std::vector<std::string>& texts, const std::vector<double>& values) {
    int32_t error = -1;
    const std::string slots = Fields(texts);
    WSYS_EX(slots.c_str(), values.data(), &unit, &error);
    return error;
}

int32_t Close(int32_t unit) {
    int32_t status = -1;
    SCLOSE_EX(&unit, &status);
    return status;
}

class SaveUnitTest : public ::testing::Test {
  protected:
    // Undoes process-wide state that a test stopped by a failed ASSERT may leave behind. This runs
    // before dir_ is destroyed, so the unit is dropped while its directory still exists.
    void TearDown() override {
        hostk::SimulateSaveWriteFailure(false);
        hostk::AbandonSaveUnit();
        IOERR_EX(); // consume a pending report
    }
    TempDir dir_;
};

constexpr double kM = hostk::kMissing;

// A two-way table with a text factor: the header, quoting, the missing value as an empty field.
TEST_F(SaveUnitTest, CsvHoldsHeaderAndRecordsOnlyAfterClose) {
    const std::string target = dir_.File("out.csv");
    EXPECT_EQ(INQKZ_EX(), -1);
    hostk::OpenSaveUnit(target);
    const int32_t unit = INQKZ_EX();
    ASSERT_GT(unit, 0);
    EXPECT_TRUE(hostk::SaveUnitOpen());
    EXPECT_EQ(INQNRT_EX(&unit), 0);

    ASSERT_EQ(Header(unit, {"SEX", "REGION$", "FREQUENCY", "EXPECTED"}), 0);
    EXPECT_EQ(INQNRT_EX(&unit), 4);
    EXPECT_EQ(Record(unit, {"1", "North, far", "", ""}, {1.0, kM, 10.0, 12.5}), 0);
    // The first column has text "2" but the value kM, and comes out as an empty field: the number
    // decides. The inner quotes are doubled, and the missing last value leaves the line ending in
    // a comma.
    EXPECT_EQ(Record(unit, {"2", "say \"hi\"", "", ""}, {kM, kM, 0.1, kM}), 0);
    EXPECT_FALSE(fs::exists(target)) << "nothing appears at the target before the close";

    EXPECT_EQ(Close(unit), 0);
    EXPECT_EQ(INQKZ_EX(), -1);
    EXPECT_EQ(ReadAll(target), "SEX,REGION,FREQUENCY,EXPECTED\n"
                               "1,\"North, far\",10,12.5\n"
                               ",\"say \"\"hi\"\"\",0.1,\n");
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"out.csv"}) << "no temporary file is left";
    EXPECT_EQ(IOERR_EX(), 0);
}

TEST_F(SaveUnitTest, CsvNumbersReadBackToTheSameDouble) {
    // Values that a short decimal form would change, such as 0.1 + 0.2, which needs 17 significant
    // digits, along with very small, very large and negative ones. The comparison is exact, but ==
    // takes -0.0 and 0.0 as equal.
    const std::vector<double> values = {
        1.0 / 3.0, -2.0 / std::sqrt(12.0), 1e-300, 12345678000.0, 0.1 + 0.2, -0.0, 5e22, 123.456};
    const std::string target = dir_.File("n.csv");
    hostk::OpenSaveUnit(target);
    const int32_t unit = INQKZ_EX();
    ASSERT_EQ(Header(unit, {"X"}), 0);
    for (double v : values) {
        ASSERT_EQ(Record(unit, {""}, {v}), 0);
    }
    ASSERT_EQ(Close(unit), 0);
    std::istringstream in(ReadAll(target));
    std::string line;
    // Skips the header line, so that the lines read next pair up with values.
    std::getline(in, line);
    for (double v : values) {
        std::getline(in, line);
        EXPECT_EQ(std::strtod(line.c_str(), nullptr), v) << line;
    }
}

TEST_F(SaveUnitTest, TextColumnsAreNamedByDollarOrByAStringVariable) {
    EXPECT_TRUE(hostk::save::IsTextName("REGION$     "));
    // Here the dollar is the twelfth character, so the name fills its field with no padding after
    // it.
    EXPECT_TRUE(hostk::save::IsTextName("LONGNAMEVAR$"));
    EXPECT_FALSE(hostk::save::IsTextName("REGION      "));
    EXPECT_FALSE(hostk::save::IsTextName("            "));
    EXPECT_FALSE(hostk::save::IsTextName("FREQUENCY   "));
}

TEST(SaveUnitNames, WrittenNamesAreValidAndUnique) {
    using hostk::save::Format;
    struct Case {
        std::vector<std::string> header;
        Format format;
        std::vector<std::string> written;
    };
    // Csv just drops the dollar, with V1 for a name that is then empty. Sav also replaces the
    // space, puts V before a leading digit and adds an underscore to the reserved BY, but keeps
    // the dot, which Dta replaces. Duplicates are found without regard to case: "age" after "AGE"
    // becomes "age_2".
    const std::vector<Case> cases = {
        {{"SEX$", "AGE", "FREQUENCY"}, Format::Csv, {"SEX", "AGE", "FREQUENCY"}},
        {{"A b", "1ST", "x.y"}, Format::Csv, {"A b", "1ST", "x.y"}},
        {{"A b", "1ST", "x.y", "BY"}, Format::Sav, {"A_b", "V1ST", "x.y", "BY_"}},
        {{"x.y", "in", "str12", "_n"}, Format::Dta, {"x_y", "in_", "str12_", "V_n"}},
        {{"AGE", "age$", "AGE"}, Format::Sav, {"AGE", "age_2", "AGE_3"}},
        {{"$"}, Format::Csv, {"V1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hostk::save::WrittenNames(c.header, c.format), c.written) << c.header.front();
    }
}

TEST_F(SaveUnitTest, UnwritableTargetsAreRefusedAtOpen) {
    fs::create_directory(dir_.File("folder"));
    WriteFile(dir_.File("plain"), "x");
    // In order: a missing parent folder, a folder without an extension, a folder named like a .csv
    // file, a parent that is a plain file, and an extension with no format.
    const std::vector<std::string> targets = {dir_.File("nowhere/out.csv"), dir_.File("folder"),
                                              dir_.File("folder.csv"), dir_.File("plain/out.csv"),
                                              dir_.File("out.xlsx")};
    // Must exist before the loop; otherwise this target would be an ordinary new file name and
    // would be accepted.
    fs::create_directory(dir_.File("folder.csv"));
    for (const auto& target : targets) {
        // Caught by hand because the message is checked too: it has to name the refused path.
        try {
            hostk::OpenSaveUnit(target);
            ADD_FAILURE() << target << " was accepted";
        } catch (const hostk::UserError& e) {
            EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
        }
        EXPECT_EQ(INQKZ_EX(), -1);
    }
    // Root passes permission checks, so these refusals can be seen only as an ordinary user.
    if (::geteuid() != 0) {
        const std::string locked = dir_.File("locked.csv");
        WriteFile(locked, "old");
        fs::permissions(locked, fs::perms::owner_read);
        EXPECT_THROW(hostk::OpenSaveUnit(locked), hostk::UserError);
        // File("") is the directory itself. This comes after the locked.csv check, so that refusal
        // is due to the file's own mode and this one to the folder.
        fs::permissions(dir_.File(""), fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_THROW(hostk::OpenSaveUnit(dir_.File("new.csv")), hostk::UserError);
    }
}

// Every way a run can end badly leaves the old target as it was and no temporary file.
TEST_F(SaveUnitTest, FailedRunsLeaveTheTargetUntouched) {
    const std::string target = dir_.File("keep.csv");
    // One way to end a run. The lambdas capture nothing, so they convert to plain function
    // pointers and get the unit as an argument.
    struct Ending {
        const char* what;
        void (*finish)(int32_t unit);
    };
    const std::vector<Ending> endings = {
        {"abandoned", [](int32_t) { hostk::AbandonSaveUnit(); }},
        {"marked closed without closing",
         [](int32_t) {
             const int32_t none = -1;
             // Sets the unit number to -1 without SCLOSE_EX. The temporary file still has to go,
             // and the target must not be replaced.
             SETKZ_EX(&none);
         }},
        {"disk full while writing",
         [](int32_t unit) {
             hostk::SimulateSaveWriteFailure(true);
             EXPECT_NE(Record(unit, {"3"}, {3.0, 1.0}), 0);
             hostk::SimulateSaveWriteFailure(false);
             // The simulated fault is already off here, so this error comes from the unit's own
             // remembered failure.
             EXPECT_NE(Record(unit, {"4"}, {4.0, 1.0}), 0) << "a failed unit stays failed";
             EXPECT_NE(Close(unit), 0);
         }},
        {"disk full at close",
         [](int32_t unit) {
             hostk::SimulateSaveWriteFailure(true);
             EXPECT_NE(Close(unit), 0);
         }},
    };
    for (const auto& ending : endings) {
        // Written anew in each round, so damage done by one ending cannot hide or cause a failure
        // in the next.
        WriteFile(target, "old contents\n");
        hostk::OpenSaveUnit(target);
        const int32_t unit = INQKZ_EX();
        ASSERT_EQ(Header(unit, {"X", "FREQUENCY"}), 0);
        // Header and record succeed first, so every ending meets a unit that already holds data.
        ASSERT_EQ(Record(unit, {"1"}, {1.0, 5.0}), 0);
        ending.finish(unit);
        // The "disk full at close" ending leaves the fault switched on; it has to be off before
        // the next round's header.
        hostk::SimulateSaveWriteFailure(false);
        EXPECT_EQ(INQKZ_EX(), -1) << ending.what;
        EXPECT_EQ(ReadAll(target), "old contents\n") << ending.what;
        EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"keep.csv"}) << ending.what;
        // Takes any pending report, so that it does not carry over into the next ending.
        IOERR_EX();
    }
}

TEST_F(SaveUnitTest, WriteFailureIsReportedByIoerr) {
    hostk::OpenSaveUnit(dir_.File("full.csv"));
    const int32_t unit = INQKZ_EX();
    hostk::SimulateSaveWriteFailure(true);
    EXPECT_NE(Header(unit, {"X"}), 0);
    // Reading the report also clears it, which is why the same call gives 0 right after.
    EXPECT_NE(IOERR_EX(), 0);
    EXPECT_EQ(IOERR_EX(), 0) << "reported once";
    EXPECT_NE(Close(unit), 0);
    EXPECT_EQ(IOERR_EX(), 0) << "a failed unit is not reported again at its close";
    EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(SaveUnitTest, AUnitWithoutHeaderWritesNothing) {
    hostk::OpenSaveUnit(dir_.File("empty.csv"));
    const int32_t unit = INQKZ_EX();
    // With no header there are no columns to write, so the close fails, leaves a report and
    // creates no file.
    EXPECT_NE(Close(unit), 0);
    EXPECT_NE(IOERR_EX(), 0);
    EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(SaveUnitTest, AKilledProcessLeavesNoPartialTarget) {
    const std::string target = dir_.File("killed.csv");
    WriteFile(target, "old\n");
    // The child does the writing, because SIGKILL cannot be caught: no destructor or exit handler
    // runs, and the close is never reached.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        hostk::OpenSaveUnit(target);
        const int32_t unit = INQKZ_EX();
        Header(unit, {"X"});
        for (int i = 0; i < 100000; ++i) {
            Record(unit, {""}, {static_cast<double>(i)});
        }
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    // Confirms that the child died by a signal. Had it got as far as _exit, this would fail.
    // Afterwards just the target is checked, not Entries(), as a killed process cannot tidy up.
    ASSERT_TRUE(WIFSIGNALED(wstatus));
    EXPECT_EQ(ReadAll(target), "old\n");
}

TEST_F(SaveUnitTest, SaveStateIsKept) {
    const int32_t writing = 2;
    const int32_t idle = 0;
    SETSAV_EX(&writing);
    EXPECT_EQ(INQSAV_EX(), 2);
    // Puts the state back to 0, which TearDown does not do.
    SETSAV_EX(&idle);
    EXPECT_EQ(INQSAV_EX(), 0);
}

// ---- .sav and .dta through ReadStat's parser ----

using korva_test::Cell;

TEST_F(SaveUnitTest, SavAndDtaReadBackWithTheSameColumnsAndValues) {
    for (const char* name : {"t.sav", "t.dta"}) {
        // Tells the parser which of the two formats to read.
        const bool sav = std::string(name).ends_with(".sav");
        const std::string target = dir_.File(name);
        hostk::OpenSaveUnit(target);
        const int32_t unit = INQKZ_EX();
        ASSERT_EQ(Header(unit, {"AGE", "REGION$", "FREQUENCY", "EXPECTED"}), 0);
        ASSERT_EQ(Record(unit, {"", "North", "", ""}, {1.0, kM, 10.0, 1.0 / 3.0}), 0);
        ASSERT_EQ(Record(unit, {"", "South-west", "", ""}, {kM, kM, 0.5, kM}), 0);
        EXPECT_FALSE(fs::exists(target));
        ASSERT_EQ(Close(unit), 0);

        const korva_test::ParsedFile p = korva_test::ParseWithReadStat(target, sav);
        EXPECT_EQ(p.names, (std::vector<std::string>{"AGE", "REGION", "FREQUENCY", "EXPECTED"})) << name;
        EXPECT_EQ(p.types[1], READSTAT_TYPE_STRING);
        EXPECT_EQ(p.types[2], READSTAT_TYPE_DOUBLE);
        // A missing number reads back as monostate, not as the kMissing value. 1.0 / 3.0 is
        // compared exactly, so the column has to keep full double precision.
        const std::vector<std::vector<Cell>> rows = {
            {1.0, std::string("North"), 10.0, 1.0 / 3.0},
            {std::monostate{}, std::string("South-west"), 0.5, std::monostate{}},
        };
        EXPECT_EQ(p.rows, rows) << name;
        EXPECT_EQ(dir_.Entries(), std::vector<std::string>{name});
        // Removed so that Entries() in the second round lists t.dta alone.
        fs::remove(target);
    }
}

TEST_F(SaveUnitTest, BinaryDiskFullAtCloseKeepsTheOldFile) {
    for (const char* name : {"old.sav", "old.dta"}) {
        const std::string target = dir_.File(name);
        WriteFile(target, "old");
        hostk::OpenSaveUnit(target);
        const int32_t unit = INQKZ_EX();
        ASSERT_EQ(Header(unit, {"X", "FREQUENCY"}), 0);
        ASSERT_EQ(Record(unit, {""}, {1.0, 2.0}), 0);
        // Switched on after the record has been accepted, so the close is the first call to meet
        // the full disk.
        hostk::SimulateSaveWriteFailure(true);
        EXPECT_NE(Close(unit), 0) << name;
        hostk::SimulateSaveWriteFailure(false);
        // This read also clears the report, so the .dta round starts with none pending.
        EXPECT_NE(IOERR_EX(), 0) << name;
        EXPECT_EQ(ReadAll(target), "old") << name;
        EXPECT_EQ(dir_.Entries(), std::vector<std::string>{name});
        fs::remove(target);
    }
}

} // namespace
