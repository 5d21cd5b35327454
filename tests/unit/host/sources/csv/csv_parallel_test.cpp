// The parallel, lazy CSV reader against the sequential one: the same rows, kinds, values (bit for bit),
// texts, codes and messages, whatever the chunks and threads; compact forms; a file changed after USE.
#include "data/data_file.hpp"
#include "host/data/data_test_util.hpp"
#include "hostkernel/ops.h"
#include "missing.hpp"
#include "runtime/interrupts.hpp"
#include "sources/csv/csv_parallel.hpp"
#include "sources/csv/csv_source.hpp"

#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sstream>

namespace hostk::data {
namespace {

using hostk::test::WriteTemp;

struct Chunking {
    std::size_t bytes;
    unsigned threads;
};

// Chunk boundaries everywhere (7 bytes), in most records, in some, and the reader's own choice.
const std::vector<Chunking> kChunkings = {{7, 1}, {7, 3}, {7, 8}, {64, 3}, {64, 8}, {4096, 3}, {0, 0}};

class CsvParallel : public ::testing::Test {
  protected:
    void TearDown() override { SetCsvChunkingForTesting(0, 0); }
};

//! The data set or the message of the error.
struct Outcome {
    std::optional<Dataset> data;
    std::string error;
};

Outcome Sequential(const std::string& path) {
    try {
        return {ReadCsvSequentially(path), ""};
    } catch (const UserError& e) {
        return {std::nullopt, e.what()};
    }
}

Outcome Parallel(const std::string& path) {
    try {
        Dataset d = OpenCsvLazily(path);
        for (const Column& c : d.columns) {
            EXPECT_FALSE(c.loaded) << path;
        }
        LoadAllColumns(d);
        return {std::move(d), ""};
    } catch (const UserError& e) {
        return {std::nullopt, e.what()};
    }
}

void ExpectSameColumn(const Column& want, const Column& got, std::size_t rows, const std::string& where) {
    ASSERT_TRUE(got.loaded) << where;
    EXPECT_EQ(got.name, want.name) << where;
    ASSERT_EQ(got.is_string, want.is_string) << where;
    if (want.is_string) {
        EXPECT_EQ(got.texts, want.texts) << where;
        ASSERT_EQ(got.codes.size(), rows) << where;
        for (std::size_t r = 0; r < rows; ++r) {
            ASSERT_EQ(got.codes[r], want.codes[r]) << where << " row " << r;
        }
        return;
    }
    ASSERT_EQ(got.numbers.size(), rows) << where;
    for (std::size_t r = 0; r < rows; ++r) {
        ASSERT_EQ(std::bit_cast<uint64_t>(got.numbers[r]), std::bit_cast<uint64_t>(want.numbers[r]))
            << where << " row " << r << ": " << got.numbers[r] << " for " << want.numbers[r];
    }
}

//! Reads path both ways under every chunking and expects the same outcome.
void ExpectSameAsSequential(const std::string& path, const std::string& label) {
    const Outcome want = Sequential(path);
    for (const Chunking& c : kChunkings) {
        SetCsvChunkingForTesting(c.bytes, c.threads);
        const std::string where =
            label + " (chunks " + std::to_string(c.bytes) + ", threads " + std::to_string(c.threads) + ")";
        const Outcome got = Parallel(path);
        ASSERT_EQ(got.error, want.error) << where;
        if (!want.data) {
            continue;
        }
        ASSERT_TRUE(got.data.has_value()) << where;
        ASSERT_EQ(got.data->rows, want.data->rows) << where;
        ASSERT_EQ(got.data->columns.size(), want.data->columns.size()) << where;
        for (std::size_t k = 0; k < want.data->columns.size(); ++k) {
            ExpectSameColumn(want.data->columns[k], got.data->columns[k], want.data->rows,
                             where + " column " + want.data->columns[k].name);
        }
    }
}

TEST_F(CsvParallel, EveryFixtureReadsAsSequentially) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KORVA_TEST_DATA_DIR)) {
        if (entry.path().extension() == ".csv") {
            ExpectSameAsSequential(entry.path().string(), entry.path().filename().string());
            ++files;
        }
    }
    EXPECT_GT(files, 20);
}

