// The package-file reader against ReadStat's whole read of the same files: the project's fixtures and
// random files of every kind the reader reads (uncompressed, compressed and zlib system files, Stata files
// of several formats), with missing values, user-missing values, string columns and value labels, read in
// one chunk and in many.
#include "data/data_source.hpp"
#include "host/data/data_test_util.hpp"
#include "missing.hpp"
#include "sources/csv/csv_parallel.hpp"
#include "sources/packages/package_layout.hpp"
#include "sources/packages/package_reader.hpp"
#include "sources/packages/readstat_source.hpp"
#include "sources/packages/sav_bytecode.hpp"
#include "sources/packages/zlib_inflater.hpp"
#include "sources/packages/zsav_blocks.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <readstat.h>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <zlib.h>

namespace hostk::data {
namespace {

using hostk::test::Fixture;

//! Every value, text, label and missing value of the two data sets is the same (numbers bit for bit).
void ExpectSame(const Dataset& fast, const Dataset& reference, const std::string& what) {
    ASSERT_EQ(fast.rows, reference.rows) << what;
    ASSERT_EQ(fast.columns.size(), reference.columns.size()) << what;
    for (std::size_t c = 0; c < fast.columns.size(); ++c) {
        const Column& f = fast.columns[c];
        const Column& r = reference.columns[c];
        const std::string at = what + ", column " + r.name;
        ASSERT_TRUE(f.loaded) << at;
        EXPECT_EQ(f.name, r.name) << at;
        EXPECT_EQ(f.label, r.label) << at;
        EXPECT_EQ(f.number_labels, r.number_labels) << at;
        EXPECT_EQ(f.text_labels, r.text_labels) << at;
        EXPECT_EQ(f.user_missing.values, r.user_missing.values) << at;
        EXPECT_EQ(f.user_missing.ranges, r.user_missing.ranges) << at;
        EXPECT_EQ(f.user_missing.texts, r.user_missing.texts) << at;
        ASSERT_EQ(f.is_string, r.is_string) << at;
        if (f.is_string) {
            ASSERT_EQ(f.texts, r.texts) << at;
            ASSERT_EQ(f.codes.size(), r.codes.size()) << at;
            for (std::size_t i = 0; i < fast.rows; ++i) {
                ASSERT_EQ(f.codes[i], r.codes[i]) << at << ", row " << i;
            }
            continue;
        }
        ASSERT_EQ(f.numbers.size(), r.numbers.size()) << at;
        for (std::size_t i = 0; i < fast.rows; ++i) {
            ASSERT_EQ(std::bit_cast<uint64_t>(f.numbers[i]), std::bit_cast<uint64_t>(r.numbers[i]))
                << at << ", row " << i << ": " << f.numbers[i] << " against " << r.numbers[i];
        }
    }
}

//! Reads path through the package-file reader (which must take it, and read it itself unless through_readstat
//! allows a load to go through ReadStat: a text to convert) and through ReadStat (the file same_as holds the
//! same data in another form, when given), and compares.
void CheckAgainstReadStat(const std::string& path, PackageFormat format,
                          const std::vector<std::pair<std::size_t, unsigned>>& chunkings = {{0, 0},
                                                                                            {7, 3},
                                                                                            {500, 8}},
                          const std::string& same_as = "", bool through_readstat = false) {
    const Dataset reference = ReadStatSource(format).ReadWhole(same_as.empty() ? path : same_as);
    for (const auto& [rows, threads] : chunkings) {
        SetPackageChunkingForTesting(rows, threads);
        const std::size_t before = PackageLoadsThroughReadStat();
        Dataset fast = OpenDataset(path);
        EXPECT_NE(fast.loader, nullptr) << path << ": not read by the package-file reader";
        // Two columns first, then the rest, as commands load them.
        if (fast.columns.size() > 2) {
            LoadColumns(fast, {fast.columns.size() - 1, 0});
        }
        LoadAllColumns(fast);
        ExpectSame(fast, reference, path + " in chunks of " + std::to_string(rows));
        if (!through_readstat) {
            EXPECT_EQ(PackageLoadsThroughReadStat(), before) << path << ": a load went through ReadStat";
        }
    }
    SetPackageChunkingForTesting(0, 0);
}

TEST(PackageReader, FixturesAsReadStatReadsThem) {
    const std::pair<const char*, PackageFormat> files[] = {
        {"labelled/survey.sav", PackageFormat::Sav}, {"labelled/survey.zsav", PackageFormat::Sav},
        {"labelled/survey.dta", PackageFormat::Dta}, {"labelled/ranges.sav", PackageFormat::Sav},
        {"labelled/latin1.sav", PackageFormat::Sav},
    };
    for (const auto& [name, format] : files) {
        // latin1.sav's non-ASCII texts are converted by ReadStat
        CheckAgainstReadStat(Fixture(name), format, {{0, 0}, {7, 3}, {500, 8}}, "",
                             std::string_view(name) == "labelled/latin1.sav");
    }
}

// ---- random files, written through ReadStat's writer ----

ssize_t WriteBytes(const void* data, size_t length, void* ctx) {
    return static_cast<ssize_t>(std::fwrite(data, 1, length, static_cast<std::FILE*>(ctx)));
}

enum class Kind { Sav, SavCompressed, Zsav, Dta117, Dta118, Dta114 };

//! A random file of rows cases: numbers of every size and kind (with system-missing values, and Stata's
//! tagged ones), user-missing values and value labels (SPSS), texts with blanks, empty texts and one
//! non-ASCII text where asked for.
std::string WriteRandomFile(Kind kind, std::size_t rows, uint32_t seed, bool non_ascii) {
    const bool sav = kind == Kind::Sav || kind == Kind::SavCompressed || kind == Kind::Zsav;
    const std::string path = hostk::test::WriteTemp("random_" + std::to_string(static_cast<int>(kind)) + "_" +
                                                        std::to_string(seed) + (sav ? ".sav" : ".dta"),
                                                    "");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    readstat_writer_t* w = readstat_writer_init();
    readstat_set_data_writer(w, &WriteBytes);
    if (kind == Kind::SavCompressed) {
        readstat_writer_set_compression(w, READSTAT_COMPRESS_ROWS);
    } else if (kind == Kind::Zsav) {
        readstat_writer_set_compression(w, READSTAT_COMPRESS_BINARY);
    } else if (kind == Kind::Dta117) {
        readstat_writer_set_file_format_version(w, 117);
    } else if (kind == Kind::Dta118) {
        readstat_writer_set_file_format_version(w, 118);
    } else if (kind == Kind::Dta114) {
        readstat_writer_set_file_format_version(w, 114);
    }
    readstat_label_set_t* set =
        readstat_add_label_set(w, sav ? READSTAT_TYPE_DOUBLE : READSTAT_TYPE_INT32, "codes");
    for (int v = 1; v <= 3; ++v) {
        readstat_label_double_value(set, v, ("level " + std::to_string(v)).c_str());
    }
    readstat_variable_t* small =
        readstat_add_variable(w, "small", sav ? READSTAT_TYPE_DOUBLE : READSTAT_TYPE_INT8, 0);
    readstat_variable_set_label_set(small, set);
    readstat_variable_set_label(small, "Small codes");
    readstat_variable_t* middle =
        readstat_add_variable(w, "middle", sav ? READSTAT_TYPE_DOUBLE : READSTAT_TYPE_INT16, 0);
    readstat_variable_t* wide =
        readstat_add_variable(w, "wide", sav ? READSTAT_TYPE_DOUBLE : READSTAT_TYPE_INT32, 0);
    readstat_variable_t* decimals = readstat_add_variable(w, "decimals", READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_t* single =
        readstat_add_variable(w, "single", sav ? READSTAT_TYPE_DOUBLE : READSTAT_TYPE_FLOAT, 0);
    readstat_variable_t* any = readstat_add_variable(w, "any", READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_t* text = readstat_add_variable(w, "text", READSTAT_TYPE_STRING, 11);
    readstat_variable_t* long_text = readstat_add_variable(w, "long_text", READSTAT_TYPE_STRING, 40);
    if (sav) {
        readstat_variable_add_missing_double_value(middle, 99);
        readstat_variable_add_missing_double_range(wide, 900, 999);
        readstat_variable_add_missing_string_value(text, "none");
    }
    const auto rows_long = static_cast<long>(rows);
    EXPECT_EQ(sav ? readstat_begin_writing_sav(w, f, rows_long) : readstat_begin_writing_dta(w, f, rows_long),
              READSTAT_OK);
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    const char* texts[] = {"", "a", "b ", "City 021", "City 058", "none", "  lead", "exactly11ch", "x y"};
    for (std::size_t r = 0; r < rows; ++r) {
        readstat_begin_row(w);
        const bool missing = pick(10) == 0;
        const auto number = [&](readstat_variable_t* v, double x) {
            if (missing && pick(2) == 0) {
                readstat_insert_missing_value(w, v);
            } else if (missing && !sav) {
                readstat_insert_tagged_missing_value(w, v, static_cast<char>('a' + pick(26)));
            } else if (missing) {
                readstat_insert_missing_value(w, v);
            } else {
                readstat_insert_double_value(w, v, x);
            }
        };
        if (sav) {
            number(small, pick(4));
            number(middle, pick(2) == 0 ? 99 : pick(300) - 150);
            number(wide, pick(2) == 0 ? 900 + pick(200) : pick(100000));
        } else {
            missing ? readstat_insert_missing_value(w, small)
                    : readstat_insert_int8_value(w, small, static_cast<int8_t>(pick(4)));
            missing ? readstat_insert_tagged_missing_value(w, middle, 'b')
                    : readstat_insert_int16_value(w, middle, static_cast<int16_t>(pick(60000) - 30000));
            missing ? readstat_insert_missing_value(w, wide)
                    : readstat_insert_int32_value(w, wide, pick(2000000000) - 1000000000);
        }
        number(decimals, pick(100000) / 100.0);
        if (sav) {
            number(single, static_cast<double>(static_cast<float>(pick(1000)) / 3.0F));
        } else if (missing) {
            readstat_insert_missing_value(w, single);
        } else {
            readstat_insert_float_value(w, single, static_cast<float>(pick(1000)) / 3.0F);
        }
        const double extremes[] = {0.0,
                                   -0.0,
                                   1e300,
                                   -1e300,
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   5e-324,
                                   0.1,
                                   -2147483648.0,
                                   4294967296.5};
        number(any,
               pick(3) == 0 ? extremes[pick(10)] : std::ldexp(static_cast<double>(random()), pick(80) - 40));
        const std::string t = texts[pick(9)];
        readstat_insert_string_value(w, text, t.c_str());
        std::string long_t = pick(5) == 0 ? "" : "long text " + std::to_string(pick(50));
        if (non_ascii && r == rows / 2) {
            long_t = "Z\xC3\xBCrich";
        }
        readstat_insert_string_value(w, long_text, long_t.c_str());
        readstat_end_row(w);
    }
    EXPECT_EQ(readstat_end_writing(w), READSTAT_OK);
    readstat_writer_free(w);
    std::fclose(f);
    return path;
}

TEST(PackageReader, RandomFilesAsReadStatReadsThem) {
    const std::pair<Kind, PackageFormat> kinds[] = {
        {Kind::Sav, PackageFormat::Sav},    {Kind::SavCompressed, PackageFormat::Sav},
        {Kind::Zsav, PackageFormat::Sav},   {Kind::Dta117, PackageFormat::Dta},
        {Kind::Dta118, PackageFormat::Dta}, {Kind::Dta114, PackageFormat::Dta},
    };
    for (const auto& [kind, format] : kinds) {
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            CheckAgainstReadStat(WriteRandomFile(kind, 1500, seed, false), format);
        }
        CheckAgainstReadStat(WriteRandomFile(kind, 0, 3, false), format); // no cases
    }
}

//! A compressed file (.sav or .zsav) of rows cases of columns numbers each (1 to 7: a command block holds
//! the commands of more than one case), whole numbers about the bounds of the integer forms among small
//! ones, system-missing values, -0 and a fraction now and then.
std::string WriteNarrowFile(Kind kind, std::size_t columns, std::size_t rows, uint32_t seed) {
    const std::string path = hostk::test::WriteTemp(
        "narrow_" + std::to_string(static_cast<int>(kind)) + "_" + std::to_string(columns) + ".sav", "");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    readstat_writer_t* w = readstat_writer_init();
    readstat_set_data_writer(w, &WriteBytes);
    readstat_writer_set_compression(w,
                                    kind == Kind::Zsav ? READSTAT_COMPRESS_BINARY : READSTAT_COMPRESS_ROWS);
    std::vector<readstat_variable_t*> vars;
    for (std::size_t c = 0; c < columns; ++c) {
        vars.push_back(readstat_add_variable(w, ("v" + std::to_string(c)).c_str(), READSTAT_TYPE_DOUBLE, 0));
    }
    EXPECT_EQ(readstat_begin_writing_sav(w, f, static_cast<long>(rows)), READSTAT_OK);
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    const double bounds[] = {127,           -127,         -128,   128,   151,        -99,
                             32767,         -32767,       -32768, 32768, 2147483647, -2147483647,
                             -2147483648.0, 2147483648.0, -0.0,   0.5};
    for (std::size_t r = 0; r < rows; ++r) {
        readstat_begin_row(w);
        for (std::size_t c = 0; c < columns; ++c) {
            // Column c keeps to small numbers for its first rows, then meets the bounds more and more often.
            const int odds = pick(static_cast<int>(rows)) < static_cast<int>(r * c) ? 4 : 400;
            if (pick(odds) == 0) {
                readstat_insert_double_value(w, vars[c], bounds[pick(16)]);
            } else if (pick(20) == 0) {
                readstat_insert_missing_value(w, vars[c]);
            } else {
                readstat_insert_double_value(w, vars[c], pick(20) - 10);
            }
        }
        readstat_end_row(w);
    }
    EXPECT_EQ(readstat_end_writing(w), READSTAT_OK);
    readstat_writer_free(w);
    std::fclose(f);
    return path;
}

TEST(PackageReader, CompressedFilesAcrossZlibBlocks) {
    // Enough cases for several zlib blocks of about 4 MB: chunks start in every block and run into the next;
    // the scan goes on from the blocks' guesses.
    const std::size_t met = ZlibGuessesMet();
    const std::string zsav = WriteRandomFile(Kind::Zsav, 150000, 5, false);
    CheckAgainstReadStat(zsav, PackageFormat::Sav, {{0, 0}, {9973, 4}, {150000, 1}});
    EXPECT_GT(ZlibGuessesMet(), met);
    SetPopcountForTesting(false);
    CheckAgainstReadStat(zsav, PackageFormat::Sav, {{0, 0}});
    SetPopcountForTesting(true);
    CheckAgainstReadStat(WriteRandomFile(Kind::SavCompressed, 40000, 6, false), PackageFormat::Sav,
                         {{4999, 3}});
}

//! The bytes of the SPSS file at path and its layout, which must be of coding; none otherwise.
std::optional<std::pair<std::string, PackageLayout>> SavFile(const std::string& path, CaseCoding coding) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    std::string file = whole.str();
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::optional<PackageLayout> layout = SavLayout(fd, file.size());
    ::close(fd);
    EXPECT_TRUE(layout && layout->coding == coding) << path;
    if (!layout || layout->coding != coding) {
        return std::nullopt;
    }
    return std::pair{std::move(file), std::move(*layout)};
}

//! The .zsav file at path with its inflated stream cut anew into zlib blocks of sizes[0], sizes[1], ... in
//! turn (0: an empty block): blocks then end inside command blocks and literals, a case may span many
//! blocks, and some blocks hold no case's start. keep: the bytes of the stream kept (all by default).
std::string Reblocked(const std::string& path, const std::vector<std::size_t>& sizes,
                      std::size_t keep = std::string::npos,
                      const std::function<std::string(const std::string&)>& recode = nullptr) {
    const auto read = SavFile(path, CaseCoding::Zlib);
    if (!read) {
        return path;
    }
    const std::string& file = read->first;
    const PackageLayout* layout = &read->second;
    std::string stream;
    for (const ZlibBlock& b : layout->blocks) {
        std::string out(b.uncompressed, '\0');
        uLongf length = out.size();
        EXPECT_EQ(::uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                               reinterpret_cast<const Bytef*>(file.data() + b.offset), b.compressed),
                  Z_OK);
        stream += out;
    }
    if (recode) {
        stream = recode(stream);
    }
    stream.resize(std::min(keep, stream.size()));
    const auto put = [](std::string& to, auto value) {
        to.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    const uint64_t header_at = layout->data_offset;
    std::string blocks;
    std::string entries;
    uint64_t uncompressed_at = header_at;
    uint64_t compressed_at = header_at + 24;
    int32_t count = 0;
    for (std::size_t from = 0, i = 0; from < stream.size(); ++i) {
        const std::size_t n = std::min(sizes[i % sizes.size()], stream.size() - from);
        std::string out(::compressBound(n), '\0');
        uLongf length = out.size();
        EXPECT_EQ(::compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                              reinterpret_cast<const Bytef*>(stream.data() + from), n, 1),
                  Z_OK);
        out.resize(length);
        put(entries, static_cast<int64_t>(uncompressed_at));
        put(entries, static_cast<int64_t>(compressed_at));
        put(entries, static_cast<int32_t>(n));
        put(entries, static_cast<int32_t>(out.size()));
        blocks += out;
        uncompressed_at += n;
        compressed_at += out.size();
        from += n;
        ++count;
    }
    std::string out = file.substr(0, header_at);
    put(out, static_cast<int64_t>(header_at));
    put(out, static_cast<int64_t>(compressed_at));
    put(out, static_cast<int64_t>(24 + entries.size()));
    out += blocks;
    put(out, int64_t{-100});
    put(out, int64_t{0});
    put(out, static_cast<int32_t>(*std::max_element(sizes.begin(), sizes.end())));
    put(out, count);
    out += entries;
    return hostk::test::WriteTemp("reblocked.zsav", out);
}

TEST(PackageReader, ZlibBlocksOfAnySizeAsReadStatReadsThem) {
    // Blocks of a few bytes to a few cases (a case is about 100 bytes of stream here), not multiples of 8,
    // some empty; with as few blocks held as one case needs, every unit waits for the blocks it lies in.
    // ReadStat does not read such a file whole (it finds its texts invalid): the reference is the file as
    // written.
    // On 3 and 8 threads with the fewest blocks held, most blocks are counted and inflated again a window
    // at a time: windows of 7 and 61 bytes end inside command blocks, literals and cases, and no block is
    // a multiple of them.
    const std::string path = WriteRandomFile(Kind::Zsav, 3000, 11, false);
    const std::vector<std::size_t> sizes[] = {{4093}, {13, 0, 5, 301, 1, 77}, {1000000}};
    const std::size_t counted = ZlibBlocksCounted();
    for (const std::vector<std::size_t>& s : sizes) {
        const std::string reblocked = Reblocked(path, s);
        for (const std::size_t held : {std::size_t{0}, std::size_t{1}}) {
            SetZlibBlocksHeldForTesting(held);
            CheckAgainstReadStat(reblocked, PackageFormat::Sav, {{0, 1}, {0, 2}, {0, 3}, {0, 8}}, path);
        }
        for (const std::size_t window : {std::size_t{7}, std::size_t{61}}) {
            SetZlibWindowForTesting(window);
            CheckAgainstReadStat(reblocked, PackageFormat::Sav, {{0, 3}, {0, 8}}, path);
        }
        SetZlibWindowForTesting(0);
    }
    SetZlibBlocksHeldForTesting(0);
    EXPECT_GT(ZlibBlocksCounted(), counted);
    // The compressed bytes read 3 at a time: the input ends inside headers, codes and checksums.
    SetZlibInputPieceForTesting(3);
    CheckAgainstReadStat(Reblocked(path, {4093}), PackageFormat::Sav, {{0, 1}, {0, 8}}, path);
    SetZlibInputPieceForTesting(0);
}

//! A bytecode stream with its commands 0 left out and the rest packed into full command blocks, as SPSS and
//! PSPP write them (ReadStat ends a case's commands with a block of its own): blocks then hold the
//! commands of more than one case, and cases start within blocks.
std::string Packed(const std::string& stream) {
    std::string out;
    std::string commands;
    std::string literals;
    const auto flush = [&] {
        commands.resize(8, '\0');
        out += commands + literals;
        commands.clear();
        literals.clear();
    };
    for (std::size_t at = 0; at + 8 <= stream.size();) {
        const std::string block = stream.substr(at, 8);
        at += 8;
        for (const char c : block) {
            const auto code = static_cast<unsigned char>(c);
            if (code == 0) {
                continue;
            }
            commands += c;
            if (code == 253) {
                literals += stream.substr(at, 8);
                at += 8;
            }
            if (commands.size() == 8) {
                flush();
            }
        }
    }
    if (!commands.empty()) {
        flush();
    }
    return out;
}

//! The compressed .sav file at path with its bytecode Packed.
std::string PackedSav(const std::string& path) {
    const auto read = SavFile(path, CaseCoding::Bytecode);
    if (!read) {
        return path;
    }
    const std::string& file = read->first;
    const uint64_t data = read->second.data_offset;
    return hostk::test::WriteTemp("packed.sav", file.substr(0, data) + Packed(file.substr(data)));
}

TEST(PackageReader, NarrowCompressedFilesAsReadStatReadsThem) {
    // One to seven segments a case, and the wide random file, with the commands as ReadStat writes them and
    // packed as SPSS writes them (command blocks that end cases in their middle, cases that start there);
    // the integer forms widen at their bounds within a chunk and between chunks.
    // The loops that count bytes by POPCNT where the CPU has it, and without it.
    const std::vector<std::pair<std::size_t, unsigned>> chunkings = {{0, 0}, {7, 3}, {333, 8}};
    for (const auto& [columns, popcount] :
         {std::pair{1, true}, std::pair{1, false}, std::pair{3, true}, std::pair{7, false}}) {
        SetPopcountForTesting(popcount);
        const auto seed = static_cast<uint32_t>(columns);
        const std::string sav = WriteNarrowFile(Kind::SavCompressed, columns, 4000, seed);
        CheckAgainstReadStat(sav, PackageFormat::Sav, chunkings);
        CheckAgainstReadStat(PackedSav(sav), PackageFormat::Sav, chunkings, sav);
        const std::string zsav = WriteNarrowFile(Kind::Zsav, columns, 4000, seed);
        CheckAgainstReadStat(zsav, PackageFormat::Sav, chunkings);
        CheckAgainstReadStat(Reblocked(zsav, {4093}, std::string::npos, Packed), PackageFormat::Sav,
                             chunkings, zsav);
    }
    SetPopcountForTesting(true);
    const std::string wide = WriteRandomFile(Kind::SavCompressed, 3000, 14, false);
    CheckAgainstReadStat(PackedSav(wide), PackageFormat::Sav, chunkings, wide);
    const std::string wide_zsav = WriteRandomFile(Kind::Zsav, 3000, 14, false);
    CheckAgainstReadStat(Reblocked(wide_zsav, {4093}, std::string::npos, Packed), PackageFormat::Sav,
                         chunkings, wide_zsav);
}

//! The error of loading every column of the file at path on threads threads ("" when it loads).
std::string LoadError(const std::string& path, unsigned threads) {
    SetPackageChunkingForTesting(0, threads);
    std::string what;
    try {
        Dataset d = OpenDataset(path);
        LoadAllColumns(d);
    } catch (const UserError& e) {
        what = e.what();
    }
    SetPackageChunkingForTesting(0, 0);
    return what;
}

TEST(PackageReader, ZlibStreamCutShortIsOneErrorAtTheLoad) {
    // The blocks are whole but hold about half the cases the header declares; one decoder in order (1 and
    // 2 threads) or the units on a pool.
    // 2 threads, or the units on a pool, with blocks held or most of them counted.
    const std::string path = Reblocked(WriteRandomFile(Kind::Zsav, 3000, 12, false), {501}, 150000);
    for (const std::size_t held : {std::size_t{0}, std::size_t{1}}) {
        SetZlibBlocksHeldForTesting(held);
        for (const unsigned threads : {1U, 2U, 8U}) {
            const std::string what = LoadError(path, threads);
            EXPECT_NE(what.find(path + ": the SPSS system file is damaged or cut short ("), std::string::npos)
                << what;
            EXPECT_NE(what.find(" of its 3000 cases could be read)"), std::string::npos) << what;
        }
    }
    SetZlibBlocksHeldForTesting(0);
}

//! Where the scan of a compressed .sav file puts the starts of cases 0, every, 2 x every, ...; none when it
//! refuses the file.
std::optional<std::vector<BytecodeStart>> ScanStarts(const std::string& path, std::size_t every,
                                                     unsigned threads) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const auto size = static_cast<uint64_t>(::lseek(fd, 0, SEEK_END));
    const std::optional<PackageLayout> layout = SavLayout(fd, size);
    std::vector<BytecodeStart> starts;
    const bool ok = layout && ScanBytecode(fd, size, *layout, every, threads, starts);
    ::close(fd);
    return ok ? std::optional(starts) : std::nullopt;
}

