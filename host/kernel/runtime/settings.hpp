// The kernel's shared state behind the settings, error and sort operations.
//
// Owner: host kernel output. Callers: ops_output.cpp, session_output.cpp, and the kernel's other parts
// (SetPendingIoError from the save unit).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostk {

//! Makes the next IOERR_EX report text as error 203 of the host's list and return nonzero.
void SetPendingIoError(std::string text);

namespace out {

struct Settings {
    int32_t print_level = 2;
    int32_t decimals = 2;
    int32_t page_width = 80;
    int32_t variable_limit = 256;
    bool sort = false;
    std::optional<std::vector<std::string>> print_items; //!< explicit items, upper case, blanks trimmed
};

struct ErrorState {
    bool flag = false;
    int64_t reported = 0; //!< errors reported since the session began
    std::optional<std::string> pending_io_error;
    std::string location; //!< "file:line: " of the running command, put before its numbered errors
};

Settings& CurrentSettings();
ErrorState& CurrentErrors();

//! Name width of every name and text slot exchanged with modules.
inline constexpr int32_t kNameWidth = 12;

//! The answer of LPRINT: from the explicit print items when set, else whether list (4-character
//! keywords each followed by '.', NUL-terminated) holds the first length characters of item.
bool PrintItemRequested(const char* list, std::string_view item);

} // namespace out
} // namespace hostk