struct Tricky {
    const char* label;
    std::string content;
};

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

TEST_F(CsvParallel, TrickyTextsReadAsSequentially) {
    const std::string many_rows = [] {
        std::string s = "n,x,t\n";
        for (int i = 0; i < 300; ++i) {
            s += std::to_string(i * 7 - 1000) + "," + std::to_string(i % 5) + ".25,w" +
                 std::to_string(i % 9) + "\n";
        }
        return s;
    }();
    const std::vector<Tricky> cases = {
        {"quoted line ends across chunks",
         "k,t\n" + Repeat("1,\"a\nb, \"\"c\"\"\n\"\n2,\"\"\n3,\"x\r\ny\"\r\n", 20)},
        {"quote text after closing quote", "a,b\n\"ab\"cd,1\n\"\"x,2\n\"q\"\r\n,3\n"},
        {"CRLF and BOM", "\xEF\xBB\xBF"
                         "a,b\r\n1,2\r\n\r\n3,4\r\n5,\r\n"},
        {"BOM alone before the header", "\xEF\xBB\xBFx\n1\n"},
        {"empty lines everywhere", "\n\na,b\n\n\n1,2\n\n\r\n\n3,4\n\n\n\n"},
        {"no line end at the end", "a,b\n1,2\n3,4"},
        {"comma at the very end", "a,b\n1,2\n3,"},
        {"lone CR lines", "a\n\r\n\r\r\n1\n\r"},
        {"CR before a comma is kept", "a,b\n1\r,x\r\n\"q\"\r,\"r\"t\r\n"},
        {"header only", "a,b\n"},
        {"ragged early", "a,b,c\n1,2\n" + Repeat("1,2,3\n", 50)},
        {"ragged late", "a,b,c\n" + Repeat("1,2,3\n", 50) + "1,2,3,4\n"},
        {"ragged after a quoted line end", "a,b\n" + Repeat("\"x\ny\",2\n", 10) + "1,2,3\n"},
        {"unterminated quote", "a,b\n1,2\n3,\"open\n4,5\n6,7\n"},
        {"unterminated quote late", "a,b\n" + Repeat("1,\"q\"\n", 40) + "2,\"\n"},
        {"ragged before an unterminated quote", "a,b\n1\n\"x\n"},
        {"column turns to text late", many_rows + "oops,1.5,w\n"},
        {"dot then text", "a,b\n.,1\n.,2\n" + Repeat(",3\n", 30) + "t,4\n"},
        {"blanks then text", "a,b\n  ,1\n,2\n" + Repeat(" \t,3\n", 30) + "t,4\n"},
        {"blanks, a number, then text", "a,b\n  ,1\n7,2\n" + Repeat(" ,3\n", 30) + "t,4\n"},
        {"scale nine and f64", "a,b,c\n0.000000001,0.0000000001,1e300\n-0.123456789,1,-1e-300\n"},
        {"compact limits",
         "i8,i16,i32,f\n127,-32767,2147483647,-2147483648\n-127,32767,-2147483647,2147483648\n"
         "-128,32768,2,3\n"},
        {"minus zero", "a,b\n-0,0\n0,-0.0\n"},
        {"blanks and signs", "a,b\n +1 ,\t-2\t\n+0.5,.\n"},
        {"numbers that are texts", "a,b,c\n0x10,inf,1e999\n1,2,3\n"},
        {"quoted numbers", "a,b\n\"1\",\" 2 \"\n\"3.5\",\".\"\n"},
        {"many rows", many_rows},
        {"many distinct texts",
         [] {
             std::string s = "t,n\n"; // thousands of texts a chunk: the chunks' dictionaries grow
             for (int i = 0; i < 3000; ++i) {
                 s += std::string("w") + std::to_string(i * 7919 % 2000) + (i % 3 == 0 ? "" : " x") + "," +
                      std::to_string(i) + "\n";
             }
             return s;
         }()},
        {"texts of every length that differ in one byte",
         [] {
             std::string s = "t,n\n"; // keys of short texts hold all their bytes; long ones are hashed
             for (int i = 0; i < 4000; ++i) {
                 std::string t(static_cast<std::size_t>(i % 37 + 1), 'a');
                 t[static_cast<std::size_t>(i / 37) % t.size()] = static_cast<char>('b' + i % 3);
                 s += t + "," + std::to_string(i % 5) + "\n";
             }
             return s;
         }()},
        {"plain lines longer than the scan's block",
         "a,b\n" + Repeat("1," + std::string(5000, 'x') + "\n", 3) + "2,y\n" + Repeat("3,z\n", 100)},
        {"a quote after many plain lines",
         "a,b\n" + Repeat("1,2\n", 200) + "3,\"q\"\n" + Repeat("4,5\n", 50)},
        {"plain lines with empty and CR lines between", "a,b\n" + Repeat("1,2\n\r\n\n", 100) + "3,4\r\n"},
        {"ragged plain line after a thousand",
         "a,b\n" + Repeat("1,2\n", 1000) + "1,2,,\n" + Repeat("1,2\n", 9)},
        {"a long quoted field, then no quotes",
         "a,b\n1,\"" + Repeat("text, more\n", 400) + "\"\n" + Repeat("2,x\n", 200)},
    };
    for (const Tricky& c : cases) {
        ExpectSameAsSequential(WriteTemp("tricky.csv", c.content), c.label);
    }
}

