// What a data file must be before it is read (file_check.hpp).
#include "sources/file_check.hpp"

#include "hostkernel/user_error.hpp"

#include <fmt/format.h>

namespace hostk::data {

// Refuses paths that are not regular files, with a message naming what was found, and takes a
// snapshot of a file's stat data that can be compared with a later one.
std::string NotRegularMessage(const std::string& path, mode_t mode) {
    if (S_ISDIR(mode)) {
        return fmt::format("{}: is a folder, not a data file", path);
    }
    const char* kind = S_ISFIFO(mode) ? "a pipe" : S_ISSOCK(mode) ? "a socket" : "a device";
    return fmt::format("{}: is {}, not a regular file; korva reads data from files only", path, kind);
}

void CheckRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes. A path that cannot be
    // examined, such as a missing file, raises no error here.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        throw UserError(NotRegularMessage(path, st.st_mode));
    }
}

FileIdentity FileIdentity::Of(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    return id;
}

// Any differing part makes the files unequal, even a nanosecond; timespec has no == of its own,
// hence the lambda.
bool FileIdentity::operator==(const FileIdentity& other) const {
    const auto same = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
}

} // namespace hostk::data
