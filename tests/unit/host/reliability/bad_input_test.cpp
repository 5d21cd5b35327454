// Input that is not what it claims to be: things that are no regular file, lines that never end, CR-only
// line ends, NUL bytes, weights past what a table can count. Each is one clear error line, at once, and
// the session goes on with the next command.
#include "run_korva.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using reliability::ChildSetup;
using reliability::Count;
using reliability::RunKorva;
using reliability::Scratch;
using reliability::WriteText;

constexpr const char* kSmall = "x,y\n1,1\n1,2\n2,2\n";

TEST(BadInput, WhatIsNoRegularFileIsRefusedWithoutBlocking) {
    Scratch dir;
    WriteText(dir / "small.csv", kSmall);
    ASSERT_EQ(mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "pipe.sav").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.csv");
    std::filesystem::create_directory(dir / "folder.sav");
    const auto reference = RunKorva(dir.path(), "USE small.csv\nTABULATE x\n");
    ASSERT_EQ(reference.exit_status, 0) << reference.err;
    const auto r = RunKorva(dir.path(), "USE small.csv\nUSE pipe.csv\nUSE pipe.sav\nUSE zero.csv\nUSE "
                                        "folder.sav\nTABULATE x\n");
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(Count(r.err, "\n"), 4) << r.err;
    EXPECT_NE(r.err.find("pipe.csv: is a pipe, not a regular file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pipe.sav: is a pipe, not a regular file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zero.csv: is a device, not a regular file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("folder.sav: is a folder, not a data file"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, reference.out); // the file in use stayed
    EXPECT_LT(r.seconds, 60.0);

    // A folder given as the script is a usage error with its reason, not an empty script.
    const auto folder =
        RunKorva(dir.path(), "", {}, {}, ChildSetup{.address_space = 0, .args = {"folder.sav"}});
    EXPECT_EQ(folder.exit_status, 2);
    EXPECT_NE(folder.err.find("cannot read the script folder.sav: it is a folder"), std::string::npos)
        << folder.err;
    // So is a regular file whose read fails (/proc/self/mem gives EIO at offset 0): it ran as empty.
    const auto unreadable =
        RunKorva(dir.path(), "", {}, {}, ChildSetup{.address_space = 0, .args = {"/proc/self/mem"}});
    EXPECT_EQ(unreadable.exit_status, 2);
    EXPECT_EQ(unreadable.err, "korva: cannot read the script /proc/self/mem: Input/output error\n");
}

TEST(BadInput, LinesWithoutEndAndCrOnlyLineEndsAreRefused) {
    Scratch dir;
    WriteText(dir / "small.csv", kSmall);
    WriteText(dir / "noend.csv", std::string(17 << 20, 'a'));                    // a 17 MiB "header"
    WriteText(dir / "field.csv", "x,y\n1," + std::string(65 << 20, 'b') + "\n"); // a 65 MiB field
    WriteText(dir / "cr.csv", "x,y\r1,1\r2,2\r");
    const auto r =
        RunKorva(dir.path(), "USE small.csv\nUSE noend.csv\nUSE field.csv\nTABULATE y\nUSE cr.csv\n"
                             "TABULATE x\n");
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("noend.csv: line 1: a record of more than 16 MiB"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("field.csv: line 2: a record of more than 64 MiB"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cr.csv: line 1: the lines end in CR alone"), std::string::npos) << r.err;
    EXPECT_EQ(Count(r.out, "Variable: x"), 1) << r.out;
    EXPECT_LT(r.seconds, 60.0);
}

TEST(BadInput, NulBytesInAFieldOrALabelAreRefused) {
    Scratch dir;
    WriteText(dir / "field.csv", std::string("x,y\n1,ab\0cd\n2,z\n", 16));
    WriteText(dir / "label.csv", kSmall);
    WriteText(dir / "label.labels", std::string("x 1 \"on\0e\"\n", 11));
    const auto r = RunKorva(dir.path(), "USE field.csv\nTABULATE y\nUSE label.csv\n");
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("field.csv: column 'y': a field holds a NUL byte"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("label.labels: line 1: the line holds a NUL byte"), std::string::npos) << r.err;
}

TEST(BadInput, WeightsPastWhatATableCanCountAreRefused) {
    Scratch dir;
    WriteText(dir / "w.csv", "a,w,v,f\n1,1e39,1,1\n2,1,1e20,1e15\n1,2,1,1\n");
    const auto r = RunKorva(dir.path(), "USE w.csv\nWEIGHT w\nWEIGHT v\nFREQUENCY f\nFORMAT 0\nTABULATE a\n");
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("WEIGHT: the cases' weights add up to 1e+39; a table can count at most 1e+30"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("FREQUENCY: the cases' weights times their frequencies add up to 1e+35"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Count(r.err, "\n"), 2) << r.err;
    // The table is counted with the weight v alone, in range.
    EXPECT_NE(r.out.find("Cases weighted by v"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
}

} // namespace

namespace {

// Terminal control sequences in the data's texts and in labels reach the terminal escaped, in the
// printed tables and in error lines alike.
TEST(BadInput, ControlCharactersInTextsAreShownEscaped) {
    Scratch dir;
    WriteText(dir / "c.csv", "x,y\n\"\x1b[2Jwiped\",1\nplain,2\n");
    const auto r =
        RunKorva(dir.path(), "USE c.csv\nLABEL y 1 '\x1b]0;title\x07'\nTABULATE x y\nWEIGHT '\x1b[31m'\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\\x1B[2Jwiped"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\\x1B]0;title\\x07"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("\\x1B[31m"), std::string::npos) << r.err;
}

} // namespace

namespace {

// More variable names than one command takes are said to be that, not a syntax error.
TEST(BadInput, TooManyVariableNamesAreSaidToBeTooMany) {
    Scratch dir;
    std::string header;
    std::string row;
    std::string names;
    for (int i = 0; i < 200; ++i) {
        header += (i ? ",v" : "v") + std::to_string(i);
        row += i ? ",1" : "1";
    }
    for (int i = 0; i < 300; ++i) {
        names += " v" + std::to_string(i % 200);
    }
    WriteText(dir / "wide.csv", header + "\n" + row + "\n");
    const auto r = RunKorva(dir.path(), "USE wide.csv\nTABULATE" + names + "\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("run.kor:2: error 213: too many variables for one command (at most 256)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Count(r.err, "\n"), 1) << r.err;
}

} // namespace
