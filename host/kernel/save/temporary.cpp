// Temporary files beside a target (temporary.hpp).
#include "save/temporary.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace hostk::save {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarker = ".korva-";
constexpr std::size_t kRandomChars = 6; // mkstemp's XXXXXX

//! The process id of a temporary file's name ".NAME.korva-PID-XXXXXX", or 0 when it is not one.
pid_t OwnerOf(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') {
        return 0;
    }
    // The last marker counts, so a target whose own name contains the marker is still split at the
    // right place. A position below 2 would leave no character of the target's name after the
    // leading dot.
    const std::size_t marker = name.rfind(kMarker);
    if (marker == std::string_view::npos || marker < 2) {
        return 0;
    }
    std::string_view rest = name.substr(marker + kMarker.size());
    // The shortest tail is one digit, the dash and the six random characters. For "4711-aB3xYz"
    // (11 characters) the dash is expected at index 4, and cutting the last 7 characters leaves
    // "4711".
    if (rest.size() < kRandomChars + 2 || rest[rest.size() - kRandomChars - 1] != '-') {
        return 0;
    }
    rest.remove_suffix(kRandomChars + 1);
    long long pid = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9' || pid > 1'000'000'000) {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    return static_cast<pid_t>(pid);
}

} // namespace

int MakeTemporaryBeside(const fs::path& target, std::string& temp) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    temp = (folder / ("." + target.filename().string() + std::string(kMarker) + std::to_string(::getpid()) +
                      "-XXXXXX"))
               .string();
    // mkstemp overwrites the X's in place, so temp holds the real path only after this call.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return -1;
    }
    mode_t mode = 0;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so the second call puts it back at once. A mask
        // of 022 gives a new file 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    ::fchmod(fd, mode);
    return fd;
}

int RemoveStaleTemporaries(const fs::path& folder) {
    int removed = 0;
    std::error_code ec;
    // The error_code overloads end the loop instead of throwing, so a folder that cannot be read
    // yields the count reached so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t pid = OwnerOf(name);
        if (pid <= 0 || pid == ::getpid()) {
            continue;
        }
        struct stat st {};
        // lstat does not follow a symbolic link, so a link that bears a matching name is skipped
        // as not regular.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            continue;
        }
        // Signal 0 delivers nothing and only asks whether the process exists; ESRCH alone proves
        // it gone.
        if (::kill(pid, 0) == 0 || errno != ESRCH) {
            continue; // that process is alive (or not ours to ask about): its file may be in use
        }
        if (::unlink(it->path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace hostk::save
