// The package-file reader (package_reader.hpp).
#include "sources/packages/package_reader.hpp"

#include "data/column_forms.hpp"
#include "hostkernel/user_error.hpp"
#include "runtime/threads.hpp"
#include "sources/packages/package_layout.hpp"
#include "sources/packages/sav_bytecode.hpp"
#include "sources/packages/zsav_blocks.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace hostk::data {

namespace {

using compact::CompactColumn;
using compact::Form;
using compact::RowRange;
using compact::TextDictionary;
using compact::Width;

constexpr std::size_t kReadBytes = std::size_t{1} << 20;
constexpr std::size_t kMinChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 26;
// Decoded cases of a compressed file are converted this many at a time.
constexpr std::size_t kStagingCases = std::size_t{1} << 14;
// Stata 113 and later: the largest valid value of each type; anything above is a missing value.
constexpr int8_t kDtaMaxByte = 100;
constexpr int16_t kDtaMaxInt = 32740;
constexpr int32_t kDtaMaxLong = 2147483620;
constexpr uint32_t kDtaMaxFloatBits = 0x7effffffU;
constexpr uint64_t kDtaMaxDoubleBits = 0x7fdfffffffffffffULL;

std::atomic<std::size_t> g_test_chunk_rows{0};
std::atomic<std::size_t> g_through_readstat{0};
std::atomic<unsigned> g_test_threads{0};

unsigned ReaderThreads() {
    const unsigned forced = g_test_threads.load();
    return forced != 0 ? forced : UsableThreads();
}

//! Thrown by a worker when a value is one the reader leaves to ReadStat (a text to convert or to report).
struct LeftToReadStat {};

template <class U> U Load(const unsigned char* p, bool swap) {
    U u;
    std::memcpy(&u, p, sizeof u);
    if (swap) {
        if constexpr (sizeof(U) == 2) {
            u = __builtin_bswap16(u);
        } else if constexpr (sizeof(U) == 4) {
            u = __builtin_bswap32(u);
        } else if constexpr (sizeof(U) == 8) {
            u = __builtin_bswap64(u);
        }
    }
    return u;
}

//! The number of a Stata numeric cell (kMissing for every kind of missing value).
template <CellType kType> double Number(const unsigned char* p, bool swap) {
    if constexpr (kType == CellType::DtaByte) {
        const auto v = static_cast<int8_t>(*p);
        return v > kDtaMaxByte ? kMissing : v;
    } else if constexpr (kType == CellType::DtaInt) {
        const auto v = static_cast<int16_t>(Load<uint16_t>(p, swap));
        return v > kDtaMaxInt ? kMissing : v;
    } else if constexpr (kType == CellType::DtaLong) {
        const auto v = static_cast<int32_t>(Load<uint32_t>(p, swap));
        return v > kDtaMaxLong ? kMissing : v;
    } else if constexpr (kType == CellType::DtaFloat) {
        const float f = std::bit_cast<float>(Load<uint32_t>(p, swap));
        return f > std::bit_cast<float>(kDtaMaxFloatBits) || std::isnan(f) ? kMissing
                                                                           : static_cast<double>(f);
    } else {
        const double v = std::bit_cast<double>(Load<uint64_t>(p, swap));
        return v > std::bit_cast<double>(kDtaMaxDoubleBits) || std::isnan(v) ? kMissing : v;
    }
}

//! The numbers of one cell in n records from records (stride bytes apart) into rows first.. of column.
template <CellType kType>
void AddNumbers(CompactColumn& column, const unsigned char* records, std::size_t stride, std::size_t n,
                std::size_t first, std::size_t chunk_rows, bool swap) {
    for (std::size_t r = 0; r < n; ++r) {
        column.Add(first + r, Number<kType>(records + r * stride, swap), chunk_rows);
    }
}

//! The SPSS numbers of one cell in records, from record r on, stored while each is the file's system-missing
//! value or a whole number that the column's form I (at scale 0) keeps, as CompactColumn::StoreScaled
//! stores it; the record where that stops (n when none).
template <class I>
std::size_t StoreWholes(CompactColumn& column, const unsigned char* records, std::size_t stride,
                        std::size_t r, std::size_t n, std::size_t first, bool swap, uint64_t missing_bits) {
    I* out = reinterpret_cast<I*>(column.values) + first;
    int64_t low = column.scaled_low;
    int64_t high = column.scaled_high;
    for (; r < n; ++r) {
        const uint64_t u = Load<uint64_t>(records + r * stride, swap);
        const double v = std::bit_cast<double>(u);
        if (u == missing_bits) {
            out[r] = std::numeric_limits<I>::min();
            continue;
        }
        // Below the kind's lowest integer + 1 or above its highest, a NaN, or a fraction: not here. -0 is
        // not a whole number either: it needs f64 to come back as itself.
        if (!(v > std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max())) {
            break;
        }
        const auto i = static_cast<int64_t>(v);
        if (static_cast<double>(i) != v || (i == 0 && u != 0)) {
            break;
        }
        out[r] = static_cast<I>(i);
        low = std::min(low, i);
        high = std::max(high, i);
    }
    column.scaled_low = low;
    column.scaled_high = high;
    return r;
}

//! The SPSS numbers of one cell in n records, as AddNumbers would take them (the file's system-missing
//! value or a NaN is missing), the runs of values an integer form keeps by StoreWholes.
void AddSavNumbers(CompactColumn& column, const unsigned char* records, std::size_t stride, std::size_t n,
                   std::size_t first, std::size_t chunk_rows, bool swap, double system_missing) {
    const auto missing_bits = std::bit_cast<uint64_t>(system_missing);
    for (std::size_t r = 0; r < n; ++r) {
        if (column.form.scale == 0) {
            switch (column.form.kind) {
            case NumericColumn::Kind::I8:
                r = StoreWholes<int8_t>(column, records, stride, r, n, first, swap, missing_bits);
                break;
            case NumericColumn::Kind::I16:
                r = StoreWholes<int16_t>(column, records, stride, r, n, first, swap, missing_bits);
                break;
            case NumericColumn::Kind::I32:
                r = StoreWholes<int32_t>(column, records, stride, r, n, first, swap, missing_bits);
                break;
            case NumericColumn::Kind::F64:
                break;
            }
            if (r == n) {
                return;
            }
        }
        const uint64_t u = Load<uint64_t>(records + r * stride, swap);
        const double v = std::bit_cast<double>(u);
        column.Add(first + r, u == missing_bits || std::isnan(v) ? kMissing : v, chunk_rows);
    }
}

//! Where a read column goes while a chunk is read.
struct ChunkColumn {
    CompactColumn numbers;           // numeric columns
    TextDictionary* texts = nullptr; // string columns: the chunk's dictionary
    ChunkedArray<int32_t>* codes = nullptr;
};

//! What a load needs to know of one wanted column.
struct Wanted {
    std::size_t column = 0;
    CellLayout cell; // where its value lies in the records the load reads
};

//! Turns n records into the chunk's columns: records hold the wanted cells at their layout's offsets,
//! stride bytes apart; first is the row (in the chunk) of the first record, row0 the chunk's first row.
class RecordConverter {
  public:
    RecordConverter(const std::vector<Wanted>& wanted, bool swap, double system_missing, bool utf8)
        : wanted_(wanted), swap_(swap), system_missing_(system_missing), utf8_(utf8) {}

