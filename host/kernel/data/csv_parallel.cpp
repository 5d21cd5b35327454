// The parallel CSV reader (csv_parallel.hpp).
#include "data/csv_parallel.hpp"

#include "data/csv_source.hpp"
#include "hostkernel/session.hpp"
#include "missing.hpp"
#include "output/control.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace hostk::data {

namespace {

// Opens a CSV file without its values and reads columns later on demand, both in chunks shared
// among threads. OpenCsvLazily scans the chunks from guessed line starts, then goes through them
// in file order and rescans where a guess was wrong, so that rows, lines and the first error match
// a sequential read. The resulting chunk list and the open descriptor pass to a CsvColumnLoader.
// Its LoadPolled reads the chunks twice, first to choose each column's form and then to fill it,
// and relies on the file being as it was at the scan.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kMinChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 26;
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

// Zero in either means not forced: the chunk size then follows from the file size and the thread
// count from UsableThreads.
std::atomic<std::size_t> g_test_chunk_bytes{0};
std::atomic<unsigned> g_test_threads{0};

unsigned ReaderThreads() {
    const unsigned forced = g_test_threads.load();
    return forced != 0 ? forced : UsableThreads();
}

// A chunk smaller than 1 MiB gets a buffer of its own size, so that a reader does not fetch far
// beyond a small chunk.
std::size_t BufferBytes(std::size_t chunk_bytes) {
    return std::clamp<std::size_t>(chunk_bytes, 1, kBufferBytes);
}

//! Runs body(index, reader) for index 0..count-1 on up to threads threads, each with its own reader;
//! stops handing out indices once body returns false. The first exception is rethrown here.
template <class F>
void ForEachChunk(std::size_t count, unsigned threads, int fd, const std::string& path, std::size_t buffer,
                  F&& body) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> quit{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto work = [&] {
        try {
            CsvRecordReader reader(fd, path, 0, 0, buffer);
            // The flag is looked at before an index is taken, and a taken index is still run. As
            // indices go out in ascending order, every chunk before the one that stopped the work
            // has been handed out too. Relaxed order is enough because results are read only after
            // the joins.
            while (!quit.load(std::memory_order_relaxed)) {
                const std::size_t k = next.fetch_add(1);
                if (k >= count) {
                    break;
                }
                if (!body(k, reader)) {
                    quit.store(true);
                }
            }
        } catch (...) {
            // An exception that left a thread's function would end the process, so it is kept here
            // and the other workers are told to quit.
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (failure == nullptr) {
                failure = std::current_exception();
            }
            quit.store(true);
        }
    };
    // The calling thread is one of the n, so only n - 1 are started; more threads than chunks
    // would find nothing to do.
    const auto n = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1U), count));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < n; ++t) {
        pool.emplace_back(work);
    }
    if (count > 0) {
        work();
    }
    for (std::thread& t : pool) {
        t.join();
    }
    if (failure != nullptr) {
        std::rethrow_exception(failure);
    }
}

//! One chunk as the structural scan sees it. Lines are counted from the scan's start (relative).
struct ScanResult {
    enum class Error : uint8_t { None, FieldCount, Unterminated, Other };
    uint64_t start = 0;          //!< where the scan began (a line start)
    uint64_t entry = 0;          //!< the first record the scan met (owned or not); file end when none
    int64_t entry_line = 0;      //!< relative line of entry
    uint64_t end = 0;            //!< the first record it does not own; file end when none
    int64_t end_line = 0;        //!< relative line of end
    uint64_t first = 0;          //!< its first owned record
    int64_t first_line = 0;      //!< relative line of first
    std::size_t records = 0;     //!< owned records before any error
    Error error = Error::None;   //!< the first error among its own records
    int64_t error_line = 0;      //!< relative
    std::size_t error_value = 0; //!< fields (FieldCount) or column (Unterminated)
    std::string error_text;      //!< Other
    bool stop = false;           //!< a stop request was taken just before this chunk
};