struct Form {
    const char* values; // one column, one value a line
    NumericColumn::Kind kind;
    int scale;
};

TEST_F(CsvParallel, NumericColumnsTakeTheSmallestExactForm) {
    using K = NumericColumn::Kind;
    const std::vector<Form> forms = {
        {"1\n2\n.\n", K::I8, 0},
        {"127\n-127\n", K::I8, 0},
        {"-128\n", K::I16, 0},
        {"32767\n-32767\n", K::I16, 0},
        {"32768\n", K::I32, 0},
        {"2147483647\n-2147483647\n", K::I32, 0},
        {"-2147483648\n", K::F64, 0},
        {"0.5\n-1.5\n", K::I8, 1},
        {"1.25\n100\n", K::I16, 2},
        {"0.000000001\n", K::I8, 9},
        {"0.0000000001\n", K::F64, 0},
        {"1e2\n", K::I8, 0},
        {"-0\n", K::F64, 0},
        {"1e300\n", K::F64, 0},
        {".\n\n", K::I8, 0},
        // Whole numbers first, then a value that widens the form: the whole numbers' range counts.
        {"100\n1.25\n", K::I16, 2},
        {"120\n-3\n0.5\n", K::I16, 1},
        {"7\n40000\n", K::I32, 0},
        // A form that keeps one byte but not the scale of the whole numbers before it: their bytes,
        // stored at scale 0, are rewritten at scale 1.
        {"1\n2\n0.5\n", K::I8, 1},
        // Plain decimals, which the reader takes without the general number parser, and their kin that
        // go through it.
        {"0.20\n3.00\n", K::I8, 1},
        {"12.5\n0.25\n99.99\n", K::I16, 2},
        {"1.5\n12345678.9\n", K::I32, 1},
        {"0.000000001\n1\n", K::I32, 9},
        {"5.\n.5\n0.5\n", K::I8, 1},
        {"1234567890\n0.5\n", K::F64, 0},
        {"123456789\n0.5\n", K::I32, 1},
    };
    // Seven-byte chunks put nearly every line in a chunk of its own; one chunk holds the whole file.
    for (const std::size_t chunk_bytes : {std::size_t{7}, std::size_t{1} << 20}) {
        SetCsvChunkingForTesting(chunk_bytes, 3);
        for (const Form& f : forms) {
            Dataset d = OpenCsvLazily(WriteTemp("form.csv", std::string("v\n") + f.values));
            LoadAllColumns(d);
            const NumericColumn& n = d.columns[0].numbers;
            EXPECT_EQ(n.kind(), f.kind) << f.values << chunk_bytes;
            EXPECT_EQ(n.scale(), f.scale) << f.values << chunk_bytes;
        }
    }
    for (const Form& f : forms) { // and the values are the sequential reader's
        ExpectSameAsSequential(WriteTemp("form_values.csv", std::string("v\n") + f.values), f.values);
    }
}