    void Convert(std::vector<ChunkColumn>& out, const unsigned char* records, std::size_t stride,
                 std::size_t n, std::size_t first, std::size_t row0, std::size_t chunk_rows) const {
        for (std::size_t j = 0; j < wanted_.size(); ++j) {
            const CellLayout& cell = wanted_[j].cell;
            const unsigned char* at = records + cell.offset;
            CompactColumn& c = out[j].numbers;
            switch (cell.type) {
            case CellType::SavNumber:
                AddSavNumbers(c, at, stride, n, first, chunk_rows, swap_, system_missing_);
                break;
            case CellType::DtaByte:
                AddNumbers<CellType::DtaByte>(c, at, stride, n, first, chunk_rows, swap_);
                break;
            case CellType::DtaInt:
                AddNumbers<CellType::DtaInt>(c, at, stride, n, first, chunk_rows, swap_);
                break;
            case CellType::DtaLong:
                AddNumbers<CellType::DtaLong>(c, at, stride, n, first, chunk_rows, swap_);
                break;
            case CellType::DtaFloat:
                AddNumbers<CellType::DtaFloat>(c, at, stride, n, first, chunk_rows, swap_);
                break;
            case CellType::DtaDouble:
                AddNumbers<CellType::DtaDouble>(c, at, stride, n, first, chunk_rows, swap_);
                break;
            case CellType::Text:
                AddTexts(out[j], at, stride, n, row0 + first, cell.width);
                break;
            }
        }
    }

