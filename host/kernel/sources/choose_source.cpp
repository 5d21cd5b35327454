// Choosing the data source by extension (data_source.hpp).
#include "data/data_source.hpp"
#include "data/short_names.hpp"
#include "hostkernel/user_error.hpp"
#include "sources/csv/csv_source.hpp"
#include "sources/labels/label_sidecar.hpp"
#include "sources/packages/readstat_source.hpp"
#include "text/text.hpp"

#include <fmt/format.h>

namespace hostk::data {

// Turns a path into a data set with named columns. The extension picks the reader, the reader's
// Read gives the columns, and OpenDataset then checks their number and gives each a short name.
// Column values may still be unread at that point; ReadDataset loads them all as well.
std::unique_ptr<DataSource> SourceForPath(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    std::string extension;
    // A dot counts only after the last slash: /runs.v2/survey has its last dot at 5 and its last
    // slash at 8, so the extension stays empty, while a/b.sav gives .SAV.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        extension = text::UpperAscii(path.substr(dot));
    }
    if (extension == ".CSV") {
        return std::make_unique<LabelledCsvSource>();
    }
    if (std::optional<PackageFormat> format = FormatForExtension(extension)) {
        return std::make_unique<ReadStatSource>(*format);
    }
    throw UserError(
        fmt::format("{}: unknown kind of data file (the name must end in .csv, .sav, .zsav, .por, "
                    ".dta, .sas7bdat or .xpt)",
                    path));
}

Dataset OpenDataset(const std::string& path) {
    // The temporary source lives until the end of this full expression, so it outlasts the read.
    return OpenDataset(*SourceForPath(path), path);
}

Dataset OpenDataset(DataSource& source, const std::string& path) {
    Dataset data = source.Read(path);
    if (data.columns.size() > kVariableLimit) {
        throw UserError(fmt::format("{}: {} columns; at most {} variables can be used", path,
                                    data.columns.size(), kVariableLimit));
    }
    std::vector<std::string> names;
    names.reserve(data.columns.size());
    for (const Column& c : data.columns) {
        names.push_back(c.name);
    }
    std::vector<std::string> shorts = MakeShortNames(names);
    for (std::size_t i = 0; i < shorts.size(); ++i) {
        data.columns[i].short_name = std::move(shorts[i]);
    }
    return data;
}

Dataset ReadDataset(const std::string& path) {
    Dataset data = OpenDataset(path);
    LoadAllColumns(data);
    return data;
}

} // namespace hostk::data
