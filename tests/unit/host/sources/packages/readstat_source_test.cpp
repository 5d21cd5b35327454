// The readers of the statistics packages' files: recognising formats, UTF-8 checks, what the fixtures give.
#include "data/data_source.hpp"
#include "host/data/data_test_util.hpp"
#include "missing.hpp"
#include "sources/packages/readstat_source.hpp"

#include <gtest/gtest.h>
#include <readstat.h>

namespace hostk::data {
namespace {

using hostk::test::Fixture;
using hostk::test::WriteTemp;

TEST(PackageFormats, ByExtension) {
    EXPECT_EQ(FormatForExtension(".SAV"), PackageFormat::Sav);
    EXPECT_EQ(FormatForExtension(".ZSAV"), PackageFormat::Sav);
    EXPECT_EQ(FormatForExtension(".POR"), PackageFormat::Por);
    EXPECT_EQ(FormatForExtension(".DTA"), PackageFormat::Dta);
    EXPECT_EQ(FormatForExtension(".SAS7BDAT"), PackageFormat::Sas7bdat);
    EXPECT_EQ(FormatForExtension(".XPT"), PackageFormat::Xport);
    EXPECT_EQ(FormatForExtension(".CSV"), std::nullopt);
    EXPECT_EQ(FormatForExtension(".sav"), std::nullopt); // the caller gives it in upper case
}

TEST(PackageFormats, ByFirstBytes) {
    using std::string_literals::operator""s;
    const std::string sas7bdat =
        std::string(12, '\0') +
        "\xc2\xea\x81\x60\xb3\x14\x11\xcf\xbd\x92\x08\x00\x09\xc7\x31\x8c\x18\x1f\x10\x11"s; // holds a NUL
    // A portable file: a 200-byte header and the 256-byte character table, then the tag, in 80-byte lines.
    std::string por = std::string(456, '0') + "SPSSPORTA";
    for (std::size_t at = 80; at < por.size(); at += 82) {
        por.insert(at, "\r\n");
    }
    const std::pair<std::string, std::optional<PackageFormat>> cases[] = {
        {"$FL2@(#) SPSS DATA FILE", PackageFormat::Sav},
        {"$FL3@(#) SPSS DATA FILE", PackageFormat::Sav},
        {"<stata_dta><header><release>118", PackageFormat::Dta},
        {"\x72\x02\x01\x00\x05\x00"s, PackageFormat::Dta}, // format 114, little-endian
        {"\x71\x01\x01\x00\x05\x00"s, PackageFormat::Dta}, // format 113, big-endian
        {"\x72\x03\x01\x00\x05\x00"s, std::nullopt},       // no such byte order
        {"\x65\x02\x01\x00\x05\x00"s, std::nullopt},       // 101: older than any format read
        {sas7bdat + "more", PackageFormat::Sas7bdat},
        {"HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!", PackageFormat::Xport},
        {"HEADER RECORD*******LIBV8   HEADER RECORD!!!!!!!", PackageFormat::Xport},
        {por, PackageFormat::Por},
        {"id,region\n1,2\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [head, format] : cases) {
        EXPECT_EQ(FormatOfContent(head), format) << head.substr(0, 24);
    }
}

TEST(PackageFiles, RangesAndStringMissingValuesAndLongName) {
    Dataset d = ReadDataset(Fixture("labelled/ranges.sav"));
    ASSERT_EQ(d.columns.size(), 3u);
    ASSERT_EQ(d.rows, 8u);
    const Column& s = d.columns[1];
    EXPECT_EQ(s.name, "satisfaction_with_service");
    EXPECT_EQ(s.short_name, "SATISFACTION");
    EXPECT_EQ(s.label, "Satisfaction with the service");
    // One range, not the values 7, 8 and 9: a 7.5 would be missing too.
    EXPECT_TRUE(s.user_missing.values.empty());
    EXPECT_EQ(s.user_missing.ranges, (std::vector<std::pair<double, double>>{{7.0, 9.0}}));
    EXPECT_EQ(s.number_labels.at(8.0), "Don't know");
    EXPECT_EQ(s.numbers[3], 7.0); // user-missing values are kept as they are

    const Column& answer = d.columns[2];
    ASSERT_TRUE(answer.is_string);
    EXPECT_EQ(answer.user_missing.texts, (std::vector<std::string>{"n/a"})); // blanks at the end cut
    EXPECT_EQ(answer.texts, (std::vector<std::string>{"n/a", "no", "yes"}));
    EXPECT_EQ(answer.text_labels.at("n/a"), "Not asked");
}

TEST(PackageFiles, StataMissingValueAndStringsAndEncoding) {
    Dataset dta = ReadDataset(Fixture("labelled/survey.dta"));
    ASSERT_EQ(dta.rows, 12u);
    const Column& opinion = dta.columns[3];
    EXPECT_TRUE(IsMissing(opinion.numbers[2])); // id 3 answered 9, written as Stata's "."
    EXPECT_EQ(opinion.numbers[3], 3.0);
    EXPECT_EQ(opinion.number_labels.size(), 5u);
    EXPECT_TRUE(dta.columns[0].label.empty()); // foreign's label "id" for id is no label
    EXPECT_EQ(dta.columns[4].texts, (std::vector<std::string>{"east", "north", "south", "west"}));

    Dataset latin = ReadDataset(Fixture("labelled/latin1.sav"));
    EXPECT_EQ(latin.columns[0].texts, (std::vector<std::string>{"Gen\xC3\xA8ve", "Z\xC3\xBCrich"}));
    EXPECT_EQ(latin.columns[1].number_labels.at(1.0), "Au\xC3\x9F"
                                                      "en");
}

ssize_t AppendBytes(const void* bytes, size_t length, void* ctx) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(bytes), length);
    return static_cast<ssize_t>(length);
}

//! A file of three numeric variables (24 bytes a case in a transport file) and the given cases, written
//! by ReadStat: a SAS transport file, or a Stata file of format 118 whose first variable has value labels.
std::string PackageFile(PackageFormat format, int cases) {
    std::string bytes;
    readstat_writer_t* writer = readstat_writer_init();
    readstat_set_data_writer(writer, AppendBytes);
    readstat_label_set_t* labels = nullptr;
    if (format == PackageFormat::Dta) {
        readstat_writer_set_file_format_version(writer, 118);
        labels = readstat_add_label_set(writer, READSTAT_TYPE_DOUBLE, "labels");
        readstat_label_double_value(labels, 0.0, "none");
        readstat_label_double_value(labels, 3.0, "three");
    }
    std::vector<readstat_variable_t*> vars;
    for (const char* name : {"A", "B", "C"}) {
        vars.push_back(readstat_add_variable(writer, name, READSTAT_TYPE_DOUBLE, 0));
    }
    if (labels != nullptr) {
        readstat_variable_set_label_set(vars[0], labels);
    }
    EXPECT_EQ(format == PackageFormat::Dta ? readstat_begin_writing_dta(writer, &bytes, cases)
                                           : readstat_begin_writing_xport(writer, &bytes, cases),
              READSTAT_OK);
    for (int i = 0; i < cases; ++i) {
        readstat_begin_row(writer);
        for (std::size_t v = 0; v < vars.size(); ++v) {
            readstat_insert_double_value(writer, vars[v], static_cast<double>(i * 3 + static_cast<int>(v)));
        }
        readstat_end_row(writer);
    }
    readstat_end_writing(writer);
    readstat_writer_free(writer);
    return bytes;
}

// A file cut anywhere is refused, or, cut exactly between two cases at a record's end, read as the
// shorter file it then is (nothing in the format tells the two apart). Never fewer cases without a word.
TEST(PackageFiles, CutTransportAndStataFilesAreRefused) {
    const std::string whole = PackageFile(PackageFormat::Xport, 40);
    ASSERT_EQ(ReadDataset(WriteTemp("whole.xpt", whole)).rows, 40u);
    const std::size_t data_start = whole.find("HEADER RECORD*******OBS") + 80;
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        const std::string path = WriteTemp("cut.xpt", whole.substr(0, cut));
        const bool at_case_end = cut >= data_start && cut % 80 == 0 && (cut - data_start) % 24 == 0;
        try {
            const Dataset d = ReadDataset(path);
            EXPECT_TRUE(at_case_end) << "cut at " << cut << " read " << d.rows << " cases";
            EXPECT_EQ(d.rows, (cut - data_start) / 24) << cut;
        } catch (const UserError&) {
            // refused: the message names the file and says it is damaged, cut short or no such file
        }
    }
    // A Stata file of format 118 (as korva saves them) cut anywhere, its value labels and end mark
    // included.
    const std::string dta = PackageFile(PackageFormat::Dta, 40);
    ASSERT_TRUE(dta.starts_with("<stata_dta>"));
    ASSERT_EQ(ReadDataset(WriteTemp("whole.dta", dta)).columns[0].number_labels.size(), 2u);
    for (std::size_t cut = 1; cut < dta.size(); ++cut) {
        EXPECT_THROW(ReadDataset(WriteTemp("cut.dta", dta.substr(0, cut))), UserError) << cut;
    }
}

} // namespace
} // namespace hostk::data
