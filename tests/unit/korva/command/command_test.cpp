// The capacity estimate and the option lookup.
#include "korva/command/capacity.hpp"
#include "korva/command/parse_command.hpp"
#include "korva/hostapi/host.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace korva {
namespace {

struct EstimateCase {
    std::vector<int32_t> levels; // first list, then the crossing variables
    // Number of leading entries in levels that form the first list; the rest are crossed with it.
    // Only the largest of the list counts: {300, 2, 12, 5} with 2 gives (300 + 1) x (12 + 1) x (5
    // + 1) = 23478.
    int32_t first;
    // One more than the largest entry of levels, or 0 when there are no variables.
    int32_t max_levels;
    int32_t max_cells;
    bool overflow;
};

class EstimateTest : public testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateTest, BoundsEveryTableOfTheGroup) {
    const EstimateCase& c = GetParam();
    // In the row without variables the count is 0 and data() may be null, so the pointer must not
    // be read.
    const CapacityEstimate e =
        EstimateCapacity(c.levels.data(), c.first, static_cast<int32_t>(c.levels.size()));
    EXPECT_EQ(e.Overflow, c.overflow);
    // On overflow the sizes go unchecked, so the zeros in the 70000 row assert nothing.
    if (!c.overflow) {
        EXPECT_EQ(e.MaxLevels, c.max_levels);
        EXPECT_EQ(e.MaxCells, c.max_cells);
    }
}

// The last row sits at the limit: 46340 squared still fits in int32_t, while 46341 squared is
// 2147488281 and does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, EstimateTest,
    testing::Values(EstimateCase{{5, 2}, 2, 6, 6, false},                // one-way age sex
                    EstimateCase{{5, 2, 4}, 2, 6, 30, false},            // age sex * region: 6 x 5
                    EstimateCase{{5, 2, 4}, 1, 6, 90, false},            // age * sex * region: 6 x 3 x 5
                    EstimateCase{{300, 2, 12, 5}, 2, 301, 23478, false}, // city sex * region * answer
                    EstimateCase{{0}, 1, 1, 1, false},                   // a variable without levels
                    EstimateCase{{}, 0, 0, 0, false},                    // no variables: no table
                    EstimateCase{{70000, 70000}, 1, 0, 0, true},         // 70001^2 > 2^31 - 1
                    EstimateCase{{46339, 46339}, 1, 46340, 2147395600, false}));

TEST(LookupOption, MatchesTheFirstThreeCharacters) {
    struct Case {
        const char* word;
        int32_t code;
    };
    for (const Case c : {Case{"DELTA       ", kOptionDelta}, Case{"MISS        ", kOptionMissing},
                         Case{"MISXYZ      ", kOptionMissing}, Case{"CONFI       ", kOptionConfi},
                         Case{"LIS         ", kOptionList}, Case{"SAMPLE      ", kOptionSample},
                         Case{"LEVEL       ", kOptionLevel}, Case{"ADJ         ", kOptionAdjust},
                         Case{"MARK        ", kOptionMark}, Case{"BASE        ", kOptionBase}}) {
        // Cleared for each word, so the check below sees this lookup alone.
        host::SETERR_EX(0);
        EXPECT_EQ(LookupOption(c.word), c.code) << c.word;
        EXPECT_FALSE(host::INQERR_EX()) << c.word;
    }
    // MI fails because its third character is a blank, list because case matters.
    for (const char* word : {"MI          ", "0.95        ", "list        "}) {
        host::SETERR_EX(0);
        EXPECT_EQ(LookupOption(word), kOptionUnknown) << word;
        EXPECT_TRUE(host::INQERR_EX()) << word;
    }
    // The last unknown word leaves the error state set; later tests in the process must not
    // inherit it.
    host::SETERR_EX(0);
}

} // namespace
} // namespace korva