TEST(PackageReader, CompressedSavScannedInPiecesAsInOnePass) {
    // The scan in pieces (each piece's chain of command blocks guessed from its start, then met by the
    // true chain) puts every start where the scan in one pass does, with pieces down to one command block,
    // and refuses a file cut short as it does.
    const std::string path = WriteRandomFile(Kind::SavCompressed, 3000, 13, false);
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string cut =
        hostk::test::WriteTemp("cut_pieces.sav", whole.str().substr(0, whole.str().size() * 2 / 3));
    for (const std::size_t every : {std::size_t{1}, std::size_t{7}, std::size_t{2999}}) {
        SetBytecodePiecesForTesting(0);
        const auto reference = ScanStarts(path, every, 1);
        ASSERT_TRUE(reference.has_value());
        ASSERT_EQ(reference->size(), (3000 + every - 1) / every);
        ASSERT_FALSE(ScanStarts(cut, every, 1).has_value());
        for (const std::size_t piece : {8, 40, 4096, 65536}) {
            SetBytecodePiecesForTesting(piece);
            for (const unsigned threads : {2U, 8U}) {
                const auto starts = ScanStarts(path, every, threads);
                ASSERT_TRUE(starts.has_value()) << piece;
                ASSERT_EQ(starts->size(), reference->size()) << piece;
                for (std::size_t i = 0; i < starts->size(); ++i) {
                    ASSERT_EQ((*starts)[i].offset, (*reference)[i].offset) << piece << ", start " << i;
                    ASSERT_EQ((*starts)[i].skip, (*reference)[i].skip) << piece << ", start " << i;
                }
                EXPECT_FALSE(ScanStarts(cut, every, threads).has_value()) << piece;
            }
        }
    }
    SetBytecodePiecesForTesting(40);
    CheckAgainstReadStat(path, PackageFormat::Sav, {{499, 4}});
    SetBytecodePiecesForTesting(0);
    EXPECT_EQ(BytecodeScanFallbacks(), 0U); // the pieces' scans agreed: the starts are theirs
}