//! Scans the records that start in [start, limit) (the first may start later, after empty lines).
void ScanChunk(CsvRecordReader& reader, uint64_t start, uint64_t limit, uint64_t file_end, std::size_t ncols,
               ScanResult& r) {
    // The caller sets stop before the scan, and a rescan must not lose it, so it is carried over
    // the reset.
    const bool stop = r.stop;
    r = ScanResult();
    r.stop = stop;
    r.start = start;
    // The true line number is not known yet, so lines count from 0 and OpenCsvLazily adds the base
    // later.
    reader.Seek(start, 0);
    bool met = false;
    try {
        for (;;) {
            if (!reader.Next()) {
                r.end = file_end;
                r.end_line = reader.NextLine();
                break;
            }
            const uint64_t at = reader.RecordOffset();
            // The entry is noted even when the record lies at or past limit, since it is what gets
            // compared with the end of the chunk before.
            if (!met) {
                met = true;
                r.entry = at;
                r.entry_line = reader.Line();
            }
            if (at >= limit) {
                r.end = at;
                r.end_line = reader.Line();
                break;
            }
            if (r.records == 0) {
                r.first = at;
                r.first_line = reader.Line();
            }
            // Checked before records is raised, so records counts only the good ones ahead of the
            // error.
            if (reader.Fields().size() != ncols) {
                r.error = ScanResult::Error::FieldCount;
                r.error_line = reader.Line();
                r.error_value = reader.Fields().size();
                break;
            }
            ++r.records;
        }
    } catch (const UnterminatedQuote& e) {
        // The record being read starts where the reader stands.
        const uint64_t at = reader.Offset();
        if (!met) {
            met = true;
            r.entry = at;
            r.entry_line = reader.NextLine();
        }
        // An unterminated record that starts at or past limit belongs to a later chunk, which
        // reports it; here it only marks the end.
        if (at >= limit) {
            r.end = at;
            r.end_line = reader.NextLine();
        } else {
            r.error = ScanResult::Error::Unterminated;
            r.error_line = e.line;
            r.error_value = e.column;
        }
    } catch (const UserError& e) {
        r.error = ScanResult::Error::Other;
        r.error_text = e.what();
    }
    if (!met) {
        r.entry = r.end;
        r.entry_line = r.end_line;
    }
    // A chunk that owns nothing, such as one covered whole by a long record begun earlier, is an
    // empty range placed at end.
    if (r.records == 0) {
        r.first = r.end;
        r.first_line = r.end_line;
    }
}

//! The first line start at or after offset (a chunk's speculative start); file_end when there is none.
uint64_t LineStartFrom(int fd, uint64_t offset, uint64_t file_end, const std::string& path) {
    // Offset 0 is a line start without a newline before it, and the subtraction below would wrap
    // around.
    if (offset == 0) {
        return 0;
    }
    std::vector<char> block(4096);
    // Reading begins one byte early so that an offset already at a line start is kept: with a
    // newline at byte 99, offset 100 gives 100.
    uint64_t pos = offset - 1;
    while (pos < file_end) {
        ssize_t got = 0;
        // A read interrupted by a signal is tried again and is no error.
        do {
            got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(pos));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            throw UserError(fmt::format("{}: read error: {}", path, std::strerror(errno)));
        }
        if (got == 0) {
            break;
        }
        const void* hit = std::memchr(block.data(), '\n', static_cast<std::size_t>(got));
        if (hit != nullptr) {
            return pos + static_cast<uint64_t>(static_cast<const char*>(hit) - block.data()) + 1;
        }
        pos += static_cast<uint64_t>(got);
    }
    return file_end;
}

//! Where a chunk's records are, once the scan is done.
struct Chunk {
    uint64_t offset = 0;     //!< its first record
    int64_t line = 0;        //!< the line of that record
    std::size_t records = 0; //!< how many records it owns
    // Record i of the chunk is row + i of the column, so threads working on different chunks write
    // different rows.
    std::size_t row = 0;     //!< the rows before it
};

// ---- numbers ----

//! The smallest scale s (0..9) at which v is n / 10^s for an integer n with |n| < 2^31; -1 for none.
int MinScale(double v) {
    if (v == 0.0) {
        return std::signbit(v) ? -1 : 0; // -0 needs f64 to come back as itself
    }
    // For 0.25 the scales 0 and 1 give 0 and 0.2 back, and scale 2 gives 25 / 100, so the answer
    // is 2.
    for (int s = 0; s <= NumericColumn::kMaxScale; ++s) {
        const double x = v * NumericColumn::kPowers[s];
        // Written as a negation so that NaN fails as well. A larger scale only makes x larger, so
        // there is no point in going on.
        if (!(std::fabs(x) < 2147483648.0)) {
            return -1;
        }
        // The test is on the quotient because the product may be slightly off: 0.07 * 100 is a
        // little above 7, yet 7 / 100 is exactly the double 0.07.
        const double n = std::nearbyint(x);
        if (n / NumericColumn::kPowers[s] == v) {
            return s;
        }
    }
    return -1;
}

