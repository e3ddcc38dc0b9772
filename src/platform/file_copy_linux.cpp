#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/fd.h"

namespace vantrel {

namespace {

[[noreturn]] void fail(const std::string& src, const std::string& dst, int error) {
    throw std::filesystem::filesystem_error("cannot copy file", src, dst, std::error_code(error, std::generic_category()));
}

// Below this the hint changes little: a few read-ahead windows take the file.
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
    const platform::Fd in(::openat(src.dir, src.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) fail(src.path, dst.path, errno);
    if (::fstat(in.get(), &from) != 0) fail(src.path, dst.path, errno);
    if (!S_ISREG(from.st_mode)) fail(src.path, dst.path, ENOTSUP);
    const mode_t mode = from.st_mode & 07777;
    // A new file is made with its bits where the folder keeps them as asked;
    // one that was there keeps its own bits on opening and needs the change.
    const bool exact = (mode & ~as_created) == 0;
    platform::Fd out(::openat(dst.dir, dst.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exact ? mode : S_IWUSR));
    bool set_mode = !exact;
    if (!out.valid()) {
        if (errno != EEXIST) fail(src.path, dst.path, errno);
        struct stat to;
        if (::fstatat(dst.dir, dst.name.c_str(), &to, 0) == 0) {
            if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) fail(src.path, dst.path, EEXIST);
            if (!S_ISREG(to.st_mode)) fail(src.path, dst.path, ENOTSUP);
        }
        out.reset(::openat(dst.dir, dst.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IWUSR));
        if (!out.valid()) fail(src.path, dst.path, errno);
        set_mode = true;
    }
    if (set_mode && ::fchmod(out.get(), mode) != 0) fail(src.path, dst.path, errno);
    // Read ahead further: the whole file is read once, front to back.
    if (from.st_size >= kReadAheadHint) ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (int error = copy_content(in.get(), out.get(), from.st_size)) fail(src.path, dst.path, error);
    // Closed here, not by the owner: a failed close can be a failed write.
    const int fd = out.release();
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

namespace {
// How far ahead: enough small files that the disk always has some queued,
// few enough that nothing read ahead is pushed out before it is copied.
constexpr size_t kFilesAhead = 32;
// Of a larger file only its start; the copy's own read-ahead takes the rest.
constexpr size_t kBytesAhead = 256 * 1024;
}  // namespace

struct ReadAhead::Shared {
    struct File {
        std::shared_ptr<platform::Fd> dir;
        std::string name;  // "" when it is not read ahead
    };
    std::mutex mutex;  // guards what follows
    std::condition_variable wake;
    std::deque<File> files;
    size_t given = 0;  // files handed over so far; files.front() is number given - files.size()
    bool stop = false;
    std::atomic<size_t> taken{0};
    std::atomic<bool> waiting{false};
    std::thread thread;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            waiting = true;
            wake.wait(lock, [&] { return stop || (!files.empty() && given - files.size() < taken + kFilesAhead); });
            waiting = false;
            if (stop) return;
            const size_t number = given - files.size();
            File file = std::move(files.front());
            files.pop_front();
            // One the copy has already passed needs nothing.
            if (file.name.empty() || number < taken) continue;
            lock.unlock();
            const platform::Fd fd(::openat(file.dir->get(), file.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            if (fd.valid()) ::readahead(fd.get(), 0, kBytesAhead);
            lock.lock();
        }
    }
};

ReadAhead::ReadAhead() : shared_(std::make_shared<Shared>()) {
    try {
        shared_->thread = std::thread([s = shared_.get()] { s->run(); });
    } catch (const std::system_error&) {
        shared_->stop = true;  // the copy goes on without it
    }
}

ReadAhead::~ReadAhead() {
    if (!shared_->thread.joinable()) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_one();
    shared_->thread.join();
}

void ReadAhead::folder(int dir, const std::vector<std::string>& files, const std::vector<bool>& regular) {
    if (files.empty() || !shared_->thread.joinable()) return;
    auto held = std::make_shared<platform::Fd>(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    {
        std::lock_guard lock(shared_->mutex);
        // What the copy has passed goes, and with it its folder's descriptor:
        // however far behind this thread falls, it holds few.
        while (!shared_->files.empty() && shared_->given - shared_->files.size() < shared_->taken) shared_->files.pop_front();
        for (size_t i = 0; i < files.size(); ++i)
            shared_->files.push_back({held, held->valid() && regular[i] ? files[i] : std::string()});
        shared_->given += files.size();
    }
    shared_->wake.notify_one();
}

void ReadAhead::taken() {
    shared_->taken.fetch_add(1);
    if (shared_->waiting) {
        std::lock_guard lock(shared_->mutex);
        shared_->wake.notify_one();
    }
}

}  // namespace vantrel
