// A report file written through a temporary file beside it (hostkernel/report_file.hpp).
#include "hostkernel/report_file.hpp"

#include "hostkernel/user_error.hpp"
#include "save/temporary.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <unistd.h>

namespace hostk {

namespace fs = std::filesystem;

namespace {

//! A buffered output on a file descriptor that keeps the reason of its first failed write (a stream's
//! state keeps only that it failed), and closes the descriptor at its end.
class FdBuffer : public std::streambuf {
  public:
    // Takes over the descriptor, which the destructor closes; nobody else may close it.
    explicit FdBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    FdBuffer(const FdBuffer&) = delete;
    FdBuffer& operator=(const FdBuffer&) = delete;
    ~FdBuffer() override {
        Drain();
        ::close(fd_);
    }
    //! The errno of the first write that failed; 0: none did.
    int Error() const { return error_; }

  protected:
    int_type overflow(int_type c) override {
        if (!Drain()) {
            return traits_type::eof();
        }
        // The drain has emptied the buffer, so there is room for c; an eof argument asks for the
        // drain alone.
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

  private:
    bool Drain() {
        const char* p = pbase();
        // A short write goes on from where it stopped and an interrupted one is repeated; any
        // other error ends the loop and bars later writes.
        while (error_ == 0 && p < pptr()) {
            const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
            if (n >= 0) {
                p += n;
            } else if (errno != EINTR) {
                error_ = errno;
            }
        }
        // The buffer is emptied even after an error: the unwritten bytes are dropped, and error_
        // keeps every later drain failing.
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return error_ == 0;
    }

    int fd_;
    int error_ = 0;
    std::array<char, 1 << 16> buffer_{};
};

} // namespace

struct ReportFile::Impl {
    std::string temp;
    int fd = -1;
    // Declared before stream, which points to it, so that it is destroyed after it.
    std::unique_ptr<FdBuffer> buffer;
    std::unique_ptr<std::ostream> stream;
    // The temporary file has taken the target's name, so temp no longer names it.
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
    // A symbolic link skips this test: access would follow it to its file, whereas the later
    // rename replaces the link itself.
    if (fs::exists(fs::symlink_status(path, ec)) && !fs::is_symlink(fs::symlink_status(path, ec)) &&
        ::access(target.c_str(), W_OK) != 0) {
        Fail(target, std::strerror(errno));
    }
    save::RemoveStaleTemporaries(folder);
    impl_->fd = save::MakeTemporaryBeside(path, impl_->temp);
    if (impl_->fd < 0) {
        Fail(target, std::strerror(errno));
    }
    impl_->buffer = std::make_unique<FdBuffer>(impl_->fd);
    impl_->stream = std::make_unique<std::ostream>(impl_->buffer.get());
}

ReportFile::~ReportFile() {
    // Text written after Publish without a Commit still reaches the file here, but a failure goes
    // unreported.
    if (impl_->stream) {
        impl_->stream->flush();
    }
    impl_->stream.reset();
    impl_->buffer.reset(); // closes the descriptor
    // Without Publish or Commit the target keeps its old contents and only the temporary file
    // goes.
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
    // The descriptor stays open across the rename, so later output goes on into the same file
    // under its new name. Text still in the buffer is not flushed here.
    if (std::rename(impl_->temp.c_str(), target_.c_str()) != 0) {
        Fail(target_, std::strerror(errno));
    }
    impl_->published = true;
}

void ReportFile::Commit() {
    if (impl_->committed) {
        return;
    }
    // The order matters: flush, check, fsync, then rename, so that an unpublished file takes the
    // target's name only when its contents are written out. A failure throws before committed is
    // set, and the destructor then removes the temporary file.
    impl_->stream->flush();
    if (!*impl_->stream) {
        // Taken from the buffer, as errno may have changed since the write; 0 means the stream
        // failed for another reason.
        const int error = impl_->buffer->Error();
        Fail(target_, error != 0 ? std::strerror(error) : "the write failed");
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