//! What one chunk taught about one column.
struct ColumnScan {
    int64_t first_text = -1;         //!< the chunk's first row whose field is no number; -1 when none
    bool filled_before_text = false; //!< a field that is not empty after trimming came before it
    bool f64 = false;                //!< a value that no compact form keeps
    // The largest MinScale of the values so far: 1.5 and 0.25 need 1 and 2, so the scale is 2 and
    // they stand as 150 and 25.
    int scale = 0;
    bool any = false; //!< a value that is not missing
    // The range low..high means something only while any is true, and it stops growing once f64 is
    // set.
    double low = 0.0;
    double high = 0.0;
};

//! A column's form once every chunk has been looked at.
struct ColumnPlan {
    std::size_t column = 0;
    bool text = false;
    int64_t missing_before = 0; //!< text columns: rows before this one are code 0 whatever their field
    NumericColumn::Kind kind = NumericColumn::Kind::I8;
    int scale = 0;
    // Filled by pass 2 and then handed to the column; null for a text column.
    std::unique_ptr<unsigned char[]> values;
};

// Does not check that v fits: the kind and scale must come from a plan that covers the value.
// Rounding removes the small error of the product, and the type's lowest integer stands for
// missing, which is why the plan keeps that integer free.
template <class I> void PutCompact(unsigned char* base, std::size_t row, double v, double power) {
    I* out = reinterpret_cast<I*>(base);
    out[row] = v == kMissing ? std::numeric_limits<I>::min() : static_cast<I>(std::llround(v * power));
}

//! The texts of one string column in one chunk, with ids in order of first appearance.
struct LocalTexts {
    // A deque, because the index holds views of these strings and appending to a deque does not
    // move the ones already there; a vector would move short texts and leave the views dangling.
    std::deque<std::string> texts;
    std::unordered_map<std::string_view, int32_t> index;
    int32_t Id(std::string_view text) {
        auto it = index.find(text);
        if (it != index.end()) {
            return it->second;
        }
        texts.emplace_back(text);
        // Taken after the append, so ids begin at 1 and 0 is left for missing.
        const auto id = static_cast<int32_t>(texts.size());
        // The key views the stored copy, since the caller's text need not outlive the call.
        index.emplace(std::string_view(texts.back()), id);
        return id;
    }
};

// Owns the descriptor that OpenCsvLazily opened and closes it at the end, hence no copies. Size
// and modification time are those seen at opening, and the chunk offsets hold only for that state
// of the file.
class CsvColumnLoader : public ColumnLoader {
  public:
    CsvColumnLoader(std::string path, int fd, const struct stat& seen, std::size_t ncols,
                    std::vector<Chunk> chunks, std::size_t buffer)
        : path_(std::move(path)), fd_(fd), size_(seen.st_size), mtime_(seen.st_mtim), ncols_(ncols),
          chunks_(std::move(chunks)), buffer_(buffer) {}
    ~CsvColumnLoader() override { ::close(fd_); }
    CsvColumnLoader(const CsvColumnLoader&) = delete;
    CsvColumnLoader& operator=(const CsvColumnLoader&) = delete;

    void Load(Dataset& data, const std::vector<std::size_t>& columns) override {
        LoadPolled(data, columns, false);
    }
    bool Changed() const override {
        struct stat now {};
        // A file whose state cannot be read counts as changed, so no load trusts the old offsets.
        if (::fstat(fd_, &now) != 0) {
            return true;
        }
        return now.st_size != size_ || now.st_mtim.tv_sec != mtime_.tv_sec ||
               now.st_mtim.tv_nsec != mtime_.tv_nsec;
    }
    void LoadPolled(Dataset& data, const std::vector<std::size_t>& columns, bool poll_stop);

