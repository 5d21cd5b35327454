// Whether a package file ends where its structure says (package_end.hpp).
#include "sources/packages/package_end.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <string_view>

namespace hostk::data {

namespace {

// Looks for signs that a Stata or SAS transport file was cut short, and returns the reason as
// text, or an empty string when it finds none. XmlDtaEndProblem reads just the last bytes of the
// file, while XportEndProblem loads it whole through ReadAll and works out where the cases already
// read must end.
constexpr std::string_view kDtaEnd = "</stata_dta>";
constexpr std::size_t kXportRecord = 80;
// The header record before a member's cases (format 5 and format 8 files).
constexpr std::string_view kXportObs5 = "HEADER RECORD*******OBS     HEADER RECORD!!!!!!!";
constexpr std::string_view kXportObs8 = "HEADER RECORD*******OBSV8   HEADER RECORD!!!!!!!";

bool ReadAll(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

std::string XmlDtaEndProblem(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    // A file that could not be opened has size 0 and ends here too. The test also keeps the seek
    // below from going before the file's start.
    if (size < static_cast<std::streamoff>(kDtaEnd.size())) {
        return "its end mark " + std::string(kDtaEnd) + " is missing";
    }
    std::string tail(kDtaEnd.size(), '\0');
    in.seekg(size - static_cast<std::streamoff>(kDtaEnd.size()));
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return in && tail == kDtaEnd ? std::string() : "its end mark " + std::string(kDtaEnd) + " is missing";
}

std::string XportEndProblem(const std::string& path, std::size_t rows, std::size_t record_width) {
    std::string bytes;
    if (!ReadAll(path, bytes)) {
        return "it could not be read again";
    }
    // For example, 1000 bytes are 12 records and 40 bytes over.
    if (bytes.size() % kXportRecord != 0) {
        return fmt::format("its {} bytes are no whole number of {}-byte records", bytes.size(), kXportRecord);
    }
    const std::size_t obs5 = bytes.find(kXportObs5);
    const std::size_t obs8 = bytes.find(kXportObs8);
    // npos is the largest size_t, so the minimum is the header that was found, or the earlier one
    // of two.
    const std::size_t obs = std::min(obs5, obs8);
    // One member only: the cases of the first run to the end of the file.
    if (obs == std::string::npos || bytes.find("HEADER RECORD*******MEMBER", obs) != std::string::npos ||
        record_width == 0) {
        // Empty here means that the end cannot be judged: no header of cases, a second member
        // after it, or no record width to count with.
        return {};
    }
    // The constants hold the first 48 bytes of the header record; the cases start after its full
    // 80.
    const std::size_t data_start = obs + kXportRecord;
    const std::size_t used = rows * record_width;
    // substr throws when its start lies past the end, so this must come first.
    if (data_start + used > bytes.size()) {
        return {};
    }
    const std::string_view rest = std::string_view(bytes).substr(data_start + used);
    // Ten cases of 30 bytes use 300 of 320 bytes, and the 20 left must be blanks. Anything else
    // there is taken for the start of another case.
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c == ' '; })) {
        return fmt::format("a case is cut after {} whole ones", rows);
    }
    return {};
}

} // namespace hostk::data
