// The CSV reader's column loader: reads the columns a command needs, in parallel over the chunks that the
// structural scan found, each into its smallest exact form (numbers) or into codes of its texts in byte
// order (strings).
//
// Owner: host kernel (CSV source). Made by OpenCsvLazily; called through the data set's ColumnLoader.
#pragma once

#include "data/dataset.hpp"
#include "sources/csv/chunks.hpp"
#include "sources/file_check.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hostk::data::csv {

struct ColumnJob;

class CsvColumnLoader : public ColumnLoader {
  public:
    CsvColumnLoader(std::string path, int fd, const struct stat& seen, std::vector<Chunk> chunks,
                    std::size_t buffer, std::vector<uint8_t> text_hint)
        : path_(std::move(path)), fd_(fd), seen_(FileIdentity::Of(seen)), chunks_(std::move(chunks)),
          buffer_(buffer), text_hint_(std::move(text_hint)) {}
    ~CsvColumnLoader() override { ::close(fd_); }
    CsvColumnLoader(const CsvColumnLoader&) = delete;
    CsvColumnLoader& operator=(const CsvColumnLoader&) = delete;

    void Load(Dataset& data, const std::vector<std::size_t>& columns) override {
        LoadPolled(data, columns, false);
    }
    void LoadStoppable(Dataset& data, const std::vector<std::size_t>& columns) override {
        LoadPolled(data, columns, true);
    }
    bool Changed() const override {
        struct stat now {};
        if (::fstat(fd_, &now) != 0) {
            return true;
        }
        return !(FileIdentity::Of(now) == seen_);
    }
    //! Reads the columns (those unread, once each) in up to three passes over the chunks, each in
    //! parallel: the first reads the numbers of every column and the texts of those known to be string
    //! columns; the second puts each numeric column into its form where a chunk's values are not in it;
    //! the third, only when a column turned out to hold text, reads that column's texts. poll_stop: a stop
    //! request ends the first or the third pass with "reading stopped".
    void LoadPolled(Dataset& data, const std::vector<std::size_t>& columns, bool poll_stop);

  private:
    //! What every pass of one load shares.
    struct Pass {
        bool poll_stop = false;
        unsigned threads = 1;
        std::size_t keep = 1; //!< the fields of a record the load reads (up to its last column)
        std::atomic<bool> stopped{false};
    };

    //! The columns of a load, each with its arrays started.
    std::vector<ColumnJob> StartJobs(const Dataset& data, const std::vector<std::size_t>& columns) const;
    //! The first pass: numbers until a field is no number, and the texts of the known string columns.
    void ReadFirstPass(std::vector<ColumnJob>& jobs, Pass& pass) const;
    //! Each column's kind and form from all its chunks; true when a column turned out to hold text.
    bool PlanForms(std::size_t rows, std::vector<ColumnJob>& jobs) const;
    //! The numeric columns whose chunks are not all in place: copied or rewritten into their form.
    void MoveToForms(std::vector<ColumnJob>& jobs, Pass& pass) const;
    //! The texts of the columns that turned out to hold text.
    void ReadTextPass(std::vector<ColumnJob>& jobs, Pass& pass) const;
    //! The columns into the data set, the texts of each string column in byte order.
    void Install(Dataset& data, std::vector<ColumnJob>& jobs, const Pass& pass) const;

    //! Reads the records of chunk k, their first keep fields into a FieldBatch, calling rows(first, count,
    //! batch) for the records first to first + count - 1 (counted in the chunk from 0): ReadPlainLines
    //! while the lines are plain, then the record reader one record at a time.
    template <class F>
    void ReadChunk(CsvRecordReader& reader, std::size_t k, std::size_t keep, F&& rows) const;
    UserError StopError() const {
        return UserError(StopMessage(path_, chunks_.empty() ? 1 : chunks_.front().line));
    }
    [[noreturn]] void ChangedError() const {
        throw UserError(fmt::format("{}: changed on disk since USE; USE it again", path_));
    }
    bool StopTaken(std::atomic<bool>& stopped, bool poll_stop) const {
        if (poll_stop && out::TakeStopRequest()) {
            stopped.store(true);
        }
        return !stopped.load();
    }

    std::string path_;
    int fd_;
    FileIdentity seen_; //!< the file as USE saw it
    std::vector<Chunk> chunks_;
    std::size_t buffer_;
    std::vector<uint8_t> text_hint_; // per column: 1 when its first field is text (a string column)
};

} // namespace hostk::data::csv