  private:
    //! Reads the records of chunk k, calling row(local_row, fields) for each.
    template <class F> void ReadChunk(CsvRecordReader& reader, std::size_t k, F&& row) const;
    [[noreturn]] void ChangedError() const {
        throw UserError(fmt::format("{}: changed on disk since USE; USE it again", path_));
    }
    // True means go on and false means a stop was taken. The shared flag passes the answer of one
    // worker to the others and to the check after the pass; without poll_stop no request is taken.
    bool StopTaken(std::atomic<bool>& stopped, bool poll_stop) const {
        if (poll_stop && out::TakeStopRequest()) {
            stopped.store(true);
        }
        return !stopped.load();
    }

    std::string path_;
    int fd_;
    off_t size_;
    struct timespec mtime_;
    std::size_t ncols_;
    std::vector<Chunk> chunks_;
    std::size_t buffer_;
};

// Reads exactly the number of records the scan counted, without looking for the chunk's end. The
// scan accepted each of them with ncols_ fields, so a missing record or another field count means
// that the file is a different one now.
template <class F> void CsvColumnLoader::ReadChunk(CsvRecordReader& reader, std::size_t k, F&& row) const {
    const Chunk& c = chunks_[k];
    reader.Seek(c.offset, c.line);
    for (std::size_t i = 0; i < c.records; ++i) {
        if (!reader.Next() || reader.Fields().size() != ncols_) {
            ChangedError();
        }
        row(i, reader.Fields());
    }
}

