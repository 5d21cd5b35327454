// A report file written through a temporary file beside it (hostkernel/report_file.hpp).
#include "hostkernel/report_file.hpp"

#include "hostkernel/user_error.hpp"
#include "save/temporary.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <unistd.h>

namespace hostk {

namespace fs = std::filesystem;

struct ReportFile::Impl {
    std::string temp;
    int fd = -1;
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer;
    std::unique_ptr<std::ostream> stream;
    bool published = false;
    bool committed = false;
};

namespace {

[[noreturn]] void Fail(const std::string& target, const std::string& reason) {
    throw UserError("cannot write " + target + ": " + reason);
}

} // namespace

ReportFile::ReportFile(const std::string& target) : target_(target), impl_(std::make_unique<Impl>()) {
    const fs::path path(target);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        Fail(target, "it is a folder");
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) {
        Fail(target, fs::exists(folder, ec) ? "'" + folder.string() + "' is not a folder" : "no such folder");
    }
    if (fs::exists(fs::symlink_status(path, ec)) && !fs::is_symlink(fs::symlink_status(path, ec)) &&
        ::access(target.c_str(), W_OK) != 0) {
        Fail(target, std::strerror(errno));
    }
    save::RemoveStaleTemporaries(folder);
    impl_->fd = save::MakeTemporaryBeside(path, impl_->temp);
    if (impl_->fd < 0) {
        Fail(target, std::strerror(errno));
    }
    impl_->buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(impl_->fd, std::ios::out);
    impl_->stream = std::make_unique<std::ostream>(impl_->buffer.get());
}

ReportFile::~ReportFile() {
    if (impl_->stream) {
        impl_->stream->flush();
    }
    impl_->stream.reset();
    impl_->buffer.reset(); // closes the descriptor
    if (!impl_->published && !impl_->committed) {
        ::unlink(impl_->temp.c_str());
    }
}

std::ostream& ReportFile::Stream() {
    return *impl_->stream;
}

void ReportFile::Publish() {
    if (impl_->published) {
        return;
    }
    if (std::rename(impl_->temp.c_str(), target_.c_str()) != 0) {
        Fail(target_, std::strerror(errno));
    }
    impl_->published = true;
}

void ReportFile::Commit() {
    if (impl_->committed) {
        return;
    }
    errno = 0;
    impl_->stream->flush();
    if (!*impl_->stream) {
        Fail(target_, errno != 0 ? std::strerror(errno) : "the write failed");
    }
    if (::fsync(impl_->fd) != 0) {
        Fail(target_, std::strerror(errno));
    }
    if (!impl_->published && std::rename(impl_->temp.c_str(), target_.c_str()) != 0) {
        Fail(target_, std::strerror(errno));
    }
    impl_->committed = true;
}

} // namespace hostk
