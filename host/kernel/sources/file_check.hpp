// What a data file must be before it is read, and how a later read tells that it is still the same file.
//
// Owner: host kernel (data). Callers: the file readers (CSV, ReadStat) and the CSV column loader.
#pragma once

#include <string>
#include <sys/stat.h>

namespace hostk::data {

//! Throws UserError when path names something other than a regular file (a folder, a pipe, a device,
//! a socket): such a thing could block the read for good or never end. A path that does not exist is
//! left to the reader, which names the reason.
void CheckRegularFile(const std::string& path);

//! The message for a path whose file kind (st_mode) is not a regular file.
std::string NotRegularMessage(const std::string& path, mode_t mode);

//! The identity of a file's contents as the system tells it: device, inode, size, modification time and
//! status-change time. A rewrite in place changes the status-change time even when it keeps the size and
//! sets the modification time back, so two equal identities are the same bytes.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};

    static FileIdentity Of(const struct stat& st);
    bool operator==(const FileIdentity& other) const;
};

} // namespace hostk::data
