// The CSV reader: good inputs and the one-line messages for bad ones.
#include "data/data_source.hpp"
#include "host/data/data_test_util.hpp"
#include "missing.hpp"
#include "sources/csv/csv_source.hpp"
#include "sources/csv/record_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace hostk::data {
namespace {

using hostk::test::WriteTemp;

// The content goes through a file on disk and ReadDataset, so a test sees the rows a data file of
// those bytes would give. The name matters: the default ends in .csv, and the last-but-one test
// shows the same kind of text refused under another ending.
Dataset ReadText(const std::string& content, const std::string& name = "in.csv") {
    return ReadDataset(WriteTemp(name, content));
}

TEST(CsvReader, QuotingLineEndsAndBom) {
    // One input mixes a BOM, CRLF and LF ends, doubled quotes, a line end inside quotes and a last
    // record with no line end.
    Dataset d = ReadText("\xEF\xBB\xBF"
                         "id,name,note\r\n"
                         "1,\"Smith, John\",\"said \"\"hi\"\"\"\r\n"
                         "2,plain,\"two\nlines\"\n"
                         "3,\"\",x");
    ASSERT_EQ(d.columns.size(), 3u);
    // A BOM left in place would become the first bytes of this name.
    EXPECT_EQ(d.columns[0].name, "id");
    ASSERT_EQ(d.rows, 3u);
    EXPECT_FALSE(d.columns[0].is_string);
    EXPECT_EQ(d.columns[0].numbers[2], 3.0);
    const Column& name = d.columns[1];
    ASSERT_TRUE(name.is_string);
    // Texts in byte order: "Smith, John" < "plain"; the empty field is missing (code 0).
    ASSERT_EQ(name.texts, (std::vector<std::string>{"Smith, John", "plain"}));
    EXPECT_EQ(name.codes[0], 1);
    EXPECT_EQ(name.codes[1], 2);
    EXPECT_EQ(name.codes[2], 0);
    const Column& note = d.columns[2];
    // Codes count from 1 because 0 means missing, so code - 1 is the index into texts. Subtracting
    // from a 0 would wrap around, so check for missing first when reading other rows this way.
    EXPECT_EQ(note.texts[static_cast<std::size_t>(note.codes[0] - 1)], "said \"hi\"");
    EXPECT_EQ(note.texts[static_cast<std::size_t>(note.codes[1] - 1)], "two\nlines");
}

TEST(CsvReader, NumericDetectionAndMissing) {
    // Read down the columns: a is 1.5, empty, -3e2; b is a dot, 2, +4; c is x, a dot, 7 between
    // blanks; d is empty throughout. One text, the x, is enough to make c a string column.
    Dataset d = ReadText("a,b,c,d\n"
                         "1.5,.,x,\n"
                         ",2,.,\n"
                         "-3e2,+4, 7 ,\n");
    ASSERT_EQ(d.rows, 3u);
    const Column& a = d.columns[0];
    ASSERT_FALSE(a.is_string);
    EXPECT_EQ(a.numbers[0], 1.5);
    EXPECT_TRUE(IsMissing(a.numbers[1]));
    EXPECT_EQ(a.numbers[2], -300.0);
    const Column& b = d.columns[1];
    ASSERT_FALSE(b.is_string);
    EXPECT_TRUE(IsMissing(b.numbers[0]));
    EXPECT_EQ(b.numbers[2], 4.0);
    // A string column keeps "." as a text.
    const Column& c = d.columns[2];
    ASSERT_TRUE(c.is_string);
    // Byte order puts the blank before the dot and the dot before x. The blanks around 7 stay,
    // since they are dropped only where the field is read as a number.
    EXPECT_EQ(c.texts, (std::vector<std::string>{" 7 ", ".", "x"}));
    // A column with nothing in it is numeric and all missing.
    EXPECT_FALSE(d.columns[3].is_string);
    EXPECT_TRUE(IsMissing(d.columns[3].numbers[1]));
}

TEST(CsvReader, ColumnTurningToTextLateKeepsEarlierTexts) {
    std::string content = "v,w\n";
    for (int i = 0; i < 1000; ++i) {
        // The first row is written 1.0 and later ones 1, equal as numbers but different as texts.
        // Once the column turns to text, both spellings must come back, which texts rebuilt from
        // the numbers could not give.
        content += (i == 0 ? "1.0" : std::to_string(i % 3)) + ",\n";
    }
    content += "other,x\n";
    Dataset d = ReadText(content);
    const Column& v = d.columns[0];
    ASSERT_TRUE(v.is_string);
    EXPECT_EQ(v.texts, (std::vector<std::string>{"0", "1", "1.0", "2", "other"}));
    EXPECT_EQ(v.texts[static_cast<std::size_t>(v.codes[0] - 1)], "1.0");
    EXPECT_EQ(v.texts[static_cast<std::size_t>(v.codes[1000] - 1)], "other");
    // w was empty until its last row: the earlier rows are missing.
    const Column& w = d.columns[1];
    ASSERT_TRUE(w.is_string);
    EXPECT_EQ(w.codes[0], 0);
    EXPECT_EQ(w.codes[1000], 1);
}

TEST(CsvReader, RecordsAcrossBlockBoundaries) {
    // Rows larger in total than one read block, with a quoted newline in every row.
    std::string content = "k,t\n";
    // At roughly 27 bytes a record this makes about 3 MB.
    const int rows = 120000;
    for (int i = 0; i < rows; ++i) {
        content += std::to_string(i) + ",\"line " + std::to_string(i % 7) + "\nnext, part\"\n";
    }
    Dataset d = ReadText(content);
    ASSERT_EQ(d.rows, static_cast<std::size_t>(rows));
    EXPECT_EQ(d.columns[0].numbers[static_cast<std::size_t>(rows - 1)], rows - 1.0);
    // The texts differ only in i % 7, so a byte lost or doubled where two blocks meet would show
    // up as an eighth text.
    EXPECT_EQ(d.columns[1].texts.size(), 7u);
    EXPECT_EQ(d.columns[1].texts[0], "line 0\nnext, part");
}

TEST(CsvReader, RecordReaderSplitsLinesAsWritten) {
    // Random lines of 1 to 40 fields (empty ones, blanks, a CR inside a field), LF or CRLF ends, empty
    // lines, now and then a quoted field, the last line without a line end; read through buffers that end
    // inside lines and with the fields cut at several counts. Each record must be the fields as written.
    std::mt19937 gen(11);
    std::string content;
    // The expected fields, one entry for each record; empty lines add to content but not here.
    std::vector<std::vector<std::string>> written;
    for (int line = 0; line < 3000; ++line) {
        if (gen() % 25 == 0) {
            content += gen() % 2 == 0 ? "\n" : "\r\n";
            continue;
        }
        std::vector<std::string> fields(1 + gen() % 40);
        for (std::string& f : fields) {
            // Kind 0 leaves the field empty. Kind 1 gives a quoted field on every seventh line and
            // falls through to the plain pieces on the others.
            const uint32_t kind = gen() % 12;
            if (kind == 1 && line % 7 == 0) {
                f = "a,\"b";
                content += "\"a,\"\"b\"";
            } else if (kind != 0) { // else empty
                // The CR is always followed by 7, so it never stands right before a line end,
                // where it would count as part of a CRLF.
                const std::string pieces[] = {"1", "23", " x", "4.5", "\r7", "city 12"};
                for (uint32_t n = 1 + gen() % 3; n > 0; --n) {
                    f += pieces[gen() % 6];
                }
                content += f;
            }
            if (f.empty() && fields.size() == 1) {
                f = "5"; // a line with nothing on it is no record
                content += f;
            }
            // Comparing addresses finds the last field, which works because f is a reference into
            // fields; a copy would put a comma after every field.
            content += &f == &fields.back() ? "" : ",";
        }
        if (line + 1 < 3000) {
            content += gen() % 3 == 0 ? "\r\n" : "\n";
        }
        written.push_back(std::move(fields));
    }
    const std::string path = hostk::test::WriteTemp("split.csv", content);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const std::size_t block :
         {std::size_t{16}, std::size_t{37}, std::size_t{1000}, std::size_t{1} << 20}) {
        // The first value is the largest size_t, so nothing is cut; the others cut most of the
        // longer lines.
        for (const std::size_t keep :
             {static_cast<std::size_t>(-1), std::size_t{1}, std::size_t{3}, std::size_t{17}}) {
            CsvRecordReader reader(fd, path, 0, 1, block);
            reader.KeepFields(keep);
            for (std::size_t r = 0; r < written.size(); ++r) {
                ASSERT_TRUE(reader.Next()) << "record " << r;
                const std::vector<std::string>& want = written[r];
                // With keep 3, a line of 10 fields has its first 3 checked and may report any
                // count from 3 up; a line of 2 must report exactly 2.
                const std::size_t n = std::min(keep, want.size());
                ASSERT_GE(reader.FieldCount(), n)
                    << "record " << r << ", block " << block << ", keep " << keep;
                if (keep >= want.size()) {
                    EXPECT_EQ(reader.FieldCount(), want.size()) << "record " << r;
                }
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(reader.Field(i), want[i])
                        << "record " << r << ", field " << i << ", block " << block << ", keep " << keep;
                }
            }
            // Empty lines at the end or a missing last line end must not yield one more record.
            EXPECT_FALSE(reader.Next());
        }
    }
    ::close(fd);
}

