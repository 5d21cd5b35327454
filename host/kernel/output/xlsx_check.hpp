// A check of a written workbook: every XML part of the zip archive whole.
//
// Owner: host kernel output. Callers: render_xlsx.cpp, after libxlsxwriter has closed the workbook.
//
// libxlsxwriter writes each part to a temporary file before it zips them, and does not check those
// writes: where temporary files go fills up (or a file size limit is reached), a part is cut short and the
// workbook is still closed without an error. The check reads the archive's central directory and
// inflates each XML part, which must end by closing its root element.
#pragma once

#include <string>

namespace hostk::out::xlsx {

//! "" when the zip archive data can be read and each of its .xml and .rels parts ends by closing the
//! element it opens first; otherwise what is wrong ("the part xl/sharedStrings.xml is cut short").
std::string IncompletePart(const std::string& data);

} // namespace hostk::out::xlsx
