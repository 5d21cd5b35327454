// The module shell: default print items, the command table, and the event frame around a halt.
#include "korva/module/event.hpp"
#include "korva/module/module_state.hpp"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <hostkernel/session.hpp>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace korva {
namespace {

TEST(PrintItemList, FollowsThePrintLevel) {
    // One character more than the field, zeroed at the start. The text ends with a terminator
    // right after its last item, which is why level 1 reads as an empty string.
    std::array<char, kPrintItemChars + 1> list{};
    BuildPrintItemList(1, list);
    EXPECT_STREQ(list.data(), "");
    BuildPrintItemList(2, list);
    EXPECT_STREQ(list.data(), "FREQ.CHIS.");
    BuildPrintItemList(4, list);
    const std::string all = list.data();
    // An item takes four characters and a point, with short names padded as in "PHI .", so 140
    // characters are 28 items.
    EXPECT_EQ(all.size(), 140u);
    EXPECT_EQ(all.substr(0, 15), "FREQ.CHIS.STAT.");
    EXPECT_EQ(all.substr(all.size() - 10), "ROWP.COLP.");
    EXPECT_NE(all.find("PHI .CRAM."), std::string::npos);
    EXPECT_EQ(list[kPrintItemChars - 1], ' '); // the rest of the field stays blank
}

TEST(InitModule, WritesTheCommandTableAndLeavesTheRestOfTheRecord) {
    std::array<unsigned char, kInfoBytes> info{};
    // The fill pattern makes stray writes visible. The command block is 32 bytes, two 8-byte
    // pointers and four 4-byte integers, and the bytes just before and just after it must still
    // hold 0xAB.
    info.fill(0xAB);
    int32_t status = -1;
    ASSERT_EQ(InitModule(status, info.data()), 0);
    EXPECT_EQ(status, 0);
    const char* const* names = nullptr;
    const int32_t* numbers = nullptr;
    int32_t fields[4] = {};
    // The record is a plain byte array, so the pointers are copied out with memcpy instead of
    // being read through a cast.
    std::memcpy(&names, info.data() + kInfoCommandsOffset, sizeof names);
    std::memcpy(&numbers, info.data() + kInfoCommandsOffset + 8, sizeof numbers);
    std::memcpy(fields, info.data() + kInfoCommandsOffset + 16, sizeof fields);
    EXPECT_STREQ(names[0], "TABULATE");
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(fields[0], 1);
    EXPECT_EQ(fields[1], 0);
    EXPECT_EQ(fields[2], 0);
    EXPECT_EQ(fields[3], 0);
    EXPECT_EQ(info[kInfoCommandsOffset - 1], 0xAB);
    EXPECT_EQ(info[kInfoCommandsOffset + 32], 0xAB);
    EXPECT_EQ(State().Buffers.TextCapacity, State().Settings.TextLength);
    FreeModule();
    EXPECT_EQ(State().Buffers.TextCapacity, -1);
}

class EventFrame : public testing::Test {
  protected:
    void SetUp() override {
        hostk::UseDataFile(std::string(KORVA_TEST_DATA_DIR) + "/tab_small.csv");
        int32_t status = 0;
        ASSERT_EQ(InitModule(status, nullptr), 0);
        // The buffer sizes come from the module's settings, so this has to follow InitModule.
        text_.assign(static_cast<size_t>(State().Settings.TextLength), ' ');
        variables_.assign(static_cast<size_t>(State().Settings.VariableLimit), 0);
        Output();
    }
    void TearDown() override { FreeModule(); }

    void Run(const char* line) {
        hostk::SetCommandLine(line);
        int32_t file_variables = 0;
        HandleEvent(kActionRun, text_.data(), variables_.data(), 1, &file_variables);
        // Checked on each run, halted ones included: the variable count must reach the caller even
        // when the command does not finish.
        EXPECT_EQ(file_variables, 7);
    }
    static std::string Output() {
        std::ostringstream out;
        hostk::FlushOutput(out, hostk::OutputFormat::Text);
        return out.str();
    }

    std::string text_;
    std::vector<int32_t> variables_;
};

TEST_F(EventFrame, AHaltEndsTheEventAndTheClosingStepsClearTheSample) {
    // The halt strikes the first run only; the second one, with no new ArmHalt, has to complete.
    hostk::ArmHalt("GETCAT_EX");
    Run("age / SAMPLE 2 LIST");
    EXPECT_EQ(Output().find("Cell listing"), std::string::npos);
    Run("age / LIST"); // all 8 cases again: the sample did not outlive the halted event
    // The last line's 2 cases of a cumulative 8 are 25.0 percent. A sample of 2 left over from the
    // first run could not reach 8.
    EXPECT_NE(Output().find("         2         8  25.0 100.0 3"), std::string::npos);
}

TEST_F(EventFrame, AModuleAllocationFailureIsTheMemoryErrorAndEndsOnlyThatCommand) {
    SetRunHookForTests([] { throw std::bad_alloc(); });
    testing::internal::CaptureStderr();
    Run("age / SAMPLE 2 LIST");
    const std::string out = Output();
    const std::string err = testing::internal::GetCapturedStderr();
    // The hook is removed before the next Run, which would otherwise throw again.
    SetRunHookForTests(nullptr);
    EXPECT_NE(err.find("TABULATE error 5: there is not enough memory for the tables"), std::string::npos)
        << err;
    EXPECT_TRUE(hostk::AnyErrorReported());
    EXPECT_EQ(out.find("Cell listing"), std::string::npos) << out;
    Run("age / LIST"); // the next command runs, on all 8 cases: the closing steps cleared the sample
    EXPECT_NE(Output().find("         2         8  25.0 100.0 3"), std::string::npos);
}

TEST_F(EventFrame, ReleaseEventsFreeTheCommandStorage) {
    Run("age * sex / LIST");
    // Proves that storage existed, so that the null pointers after the next event mean it was
    // released.
    ASSERT_NE(State().Command.Cells.CellFreq, nullptr);
    int32_t unused = 0;
    HandleEvent(-46, text_.data(), variables_.data(), 1, &unused);
    EXPECT_EQ(State().Command.Cells.CellFreq, nullptr);
    EXPECT_EQ(State().Command.Cells.Index.CellSlots, nullptr);
    Run("age * sex / LIST"); // storage is sized again by the next command
    EXPECT_NE(Output().find("Cell listing"), std::string::npos);
}

} // namespace
} // namespace korva