// Columns of data are touched only after both passes, so a stop or a changed file leaves them
// unloaded and they can be asked for again.
void CsvColumnLoader::LoadPolled(Dataset& data, const std::vector<std::size_t>& columns, bool poll_stop) {
    std::vector<std::size_t> wanted;
    for (std::size_t c : columns) {
        // Unknown and loaded columns are passed over, and a column named twice is taken once, as
        // it would otherwise get two plans and be installed twice.
        if (c < data.columns.size() && !data.columns[c].loaded &&
            std::find(wanted.begin(), wanted.end(), c) == wanted.end()) {
            wanted.push_back(c);
        }
    }
    if (wanted.empty()) {
        return;
    }
    if (Changed()) {
        ChangedError();
    }
    const std::size_t nchunks = chunks_.size();
    const std::size_t ncol = wanted.size();
    const unsigned threads = ReaderThreads();
    std::atomic<bool> stopped{false};

    // Pass 1: is each column numeric, and which compact form keeps its values.
    std::vector<ColumnScan> scans(nchunks * ncol);
    ForEachChunk(nchunks, threads, fd_, path_, buffer_, [&](std::size_t k, CsvRecordReader& reader) {
        if (!StopTaken(stopped, poll_stop)) {
            return false;
        }
        // Each chunk has its own ncol entries in a row, so the workers need no lock.
        ColumnScan* mine = &scans[k * ncol];
        ReadChunk(reader, k, [&](std::size_t row, const std::vector<std::string_view>& fields) {
            for (std::size_t j = 0; j < ncol; ++j) {
                ColumnScan& s = mine[j];
                // One text settles that the column is a string column, and only the first text's
                // row matters.
                if (s.first_text >= 0) {
                    continue;
                }
                const std::string_view t = TrimBlanks(fields[wanted[j]]);
                if (t.empty()) {
                    continue;
                }
                double v = 0.0;
                if (t == ".") {
                    // A lone dot is missing in a numeric column but a real text in a string
                    // column, so it counts as filled in case a text follows.
                    s.filled_before_text = true;
                    continue;
                }
                if (!ParseNumber(t, v)) {
                    s.first_text = static_cast<int64_t>(row);
                    continue;
                }
                s.filled_before_text = true;
                // The column will be f64 whatever else comes, so scale and range are no longer
                // needed; the fields are still parsed to find a text.
                if (s.f64) {
                    continue;
                }
                const int scale = MinScale(v);
                if (scale < 0) {
                    s.f64 = true;
                    continue;
                }
                s.scale = std::max(s.scale, scale);
                if (!s.any) {
                    s.any = true;
                    s.low = v;
                    s.high = v;
                } else {
                    s.low = std::min(s.low, v);
                    s.high = std::max(s.high, v);
                }
            }
        });
        return true;
    });
    // Checked once the workers have ended; the message names the line of the first data record.
    if (stopped.load()) {
        throw UserError(StopMessage(path_, chunks_.empty() ? 1 : chunks_.front().line));
    }

    std::vector<ColumnPlan> plans(ncol);
    const std::size_t rows = data.rows;
    for (std::size_t j = 0; j < ncol; ++j) {
        ColumnPlan& p = plans[j];
        p.column = wanted[j];
        bool filled = false;
        bool f64 = false;
        bool any = false;
        double low = 0.0;
        double high = 0.0;
        // Chunks are in file order, so the first one with a text holds the column's first text and
        // the later ones need no look.
        for (std::size_t k = 0; k < nchunks && !p.text; ++k) {
            const ColumnScan& s = scans[k * ncol + j];
            if (s.first_text >= 0) {
                p.text = true;
                // Blank fields ahead of the first text are missing if nothing filled came before
                // it. For "", two blanks and "abc" the value is 2, so the two blanks become code
                // 0; had the first field been ".", it would be 0 and the two blanks would stay a
                // text.
                p.missing_before = (filled || s.filled_before_text)
                                       ? 0
                                       : static_cast<int64_t>(chunks_[k].row) + s.first_text;
                break;
            }
            filled = filled || s.filled_before_text;
            f64 = f64 || s.f64;
            p.scale = std::max(p.scale, s.scale);
            if (s.any) {
                low = any ? std::min(low, s.low) : s.low;
                high = any ? std::max(high, s.high) : s.high;
                any = true;
            }
        }
        if (p.text) {
            continue;
        }
        if (!f64 && any) {
            const double power = NumericColumn::kPowers[p.scale];
            const double lo = low * power;
            const double hi = high * power;
            // Values that fit singly may not fit at the common scale: 300000000 needs scale 0 and
            // 0.25 needs 2, but at scale 2 the first would be 30000000000, so the column becomes
            // f64.
            if (!(std::fabs(lo) < 2147483648.0 && std::fabs(hi) < 2147483648.0)) {
                f64 = true;
            } else {
                const double n_low = std::nearbyint(lo);
                const double n_high = std::nearbyint(hi);
                // The low end is strict because the lowest integer means missing: -127 and 127 fit
                // one byte, while -128 takes two.
                if (n_low > INT8_MIN && n_high <= INT8_MAX) {
                    p.kind = NumericColumn::Kind::I8;
                } else if (n_low > INT16_MIN && n_high <= INT16_MAX) {
                    p.kind = NumericColumn::Kind::I16;
                } else if (n_low > INT32_MIN && n_high <= INT32_MAX) {
                    p.kind = NumericColumn::Kind::I32;
                } else {
                    f64 = true;
                }
            }
        }
        // The scale gathered from the other values has no meaning for f64, which stores them as
        // they are.
        if (f64) {
            p.kind = NumericColumn::Kind::F64;
            p.scale = 0;
        } else if (!any) {
            p.scale = 0;
        }
        std::size_t width = 8;
        switch (p.kind) {
        case NumericColumn::Kind::I8:
            width = 1;
            break;
        case NumericColumn::Kind::I16:
            width = 2;
            break;
        case NumericColumn::Kind::I32:
            width = 4;
            break;
        case NumericColumn::Kind::F64:
            break;
        }
        // The bytes are left unset, which is fine only because pass 2 writes every row: the chunks
        // together cover rows 0 to rows - 1.
        p.values = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(rows * width, 1));
    }
    scans.clear();
    scans.shrink_to_fit();

    // Pass 2: the values into their arrays, the texts into per-chunk dictionaries (codes: local ids).
    std::vector<ChunkedArray<int32_t>> codes(ncol);
    std::vector<LocalTexts> locals;
    std::vector<std::size_t> text_slot(ncol, 0);
    std::size_t ntext = 0;
    for (std::size_t j = 0; j < ncol; ++j) {
        if (plans[j].text) {
            // Sized before the threads start, so that they only write to elements that exist
            // already.
            codes[j].resize(rows);
            // Text columns are numbered densely, so locals holds dictionaries for them alone, at k
            // * ntext + slot.
            text_slot[j] = ntext++;
        }
    }
    locals.resize(nchunks * ntext);
    ForEachChunk(nchunks, threads, fd_, path_, buffer_, [&](std::size_t k, CsvRecordReader& reader) {
        if (!StopTaken(stopped, poll_stop)) {
            return false;
        }
        const std::size_t row0 = chunks_[k].row;
        ReadChunk(reader, k, [&](std::size_t local, const std::vector<std::string_view>& fields) {
            const std::size_t row = row0 + local;
            for (std::size_t j = 0; j < ncol; ++j) {
                ColumnPlan& p = plans[j];
                const std::string_view f = fields[p.column];
                if (p.text) {
                    // The field is taken untrimmed here: past missing_before, a field of blanks is
                    // a text and only an empty one is missing.
                    const bool missing = f.empty() || static_cast<int64_t>(row) < p.missing_before;
                    // The code is for now an id of this chunk's own dictionary, so the same text
                    // may have different ids in two chunks until the merge below.
                    codes[j][row] = missing ? 0 : locals[k * ntext + text_slot[j]].Id(f);
                    continue;
                }
                const std::string_view t = TrimBlanks(f);
                double v = kMissing;
                // Blank fields and "." keep v at kMissing. Pass 1 found every other field of this
                // column to be a number, so one that does not parse now was written since.
                if (!t.empty() && t != "." && !ParseNumber(t, v)) {
                    ChangedError();
                }
                const double power = NumericColumn::kPowers[p.scale];
                switch (p.kind) {
                case NumericColumn::Kind::I8:
                    PutCompact<int8_t>(p.values.get(), row, v, power);
                    break;
                case NumericColumn::Kind::I16:
                    PutCompact<int16_t>(p.values.get(), row, v, power);
                    break;
                case NumericColumn::Kind::I32:
                    PutCompact<int32_t>(p.values.get(), row, v, power);
                    break;
                case NumericColumn::Kind::F64:
                    reinterpret_cast<double*>(p.values.get())[row] = v;
                    break;
                }
            }
        });
        return true;
    });
    // Leaving here frees the arrays filled so far, and no column has been installed yet.
    if (stopped.load()) {
        throw UserError(StopMessage(path_, chunks_.empty() ? 1 : chunks_.front().line));
    }

    // The texts of each string column in byte order; local ids become codes.
    for (std::size_t j = 0; j < ncol; ++j) {
        ColumnPlan& p = plans[j];
        Column& column = data.columns[p.column];
        if (!p.text) {
            // The column takes over the array that pass 2 filled, with no copy.
            column.numbers.Install(p.kind, p.scale, std::move(p.values), rows);
            column.is_string = false;
            column.loaded = true;
            continue;
        }
        // These are views into the chunk dictionaries, which must stay alive until the texts are
        // copied out below.
        std::vector<std::string_view> all;
        for (std::size_t k = 0; k < nchunks; ++k) {
            for (const std::string& t : locals[k * ntext + text_slot[j]].texts) {
                all.emplace_back(t);
            }
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        std::vector<std::vector<int32_t>> code_of(nchunks);
        for (std::size_t k = 0; k < nchunks; ++k) {
            const LocalTexts& l = locals[k * ntext + text_slot[j]];
            // Entry 0 stays 0, so missing rows pass through the map unchanged.
            code_of[k].assign(l.texts.size() + 1, 0);
            for (std::size_t i = 0; i < l.texts.size(); ++i) {
                const auto at = std::lower_bound(all.begin(), all.end(), std::string_view(l.texts[i]));
                // The place in the sorted texts plus 1: if "x" is the third text overall, its code
                // is 3 in every chunk, whatever its id there was.
                code_of[k][i + 1] = static_cast<int32_t>(at - all.begin()) + 1;
            }
        }
        std::vector<std::string> texts(all.begin(), all.end());
        all.clear();
        // Used only to share the chunks among threads. Nothing is read, so the reader gets a
        // buffer of one byte.
        ForEachChunk(nchunks, threads, fd_, path_, 1, [&](std::size_t k, CsvRecordReader&) {
            const Chunk& c = chunks_[k];
            const std::vector<int32_t>& map = code_of[k];
            for (std::size_t r = c.row; r < c.row + c.records; ++r) {
                codes[j][r] = map[static_cast<std::size_t>(codes[j][r])];
            }
            return true;
        });
        for (std::size_t k = 0; k < nchunks; ++k) {
            // This column's dictionaries are freed before the next column is merged, which keeps
            // the peak memory down.
            locals[k * ntext + text_slot[j]] = LocalTexts();
        }
        column.numbers.clear();
        column.codes = std::move(codes[j]);
        column.texts = std::move(texts);
        column.is_string = true;
        column.loaded = true;
    }
}

} // namespace

