// The package-file reader: the columns of SPSS system files (.sav, .zsav) and Stata files (.dta) read
// apart from ReadStat, the way the CSV reader reads a CSV file's: only the columns a command needs, each
// straight into its smallest exact form (column_forms.hpp), in parallel where the file allows it, through
// large reads. ReadStat reads the dictionary (names, labels, missing values) at USE; this reader takes the
// record layout from the file (package_layout.hpp) and then reads the values.
//
// Owner: host kernel (data). Callers: ReadStatSource::Read. The values are those ReadStat gives
// (ReadStatSource::ReadWhole, the reference it is tested against): a text that is not plain ASCII in a file
// whose texts are not UTF-8, or that is not valid UTF-8, is left to ReadStat, which converts it or reports
// it, and so the whole column set of that load is read through ReadStat.
#pragma once

#include "data/dataset.hpp"
#include "sources/packages/readstat_source.hpp"

#include <string>

namespace hostk::data {

//! Gives dictionary (the file's columns, unread, as ReadStat's dictionary pass gave them) a loader that
//! reads their values from the file. False, with dictionary untouched, when the reader cannot read this
//! file (a kind or feature it leaves to ReadStat, or a layout that does not match the dictionary).
//! encoding: the file's character encoding as ReadStat took it.
bool AttachPackageReader(Dataset& dictionary, PackageFormat format, const std::string& encoding);

//! Threads for the package-file reader (0: as many as the process may use), and the rows of its chunks
//! (0: chosen from the file); for tests that need chunk boundaries everywhere.
void SetPackageChunkingForTesting(std::size_t chunk_rows, unsigned threads);

//! The loads that went through ReadStat after all (a text to convert or to report), for tests that must
//! tell them from the reader's own.
std::size_t PackageLoadsThroughReadStat();

} // namespace hostk::data
