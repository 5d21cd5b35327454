// Fuzz target: any bytes as a CSV file, read by the parallel reader with chunk boundaries everywhere and
// by the sequential reader; both must give the same error message, or the same rows, kinds, values (bit
// for bit), texts and codes, and so must one column loaded alone. The first byte chooses the chunk size,
// the threads and that column; the rest is the file.
#include "sources/csv/csv_parallel.hpp"

#include "fuzz_support.hpp"
#include "hostkernel/session.hpp"
#include "sources/csv/csv_source.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using hostk::data::Column;
using hostk::data::Dataset;

std::filesystem::path g_folder;

struct Outcome {
    std::optional<Dataset> data;
    std::string error;
};

template <class Read> Outcome Try(Read read) {
    try {
        return {read(), ""};
    } catch (const hostk::UserError& e) {
        return {std::nullopt, e.what()};
    }
}

bool SameColumn(const Column& a, const Column& b, std::size_t rows) {
    if (a.name != b.name || a.is_string != b.is_string || !b.loaded) {
        return false;
    }
    if (a.is_string) {
        if (a.texts != b.texts || a.codes.size() != rows || b.codes.size() != rows) {
            return false;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            if (a.codes[r] != b.codes[r]) {
                return false;
            }
        }
        return true;
    }
    if (a.numbers.size() != rows || b.numbers.size() != rows) {
        return false;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        if (std::bit_cast<uint64_t>(a.numbers[r]) != std::bit_cast<uint64_t>(b.numbers[r])) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korva_fuzz::SilenceStreams();
    g_folder = korva_fuzz::WorkFolder("csv_parallel");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static constexpr std::size_t kChunks[] = {7, 8, 13, 31, 64, 4096};
    const std::size_t chunk = kChunks[data[0] % std::size(kChunks)];
    const unsigned threads = 1 + (data[0] / std::size(kChunks)) % 4;
    const std::string path = (g_folder / "input.csv").string();
    korva_fuzz::WriteFile(path, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    const Outcome sequential = Try([&] { return hostk::data::ReadCsvSequentially(path); });
    hostk::data::SetCsvChunkingForTesting(chunk, threads);
    const Outcome parallel = Try([&] {
        Dataset d = hostk::data::OpenCsvLazily(path);
        hostk::data::LoadAllColumns(d);
        return d;
    });
    hostk::data::SetCsvChunkingForTesting(0, 0);
    if (sequential.error != parallel.error || sequential.data.has_value() != parallel.data.has_value()) {
        std::abort();
    }
    if (!sequential.data) {
        return 0;
    }
    const Dataset& a = *sequential.data;
    const Dataset& b = *parallel.data;
    if (a.rows != b.rows || a.columns.size() != b.columns.size()) {
        std::abort();
    }
    for (std::size_t c = 0; c < a.columns.size(); ++c) {
        if (!SameColumn(a.columns[c], b.columns[c], a.rows)) {
            std::abort();
        }
    }
    // One column alone, as a command that needs only it reads it: each line is split up to that column.
    const std::size_t alone = (data[0] / (4 * std::size(kChunks))) % a.columns.size();
    hostk::data::SetCsvChunkingForTesting(chunk, threads);
    const Outcome part = Try([&] {
        Dataset d = hostk::data::OpenCsvLazily(path);
        hostk::data::LoadColumns(d, {alone});
        return d;
    });
    hostk::data::SetCsvChunkingForTesting(0, 0);
    if (!part.data || !SameColumn(a.columns[alone], part.data->columns[alone], a.rows)) {
        std::abort();
    }
    return 0;
}
