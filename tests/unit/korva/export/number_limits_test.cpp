// NumberFromText on 12-character texts whose exponent is out of any double's range (found by fuzzing:
// a zero mantissa with a large exponent gave NaN, and a ten-digit exponent overflowed an int).
#include "korva/export/saved_table.hpp"
#include "korva/hostapi/host.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(NumberFromText, ExponentsOutOfRange) {
    const double m = korva::host::DMIS_EX();
    struct Case {
        const char* text;
        double value;
        int32_t error;
    };
    const std::vector<Case> cases = {
        {"0e600", 0, 0},         {"-0E9999", 0, 0},      {"0.0e600", m, 0}, {"1E9999999999", m, 1},
        {"1e-9999999999", 0, 0}, {"5e400", m, 1},        {"-5e400", m, 1},  {"1e308", 1e308, 0},
        {"2e-330", 0, 0},        {"1D-99999999 ", 0, 0},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        text.resize(12, ' ');
        const korva::TextNumber r = korva::NumberFromText(text.c_str(), 12);
        EXPECT_DOUBLE_EQ(r.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(r.error, c.error) << '"' << c.text << '"';
    }
}

} // namespace
