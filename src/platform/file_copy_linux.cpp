#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Below this the kernel's first read-ahead already takes in the whole file.
constexpr off_t kReadAheadHint = 1 << 20;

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

// Copies `size` bytes, the size the file had when it was opened, asking for
// all of them at once; a file that tells no size (0) is copied to its end.
// Returns 0 or the error.
int copy_content(int in, int out, off_t size) {
    off_t left = size;
    for (;;) {
        const size_t ask = left > 0 ? static_cast<size_t>(left) : size_t{1} << 30;
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, ask, 0);
        if (n > 0) {
            if (size > 0 && (left -= n) <= 0) return 0;
            continue;
        }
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

void copy_file_at(const FileAt& src, bool regular, const FileAt& dst, mode_t as_created) {
    // Only regular files are opened: opening a FIFO to read would block.
    struct stat from;
    if (!regular) {
        if (::fstatat(src.dir, src.name.c_str(), &from, 0) != 0) fail(src.path, dst.path, errno);
        if (!S_ISREG(from.st_mode)) fail(src.path, dst.path, ENOTSUP);
    }
    Fd in{::openat(src.dir, src.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0) fail(src.path, dst.path, errno);
    if (::fstat(in.fd, &from) != 0) fail(src.path, dst.path, errno);
    if (!S_ISREG(from.st_mode)) fail(src.path, dst.path, ENOTSUP);
    const mode_t mode = from.st_mode & 07777;
    // A new file is made with its bits where the folder keeps them as asked;
    // one that was there keeps its own bits on opening and needs the change.
    const bool exact = (mode & ~as_created) == 0;
    Fd out{::openat(dst.dir, dst.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exact ? mode : S_IWUSR)};
    bool set_mode = !exact;
    if (out.fd < 0) {
        if (errno != EEXIST) fail(src.path, dst.path, errno);
        struct stat to;
        if (::fstatat(dst.dir, dst.name.c_str(), &to, 0) == 0) {
            if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) fail(src.path, dst.path, EEXIST);
            if (!S_ISREG(to.st_mode)) fail(src.path, dst.path, ENOTSUP);
        }
        out.fd = ::openat(dst.dir, dst.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IWUSR);
        if (out.fd < 0) fail(src.path, dst.path, errno);
        set_mode = true;
    }
    if (set_mode && ::fchmod(out.fd, mode) != 0) fail(src.path, dst.path, errno);
    // Read ahead further: the whole file is read once, front to back.
    if (from.st_size >= kReadAheadHint) ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (int error = copy_content(in.fd, out.fd, from.st_size)) fail(src.path, dst.path, error);
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) fail(src.path, dst.path, errno);
}

void copy_file_contents(const std::string& src, const std::string& dst) {
    copy_file_at({AT_FDCWD, src, src}, false, {AT_FDCWD, dst, dst}, 0);
}

mode_t permission_bits_as_created(int dir, int umask) {
    if (umask < 0) return 0;
    const ssize_t acl = ::fgetxattr(dir, "system.posix_acl_default", nullptr, 0);
    if (acl >= 0 || (errno != ENODATA && errno != ENOTSUP)) return 0;
    return 0777 & ~static_cast<mode_t>(umask);
}

int process_umask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return -1;
    int umask = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &umask) == 1) break;
    std::fclose(status);
    return umask;
}

}  // namespace vantrel
