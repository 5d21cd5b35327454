// Temporary files beside a target that is replaced whole (saved tables, reports).
//
// Owner: host kernel save. Callers: the save unit and the report file.
// A temporary file is named ".NAME.korva-PID-XXXXXX" (NAME the target's file name, PID the process that
// writes it), so that a later run can prove a leftover its own and dead: a regular file of this user,
// of that pattern, whose process no longer exists. Only such files are ever removed.
#pragma once

#include <filesystem>
#include <string>

namespace hostk::save {

//! Makes a temporary file beside target with the target's permissions (or those of a new file) and
//! returns its descriptor, temp its path; -1 with errno set on failure.
int MakeTemporaryBeside(const std::filesystem::path& target, std::string& temp);

//! Removes the leftovers of dead korva runs in folder (see above); returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& folder);

} // namespace hostk::save
