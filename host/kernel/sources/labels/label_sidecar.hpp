// Labels of a CSV file kept beside it: data.csv is read together with data.labels (same folder, same
// stem) when that file exists.
//
// Owner: host kernel (data). Callers: SourceForPath (through LabelledCsvSource).
//
// The labels file is UTF-8 text, one statement per line; blank lines and lines whose first non-blank
// character is '#' are skipped. Words are separated by blanks; a word holding blanks is quoted with ' or
// " (a doubled quote inside stands for itself). Variable names and the words MISSING, LABEL, THRU, LOWEST
// and HIGHEST are case-insensitive.
//
//   VAR VALUE 'label' [VALUE 'label' ...]   value labels; VALUE is a number for a numeric variable, the
//                                           text for a string variable, "." for the missing value
//   VAR MISSING VALUE [VALUE ...]           user-missing values: missing unless TABULATE ... / MISSING;
//                                           numbers, LOW THRU HIGH ranges (LOWEST, HIGHEST for open
//                                           ends), or texts of a string variable
//   VAR LABEL 'text'                        the variable label
//
// A value spelled MISSING or LABEL must be quoted. Any fault is one UserError naming the file and line.
#pragma once

#include "sources/csv/csv_source.hpp"

#include <string>

namespace hostk::data {

//! data.csv -> data.labels (the extension replaced; added when there is none).
std::string SidecarPath(const std::string& csv_path);

//! Applies the labels file at path to data (its columns are found by their names, case-insensitively).
void ApplyLabelSidecar(Dataset& data, const std::string& path);

//! The CSV reader, followed by the file's labels file when there is one.
class LabelledCsvSource : public CsvSource {
  public:
    Dataset Read(const std::string& path) override;
};

} // namespace hostk::data
