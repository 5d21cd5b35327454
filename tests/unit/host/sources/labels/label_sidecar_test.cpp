// The labels file beside a CSV file: what each statement gives the columns, and the one-line messages.
#include "host/data/data_test_util.hpp"
#include "hostkernel/session.hpp"
#include "sources/labels/label_sidecar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace hostk::data {
namespace {

using hostk::test::WriteTemp;

//! A numeric column q, a string column city and a numeric column score, without rows.
Dataset Columns() {
    Dataset d;
    for (const char* name : {"q", "city", "score"}) {
        Column& c = d.columns.emplace_back();
        c.name = name;
        c.is_string = std::string_view(name) == "city";
    }
    return d;
}

TEST(LabelSidecar, EveryStatement) {
    Dataset d = Columns();
    ApplyLabelSidecar(d, WriteTemp("every.labels", "\xEF\xBB\xBF# a comment first\r\n"
                                                   "\n"
                                                   "   # an indented comment\n"
                                                   "Q 1 'Yes' 2 \"No, it's \"\"not\"\"\" . 'Not asked'\r\n"
                                                   "q 1 'Yes again'\n"
                                                   "q label 'The question'\n"
                                                   "q Missing 9 -1 THRU -0.5 97 thru highest\n"
                                                   "city Oslo 'The capital' 'New York' NYC\n"
                                                   "city MISSING 'n/a' missing\n"
                                                   "score MISSING LOWEST THRU 0 5 THRU 5\n"));
    const Column& q = d.columns[0];
    EXPECT_EQ(q.number_labels,
              (std::map<double, std::string>{{1.0, "Yes again"}, {2.0, "No, it's \"not\""}}));
    EXPECT_EQ(q.missing_label, "Not asked");
    EXPECT_EQ(q.label, "The question");
    EXPECT_EQ(q.user_missing.values, (std::vector<double>{9.0}));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(q.user_missing.ranges, (std::vector<std::pair<double, double>>{{-1.0, -0.5}, {97.0, inf}}));

    const Column& city = d.columns[1];
    EXPECT_EQ(city.text_labels,
              (std::map<std::string, std::string>{{"Oslo", "The capital"}, {"New York", "NYC"}}));
    // In a string variable every word after MISSING is a text, the keywords too.
    EXPECT_EQ(city.user_missing.texts, (std::vector<std::string>{"n/a", "missing"}));

    // A range of one value is a range, not an empty one.
    EXPECT_EQ(d.columns[2].user_missing.ranges,
              (std::vector<std::pair<double, double>>{{-inf, 0.0}, {5.0, 5.0}}));
}

struct BadCase {
    const char* content;
    const char* message; // after "PATH: "
};

class LabelSidecarError : public ::testing::TestWithParam<BadCase> {};

TEST_P(LabelSidecarError, OneLineNamingFileAndLine) {
    Dataset d = Columns();
    const std::string path = WriteTemp("bad.labels", GetParam().content);
    try {
        ApplyLabelSidecar(d, path);
        FAIL() << "no error for: " << GetParam().content;
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": " + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelSidecarError,
    ::testing::Values(BadCase{"# ok\nnosuch 1 'One'\n", "line 2: unknown variable 'nosuch'"},
                      BadCase{"q 1 'One\n", "line 1: a quote ' is not closed"},
                      BadCase{"q 1 'One'x\n", "line 1: a blank must follow the quoted text 'One'"},
                      BadCase{"q 1 On'e\n", "line 1: a quote inside the word 'On'e'"},
                      BadCase{"q one 'One'\n", "line 1: 'one' is no number (q is a numeric variable)"},
                      BadCase{"q '1' 'One'\n", "line 1: '1' is no number (q is a numeric variable)"},
                      BadCase{"q 1 'One' 2\n", "line 1: the value '2' has no label"},
                      BadCase{"q\n", "line 1: a value and its label are needed after q"},
                      BadCase{"q LABEL 'a' 'b'\n", "line 1: LABEL takes one text: q LABEL 'text'"},
                      BadCase{"q MISSING\n", "line 1: MISSING needs at least one value after q"},
                      BadCase{"q MISSING 9 thru\n", "line 1: THRU must stand in a range LOW THRU HIGH"},
                      BadCase{"q MISSING highest\n", "line 1: HIGHEST must stand in a range LOW THRU HIGH"},
                      BadCase{"q MISSING 9 THRU 7\n", "line 1: the range 9 THRU 7 is empty"},
                      BadCase{"\n\nq 1 'Z\xFCrich'\n", "line 3: not valid UTF-8 text"}));

TEST(LabelSidecar, PathBesideTheCsvFile) {
    EXPECT_EQ(SidecarPath("dir/data.csv"), "dir/data.labels");
    EXPECT_EQ(SidecarPath("dir.v2/data.CSV"), "dir.v2/data.labels");
    EXPECT_EQ(SidecarPath("data"), "data.labels");
}

TEST(LabelSidecar, ReadWithItsCsvFileByUse) {
    WriteTemp("sidecar_use.labels", "grp 1 'First' 2 'Second'\ngrp MISSING 2\n");
    const int32_t handle = hostk::test::Use("grp\n1\n2\n2\n", "sidecar_use.csv");
    EXPECT_EQ(VariableCount(), 1);
    int32_t v = 1;
    int32_t code = 1;
    std::string out(12, ' ');
    int32_t length = 12;
    ITOLAB_EX(&v, &code, out.data(), &length, &handle);
    EXPECT_EQ(out, "First       ");

    // A fault in the labels file fails the USE; the file in use stays.
    WriteTemp("sidecar_bad.labels", "grp 1\n");
    EXPECT_THAT([] { UseDataFile(WriteTemp("sidecar_bad.csv", "grp\n1\n")); },
                ::testing::ThrowsMessage<UserError>(::testing::HasSubstr("sidecar_bad.labels: line 1:")));
    EXPECT_THAT(DataFilePath(), ::testing::EndsWith("sidecar_use.csv"));
}

} // namespace
} // namespace hostk::data