  private:
    void AddTexts(ChunkColumn& out, const unsigned char* at, std::size_t stride, std::size_t n,
                  std::size_t row, std::size_t width) const {
        TextDictionary& d = *out.texts;
        ChunkedArray<int32_t>& codes = *out.codes;
        for (std::size_t r = 0; r < n; ++r) {
            const char* p = reinterpret_cast<const char*>(at + r * stride);
            std::size_t length = strnlen(p, width);
            while (length > 0 && p[length - 1] == ' ') {
                --length;
            }
            if (length == 0) {
                codes[row + r] = 0;
                continue;
            }
            const std::size_t known = d.texts.size();
            const std::string_view text(p, length);
            codes[row + r] = d.Id(text);
            if (d.texts.size() != known && !Plain(text)) {
                throw LeftToReadStat{};
            }
        }
    }
    //! True when a text may be taken as it stands: ASCII, or valid UTF-8 in a file of UTF-8 texts.
    bool Plain(std::string_view text) const {
        const bool ascii = std::all_of(text.begin(), text.end(),
                                       [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        return ascii || (utf8_ && text::ValidUtf8(text));
    }

    const std::vector<Wanted>& wanted_;
    bool swap_;
    double system_missing_;
    bool utf8_;
};

class PackageColumnLoader : public ColumnLoader {
  public:
    //! chunks, starts: for a compressed .sav file, the chunks of cases and where each starts (ScanBytecode).
    PackageColumnLoader(std::string path, PackageFormat format, int fd, const struct stat& seen,
                        PackageLayout layout, std::vector<RowRange> chunks, std::vector<BytecodeStart> starts)
        : path_(std::move(path)), format_(format), fd_(fd), size_(seen.st_size), mtime_(seen.st_mtim),
          layout_(std::move(layout)), coded_chunks_(std::move(chunks)), starts_(std::move(starts)) {}
    ~PackageColumnLoader() override { ::close(fd_); }
    PackageColumnLoader(const PackageColumnLoader&) = delete;
    PackageColumnLoader& operator=(const PackageColumnLoader&) = delete;

    void Load(Dataset& data, const std::vector<std::size_t>& columns) override;
    bool Changed() const override {
        struct stat now {};
        if (::fstat(fd_, &now) != 0) {
            return true;
        }
        return now.st_size != size_ || now.st_mtim.tv_sec != mtime_.tv_sec ||
               now.st_mtim.tv_nsec != mtime_.tv_nsec;
    }

  private:
    //! Read the wanted cells of each chunk's records into the chunk's columns: fixed records by chunks in
    //! parallel, or the decoded stream of a compressed file.
    void ReadFixed(const std::vector<RowRange>& chunks, std::vector<std::vector<ChunkColumn>>& per_chunk,
                   const RecordConverter& convert, unsigned threads) const;
    void ReadBytecode(const std::vector<int32_t>& slot_of, std::size_t stride,
                      const std::vector<RowRange>& chunks, std::vector<std::vector<ChunkColumn>>& per_chunk,
                      const RecordConverter& convert, unsigned threads) const;
    //! Decodes the chunk's cases (the decoder at its first) a few thousand at a time, and converts them.
    void DecodeChunk(SavBytecodeDecoder& decoder, RowRange c, std::size_t stride,
                     std::vector<ChunkColumn>& out, const RecordConverter& convert) const;
    void LoadThroughReadStat(Dataset& data) const;
    [[noreturn]] void Damaged(const std::string& why) const {
        throw UserError(
            fmt::format("{}: the {} is damaged or cut short ({})", path_, FormatName(format_), why));
    }

    std::string path_;
    PackageFormat format_;
    int fd_;
    off_t size_;
    struct timespec mtime_;
    PackageLayout layout_;
    std::vector<RowRange> coded_chunks_;
    std::vector<BytecodeStart> starts_;
};

//! The rows of each chunk when the file's records are read record_bytes each.
std::vector<RowRange> ChunksOf(std::size_t rows, std::size_t record_bytes, unsigned threads) {
    std::size_t chunk_rows = g_test_chunk_rows.load();
    if (chunk_rows == 0) {
        const std::size_t bytes =
            std::clamp<std::size_t>(rows * record_bytes / (4 * threads), kMinChunkBytes, kMaxChunkBytes);
        chunk_rows = std::max<std::size_t>(1, bytes / std::max<std::size_t>(record_bytes, 1));
    }
    std::vector<RowRange> chunks;
    for (std::size_t row = 0; row < rows; row += chunk_rows) {
        chunks.push_back({row, std::min(chunk_rows, rows - row)});
    }
    return chunks;
}

void PackageColumnLoader::ReadFixed(const std::vector<RowRange>& chunks,
                                    std::vector<std::vector<ChunkColumn>>& per_chunk,
                                    const RecordConverter& convert, unsigned threads) const {
    const std::size_t record = layout_.record_bytes;
    const std::size_t block_rows = std::max<std::size_t>(1, kReadBytes / record);
    ParallelFor(chunks.size(), threads, [&](std::size_t k) {
        thread_local std::vector<unsigned char> buffer;
        buffer.resize(std::min(block_rows, chunks[k].count) * record);
        const RowRange c = chunks[k];
        for (std::size_t done = 0; done < c.count;) {
            const std::size_t n = std::min(block_rows, c.count - done);
            if (!ReadExactly(fd_, layout_.data_offset + (c.row + done) * record, buffer.data(), n * record)) {
                Damaged("its cases end early");
            }
            convert.Convert(per_chunk[k], buffer.data(), record, n, done, c.row, c.count);
            done += n;
        }
        return true;
    });
}

void PackageColumnLoader::DecodeChunk(SavBytecodeDecoder& decoder, RowRange c, std::size_t stride,
                                      std::vector<ChunkColumn>& out, const RecordConverter& convert) const {
    thread_local std::vector<unsigned char> staging;
    staging.resize(std::min(kStagingCases, c.count) * stride);
    for (std::size_t done = 0; done < c.count;) {
        const std::size_t n = std::min(kStagingCases, c.count - done);
        const std::size_t got = decoder.Decode(staging.data(), stride, n);
        if (got != n) {
            Damaged(fmt::format("{} of its {} cases could be read", c.row + done + got, layout_.rows));
        }
        convert.Convert(out, staging.data(), stride, n, done, c.row, c.count);
        done += n;
    }
}

void PackageColumnLoader::ReadBytecode(const std::vector<int32_t>& slot_of, std::size_t stride,
                                       const std::vector<RowRange>& chunks,
                                       std::vector<std::vector<ChunkColumn>>& per_chunk,
                                       const RecordConverter& convert, unsigned threads) const {
    // Each chunk decoded from where its first case starts, in parallel.
    ParallelFor(chunks.size(), threads, [&](std::size_t k) {
        SavBytecodeDecoder decoder(FileBytes(fd_, starts_[k].offset), layout_, slot_of, starts_[k].skip);
        DecodeChunk(decoder, chunks[k], stride, per_chunk[k], convert);
        return true;
    });
}

void PackageColumnLoader::LoadThroughReadStat(Dataset& data) const {
    g_through_readstat.fetch_add(1, std::memory_order_relaxed);
    Dataset whole = ReadStatSource(format_).ReadWhole(path_);
    if (whole.rows != data.rows || whole.columns.size() != data.columns.size()) {
        throw UserError(fmt::format("{}: changed on disk since USE; USE it again", path_));
    }
    for (std::size_t c = 0; c < data.columns.size(); ++c) {
        Column& to = data.columns[c];
        if (to.loaded) {
            continue;
        }
        Column& from = whole.columns[c];
        to.is_string = from.is_string;
        to.numbers = std::move(from.numbers);
        to.codes = std::move(from.codes);
        to.texts = std::move(from.texts);
        to.loaded = true;
    }
}

void PackageColumnLoader::Load(Dataset& data, const std::vector<std::size_t>& columns) {
    std::vector<Wanted> wanted;
    for (std::size_t c : columns) {
        if (c < data.columns.size() && !data.columns[c].loaded &&
            std::none_of(wanted.begin(), wanted.end(), [c](const Wanted& w) { return w.column == c; })) {
            Wanted w;
            w.column = c;
            w.cell = layout_.cells[c];
            wanted.push_back(w);
        }
    }
    if (wanted.empty()) {
        return;
    }
    if (Changed()) {
        throw UserError(fmt::format("{}: changed on disk since USE; USE it again", path_));
    }
    const std::size_t rows = data.rows;
    const std::size_t ncol = wanted.size();
    const unsigned threads = ReaderThreads();
    const bool fixed = layout_.coding == CaseCoding::Fixed;
    const bool zlib = layout_.coding == CaseCoding::Zlib;
    // The chunks of a .zsav file are its units, found as its blocks are decoded (at most one a block).
    std::vector<RowRange> chunks =
        layout_.coding == CaseCoding::Bytecode
            ? coded_chunks_
            : (zlib ? std::vector<RowRange>{} : ChunksOf(rows, layout_.record_bytes, threads));
    const std::size_t most_chunks = zlib ? layout_.blocks.size() : chunks.size();

    // Each numeric column starts as one one-byte array, sliced among the chunks; each string column has a
    // dictionary per chunk and one array of ids.
    std::vector<std::unique_ptr<unsigned char[]>> bytes(ncol);
    std::vector<std::vector<TextDictionary>> texts(ncol);
    std::vector<ChunkedArray<int32_t>> codes(ncol);
    for (std::size_t j = 0; j < ncol; ++j) {
        if (wanted[j].cell.type == CellType::Text) {
            texts[j].resize(most_chunks);
            codes[j].resize(rows);
        } else {
            bytes[j] = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(rows, 1));
        }
    }
    std::vector<std::vector<ChunkColumn>> per_chunk(most_chunks);
    const auto start_chunk = [&](std::size_t k, RowRange c) {
        per_chunk[k].resize(ncol);
        for (std::size_t j = 0; j < ncol; ++j) {
            if (wanted[j].cell.type == CellType::Text) {
                per_chunk[k][j].texts = &texts[j][k];
                per_chunk[k][j].codes = &codes[j];
            } else {
                per_chunk[k][j].numbers.Start(bytes[j].get() + c.row);
            }
        }
    };
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        start_chunk(k, chunks[k]);
    }
    std::vector<Wanted> read = wanted;
    const bool utf8 = layout_.utf8_texts;
    try {
        if (fixed) {
            RecordConverter convert(read, layout_.big_endian, layout_.system_missing, utf8);
            ReadFixed(chunks, per_chunk, convert, threads);
        } else {
            // The staging records hold the wanted columns' segments alone, one column after the other.
            std::vector<int32_t> slot_of(layout_.record_bytes / 8, -1);
            std::size_t slots = 0;
            for (Wanted& w : read) {
                const std::size_t first = w.cell.offset / 8;
                w.cell.offset = 8 * slots;
                for (std::size_t s = 0; s < (w.cell.width + 7) / 8; ++s) {
                    slot_of[first + s] = static_cast<int32_t>(slots++);
                }
            }
            RecordConverter convert(read, layout_.big_endian, layout_.system_missing, utf8);
            const std::size_t stride = 8 * std::max<std::size_t>(slots, 1);
            if (zlib) {
                chunks = DecodeZlibBlocks(fd_, layout_, slot_of, threads,
                                          [&](std::size_t k, RowRange c, SavBytecodeDecoder& decoder) {
                                              start_chunk(k, c);
                                              DecodeChunk(decoder, c, stride, per_chunk[k], convert);
                                          });
                per_chunk.resize(chunks.size());
                for (std::vector<TextDictionary>& t : texts) {
                    t.resize(t.empty() ? 0 : chunks.size());
                }
            } else {
                ReadBytecode(slot_of, stride, chunks, per_chunk, convert, threads);
            }
        }
    } catch (const LeftToReadStat&) {
        LoadThroughReadStat(data);
        return;
    } catch (const DamagedStream& e) {
        Damaged(e.what());
    }
    const std::size_t nchunks = chunks.size();

