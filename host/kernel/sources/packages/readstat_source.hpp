// Readers of the statistics packages' data files, through the ReadStat library: SPSS system files
// (.sav, .zsav) and portable files (.por), Stata files (.dta), SAS data sets (.sas7bdat) and SAS
// transport files (.xpt).
//
// Owner: host kernel (data). Callers: SourceForPath. Each file is checked by its first bytes before it is
// parsed, so that a file of another kind under a wrong name gets a clear error. Value labels, variable
// labels and user-missing values (SPSS discrete values and ranges) come into the Dataset; system-missing,
// Stata's .a-.z and SAS's special missing values become the host's missing value. Texts come out in
// UTF-8, converted from the file's encoding; blanks at the end of texts (SPSS pads them) are cut, and an
// empty text is missing, as in a CSV file.
#pragma once

#include "data/data_source.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace hostk::data {

enum class PackageFormat { Sav, Por, Dta, Sas7bdat, Xport };

//! The format named by a file extension (".SAV", ".ZSAV", ".POR", ".DTA", ".SAS7BDAT", ".XPT", upper
//! case); none for any other.
std::optional<PackageFormat> FormatForExtension(std::string_view upper_extension);

//! The format whose signature the first bytes of a file carry; none when they carry no known one.
std::optional<PackageFormat> FormatOfContent(std::string_view head);

//! "SPSS system file" and so on, for messages.
std::string_view FormatName(PackageFormat format);

//! SPSS system files and Stata files come back with their columns unread, read when needed by the
//! package-file reader (package_reader.hpp) where it can read the file; every other file, and those, is
//! read whole through ReadStat (ReadWhole, the reference the package-file reader is tested against).
class ReadStatSource : public DataSource {
  public:
    explicit ReadStatSource(PackageFormat format) : format_(format) {}
    Dataset Read(const std::string& path) override;
    //! Every column read through ReadStat's value callbacks.
    Dataset ReadWhole(const std::string& path);

  private:
    //! The file parsed with its values, or its dictionary alone (values false: the columns come back
    //! unread, Dataset::rows the case count the file declares). encoding: the file's character encoding
    //! as the parse took it (empty when unknown).
    Dataset Parsed(const std::string& path, bool values, std::string* encoding);

    PackageFormat format_;
};

} // namespace hostk::data
