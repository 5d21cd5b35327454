// The korva program as a whole: where commands come from and the exit status.
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

// Starts the built korva program through a shell in the test data folder and checks its exit
// status and what it prints. RunKorva puts the shell command together, reads the output to its end
// and then collects the status, which stays -1 if no normal exit was seen. The tests expect 0 for
// a clean run, 1 after an error in a command, and 2 when the script or output file cannot be
// opened.
struct KorvaRun {
    std::string out; // standard output and standard error together
    int status = -1;
};

// Both strings enter the shell command unescaped. The input is printf's format inside single
// quotes, so it must hold no single quote or per cent sign. A pipeline's status is that of its
// last command, here korva. Without input, /dev/null gives korva an immediate end of file.
KorvaRun RunKorva(const std::string& arguments, const std::string& input = "") {
    const std::string command = "cd " KORVA_TEST_DATA_DIR " && KORVA_NO_PROGRESS=1 " +
                                (input.empty() ? std::string() : "printf '" + input + "' | ") +
                                KORVA_BIN_DIR "/korva " + arguments + " 2>&1" +
                                (input.empty() ? " </dev/null" : "");
    KorvaRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), got);
    }
    // pclose closes the reading end before it waits, so the loop above must have emptied the pipe
    // first.
    const int raw = pclose(pipe);
    // The raw status holds an exit code only after a normal exit, not after a signal.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(KorvaProgram, ExitStatusFollowsErrorReports) {
    EXPECT_EQ(RunKorva("-c 'USE app_people.csv; WEIGHT household_members'").status, 0);
    // An error in any command makes the status 1, and the commands after it still run.
    const KorvaRun failed = RunKorva("-c 'FROBNICATE; USE app_people.csv; WEIGHT city; HELP'");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("\"FROBNICATE\""), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("QUIT"), std::string::npos) << "HELP after the errors did not run";
}

TEST(KorvaProgram, MissingScriptIsStatusTwoAndOneLine) {
    const KorvaRun run = RunKorva("no_such_script.kor");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "korva: cannot read the script no_such_script.kor: No such file or directory\n");
    const KorvaRun output = RunKorva("--output no_such_folder/out.txt -c HELP");
    EXPECT_EQ(output.status, 2);
    // The first line end must also be the last character, so no second line follows.
    EXPECT_EQ(output.out.find('\n'), output.out.size() - 1) << output.out;
}

TEST(KorvaProgram, TabulateWithoutDataIsErrorThirteen) {
    const KorvaRun alone = RunKorva("-c TABULATE");
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.out, "korva: error 13: no data file is in use; open one with USE first\n");
    // The same command after USE reaches the module and tabulates.
    const KorvaRun after = RunKorva("-c 'USE tab_small.csv; TABULATE age / LIST'");
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_NE(after.out.find("         2         8  25.0 100.0 3"), std::string::npos) << after.out;
}

TEST(KorvaProgram, CommandsFromStandardInputNameTheirLine) {
    const KorvaRun run = RunKorva("", "USE app_people.csv\\nBOGUS\\nQUIT\\nBOGUS\\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("<stdin>:2: unknown command \"BOGUS\""), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("<stdin>:4"), std::string::npos) << "a command after QUIT ran";
}

} // namespace