    for (std::size_t j = 0; j < ncol; ++j) {
        Column& column = data.columns[wanted[j].column];
        if (wanted[j].cell.type == CellType::Text) {
            column.texts = compact::MergeTexts(texts[j], chunks, codes[j], threads);
            column.codes = std::move(codes[j]);
            column.numbers.clear();
            column.is_string = true;
            column.loaded = true;
            continue;
        }
        compact::ColumnScan all;
        for (std::size_t k = 0; k < nchunks; ++k) {
            per_chunk[k][j].numbers.FoldStored();
            all.Merge(per_chunk[k][j].numbers.scan);
        }
        const Form form = all.Smallest();
        bool in_place = form.kind == NumericColumn::Kind::I8;
        for (std::size_t k = 0; k < nchunks && in_place; ++k) {
            const CompactColumn& l = per_chunk[k][j].numbers;
            in_place = l.InSlice() && l.form == form;
        }
        std::unique_ptr<unsigned char[]> values;
        if (in_place) {
            values = std::move(bytes[j]);
        } else {
            values = std::make_unique_for_overwrite<unsigned char[]>(
                std::max<std::size_t>(rows * Width(form.kind), 1));
            ParallelFor(nchunks, threads, [&](std::size_t k) {
                CompactColumn& l = per_chunk[k][j].numbers;
                const std::size_t width = Width(form.kind);
                unsigned char* out = values.get() + chunks[k].row * width;
                if (l.form == form) {
                    std::memcpy(out, l.values, chunks[k].count * width);
                } else {
                    for (std::size_t r = 0; r < chunks[k].count; ++r) {
                        compact::Put(out, form, r, compact::Get(l.values, l.form, r));
                    }
                }
                l.Drop();
                return true;
            });
            bytes[j].reset();
        }
        column.numbers.Install(form.kind, form.scale, std::move(values), rows);
        column.is_string = false;
        column.loaded = true;
    }
}

} // namespace