TEST(CsvReader, HeaderOnlyAndBlankLines) {
    EXPECT_EQ(ReadText("a,b\n").rows, 0u);
    Dataset d = ReadText("a,b\n\n1,2\n\r\n3,4\n\n");
    EXPECT_EQ(d.rows, 2u);
}

struct BadInput {
    const char* label;
    std::string content;
    std::string message; // after "PATH: "
};

TEST(CsvReader, BadInputsGiveOneClearLine) {
    const std::vector<BadInput> cases = {
        {"empty file", "", "the file is empty (no header row of column names)"},
        {"ragged row", "a,b,c\n1,2,3\n4,5\n", "line 3: 2 fields where the header has 3"},
        {"ragged after quoted newline", "a,b\n\"x\ny\",2\n1,2,3\n",
         "line 4: 3 fields where the header has 2"},
        {"unterminated quote", "a,b\n1,2\n3,\"open\n4,5\n",
         "line 3, column 2: quoted field is not closed before the end of the file"},
        {"binary file",
         std::string("\x7f"
                     "ELF\0\0\1",
                     7),
         "line 1: the header holds NUL bytes; this is no CSV text file"},
        {"empty column name", "a,,c\n1,2,3\n", "line 1, column 2: empty column name"},
        {"duplicate column name", "Age,sex,AGE\n1,2,3\n",
         "line 1, column 3: duplicate column name 'AGE' (column 1 has the same name)"},
    };
    for (const BadInput& c : cases) {
        std::string path = WriteTemp("bad.csv", c.content);
        try {
            ReadDataset(path);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), path + ": " + c.message) << c.label;
        }
    }
}

