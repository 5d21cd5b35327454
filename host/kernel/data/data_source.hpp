// Data sources: one reader per file format behind one interface, chosen by the file's extension.
//
// Owner: host kernel (data). Callers: the data file state (UseDataFile). A reader throws UserError with
// one line naming the file (and line and column where there is one).
#pragma once

#include "data/dataset.hpp"

#include <memory>
#include <string>

namespace hostk::data {

//! The most variables the module sees; a file with more columns is refused.
inline constexpr std::size_t kVariableLimit = 256;

//! A reader yields the whole file as a Dataset; the rest of the kernel never learns which format it was.
//! A source that is no file (a database query, say) fits the same interface: Read takes its locator.
class DataSource {
  public:
    virtual ~DataSource() = default;
    //! Reads the file, or checks it and leaves columns to be read when needed (Column::loaded,
    //! Dataset::loader); the columns come back without short names (the caller assigns them).
    virtual Dataset Read(const std::string& path) = 0;
};

//! The reader for the file's extension (case-insensitive); UserError for an extension no reader knows.
std::unique_ptr<DataSource> SourceForPath(const std::string& path);

//! Opens the file with the reader for its extension, checks the column count and assigns short names; a
//! lazy reader leaves columns unread (Column::loaded), to be read through Dataset::loader.
Dataset OpenDataset(const std::string& path);
//! OpenDataset through the given source (a database table: path is its locator).
Dataset OpenDataset(DataSource& source, const std::string& path);

//! OpenDataset, then every column read.
Dataset ReadDataset(const std::string& path);

} // namespace hostk::data
