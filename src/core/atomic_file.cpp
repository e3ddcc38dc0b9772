/*
 * Replaces a file's contents all at once. Symlinks are followed to the real target, and the bytes
 * go into a new file in the target's folder. That file is synced, then renamed over the target,
 * and then the folder itself is synced. Any failure throws std::system_error, and before the
 * rename the temporary file is closed and removed, which leaves the target as it was.
 * atomic_file_seam lets tests replace the write call.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>

namespace vantrel {

namespace {

atomic_file_seam::WriteFn& write_fn() {
    static atomic_file_seam::WriteFn fn;
    return fn;
}

// For example, "a.ini" gives ".", "/a.ini" gives "/", and "x/y/a.ini" gives "x/y".
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void fail(int err, const std::string& what, const std::string& path) {
    throw std::system_error(err, std::generic_category(), what + " '" + path + "'");
}

// Opens a new, unique file beside the target. The leading dot and the suffix
// keep it apart from the configuration itself, which is only ever read by name.
int open_temporary(const std::string& folder, const std::string& name, std::string& temp_path) {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    // The process id, the salt and the counter make clashes unlikely. O_EXCL turns a clash into
    // EEXIST and another name, for up to 100 attempts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = folder + "/." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(salt) + "-" + std::to_string(counter++);
        int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) fail(errno, "cannot create temporary file", temp_path);
    }
    fail(EEXIST, "cannot create temporary file", temp_path);
}

void write_all(int fd, std::string_view bytes, const std::string& temp_path) {
    const atomic_file_seam::WriteFn& seam = write_fn();
    while (!bytes.empty()) {
        ssize_t n = seam ? seam(fd, bytes.data(), bytes.size()) : ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // A write interrupted by a signal is retried with the same remaining bytes.
            if (errno == EINTR) continue;
            fail(errno, "cannot write", temp_path);
        }
        // A write of zero bytes would repeat forever, so it fails as EIO.
        if (n == 0) fail(EIO, "cannot write", temp_path);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void sync_folder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(errno, "cannot open folder", folder);
    // Some file systems cannot sync a folder (EINVAL); the rename itself has happened.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        int err = errno;
        ::close(fd);
        fail(err, "cannot sync folder", folder);
    }
    ::close(fd);
}

}  // namespace

void atomic_file_seam::set_write(WriteFn fn) { write_fn() = std::move(fn); }

std::string resolve_symlinks(const std::string& path) {
    std::string current = path;
    // After 40 links, resolution fails with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A path that does not exist, or is not a link, is returned as it is, so a missing target
        // is created by the rename.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // st_size may be 0 for a link, so the buffer starts at 256 bytes. A read that fills the
        // buffer may be cut short, so the buffer doubles and the read repeats.
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
        for (;;) {
            ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
            if (n < 0) fail(errno, "cannot read link", current);
            if (static_cast<size_t>(n) < target.size()) {
                target.resize(static_cast<size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        // A relative link target is taken from the link's own folder, not from the working folder.
        current = target.starts_with('/') ? target : folder_of(current) + "/" + target;
    }
    fail(ELOOP, "cannot resolve", path);
}

void replace_file_contents(const std::string& path, std::string_view bytes) {
    const std::string target = resolve_symlinks(path);
    const std::string folder = folder_of(target);
    std::string temp_path;
    int fd = open_temporary(folder, name_of(target), temp_path);
    try {
        struct stat st;
        // Permissions are copied only from an existing target. A new file keeps the 0666 mode it
        // was opened with, as the umask reduces it.
        if (::stat(target.c_str(), &st) == 0) {
            // A file the user may not write stays unwritable, as with an in-place write.
            if (::access(target.c_str(), W_OK) != 0) fail(errno, "cannot write", target);
            if (::fchmod(fd, st.st_mode & 07777) != 0) fail(errno, "cannot set permissions of", temp_path);
        }
        write_all(fd, bytes, temp_path);
        if (::fsync(fd) != 0) fail(errno, "cannot sync", temp_path);
        int closed = ::close(fd);
        // fd is cleared before the close result is checked, so the catch block never closes it
        // twice.
        fd = -1;
        if (closed != 0) fail(errno, "cannot close", temp_path);
        // The temporary file is in the target's folder, so the rename stays on one file system and
        // replaces the target in one step.
        if (::rename(temp_path.c_str(), target.c_str()) != 0) fail(errno, "cannot replace", target);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp_path.c_str());
        throw;
    }
    // This runs after the rename and outside the try block, so a failure here throws while the new
    // contents are already in place.
    sync_folder(folder);
}

}  // namespace vantrel
