/*
 * Keeps one running copy per user and program. path_for names a lock file in the temp folder from
 * the user id and a hash of the program path, which program_path reads from /proc/self/exe. The
 * constructor opens that file and takes a non-blocking exclusive flock, throwing AlreadyRunning
 * when another process holds it. The lock lasts exactly as long as fd_, so the destructor's close
 * is what releases it.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace vantrel {

namespace {

// FNV-1a: a stable name from the program path; std::hash may differ between builds.
uint64_t fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string hex(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the last place backward, four bits per digit, so the width stays 16 with leading
    // zeros: 0x1f gives fourteen '0's then "1f".
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 0xf];
    return out;
}

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

std::string program_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw std::system_error(ec, "cannot resolve the program's path");
    return p.string();
}

std::string InstanceLock::path_for(const std::string& program) {
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return (tmp / ("vantrel-" + std::to_string(::getuid()) + "-" + hex(fnv1a(program)) + ".lock")).string();
}

InstanceLock::InstanceLock(const std::string& lock_path) {
    // O_NOFOLLOW: a link planted at our name is refused, never followed.
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) fail("cannot open the lock file " + lock_path);
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        int saved = errno;
        ::close(fd_);
        // close may change errno, so the saved value is put back before fail reads it for the
        // message.
        errno = saved;
        fail("cannot inspect the lock file " + lock_path);
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd_);
        throw std::runtime_error("the lock file " + lock_path + " is not a file of this user");
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        int saved = errno;
        ::close(fd_);
        // EWOULDBLOCK means another open of this file holds the lock; every other flock failure
        // becomes a system_error.
        if (saved == EWOULDBLOCK) throw AlreadyRunning();
        errno = saved;
        fail("cannot lock " + lock_path);
    }
}

InstanceLock::~InstanceLock() {
    // Closing the descriptor drops the flock; a moved-from or failed lock has fd_ below zero.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace vantrel