TEST_F(CsvParallel, OnlyTheColumnsAskedForAreRead) {
    Dataset d = OpenCsvLazily(WriteTemp("some.csv", "a,b,c\n1,x,2\n3,y,4\n"));
    EXPECT_EQ(d.rows, 2u);
    LoadColumns(d, {1});
    EXPECT_FALSE(d.columns[0].loaded);
    ASSERT_TRUE(d.columns[1].loaded);
    EXPECT_EQ(d.columns[1].texts, (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(d.columns[2].loaded);
}

// A command reads some columns only: each record is split up to the last of them. Random lines (fields of
// one to many bytes, empty fields, decimals, texts, CRLF ends, empty lines, a quoted field now and then,
// a line longer than a small chunk's block, a column turning to text late), loaded a few columns at a
// time under every chunking, against the sequential reader.
TEST_F(CsvParallel, ColumnSubsetsReadAsSequentially) {
    std::mt19937 gen(29);
    const auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    std::string content = "a,b,c,d,e,f,g\n";
    for (int row = 0; row < 3000; ++row) {
        if (pick(60) == 0) {
            content += pick(2) == 0 ? "\n" : "\r\n";
        }
        for (int col = 0; col < 7; ++col) {
            if (col > 0) {
                content += ',';
            }
            switch (pick(12)) {
            case 0:
                break; // empty
            case 1:
                content += std::to_string(pick(100000)) + "." + std::to_string(pick(100));
                break;
            case 2:
                content += std::string("w") + std::to_string(pick(40));
                break;
            case 3:
                content += pick(20) == 0 ? std::string("\"q, ") + std::to_string(pick(9)) + "\"" : "7";
                break;
            case 4:
                content += pick(300) == 0 ? std::string(5000, '9') : std::to_string(pick(1000));
                break;
            default:
                content += std::to_string(pick(col == 3 ? 10 : 21));
            }
        }
        content += pick(7) == 0 ? "\r\n" : "\n";
    }
    content += "1,2,3,late text,5,6,7\n";
    // More rows than a block of the stored columns (65536), a string column known from its first field.
    std::string long_file = "n,t,m\n";
    for (int row = 0; row < 70000; ++row) {
        long_file +=
            std::to_string(row % 13) + ",w" + std::to_string(row % 50) + "," + std::to_string(row % 3) + "\n";
    }
    const std::vector<std::pair<std::string, std::vector<std::vector<std::size_t>>>> files = {
        {WriteTemp("subsets.csv", content), {{0}, {1}, {3}, {6}, {1, 3}, {4, 2}, {0, 5, 2}}},
        {WriteTemp("long.csv", long_file), {{1}, {0, 1}, {2}}}};
    for (const auto& [path, subsets] : files) {
        const Outcome want = Sequential(path);
        ASSERT_TRUE(want.data.has_value()) << want.error;
        for (const Chunking& c : kChunkings) {
            SetCsvChunkingForTesting(c.bytes, c.threads);
            for (const std::vector<std::size_t>& subset : subsets) {
                Dataset d = OpenCsvLazily(path);
                LoadColumns(d, subset);
                ASSERT_EQ(d.rows, want.data->rows);
                for (std::size_t k : subset) {
                    ExpectSameColumn(want.data->columns[k], d.columns[k], d.rows,
                                     path + " column " + std::to_string(k) + " (chunks " +
                                         std::to_string(c.bytes) + ", threads " + std::to_string(c.threads) +
                                         ")");
                }
            }
        }
    }
}

TEST_F(CsvParallel, StopRequestEndsTheScanAndTheFullRead) {
    const std::string path = WriteTemp("stop.csv", "a,b\n" + Repeat("1,2\n", 100));
    for (const Chunking& c : kChunkings) {
        SetCsvChunkingForTesting(c.bytes, c.threads);
        out::RequestStop();
        try {
            OpenCsvLazily(path);
            ADD_FAILURE() << "no stop with chunks of " << c.bytes;
        } catch (const UserError& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind(path + ": line ", 0), 0u) << m;
            EXPECT_NE(m.find(": reading stopped (Ctrl-C); the data file in use stays as it was"),
                      std::string::npos)
                << m;
        }
        EXPECT_FALSE(out::TakeStopRequest()); // taken by the reader
    }
    // No record, nothing to stop.
    out::RequestStop();
    EXPECT_EQ(OpenCsvLazily(WriteTemp("none.csv", "a,b\n\n")).rows, 0u);
    out::ClearStopRequest();

    Dataset d = OpenCsvLazily(path);
    out::RequestStop();
    EXPECT_THROW(LoadAllColumns(d), UserError);
    EXPECT_FALSE(d.columns[0].loaded);
    out::ClearStopRequest();
    LoadAllColumns(d);
    EXPECT_TRUE(d.columns[0].loaded);
}

void Append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

TEST_F(CsvParallel, FileChangedAfterUseGivesAClearErrorAndTheSessionGoesOn) {
    const std::string path = WriteTemp("changing.csv", "x,y\n1,a\n2,b\n");
    // Appended to: the size differs.
    UseDataFile(path);
    int32_t h = INQKS_EX();
    Append(path, "3,c\n");
    const int32_t x = FindVariable("x");
    try {
        IsStringVariable(x);
        ADD_FAILURE() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": changed on disk since USE; USE it again");
    }
    // Through the host operations the module calls: the kernel's error, no exception.
    const int32_t one = 1;
    int32_t status = 0;
    ADDCATS_EX(&h, &one, &x, &status);
    const int32_t zero = 0;
    SETERR_EX(&zero);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GETCAT_EX(&status, &zero, &zero, &h), 0);
    std::ostringstream output;
    FlushOutput(output, OutputFormat::Text); // errors go to the error stream
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(INQERR_EX(), 1);
    SETERR_EX(&zero);
    EXPECT_NE(shown.find("error 204: cannot read the data file: " + path +
                         ": changed on disk since USE; USE it again"),
              std::string::npos)
        << shown;

    // Touched: the same size, another time.
    UseDataFile(path);
    h = INQKS_EX();
    EXPECT_EQ(N_FILE_CASES_EX(&h), 3);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::seconds(10));
    EXPECT_THROW(IsStringVariable(FindVariable("y")), UserError);

    // Rewritten in place with other bytes of the same size, its modification time set back as it was:
    // the status-change time tells.
    UseDataFile(path);
    const auto written = std::filesystem::last_write_time(path);
    {
        std::fstream rewrite(path, std::ios::binary | std::ios::in | std::ios::out);
        rewrite.seekp(4);
        rewrite << "7,q\n8,r\n9,s\n";
    }
    std::filesystem::last_write_time(path, written);
    ASSERT_EQ(std::filesystem::file_size(path), 16U);
    EXPECT_THROW(IsStringVariable(FindVariable("y")), UserError);

    // USE again reads the file as it is now.
    UseDataFile(path);
    EXPECT_TRUE(IsStringVariable(FindVariable("y")));
    EXPECT_FALSE(IsStringVariable(FindVariable("x")));
}

} // namespace
} // namespace hostk::data