// The affinity mask comes first because a process may be held to fewer processors than the machine
// has: bound to 4 of 64, it gets 4. If the mask cannot be read, the hardware count is used, and 1
// if that is unknown.
unsigned UsableThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return static_cast<unsigned>(n);
        }
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw != 0 ? hw : 1;
}

// The chunk size takes effect at the next OpenCsvLazily, the thread count also at later loads; 0
// goes back to the automatic choice.
void SetCsvChunkingForTesting(std::size_t chunk_bytes, unsigned threads) {
    g_test_chunk_bytes.store(chunk_bytes);
    g_test_threads.store(threads);
}

// The data set returned has its columns, row count and loader but no values. A bad record anywhere
// in the file is reported here, before any column is read.
Dataset OpenCsvLazily(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw UserError(fmt::format("{}: cannot open the data file: {}", path, std::strerror(errno)));
    }
    // Closes the descriptor on every throw below, until the loader takes it over.
    struct FdGuard {
        int fd;
        bool keep = false;
        ~FdGuard() {
            if (!keep) {
                ::close(fd);
            }
        }
    } guard{fd};
    struct stat seen {};
    // Taken before the scan, so that Changed compares later loads with the state from before any
    // record was read.
    if (::fstat(fd, &seen) != 0) {
        throw UserError(fmt::format("{}: cannot open the data file: {}", path, std::strerror(errno)));
    }
    const auto file_end = static_cast<uint64_t>(seen.st_size);

    // The header, after a byte-order mark.
    uint64_t bom = 0;
    {
        unsigned char head[3] = {0, 0, 0};
        // The UTF-8 mark is skipped, or it would become part of the first column's name. A file
        // shorter than 3 bytes cannot have it.
        if (::pread(fd, head, 3, 0) == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
            bom = 3;
        }
    }
    Dataset data;
    data.path = path;
    uint64_t data_start = 0;
    int64_t data_line = 1;
    {
        CsvRecordReader header(fd, path, bom, 1, std::size_t{1} << 16);
        data.columns = ReadCsvHeader(header, path);
        data_start = header.Offset();
        data_line = header.NextLine();
    }
    const std::size_t ncols = data.columns.size();

    const unsigned threads = ReaderThreads();
    std::size_t chunk_bytes = g_test_chunk_bytes.load();
    if (chunk_bytes == 0) {
        // About four chunks per thread, so that a slow chunk does not leave the others idle for
        // long. With 8 threads, 320 MiB of data make 32 chunks of 10 MiB, while 16 MiB would give
        // half a MiB each and is cut into 1 MiB chunks instead.
        chunk_bytes = std::clamp<std::size_t>(static_cast<std::size_t>(file_end - data_start) / (4 * threads),
                                              kMinChunkBytes, kMaxChunkBytes);
    }
    const std::size_t buffer = BufferBytes(chunk_bytes);
    std::vector<uint64_t> nominal;
    // A file without data rows still gets one chunk, which then owns no records.
    for (uint64_t at = data_start; at < file_end || nominal.empty(); at += chunk_bytes) {
        nominal.push_back(at);
    }
    const std::size_t nchunks = nominal.size();
    // The last chunk has no limit and owns everything up to the file's end.
    auto limit = [&](std::size_t k) { return k + 1 < nchunks ? nominal[k + 1] : kNoLimit; };

    // The speculative scan: every chunk from the first line start after its nominal offset. A stop
    // request taken before a chunk ends the scan after that chunk.
    std::vector<ScanResult> scans(nchunks);
    std::vector<uint8_t> scanned(nchunks, 0);
    ForEachChunk(nchunks, threads, fd, path, buffer, [&](std::size_t k, CsvRecordReader& reader) {
        // The request is only noted here. Whether it or an error is reported is decided in file
        // order below, since an earlier chunk may hold an error.
        const bool stop = out::TakeStopRequest();
        // Only chunk 0 begins at a known record; the others begin at a guess.
        const uint64_t start = k == 0 ? data_start : LineStartFrom(fd, nominal[k], file_end, path);
        scans[k].stop = stop;
        ScanChunk(reader, start, limit(k), file_end, ncols, scans[k]);
        // One byte per chunk, so that neighbouring flags can be set from different threads.
        scanned[k] = 1;
        // An error may come from a wrong guess. It still ends the parallel scan, and the chunks
        // not reached are then scanned one by one below.
        return !stop && scans[k].error == ScanResult::Error::None;
    });

    // In file order: a chunk whose scan did not begin at the record where the one before ends is scanned
    // again from there; the first error wins.
    std::vector<Chunk> chunks(nchunks);
    CsvRecordReader again(fd, path, 0, 0, buffer);
    uint64_t expected = data_start;
    int64_t expected_line = data_line;
    std::size_t rows = 0;
    const auto max_cases = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    for (std::size_t k = 0; k < nchunks; ++k) {
        ScanResult& r = scans[k];
        // If a quoted field with a newline crosses the boundary, the chunk before may end at 130
        // while this one guessed 110; the entries differ, and the rescan from 130 discards
        // whatever the wrong guess found, errors included.
        if (scanned[k] == 0 || (k > 0 && r.entry != expected)) {
            ScanChunk(again, expected, limit(k), file_end, ncols, r);
        }
        const int64_t base = k == 0 ? data_line : expected_line - r.entry_line;
        Chunk& c = chunks[k];
        c.offset = r.first;
        c.line = base + r.first_line;
        c.records = r.records;
        c.row = rows;
        // Tested before the chunk's error, because records counts only those ahead of it, so the
        // case too many comes first in the file.
        if (rows + r.records > max_cases) {
            // The record that would be one case too many.
            CsvRecordReader find(fd, path, c.offset, c.line, buffer);
            // One more record is read than there is room for: with room for 2, the loop runs 3
            // times and stands on the third.
            for (std::size_t i = 0; i <= max_cases - rows; ++i) {
                find.Next();
            }
            throw UserError(TooManyCasesMessage(path, find.Line()));
        }
        // The sequential reader looks for a stop request at a record, after checking its fields.
        const bool bad_first = r.records == 0 && (r.error == ScanResult::Error::FieldCount ||
                                                  r.error == ScanResult::Error::Unterminated);
        // A chunk with no record of its own and no error has nowhere to stop yet; its request is
        // dealt with after the error cases.
        if (r.stop && !bad_first && (r.records > 0 || r.error != ScanResult::Error::None)) {
            throw UserError(StopMessage(path, c.line));
        }
        switch (r.error) {
        case ScanResult::Error::None:
            break;
        case ScanResult::Error::FieldCount:
            throw UserError(FieldCountMessage(path, base + r.error_line, r.error_value, ncols));
        case ScanResult::Error::Unterminated:
            throw UnterminatedQuote(path, base + r.error_line, r.error_value);
        case ScanResult::Error::Other:
            throw UserError(r.error_text);
        }
        // The stop falls on the next record after this chunk. When the file has no further record,
        // the work is done and the open succeeds.
        if (r.stop && r.end < file_end) {
            throw UserError(StopMessage(path, base + r.end_line));
        }
        rows += r.records;
        // The next chunk has to begin at exactly this record and line.
        expected = r.end;
        expected_line = base + r.end_line;
    }
    data.rows = rows;
    // From here on the loader is the one to close the descriptor.
    guard.keep = true;
    data.loader = std::make_shared<CsvColumnLoader>(path, fd, seen, ncols, std::move(chunks), buffer);
    for (Column& c : data.columns) {
        c.loaded = false;
    }
    return data;
}

// A data set without a loader is left as it is.
void LoadColumns(Dataset& data, const std::vector<std::size_t>& columns) {
    if (data.loader != nullptr) {
        data.loader->Load(data, columns);
    }
}

void LoadAllColumns(Dataset& data) {
    if (data.loader == nullptr) {
        return;
    }
    std::vector<std::size_t> all;
    for (std::size_t c = 0; c < data.columns.size(); ++c) {
        if (!data.columns[c].loaded) {
            all.push_back(c);
        }
    }
    // Load has no way to ask for stop polling, so the CSV loader is called through its own method;
    // other loaders are used through the common interface.
    if (auto* csv = dynamic_cast<CsvColumnLoader*>(data.loader.get())) {
        csv->LoadPolled(data, all, true);
    } else {
        data.loader->Load(data, all);
    }
}

} // namespace hostk::data
