#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

namespace vantrel {

namespace {

[[noreturn]] void fail(const std::string& src, const std::string& dst, int error) {
    throw std::filesystem::filesystem_error("cannot copy file", src, dst, std::error_code(error, std::generic_category()));
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The read/write loop for file systems that cannot copy in the kernel.
// Returns 0 or the error.
int copy_through_buffer(int in, int out) {
    constexpr size_t kBuffer = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kBuffer]);
    for (;;) {
        ssize_t got = ::read(in, buffer.get(), kBuffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer.get() + done, got - done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return errno;
            done += put;
        }
    }
}

// Returns 0 or the error.
int copy_content(int in, int out) {
    for (;;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (n > 0) continue;
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        // The kernel or this pair of file systems cannot do it: the loop goes
        // on from where the kernel stopped (it moved both offsets together).
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            return copy_through_buffer(in, out);
        return errno;
    }
}

}  // namespace

void copy_file_contents(const std::string& src, const std::string& dst) {
    // Only regular files are opened: opening a FIFO to read would block.
    struct stat from;
    if (::stat(src.c_str(), &from) != 0) fail(src, dst, errno);
    if (!S_ISREG(from.st_mode)) fail(src, dst, ENOTSUP);
    Fd in{::open(src.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0) fail(src, dst, errno);
    if (::fstat(in.fd, &from) != 0) fail(src, dst, errno);
    if (!S_ISREG(from.st_mode)) fail(src, dst, ENOTSUP);
    struct stat to;
    if (::stat(dst.c_str(), &to) == 0) {
        if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) fail(src, dst, EEXIST);
        if (!S_ISREG(to.st_mode)) fail(src, dst, ENOTSUP);
    }
    Fd out{::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IWUSR)};
    if (out.fd < 0) fail(src, dst, errno);
    if (::fchmod(out.fd, from.st_mode & 07777) != 0) fail(src, dst, errno);
    // Read ahead further: the whole file is read once, front to back.
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (int error = copy_content(in.fd, out.fd)) fail(src, dst, error);
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) fail(src, dst, errno);
}

}  // namespace vantrel