void SetPackageChunkingForTesting(std::size_t chunk_rows, unsigned threads) {
    g_test_chunk_rows.store(chunk_rows);
    g_test_threads.store(threads);
}

std::size_t PackageLoadsThroughReadStat() {
    return g_through_readstat.load();
}

bool AttachPackageReader(Dataset& dictionary, PackageFormat format, const std::string& encoding) {
    const int fd = ::open(dictionary.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat seen {};
    std::optional<PackageLayout> layout;
    if (::fstat(fd, &seen) == 0) {
        const auto size = static_cast<uint64_t>(seen.st_size);
        layout = format == PackageFormat::Sav ? SavLayout(fd, size) : DtaLayout(fd, size);
    }
    bool fits =
        layout && layout->rows == dictionary.rows && layout->cells.size() == dictionary.columns.size();
    for (std::size_t c = 0; fits && c < dictionary.columns.size(); ++c) {
        fits = dictionary.columns[c].is_string == (layout->cells[c].type == CellType::Text);
    }
    std::vector<RowRange> chunks;
    std::vector<BytecodeStart> starts;
    if (fits && layout->coding == CaseCoding::Bytecode) {
        // The bytecode is scanned once at USE for where each chunk's cases start, so that the chunks can be
        // decoded in parallel; a file cut short is then refused at USE, by ReadStat's parse, as for a file
        // read whole.
        chunks = ChunksOf(layout->rows, layout->record_bytes, ReaderThreads());
        const std::size_t every = chunks.empty() ? 1 : chunks.front().count;
        fits =
            ScanBytecode(fd, static_cast<uint64_t>(seen.st_size), *layout, every, ReaderThreads(), starts) &&
            starts.size() == chunks.size();
    }
    if (!fits) {
        ::close(fd);
        return false;
    }
    if (format == PackageFormat::Sav) {
        layout->utf8_texts =
            text::EqualsIgnoreCase(encoding, "UTF-8") || text::EqualsIgnoreCase(encoding, "UTF8");
    }
    dictionary.loader = std::make_shared<PackageColumnLoader>(
        dictionary.path, format, fd, seen, std::move(*layout), std::move(chunks), std::move(starts));
    for (Column& c : dictionary.columns) {
        c.loaded = false;
    }
    return true;
}

} // namespace hostk::data