TEST(PackageReader, DamagedZlibBlockIsOneErrorNamingTheFile) {
    // The file as ReadStat writes it (a few blocks) and cut into many blocks, so that some are counted;
    // damaged in the middle.
    const std::string path = WriteRandomFile(Kind::Zsav, 150000, 7, false);
    const std::string reblocked = Reblocked(path, {100000});
    for (const std::string& file : {path, reblocked}) {
        std::FILE* f = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, size / 2, SEEK_SET); // within the blocks, far from the trailer
        const char junk[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        std::fwrite(junk, 1, sizeof junk, f);
        std::fclose(f);
        // One decoder in order, or the units on a pool with the blocks held or counted (the damaged one
        // found while it is counted or inflated again).
        for (const std::size_t held : {std::size_t{0}, std::size_t{1}}) {
            SetZlibBlocksHeldForTesting(held);
            for (const unsigned threads : {1U, 2U, 8U}) {
                const std::string what = LoadError(file, threads);
                EXPECT_NE(
                    what.find(file + ": the SPSS system file is damaged or cut short (the compressed block"),
                    std::string::npos)
                    << what;
            }
        }
    }
    SetZlibBlocksHeldForTesting(0);
}

TEST(PackageReader, NonAsciiTextsAreConvertedOrCheckedAsReadStatDoes) {
    // UTF-8 in a UTF-8 file (SPSS files ReadStat writes, Stata 118) is taken as it stands; in a Stata 114
    // file it is Windows-1252, which ReadStat converts: the load goes through ReadStat.
    for (const auto& [kind, format] :
         {std::pair{Kind::Sav, PackageFormat::Sav}, std::pair{Kind::Zsav, PackageFormat::Sav},
          std::pair{Kind::Dta118, PackageFormat::Dta}, std::pair{Kind::Dta114, PackageFormat::Dta}}) {
        CheckAgainstReadStat(WriteRandomFile(kind, 500, 9, true), format, {{0, 0}, {7, 3}, {500, 8}}, "",
                             kind == Kind::Dta114);
    }
}

TEST(PackageReader, CompressedFileCutShortIsRefusedAtUse) {
    for (const Kind kind : {Kind::SavCompressed, Kind::Zsav, Kind::Sav, Kind::Dta118}) {
        const std::string path = WriteRandomFile(kind, 2000, 4, false);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string bytes(1 << 20, '\0');
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        const std::string cut = hostk::test::WriteTemp(kind == Kind::Dta118 ? "cut.dta" : "cut.sav",
                                                       bytes.substr(0, bytes.size() * 2 / 3));
        EXPECT_THROW(OpenDataset(cut), UserError) << static_cast<int>(kind);
    }
}

} // namespace
} // namespace hostk::data
