// The smallest program that does the work of job J1: map the survey CSV, read the region (column 2,
// 1-12) and answer (column 6, 1-5) of every row, count the 12 x 5 table and give its Pearson
// chi-square. It sets the floor that the full tool is measured against.
//
//   min_count FILE [THREADS]
//
// THREADS defaults to the number of CPUs this process may run on (so `taskset -c 0,1` gives 2).
// Built by bench/run_peers.sh: g++ -std=c++20 -O2 -pthread min_count.cpp -o min_count
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 12;
constexpr int kCols = 5;
using Table = std::array<std::uint64_t, (kRows + 1) * (kCols + 1)>; // [0] row/col catch out-of-range

int AvailableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return CPU_COUNT(&set);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// The field scanners stop at any byte at or below ',' (the comma, the newline, a carriage return), so a
// row can never be overrun; CountRange is only called on ranges that end with a newline.
inline const char* SkipField(const char* p) {
    while (static_cast<unsigned char>(*p) > ',') {
        ++p;
    }
    return *p == ',' ? p + 1 : p;
}

// Reads an unsigned integer at p (stops at the first non-digit), leaves p after the field.
inline unsigned ReadField(const char*& p) {
    unsigned v = 0;
    unsigned d;
    while ((d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10U) {
        v = v * 10U + d;
        ++p;
    }
    p = SkipField(p);
    return v;
}

// Counts the rows of [begin, end); begin is a row start and end - 1 is a newline.
void CountRange(const char* begin, const char* end, Table& table) {
    table.fill(0);
    const char* p = begin;
    while (p < end) {
        p = SkipField(p); // id
        const unsigned region = ReadField(p);
        p = SkipField(p); // sex
        p = SkipField(p); // age_group
        p = SkipField(p); // income_band
        const unsigned answer = ReadField(p);
        if (*p != '\n') {
            p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        }
        ++p;
        const unsigned r = region <= kRows ? region : 0;
        const unsigned c = answer <= kCols ? answer : 0;
        ++table[r * (kCols + 1) + c];
    }
}

const char* NextRowStart(const char* p, const char* begin, const char* end) {
    if (p <= begin) {
        return begin;
    }
    if (p >= end) {
        return end;
    }
    if (p[-1] == '\n') {
        return p;
    }
    const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    return nl == nullptr ? end : nl + 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: min_count FILE [THREADS]\n");
        return 2;
    }
    const int threads = argc == 3 ? std::atoi(argv[2]) : AvailableCpus();
    if (threads < 1) {
        std::fprintf(stderr, "min_count: THREADS must be 1 or more\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size == 0) {
        std::fprintf(stderr, "min_count: %s: empty or unreadable\n", argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    madvise(map, size, MADV_SEQUENTIAL);
    const char* file = static_cast<const char*>(map);
    const char* end = file + size;
    const auto* header_end = static_cast<const char*>(std::memchr(file, '\n', size));
    const char* data = header_end == nullptr ? end : header_end + 1;

    // Rows up to the last newline are counted in place; a last row without one is copied and closed.
    const char* body_end = end;
    while (body_end > data && body_end[-1] != '\n') {
        --body_end;
    }
    const std::string tail = std::string(body_end, end) + "\n";

    std::vector<Table> tables(static_cast<std::size_t>(threads) + 1);
    std::vector<std::thread> workers;
    const auto span = static_cast<std::size_t>(body_end - data);
    const auto parts = static_cast<std::size_t>(threads);
    for (std::size_t t = 0; t < parts; ++t) {
        const char* b = NextRowStart(data + span * t / parts, data, body_end);
        const char* e = NextRowStart(data + span * (t + 1) / parts, data, body_end);
        workers.emplace_back(CountRange, b, e, std::ref(tables[t]));
    }
    CountRange(tail.data(), tail.size() > 1 ? tail.data() + tail.size() : tail.data(), tables[parts]);
    for (auto& w : workers) {
        w.join();
    }
    Table total{};
    for (const auto& t : tables) {
        for (std::size_t i = 0; i < total.size(); ++i) {
            total[i] += t[i];
        }
    }

    std::array<double, kRows + 1> row_sum{};
    std::array<double, kCols + 1> col_sum{};
    double n = 0;
    std::uint64_t skipped = 0;
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kCols; ++c) {
            const auto v = total[static_cast<std::size_t>(r * (kCols + 1) + c)];
            if (r == 0 || c == 0) {
                skipped += v;
                continue;
            }
            row_sum[static_cast<std::size_t>(r)] += static_cast<double>(v);
            col_sum[static_cast<std::size_t>(c)] += static_cast<double>(v);
            n += static_cast<double>(v);
        }
    }
    double chisq = 0;
    std::string out = "region answer count\n";
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kCols; ++c) {
            const auto v = static_cast<double>(total[static_cast<std::size_t>(r * (kCols + 1) + c)]);
            out += std::to_string(r) + " " + std::to_string(c) + " " +
                   std::to_string(static_cast<std::uint64_t>(v)) + "\n";
            const double e = row_sum[static_cast<std::size_t>(r)] * col_sum[static_cast<std::size_t>(c)] / n;
            if (e > 0) {
                chisq += (v - e) * (v - e) / e;
            }
        }
    }
    std::fputs(out.c_str(), stdout);
    std::printf("n %.0f skipped %llu threads %d\nchisq %.6f df %d\n", n,
                static_cast<unsigned long long>(skipped), threads, chisq, (kRows - 1) * (kCols - 1));
    munmap(map, size);
    close(fd);
    return 0;
}