TEST(CsvReader, MissingFileTooManyColumnsAndUnknownKind) {
    // The inner handler checks the message and rethrows, so the outer macro still sees the type;
    // without the rethrow it would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                ReadDataset("/nonexistent/x.csv");
            } catch (const UserError& e) {
                EXPECT_STREQ(e.what(),
                             "/nonexistent/x.csv: cannot open the data file: No such file or directory");
                throw;
            }
        },
        UserError);
    std::string header;
    // One column over the limit of 256, with distinct names so that the duplicate check cannot
    // fire instead.
    for (int i = 1; i <= 257; ++i) {
        header += (i > 1 ? ",c" : "c") + std::to_string(i);
    }
    std::string path = WriteTemp("wide.csv", header + "\n");
    try {
        ReadDataset(path);
        ADD_FAILURE() << "257 columns accepted";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": line 1: 257 columns; at most 256 variables can be used");
    }
    EXPECT_THROW(ReadDataset(WriteTemp("data.xyz", "a\n1\n")), UserError);
}

TEST(CsvReader, FailedUseKeepsThePreviousFile) {
    std::string good = WriteTemp("good.csv", "x\n1\n2\n");
    UseDataFile(good);
    int32_t handle = INQKS_EX();
    // The header is fine and the first record is ragged, so the failure comes only after reading
    // has begun. The path, the handle and the case count must all still be those of the good file.
    EXPECT_THROW(UseDataFile(WriteTemp("bad2.csv", "x,y\n1\n")), UserError);
    EXPECT_EQ(DataFilePath(), good);
    EXPECT_EQ(INQKS_EX(), handle);
    EXPECT_EQ(N_FILE_CASES_EX(&handle), 2);
}

} // namespace
} // namespace hostk::data
